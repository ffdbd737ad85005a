// Operating-system independent parts of the System interface.
#include "platform/system.h"

namespace platform {

std::string ProfileReader::valueOr(std::string_view section, std::string_view key,
                                   std::string_view fallback) {
  std::optional<std::string> found = value(section, key);
  return found ? std::move(*found) : std::string(fallback);
}

std::vector<std::string> ProfileReader::entryLines(std::string_view section) {
  std::vector<std::string> lines;
  for (const std::string& key : keyNames(section)) lines.push_back(key + "=" + valueOr(section, key, ""));
  return lines;
}

}  // namespace platform
