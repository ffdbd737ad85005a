// The checks of an uninstall log: every check of the table, run once each.
#include "tools/preview/checks.h"

#include <algorithm>
#include <set>

#include "tools/preview/checks/context.h"
#include "tools/preview/tags.h"

namespace preview {

std::vector<Warning> checkLog(platform::System& system, const LogText& log,
                              const core::LogContents& contents,
                              const std::string& uninstallerFolder,
                              const std::vector<StepReport>& steps,
                              const std::vector<core::NotRemoved>& wouldStay) {
  checks::CheckContext context(system, log, contents, uninstallerFolder, steps, wouldStay);
  std::set<void (*)(checks::CheckContext&)> run;
  for (const Tag& tag : allTags()) {
    if (tag.check != nullptr && run.insert(tag.check).second) tag.check(context);
  }
  std::vector<Warning> warnings = context.takeWarnings();
  std::stable_sort(warnings.begin(), warnings.end(), [](const Warning& a, const Warning& b) {
    return a.line.value_or(1 << 30) < b.line.value_or(1 << 30);
  });
  return warnings;
}

}  // namespace preview
