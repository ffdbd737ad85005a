/*
 * Looks up a finding's tag by its code in the table of every tag, and gives the word a report uses
 * for each severity.
 */
#include "tools/preview/tags.h"

#include <algorithm>

namespace preview {
const Tag* findTag(std::string_view code) {
  const std::span<const Tag> tags = allTags();
  // A linear scan in table order, so with duplicate codes the first tag wins.
  const auto found =
      std::find_if(tags.begin(), tags.end(), [&](const Tag& tag) { return tag.code == code; });
  return found == tags.end() ? nullptr : &*found;
}

std::string_view severityName(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "info";
  }
  // Reached only by a value outside the three enumerators, which is then named as a warning.
  return "warning";
}

}  // namespace preview
