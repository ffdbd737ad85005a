// Win32 implementation only; its Linux twin is platform/linux/shell_linux.cpp.
// The shell's folder deletion (SHFileOperationA) and its default
// action on a file (ShellExecuteA).
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

#include <shellapi.h>  // after <windows.h>, which it needs

namespace platform::win32 {
namespace {

// Wine's file calls act on what a Unix symbolic link points to: deleting a
// link to a file deletes the file, RemoveDirectoryA on a link to an empty
// folder removes that folder, and the shell's deletion walks into linked
// folders. No call there removes the link itself.
bool runningOnWine() {
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// Removes a junction or symbolic link as a link: a link to a folder goes with
// RemoveDirectoryA, which leaves the folder it points to alone. False when
// the link is still there.
bool removeLink(const std::string& path, DWORD attributes) {
  if (runningOnWine()) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::RemoveDirectoryA(path.c_str());
  } else {
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(path.c_str());
  }
  return ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The attributes of its own that a folder keeps when it stays: the deletion
// clears read-only to remove a folder (as the Linux layer makes a folder
// writable to empty it), and a folder that stays gets it back, with hidden
// and system as they were. Only what SetFileAttributesA can set is given.
constexpr DWORD kFolderAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// The ones worth noting before the shell's deletion, which may clear them.
constexpr DWORD kKeptByFolders =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

struct FolderAttributes {
  std::string path;
  DWORD attributes;
};

// Gives a folder that is still there the attributes it had, leaving the
// thread's last error as the failure that kept it left it.
void giveAttributesBack(const std::string& folder, DWORD attributes) {
  const DWORD error = ::GetLastError();
  const DWORD now = ::GetFileAttributesA(folder.c_str());
  if (now != INVALID_FILE_ATTRIBUTES &&
      (now & kFolderAttributes) != (attributes & kFolderAttributes)) {
    ::SetFileAttributesA(folder.c_str(), attributes & kFolderAttributes);
  }
  ::SetLastError(error);
}

// Takes every link out of the tree before the shell walks it, as older shells
// follow a junction and delete the contents of the folder it points to.
// False when a link could not be removed: the shell must not see the tree.
// Notes the folders that are read-only, hidden or system as they were.
bool removeLinksBelow(const std::string& folder, std::vector<FolderAttributes>& marked) {
  const std::string prefix = endsWithSeparator(folder) ? folder : folder + '\\';
  WIN32_FIND_DATAA entry{};
  const ScopedFind find(::FindFirstFileA((prefix + '*').c_str(), &entry));
  if (!find) return true;
  do {
    const std::string_view name = entry.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + entry.cFileName;
    if (isLink(entry.dwFileAttributes)) {
      if (!removeLink(path, entry.dwFileAttributes)) return false;
    } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (entry.dwFileAttributes & kKeptByFolders) marked.push_back({path, entry.dwFileAttributes});
      if (!removeLinksBelow(path, marked)) return false;
    }
  } while (::FindNextFileA(find.get(), &entry));
  return true;
}

// The entries of a folder, named before any is deleted: a search handle
// open on a folder whose entries go meanwhile may skip some.
std::vector<WIN32_FIND_DATAA> entriesOf(const std::string& prefix) {
  std::vector<WIN32_FIND_DATAA> entries;
  WIN32_FIND_DATAA entry{};
  const ScopedFind find(::FindFirstFileA((prefix + '*').c_str(), &entry));
  if (!find) return entries;
  do {
    const std::string_view name = entry.cFileName;
    if (name != "." && name != "..") entries.push_back(entry);
  } while (::FindNextFileA(find.get(), &entry));
  return entries;
}

// A folder whose every entry was deleted without an error, but that is not
// empty: a deletion the system accepted leaves the entry until the last
// program that has it open lets go (and Wine, below which the host may
// refuse the unlink, tells nothing of that). Names what is still in it.
void noteLingering(const std::string& folder, std::vector<TreeRemnant>& left) {
  const std::string prefix = endsWithSeparator(folder) ? folder : folder + '\\';
  for (const WIN32_FIND_DATAA& entry : entriesOf(prefix)) {
    left.push_back({prefix + entry.cFileName, false,
                    "still there after its deletion succeeded: another program may have it "
                    "open"});
  }
}

}  // namespace

// The shell's deletion gives up at the first file it cannot delete and
// tells nothing of which it was, so what it left is gone through here, as
// it would have: a link (a junction, a mounted volume) is removed as a link
// and its target left alone, a read-only file is deleted all the same, and
// a folder goes once it is empty.
void Win32System::sweepTree(const std::string& folder, std::vector<TreeRemnant>& left) {
  const std::string prefix = endsWithSeparator(folder) ? folder : folder + '\\';
  for (const WIN32_FIND_DATAA& entry : entriesOf(prefix)) {
    const std::string path = prefix + entry.cFileName;
    const DWORD attributes = entry.dwFileAttributes;
    if (isLink(attributes)) {
      if (!removeLink(path, attributes)) left.push_back({path, false, lastError()});
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      const std::size_t before = left.size();
      // Windows refuses to remove a read-only folder.
      if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesA(path.c_str(),
                             attributes & kFolderAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      }
      sweepTree(path, left);
      if (!::RemoveDirectoryA(path.c_str())) {
        const DWORD code = ::GetLastError();
        const std::string error = lastError();
        giveAttributesBack(path, attributes);
        if (left.size() == before && code == ERROR_DIR_NOT_EMPTY) noteLingering(path, left);
        if (left.size() == before) left.push_back({path, false, error});
      }
    } else {
      if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesA(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      }
      if (!::DeleteFileA(path.c_str())) {
        const std::string error = lastError();
        left.push_back({path, failedInUse(path), error});
      }
    }
  }
}

std::vector<TreeRemnant> Win32System::deleteTreeRemnants(const std::string& folder) {
  std::vector<TreeRemnant> left;
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return left;
  if (isLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    left.push_back({folder, false, "it is not a folder"});
    return left;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    ::SetFileAttributesA(folder.c_str(),
                         attributes & kFolderAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  sweepTree(folder, left);
  if (left.empty() && !::RemoveDirectoryA(folder.c_str())) {
    const DWORD code = ::GetLastError();
    const std::string error = lastError();
    if (code == ERROR_DIR_NOT_EMPTY) noteLingering(folder, left);
    if (left.empty()) left.push_back({folder, false, error});
  }
  if (!left.empty()) giveAttributesBack(folder, attributes);
  return left;
}

bool Win32System::deleteFolderTree(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (isLink(attributes)) return removeLink(path, attributes);
  std::vector<FolderAttributes> marked;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKeptByFolders) != 0) {
    marked.push_back({path, attributes});
  }
  if (!removeLinksBelow(path, marked)) return false;

  // SHFileOperationA takes a list of paths, and so it must be double
  // NUL-terminated: the string's own terminator is the second NUL.
  std::string from = path;
  from.push_back('\0');
  SHFILEOPSTRUCTA operation{};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.pTo = nullptr;
  // Without FOF_ALLOWUNDO the tree is deleted for good, not moved to the
  // recycle bin.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  if (::SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted) return true;
  for (const FolderAttributes& folder : marked) giveAttributesBack(folder.path, folder.attributes);
  return false;
}

bool Win32System::launch(WindowHandle owner, const std::string& file,
                         const std::string& parameters) {
  // No verb: the file's default action, as double-clicking it would start it.
  // A result above 32 means started. Below, the result is an error code of
  // its own kind (the small ones are Windows' error codes); the shell does
  // not always set the thread's last error as well.
  ::SetLastError(ERROR_SUCCESS);
  const INT_PTR result = reinterpret_cast<INT_PTR>(::ShellExecuteA(
      static_cast<HWND>(owner), nullptr, file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  if (::GetLastError() == ERROR_SUCCESS) {
    ::SetLastError(result == SE_ERR_NOASSOC        ? ERROR_NO_ASSOCIATION
                   : result == 0                   ? ERROR_OUTOFMEMORY
                   : result == SE_ERR_ACCESSDENIED ? ERROR_ACCESS_DENIED
                                                   : static_cast<DWORD>(result));
  }
  return false;
}

}  // namespace platform::win32
