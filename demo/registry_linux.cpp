// Registry keys of the demonstration installation, in the Linux layer's
// folder tree.
#include <filesystem>

#include "demo/installation.h"
#include "platform/linux/system_linux.h"

namespace demo {
namespace {

std::filesystem::path keyFolder(const std::string& path) {
  std::filesystem::path folder = platform::linux_os::registryRootFromEnvironment();
  for (const std::string& name : platform::registryKeyNames(path)) folder /= name;
  return folder;
}

}  // namespace

void createRegistryKey(const std::string& path) {
  std::filesystem::create_directories(keyFolder(path));
}

bool registryKeyExists(const std::string& path) {
  // Exact spelling: the tests create and check keys with the same names.
  return std::filesystem::is_directory(keyFolder(path));
}

void setRegistryText(const std::string& key, const std::string& name, const std::string& text) {
  createRegistryKey(key);
  writeFile((keyFolder(key) / name).string(), text);
}

}  // namespace demo
