// Win32 implementation only; its Linux twin is platform/linux/files_linux.cpp.
// The file system through the 8-bit calls: files read whole and replaced
// atomically, attributes, deletion, moves and copies, roots, the temporary
// folder and the program's own path.
#include <algorithm>
#include <cstdio>

#include "platform/profile_format.h"
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

namespace platform::win32 {
namespace {

// Characters that make a file search match other names than the one given:
// "*" and "?", and the DOS wildcards "<", ">" and the double quote.
bool hasWildcard(std::string_view name) {
  return name.find_first_of("*?<>\"") != std::string_view::npos;
}

// Calls one of the "fill my buffer" functions that answer with the length
// they need when the buffer is too small, until the answer fits.
template <typename Fill>
std::string grownString(Fill fill) {
  std::string buffer(MAX_PATH + 1, '\0');
  for (;;) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(std::max<std::size_t>(length + 1, buffer.size() * 2), '\0');
  }
}

// A working-copy name beside the target that no other file has yet, and the
// file created under it (platform/profile_format.h).
ScopedFile createBeside(const std::string& target, std::string_view bytes, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const unsigned tag =
        ::GetTickCount() ^ (::GetCurrentProcessId() << 16) ^ (++counter * 0x9E3779B1u);
    name = profile::workingCopyName(target, bytes, tag);
    ScopedFile file(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  name.clear();
  return ScopedFile();
}

// Copies that a process killed between writing a new file and putting it in
// place left beside the target. Only a file whose name and contents are
// those of a working copy is taken away: a user's file never is.
void removeLeftovers(const std::string& target) {
  const std::string pattern = target + profile::kWorkingCopyInfix + "*";
  const std::string folder = folderPart(target, PathStyle::Windows);
  const std::string targetName = fileNamePart(target, PathStyle::Windows);
  WIN32_FIND_DATAA entry{};
  const ScopedFind find(::FindFirstFileA(pattern.c_str(), &entry));
  if (!find) return;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    const std::optional<profile::WorkingCopyName> stated =
        profile::parseWorkingCopyName(entry.cFileName, targetName, true);
    if (!stated) continue;
    const std::string path = folder + entry.cFileName;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    std::optional<std::string> contents;
    if (size == stated->size) contents = readWholeFile(path);
    if (size == stated->size && !contents) continue;
    if (profile::isLeftoverWorkingCopy(*stated, contents ? *contents : std::string(), size)) {
      ::DeleteFileA(path.c_str());
    }
  } while (::FindNextFileA(find.get(), &entry));
}

// The security descriptor of one file given to another: its owner, group and
// access list, or the access list alone where the caller may not give the
// owner. A file system that keeps none (FAT) has none to give.
bool copySecurity(const std::string& from, const std::string& to) {
  constexpr SECURITY_INFORMATION kAll =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  ::GetFileSecurityA(from.c_str(), kAll, nullptr, 0, &needed);
  if (needed == 0) return true;
  std::string descriptor(needed, '\0');
  if (!::GetFileSecurityA(from.c_str(), kAll, descriptor.data(), needed, &needed)) return true;
  return ::SetFileSecurityA(to.c_str(), kAll, descriptor.data()) ||
         ::SetFileSecurityA(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
}

}  // namespace

bool writeAll(HANDLE file, std::string_view bytes) {
  // WriteFile takes at most a DWORD's worth at a time; smaller pieces keep
  // the request within what every file system driver accepts.
  constexpr std::size_t kPiece = 1 << 20;
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min(bytes.size(), kPiece));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), size, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const ScopedFile file(::CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  // Only a file on a disk: a pipe or a device could keep a read waiting
  // forever.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    ::SetLastError(ERROR_INVALID_FUNCTION);
    return std::nullopt;
  }
  std::string bytes;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
      static_cast<unsigned long long>(size.QuadPart) < bytes.max_size()) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

Replaced replaceFileAtomically(const std::string& target, std::string_view bytes,
                               unsigned long attributes, const std::string& like,
                               const std::function<bool()>& stillCurrent) {
  removeLeftovers(target);
  std::string temporary;
  ScopedFile file = createBeside(target, bytes, temporary);
  if (!file) return Replaced::Failed;
  auto discard = [&] {
    file.reset();
    ::SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(temporary.c_str());
    return Replaced::Failed;
  };
  if (!writeAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) return discard();
  file.reset();
  if (!like.empty() && !copySecurity(like, temporary)) return discard();
  // The new file takes the old one's attributes (hidden, system, archive),
  // then its name in one step: a process killed at any moment leaves either
  // the old file or the new one, never a mix.
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept != 0 && !::SetFileAttributesA(temporary.c_str(), kept)) return discard();
  if (stillCurrent && !stillCurrent()) {
    discard();
    return Replaced::Stale;
  }
  if (!::MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return discard();
  }
  return Replaced::Done;
}

namespace {

// Only "no such file" and "no such path" say that nothing is there; any
// other error (access denied, a share or drive that cannot be reached, a
// path too long, a sharing violation) leaves it open.
FileLookup failedLookup(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
  ::SetLastError(error);
  return {Presence::Unknown, kInvalidAttributes, lastErrorText(error)};
}

}  // namespace

// The entry a file search finds for a name without wildcards is the one
// whose attributes GetFileAttributesA reads: a link's own, never its
// target's. The attributes are asked for directly; a search lists the folder
// to find one name, which Wine does entry by entry: in a folder of 10,000
// files, a search took 0.2 ms, reading the attributes 0.01 ms.
FileLookup Win32System::lookUpRegularFile(const std::string& path) {
  // A name with wildcards is a search pattern that may find some other file.
  if (path.empty() || hasWildcard(fileNamePart(path, PathStyle::Windows))) return {};
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failedLookup(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {Presence::Absent, attributes, {}};
  return {Presence::Present, attributes, {}};
}

bool Win32System::isRegularFile(const std::string& path) {
  return lookUpRegularFile(path).presence == Presence::Present;
}

FileLookup Win32System::lookUpAttributes(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failedLookup(::GetLastError());
  return {Presence::Present, attributes, {}};
}

std::uint32_t Win32System::fileAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

bool Win32System::setFileAttributes(const std::string& path, std::uint32_t attributes) {
  return ::SetFileAttributesA(path.c_str(), attributes) != 0;
}

bool Win32System::deleteFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool Win32System::moveFile(const std::string& from, const std::string& to) {
  return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool Win32System::copyFile(const std::string& from, const std::string& to) {
  // The copy is a new file that takes the name in one step, as a profile
  // edit does: a link standing there is replaced, never written through, a
  // process killed meanwhile leaves the old copy whole, and a folder or a
  // read-only file at the name stays.
  const DWORD target = ::GetFileAttributesA(to.c_str());
  if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      (target & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const DWORD source = ::GetFileAttributesA(from.c_str());
  if (source == INVALID_FILE_ATTRIBUTES || (source & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  const std::optional<std::string> bytes = readWholeFile(from);
  // The copy is readable by whoever could read the original: it takes its
  // security descriptor.
  return bytes && replaceFileAtomically(to, *bytes, source, from) == Replaced::Done;
}

bool Win32System::namesRoot(const std::string& path) {
  if (isRootPath(path, PathStyle::Windows)) return true;
  // Relative spellings ("..\..", "C:", "\") reach a root through the current
  // folder; the full path shows which.
  if (path.empty()) return false;
  const std::string full = grownString([&](char* buffer, DWORD size) {
    return ::GetFullPathNameA(path.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) return false;
  if (isRootPath(full, PathStyle::Windows)) return true;
  // A volume mounted in a folder is a root as a drive is: the folder's full
  // path is its own volume path.
  const std::string folder = full.back() == '\\' ? full : full + '\\';
  std::string volume(folder.size() + 1, '\0');
  return ::GetVolumePathNameA(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())) &&
         ::lstrcmpiA(volume.c_str(), folder.c_str()) == 0;
}

std::string Win32System::tempFolder() {
  return grownString([](char* buffer, DWORD size) { return ::GetTempPathA(size, buffer); });
}

std::string Win32System::createTempFile(const std::string& folder, const std::string& prefix) {
  // The service writes at most MAX_PATH characters.
  char name[MAX_PATH + 1] = {};
  if (::GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, name) == 0) return {};
  return name;
}

std::optional<std::string> exactlyInCodePage(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr,
                                         0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, narrow.data(), size,
                        nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return narrow;
}

std::wstring systemShortName(const std::wstring& path) {
  const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring shortPath(size, L'\0');
  const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), size);
  if (length == 0 || length >= size) return {};
  shortPath.resize(length);
  return shortPath;
}

std::optional<std::string> codePagePath(const std::wstring& path, ShortNamer shortName) {
  if (std::optional<std::string> exact = exactlyInCodePage(path)) return exact;
  // The folder's short name and the file's own, where the code page holds
  // it: a file not made yet has no short name, and one that has keeps the
  // name the user knows.
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0) {
    const std::optional<std::string> name = exactlyInCodePage(path.substr(cut + 1));
    const std::optional<std::string> folder = exactlyInCodePage(shortName(path.substr(0, cut)));
    if (name && folder && !folder->empty()) return *folder + '\\' + *name;
  }
  std::optional<std::string> whole = exactlyInCodePage(shortName(path));
  if (whole && !whole->empty()) return whole;
  return std::nullopt;
}

std::string programPathInCodePage(bool& usable) {
  // GetModuleFileNameW cuts the path to the buffer and answers with the
  // buffer's size, never the size it needs.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      usable = false;
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.assign(buffer.size() * 2, L'\0');
  }
  if (std::optional<std::string> path = codePagePath(buffer)) {
    usable = true;
    return *path;
  }
  usable = false;
  return narrowToCodePage(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size()));
}

std::string Win32System::programPath() {
  // Outside the code page, a path the 8-bit API cannot open: none.
  bool usable = false;
  std::string path = programPathInCodePage(usable);
  return usable ? path : std::string();
}

bool Win32System::setCurrentFolder(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) != 0;
}

}  // namespace platform::win32

namespace platform::win32 {
namespace {

class HandleOutput final : public OutputFile {
 public:
  explicit HandleOutput(ScopedFile file) : file_(std::move(file)) {}
  bool write(std::string_view bytes, std::string& error) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      // At the end of the file, wherever it is now: a second start refused
      // while this run goes on appends its line, and that line must not be
      // written over.
      OVERLAPPED atTheEnd{};
      atTheEnd.Offset = 0xFFFFFFFFu;
      atTheEnd.OffsetHigh = 0xFFFFFFFFu;
      if (!::WriteFile(file_.get(), bytes.data(), chunk, &written, &atTheEnd) || written == 0) {
        error = lastErrorText(::GetLastError());
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

 private:
  ScopedFile file_;
};

}  // namespace

std::optional<FileIdentity> Win32System::fileIdentity(const std::string& path) {
  // A device's name is never opened, not even to ask who it is: a serial
  // port may answer slowly, or not at all.
  if (path.empty() || namesWindowsDevice(fileNamePart(path, PathStyle::Windows))) {
    return std::nullopt;
  }
  // Folders open only with backup semantics; no access is asked for, so a
  // file another program holds without sharing still tells who it is.
  const ScopedFile file(::CreateFileA(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

std::string Win32System::fullPath(const std::string& path) {
  const std::string full = grownString([&](char* buffer, DWORD size) {
    return ::GetFullPathNameA(path.c_str(), size, buffer, nullptr);
  });
  return full.empty() ? path : full;
}

// The log is written where the caller says: a device name would send it to
// a port or nowhere, a link or junction to whatever it points to, and a
// pipe would hold the run. Only a regular file on a disk is taken.
std::unique_ptr<OutputFile> Win32System::openOwnLog(const std::string& path, OwnLog how,
                                                    std::string& problem) {
  if (namesWindowsDevice(fileNamePart(path, PathStyle::Windows)) || path.starts_with("\\\\.\\")) {
    problem = "the name is a device's, not a file's";
    return nullptr;
  }
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      problem = "a link is there, not a regular file";
      return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      problem = "a folder is there, not a regular file";
      return nullptr;
    }
  }
  ScopedFile file(::CreateFileA(
      path.c_str(), how == OwnLog::Append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    problem = lastErrorText(::GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    problem = "no regular file is there";
    return nullptr;
  }
  if (how == OwnLog::Replace && !::SetEndOfFile(file.get())) {
    problem = lastErrorText(::GetLastError());
    return nullptr;
  }
  return std::make_unique<HandleOutput>(std::move(file));
}

}  // namespace platform::win32
