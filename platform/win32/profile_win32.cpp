// Win32 implementation only; its POSIX twin is platform/posix/profile_posix.cpp.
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

std::unique_ptr<ProfileReader> Win32System::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (bytes) return profile::readerOf(std::move(*bytes), narrowToCodePage);
  const DWORD error = ::GetLastError();
  if (path.empty() || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return profile::readerOf({}, narrowToCodePage);
  }
  return unreadableProfile(lastErrorText(error));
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
