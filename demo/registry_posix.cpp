// Registry keys of the demonstration installation, in the POSIX layer's
// folder tree.
#include <filesystem>

#include "demo/installation.h"
#include "platform/posix/posix_system.h"

namespace demo {
namespace {

std::filesystem::path keyFolder(const std::string& path) {
  std::filesystem::path folder = platform::posix::registryRootFromEnvironment();
  std::string part;
  for (char c : path + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty()) folder /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  return folder;
}

}  // namespace

void createRegistryKey(const std::string& path) { std::filesystem::create_directories(keyFolder(path)); }

bool registryKeyExists(const std::string& path) {
  // Exact spelling: the tests create and check keys with the same names.
  return std::filesystem::is_directory(keyFolder(path));
}

}  // namespace demo
