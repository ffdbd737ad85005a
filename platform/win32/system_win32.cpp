// Win32: the file system, the temporary folder and the program's own path,
// and makeSystem().
#include <algorithm>
#include <cerrno>

#include "platform/win32/handles_win32.h"
#include "platform/win32/win32_system.h"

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

}  // namespace

std::string Win32System::lastError() {
  const DWORD error = ::GetLastError();
  if (error == ERROR_SUCCESS) return {};
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                      : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

bool Win32System::isRegularFile(const std::string& path) {
  // A name with wildcards is a search pattern that may find some other file.
  if (path.empty() || hasWildcard(fileNamePart(path, PathStyle::Windows))) return false;
  WIN32_FIND_DATAA found{};
  const ScopedFind find(::FindFirstFileA(path.c_str(), &found));
  return find && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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
  return bytes && replaceFileAtomically(to, *bytes, source);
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

std::string Win32System::programPath() {
  // GetModuleFileNameA cuts the path to the buffer and answers with the
  // buffer's size, never the size it needs.
  std::string buffer(MAX_PATH + 1, '\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

bool Win32System::setCurrentFolder(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) != 0;
}

}  // namespace platform::win32

namespace platform {
std::unique_ptr<System> makeSystem() { return std::make_unique<win32::Win32System>(); }
}  // namespace platform

#if defined(__i386__)
// The 32-bit C++ runtime reaches rand_s (behind std::random_device, which the
// uninstaller never uses) through a MinGW shim that looks it up at run time
// with LoadLibraryW and GetModuleHandleW, the wide forms of calls this
// program makes in their 8-bit forms only. This import slot takes the shim's
// place, and it fills the number as rand_s itself does, from RtlGenRandom
// (exported by advapi32 as SystemFunction036). It sits in this file because
// every program that uses the layer links this file.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

extern "C" int __cdecl uninstallerRandS(unsigned int* value) {
  if (value == nullptr) return EINVAL;
  return SystemFunction036(value, sizeof *value) ? 0 : ENOMEM;
}

extern "C" int(__cdecl* uninstallerRandSSlot)(unsigned int*) __asm__("__imp__rand_s");
int(__cdecl* uninstallerRandSSlot)(unsigned int*) = uninstallerRandS;
#endif
