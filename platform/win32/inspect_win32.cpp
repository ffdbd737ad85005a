// Win32 implementation only; its Linux twin is platform/linux/inspect_linux.cpp.
// Looking without changing, through the 8-bit calls: folder sizes, what a
// launch would do with a run file, the well-known folders, the registry's
// texts, a few things of the console. The hook library's probe is in
// hook_probe_win32.cpp.
#include "platform/inspect.h"

#include <io.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/handles_win32.h"

#include <shlobj.h>  // after <windows.h>, which it needs

namespace platform::inspect {

using win32::ScopedFind;
using win32::ScopedRegistryKey;

FolderSize measureFolder(const std::string& path) {
  FolderSize size;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return size;
  }
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    WIN32_FIND_DATAA found{};
    const ScopedFind find(::FindFirstFileA((folder + "*").c_str(), &found));
    if (!find) continue;
    do {
      const std::string_view name = found.cFileName;
      if (name == "." || name == "..") continue;
      // A link or a mounted volume (a reparse point) is taken away as it
      // stands and never emptied, so it counts as one entry.
      const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
        ++size.folders;
        pending.push_back(folder + found.cFileName);
      } else {
        ++size.files;
        if (!link) {
          size.bytes +=
              (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
      }
    } while (::FindNextFileA(find.get(), &found));
  }
  return size;
}

std::uint64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<FileFacts> quickFileFacts(const std::string&) { return std::nullopt; }

// Windows finds a name without regard to case, and by its short name too.
std::optional<std::vector<std::string>> folderNames(const std::string&, std::size_t) {
  return std::nullopt;
}

// ShellExecuteA runs these as programs, with the parameter; anything else
// is opened with the program associated with its type.
bool startsAsProgram(const std::string& path) {
  const std::size_t dot = path.find_last_of(".\\/");
  if (dot == std::string::npos || path[dot] != '.') return false;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".exe" || extension == ".com" || extension == ".bat" || extension == ".cmd";
}

bool documentOpenerFound() { return true; }

// Opening never waits on Windows: a file of a folder is never a pipe, and a
// named pipe's client fails at once when no instance of it is free.
OwnedFile openRegularFile(const std::string& path, std::string& problem) {
  OwnedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) problem = std::string("cannot be read: ") + std::strerror(errno);
  return file;
}

std::string absolutePath(const std::string& path) {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

bool stdoutIsTerminal() { return ::_isatty(::_fileno(stdout)) != 0; }

std::string toUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int wide =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), utf16.data(), wide);
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::vector<std::string> wellKnownFolders() {
  std::vector<std::string> folders;
  // The folders of the user and of all users, the program-files folders as
  // this process sees them, and the system's.
  for (const int id : {CSIDL_PROFILE,
                       CSIDL_PERSONAL,
                       CSIDL_DESKTOPDIRECTORY,
                       CSIDL_MYMUSIC,
                       CSIDL_MYPICTURES,
                       CSIDL_MYVIDEO,
                       CSIDL_APPDATA,
                       CSIDL_LOCAL_APPDATA,
                       CSIDL_STARTMENU,
                       CSIDL_PROGRAMS,
                       CSIDL_STARTUP,
                       CSIDL_TEMPLATES,
                       CSIDL_FAVORITES,
                       CSIDL_COMMON_DOCUMENTS,
                       CSIDL_COMMON_DESKTOPDIRECTORY,
                       CSIDL_COMMON_APPDATA,
                       CSIDL_COMMON_STARTMENU,
                       CSIDL_COMMON_PROGRAMS,
                       CSIDL_COMMON_STARTUP,
                       CSIDL_PROGRAM_FILES,
                       CSIDL_PROGRAM_FILESX86,
                       CSIDL_PROGRAM_FILES_COMMON,
                       CSIDL_PROGRAM_FILES_COMMONX86,
                       CSIDL_WINDOWS,
                       CSIDL_SYSTEM,
                       CSIDL_SYSTEMX86,
                       CSIDL_FONTS}) {
    char path[MAX_PATH] = {};
    if (::SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK && *path)
      folders.emplace_back(path);
  }
  // A 32-bit program is told the 32-bit program-files folder only.
  for (const char* variable : {"ProgramW6432", "CommonProgramW6432", "USERPROFILE", "PUBLIC"}) {
    char value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableA(variable, value, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders.emplace_back(value);
  }
  return folders;
}

std::optional<std::vector<std::string>> filesBelow(const std::string& path, std::size_t most) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::nullopt;
  std::vector<std::string> files;
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    WIN32_FIND_DATAA found{};
    const ScopedFind find(::FindFirstFileA((folder + "*").c_str(), &found));
    if (!find) return std::nullopt;
    do {
      const std::string_view name = found.cFileName;
      if (name == "." || name == "..") continue;
      const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
        pending.push_back(folder + found.cFileName);
      } else {
        if (files.size() == most) return std::nullopt;
        files.push_back(folder + found.cFileName);
      }
    } while (::FindNextFileA(find.get(), &found));
  }
  return files;
}

std::vector<std::string> registryTexts(const std::string& key, std::size_t most) {
  std::vector<std::string> texts;
  std::vector<std::string> pending{key};
  while (!pending.empty() && texts.size() < most) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, current.c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
      continue;
    }
    const ScopedRegistryKey handle(opened);
    for (DWORD index = 0;; ++index) {
      char name[256];
      DWORD length = sizeof name;
      if (::RegEnumKeyExA(handle.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      pending.push_back(current + "\\" + std::string(name, length));
    }
    for (DWORD index = 0; texts.size() < most; ++index) {
      char name[16384];
      DWORD nameLength = sizeof name;
      DWORD type = 0;
      BYTE data[4096];
      DWORD dataLength = sizeof data;
      const LONG result = ::RegEnumValueA(handle.get(), index, name, &nameLength, nullptr, &type,
                                          data, &dataLength);
      if (result == ERROR_MORE_DATA) continue;  // longer than any path
      if (result != ERROR_SUCCESS) break;
      if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
      std::string text(reinterpret_cast<const char*>(data), dataLength);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      texts.push_back(std::move(text));
    }
  }
  return texts;
}

}  // namespace platform::inspect
