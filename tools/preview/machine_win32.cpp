// Win32: the machine questions of the preview, through the 8-bit calls.
#include "tools/preview/machine.h"

#include <io.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/win32/handles_win32.h"

#include <shlobj.h>  // after <windows.h>, which it needs

namespace preview {
namespace {

using platform::win32::ScopedFind;
using platform::win32::ScopedLibrary;
using platform::win32::ScopedRegistryKey;

// The system's text for the error; a "%1" in it (the loader's "Bad EXE format
// for %1", "%1 is not a valid Win32 application") stands for the file.
std::string systemMessage(DWORD error, const std::string& file) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "";
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  for (std::size_t at = 0; (at = message.find("%1", at)) != std::string::npos; at += file.size())
    message.replace(at, 2, file);
  return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace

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

namespace {

bool isFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string inFolder(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + name;
}

// The system's folder, or the Windows folder: a call that fills a buffer.
template <typename Query>
std::string folderFrom(Query query) {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = query(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// The names of the DLLs an image mapped as a library imports at load time
// (delay-loaded imports are not loaded then). The mapping is the image's
// own layout, so its addresses are offsets from its base.
std::vector<std::string> importedNames(HMODULE module) {
  std::vector<std::string> names;
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
    return names;
  }
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0 || directory.Size == 0) return names;
  for (const auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
  }
  return names;
}

// Looks for what a hook library imports as the loader does for a library
// loaded by its full path (LoadLibraryA, as the uninstaller loads hooks):
// by name, in the known DLLs (among them what is loaded already), the
// uninstaller's folder, the system folder, the Windows folder, the current
// folder and the folders of PATH; never in the hook library's own folder.
// What lies in the system's folders is the system's and taken as loading;
// a library found elsewhere is mapped in turn and its imports looked for.
class ImportSearch {
 public:
  explicit ImportSearch(const std::string& programFolder)
      : systemFolder_(folderFrom([](char* b, UINT n) { return ::GetSystemDirectoryA(b, n); })),
        windowsFolder_(folderFrom([](char* b, UINT n) { return ::GetWindowsDirectoryA(b, n); })) {
    folders_.push_back(programFolder);
    folders_.push_back(systemFolder_);
    folders_.push_back(windowsFolder_);
    folders_.push_back(".");
    const DWORD length = ::GetEnvironmentVariableA("PATH", nullptr, 0);
    if (length > 0) {
      std::string path(length, '\0');
      path.resize(::GetEnvironmentVariableA("PATH", path.data(), length));
      std::size_t start = 0;
      while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) folders_.push_back(path.substr(start, end - start));
        start = end + 1;
      }
    }
  }

  // Empty when everything the module imports is found; else why not.
  std::string missingFrom(HMODULE module, int depth) {
    for (const std::string& name : importedNames(module)) {
      std::string problem = find(name, depth);
      if (!problem.empty()) return "it imports " + name + ", " + problem;
    }
    return {};
  }

 private:
  std::string find(const std::string& name, int depth) {
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!seen_.insert(folded).second) return {};
    // API sets are names the loader maps to system libraries.
    if (folded.starts_with("api-ms-") || folded.starts_with("ext-ms-")) return {};
    if (::GetModuleHandleA(name.c_str()) != nullptr) return {};
    for (const std::string& folder : folders_) {
      if (folder.empty()) continue;
      const std::string candidate = inFolder(folder, name);
      if (!isFile(candidate)) continue;
      if (folder == systemFolder_ || folder == windowsFolder_ || depth >= 8) return {};
      const ScopedLibrary module(
          ::LoadLibraryExA(candidate.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
      if (!module)
        return "found as " + candidate + ", which does not load (" +
               systemMessage(::GetLastError(), candidate) + ")";
      const std::string problem = missingFrom(module.get(), depth + 1);
      return problem.empty() ? std::string() : "which " + problem;
    }
    return "which the loader does not find (not in the uninstaller's folder, the system "
           "folders, the current folder or PATH)";
  }

  std::string systemFolder_;
  std::string windowsFolder_;
  std::vector<std::string> folders_;
  std::set<std::string> seen_;
};

}  // namespace

HookProbe probeHook(const std::string& library, const std::string& routine,
                    const std::string& programFolder, std::chrono::seconds) {
  HookProbe probe;
  if (library.empty()) {
    probe.problem = "no library named";
    return probe;
  }
  // Mapped as an image, as LoadLibraryA would find and map it, but without
  // calling its DllMain or loading the libraries it imports: nothing of the
  // library runs. A library for another processor or bitness fails here as
  // it would in the uninstaller. The libraries it imports are then looked
  // for, and mapped the same way, as the loader would look for them.
  const ScopedLibrary module(
      ::LoadLibraryExA(library.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
  if (!module) {
    probe.problem = systemMessage(::GetLastError(), library);
    return probe;
  }
  probe.problem = ImportSearch(programFolder).missingFrom(module.get(), 0);
  if (!probe.problem.empty()) return probe;
  probe.libraryLoads = true;
  probe.routineFound =
      !routine.empty() && ::GetProcAddress(module.get(), routine.c_str()) != nullptr;
  return probe;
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

}  // namespace preview
