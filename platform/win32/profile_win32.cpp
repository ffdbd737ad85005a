// Win32: profile files. Reading and erasing go through the shared parser and
// byte-exact eraser; this layer only reads, writes, flushes and replaces
// files through the 8-bit calls. Windows' own profile service is not used: it
// looks every key up anew (a pass over a large scenery library grows with the
// square of its size) and rewrites the whole file in a form of its own.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/profile_format.h"
#include "platform/win32/handles_win32.h"
#include "platform/win32/win32_system.h"

namespace platform::win32 {
namespace {

class DocumentReader final : public ProfileReader {
 public:
  explicit DocumentReader(std::string bytes) : document_(std::move(bytes), narrowToCodePage) {}
  std::vector<std::string> sectionNames() override { return document_.sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    return document_.keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return document_.value(section, key);
  }
  std::vector<std::string> entryLines(std::string_view section) override {
    return document_.entryLines(section);
  }

 private:
  profile::Document document_;
};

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

// A name beside the target that no other file has yet, and the file created
// under it. The name is recognisable, so that a leftover of a process that
// was killed can be told apart from the user's own files.
ScopedFile createBeside(const std::string& target, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const unsigned number =
        (::GetTickCount() ^ (::GetCurrentProcessId() << 16) ^ (++counter * 0x9E3779B1u)) &
        0xFFFFFFu;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06X", number);
    name = target + ".uninstall-" + suffix;
    ScopedFile file(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  name.clear();
  return ScopedFile();
}

// Full copies that a process killed between writing a new file and putting
// it in place left beside the target: the target's name, ".uninstall-" and
// six hexadecimal digits. Only files of exactly that name are ours.
void removeLeftovers(const std::string& target) {
  const std::string pattern = target + ".uninstall-*";
  const std::string folder = folderPart(target, PathStyle::Windows);
  const std::size_t stem = fileNamePart(target, PathStyle::Windows).size() + 11;
  WIN32_FIND_DATAA entry{};
  const ScopedFind find(::FindFirstFileA(pattern.c_str(), &entry));
  if (!find) return;
  do {
    const std::string_view name = entry.cFileName;
    const bool ours = name.size() == stem + 6 &&
                      name.substr(stem).find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
    if (ours && (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      ::DeleteFileA((folder + entry.cFileName).c_str());
    }
  } while (::FindNextFileA(find.get(), &entry));
}

}  // namespace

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

std::optional<std::string> readWholeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const ScopedFile file(::CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only a file on a disk: a pipe or a device could keep a read waiting
  // forever.
  if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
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

bool replaceFileAtomically(const std::string& target, std::string_view bytes,
                           unsigned long attributes) {
  removeLeftovers(target);
  std::string temporary;
  ScopedFile file = createBeside(target, temporary);
  if (!file) return false;
  auto discard = [&] {
    file.reset();
    ::DeleteFileA(temporary.c_str());
    return false;
  };
  if (!writeAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) return discard();
  file.reset();
  // The new file takes the old one's attributes (hidden, system, archive),
  // then its name in one step: a process killed at any moment leaves either
  // the old file or the new one, never a mix.
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept != 0 && !::SetFileAttributesA(temporary.c_str(), kept)) return discard();
  if (!::MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    return discard();
  }
  return true;
}

std::unique_ptr<ProfileReader> Win32System::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  return std::make_unique<DocumentReader>(bytes ? std::move(*bytes) : std::string());
}

bool Win32System::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  // A read-only file stays as it is, as Windows keeps it. (Wine run by root
  // would open one for writing all the same.)
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;
  std::optional<std::string> bytes = readWholeFile(path);
  if (!bytes) return false;
  const profile::Document document(std::move(*bytes), narrowToCodePage);
  const std::string edited = document.withoutSections(sections);
  if (edited.size() == document.bytes().size()) return true;  // none of them was there
  return replaceFileAtomically(path, edited, attributes);
}

}  // namespace platform::win32
