// Linux implementation only; its Win32 twin is platform/win32/restart_win32.cpp.
// Deletion at the next restart. A file another program has open or mapped
// is deleted and renamed as any other here, so no failure means "in use"
// (System's default) and nothing is ever left for a restart; there is no
// list of changes for the next start to ask for either.
#include <cerrno>

#include "platform/linux/system_linux.h"

namespace platform::linux_os {

bool LinuxSystem::scheduleDeletion(const std::string& /*path*/) {
  errno = ENOTSUP;
  return false;
}

bool LinuxSystem::scheduleRename(const std::string& /*from*/, const std::string& /*to*/) {
  errno = ENOTSUP;
  return false;
}

}  // namespace platform::linux_os
