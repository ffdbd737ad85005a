// Support routines of the uninstaller.
#include "core/functions.h"

namespace core {

bool FolderExists(platform::System& system, const std::string& path) {
  const std::uint32_t attributes = system.fileAttributes(path);
  return attributes != platform::kInvalidAttributes &&
         (attributes & platform::kAttributeDirectory) != 0;
}

bool DeleteFolder(platform::System& system, const std::string& path) {
  return system.deleteFolderTree(path);
}

std::size_t SplitFields(std::string_view text, std::string_view delimiter,
                        std::span<std::string> slots) {
  if (delimiter.empty()) {
    if (slots.empty()) return 0;
    slots[0] = std::string(text);
    return 1;
  }
  // The text with a delimiter appended is consumed part by part: every
  // delimiter of the text ends a part, and so does the appended one.
  std::string remainder(text);
  remainder += delimiter;
  std::size_t stored = 0;
  std::size_t start = 0;
  while (start < remainder.size() && stored < slots.size()) {
    const std::size_t end = remainder.find(delimiter, start);
    slots[stored++] = remainder.substr(start, end - start);
    start = end + delimiter.size();
  }
  return stored;
}

}  // namespace core
