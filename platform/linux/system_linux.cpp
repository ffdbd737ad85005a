// Linux implementation only; its Win32 twin is platform/win32/system_win32.cpp.
// The system as a whole: the registry's root folder, the last error's text and
// makeSystem().
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/linux/system_linux.h"

namespace platform::linux_os {

std::string registryRootFromEnvironment() {
  const char* root = std::getenv("UNINSTALLER_REGISTRY_ROOT");
  return (root != nullptr && *root != '\0') ? std::string(root)
                                            : std::string(UNINSTALLER_DEFAULT_REGISTRY_ROOT);
}

LinuxSystem::LinuxSystem(std::string registryRoot) : registryRoot_(std::move(registryRoot)) {}

std::string errorText(int error) {
  if (error == 0) return {};
  const char* name = ::strerrorname_np(error);
  return std::generic_category().message(error) + " (" +
         (name != nullptr ? std::string(name) : "errno " + std::to_string(error)) + ")";
}

std::string LinuxSystem::lastError() { return errorText(errno); }

}  // namespace platform::linux_os

namespace platform {

std::string userName() {
  if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_name != nullptr) {
    return user->pw_name;
  }
  return std::to_string(::geteuid());
}

std::string machineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::unique_ptr<System> makeSystem() {
  // A write past the file-size limit fails as a write (EFBIG) and is handled
  // as one, instead of ending the process in the middle of a backup or a
  // library's rewrite.
  ::signal(SIGXFSZ, SIG_IGN);
  return std::make_unique<linux_os::LinuxSystem>(linux_os::registryRootFromEnvironment());
}
}  // namespace platform
