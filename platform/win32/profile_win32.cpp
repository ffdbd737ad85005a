// Win32 implementation only; its Linux twin is platform/linux/profile_linux.cpp.
// Profile files. Reading and erasing go through the shared parser and
// byte-exact eraser; this layer only reads, writes, flushes and replaces
// files through the 8-bit calls (files_win32.cpp). Windows' own profile service is not used: it
// looks every key up anew (a pass over a large scenery library grows with the
// square of its size) and rewrites the whole file in a form of its own.
#include <string_view>

#include "platform/profile_format.h"
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

namespace platform::win32 {

std::string narrowToCodePage(std::u16string_view text) {
  if (text.empty()) return {};
  // wchar_t is a UTF-16 code unit on Windows.
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::unique_ptr<ProfileReader> Win32System::profileOf(std::string bytes) {
  return profile::readerOf(std::move(bytes), narrowToCodePage);
}

std::unique_ptr<ProfileReader> Win32System::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (bytes) return profile::readerOf(std::move(*bytes), narrowToCodePage);
  const DWORD error = ::GetLastError();
  if (path.empty() || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return profile::readerOf({}, narrowToCodePage);
  }
  return unreadableProfile(lastErrorText(error));
}

namespace {

// The lock every run of this program holds on a library while it reads and
// replaces it: a lock file beside the library that only one process can have
// open (no sharing). The library itself would not do, since each edit puts a
// new file in its place. The file goes when its last handle closes, however
// the process ends. Where no such file can be made (a folder the caller may
// only read), the library is edited without it; the check before the move
// still keeps another writer's change from being lost.
class LockFile {
 public:
  explicit LockFile(const std::string& library) {
    const std::string path = library + ".uninstall-lock";
    // A run that holds it finishes its edit in well under a minute.
    for (int attempt = 0; attempt < 12000; ++attempt) {
      file_.reset(::CreateFileA(
          path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
      if (file_) return;
      const DWORD error = ::GetLastError();
      // Held by another run, or on its way out with that run's last handle
      // (access denied while its deletion is pending). Denied with no such
      // file there, the folder is one the caller may not write to.
      const bool held = error == ERROR_SHARING_VIOLATION ||
                        (error == ERROR_ACCESS_DENIED &&
                         ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES);
      if (!held) return;
      ::Sleep(5);
    }
  }

 private:
  ScopedFile file_;
};

struct Reading {
  std::string bytes;
  BY_HANDLE_FILE_INFORMATION info{};
};

// The file read whole through one handle, with what the handle tells of it.
std::optional<Reading> readOnce(const std::string& path, DWORD& error) {
  const ScopedFile file(::CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  error = ::GetLastError();
  if (!file) return std::nullopt;
  Reading reading;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &reading.info) ||
      (reading.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      error = ::GetLastError();
      return std::nullopt;
    }
    if (got == 0) break;
    reading.bytes.append(buffer, got);
  }
  return reading;
}

// A library as an edit reads and replaces it: through one handle, whose
// attributes the new file takes, and whose security the path gives.
class Win32ProfileFile final : public ProfileFile {
 public:
  explicit Win32ProfileFile(std::string path) : path_(std::move(path)) {}

  Read read(std::string& bytes) override {
    DWORD error = 0;
    std::optional<Reading> reading = readOnce(path_, error);
    if (!reading) {
      ::SetLastError(error);
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Read::Missing
                                                                            : Read::Failed;
    }
    info_ = reading->info;
    bytes = std::move(reading->bytes);
    return Read::Done;
  }
  const profile::Narrower& narrower() const override { return narrower_; }
  bool severalNames() const override { return info_.nNumberOfLinks > 1; }
  // (Wine run by root would open a read-only file for writing all the same.)
  bool readOnly() override {
    if ((info_.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return true;
  }
  bool backupRefused(const std::string& backup) override {
    const DWORD there = ::GetFileAttributesA(backup.c_str());
    if (there == INVALID_FILE_ATTRIBUTES || (there & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0) {
      return false;
    }
    ::SetLastError(ERROR_ACCESS_DENIED);
    return true;
  }
  Replaced replace(const std::string& at, std::string_view bytes,
                   const std::function<bool()>& stillCurrent) override {
    return replaceFileAtomically(at, bytes, info_.dwFileAttributes, path_, stillCurrent);
  }
  bool unchanged(std::string_view bytes) override {
    DWORD ignored = 0;
    const std::optional<Reading> now = readOnce(path_, ignored);
    return now && now->bytes == bytes;
  }
  void setBusy() override { ::SetLastError(ERROR_SHARING_VIOLATION); }

 private:
  std::string path_;
  BY_HANDLE_FILE_INFORMATION info_{};
  profile::Narrower narrower_ = narrowToCodePage;
};

}  // namespace

ProfileEdit Win32System::editProfile(const std::string& path, const SectionChooser& choose,
                                     const std::string& backup) {
  const LockFile lock(path);
  Win32ProfileFile file(path);
  return editProfileFile(file, path, choose, backup);
}

ProfileEdit Win32System::backUpProfile(const std::string& path, const SectionChooser& choose,
                                       const std::string& backup) {
  if (backup.empty()) return ProfileEdit::Failed;
  return editProfile(path, choose, backup);
}

ProfileEdit Win32System::eraseChosenSections(const std::string& path,
                                             const SectionChooser& choose) {
  return editProfile(path, choose, {});
}

bool Win32System::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  const ProfileEdit outcome = editProfile(path, [&](ProfileReader&) { return sections; }, {});
  return outcome == ProfileEdit::Done || outcome == ProfileEdit::NothingChosen;
}

std::string Win32System::findFile(const std::string& path) {
  // A file search finds a name without regard to case.
  return isRegularFile(path) ? path : std::string();
}

}  // namespace platform::win32
