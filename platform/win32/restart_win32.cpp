// Win32 implementation only; its Linux twin is platform/linux/restart_linux.cpp.
// Deletion at the next restart: which failures mean "in use", and the
// system's list of files to delete or rename when the machine next starts.
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

namespace platform::win32 {
namespace {

// Windows refuses to delete a file that is mapped into a process (a
// scenery file the simulator has loaded) or loaded as a program's code (a
// library it holds) with plain "access denied", the same error a file the
// user may not delete gives. The two are told apart by asking for the right
// to delete the file, every other program's access shared: granted, the
// denial came from the mapping.
bool mappedOrLoaded(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  const ScopedFile file(
      ::CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(file);
}

}  // namespace

bool Win32System::failedInUse(const std::string& path) {
  const DWORD error = ::GetLastError();
  const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                     error == ERROR_USER_MAPPED_FILE ||
                     (error == ERROR_ACCESS_DENIED && mappedOrLoaded(path));
  ::SetLastError(error);
  return inUse;
}

// MOVEFILE_DELAY_UNTIL_REBOOT adds the pair to PendingFileRenameOperations
// below HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager,
// which the system works through when it next starts, before any program
// can hold the file again; it needs the right to write there (an
// administrator's). A null target deletes; a folder goes only when empty by
// then, so a folder is scheduled after everything in it.
bool Win32System::scheduleDeletion(const std::string& path) {
  return ::MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the rename at the start does not
// replace a file that has the name by then.
bool Win32System::scheduleRename(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace platform::win32
