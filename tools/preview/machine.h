// What the preview asks the machine beyond the System interface: the size of
// a folder tree, whether a hook's library would load and holds its routine,
// and a few things of the console. Each question is answered without
// changing anything: no library is loaded for running, no link followed.
// machine_posix.cpp and machine_win32.cpp implement it; CMake compiles one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

struct FolderSize {
  std::uint64_t files = 0;    // everything that is not a folder, links included
  std::uint64_t folders = 0;  // below the folder, the folder itself not counted
  std::uint64_t bytes = 0;    // of the regular files
};

// Counts what lies under the folder. Links are counted, never followed; on
// POSIX the count stays on the folder's own file system, as the deletion does.
FolderSize measureFolder(const std::string& path);

// The size of a file in bytes, the link itself for a link; 0 when absent.
std::uint64_t fileSize(const std::string& path);

struct HookProbe {
  bool libraryLoads = false;
  bool routineFound = false;
  std::string problem;  // why the library would not load; empty when it would
};

// Whether the library would load into the uninstaller and exports the
// routine, found without running any of the library's code: on Windows the
// library is mapped without its DllMain and its imports; on POSIX its ELF
// headers and dynamic symbol table are read. The libraries it depends on are
// not looked at.
HookProbe probeHook(const std::string& library, const std::string& routine);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file for reading in binary when it is a regular file, and never
// waits to open it: a FIFO in its place would wait for a writer forever.
// Null when it cannot be opened or is no regular file; `problem` says why.
OwnedFile openRegularFile(const std::string& path, std::string& problem);

// The path made absolute against the current folder, by its text only.
std::string absolutePath(const std::string& path);

// True when standard output is a terminal (a console on Windows).
bool stdoutIsTerminal();

// The folders whose loss takes data that is no product's: the user's home
// and well-known folders (documents, desktop, ...), the program-files
// folders, the system's own folders. Full paths, as the system names them
// now for the user running the preview; those it cannot tell are left out.
std::vector<std::string> wellKnownFolders();

// The files below the folder, its subfolders' included, as full paths: every
// entry that is no folder, links never followed. Nothing when the folder
// cannot be listed or holds more than `most` files.
std::optional<std::vector<std::string>> filesBelow(const std::string& folder, std::size_t most);

// The texts the registry key below HKEY_LOCAL_MACHINE and the keys below it
// hold as values: on Windows the string values, on Linux the contents of the
// value files (a value is a file in its key's folder), at most `most` of
// them. Empty when the key cannot be opened.
std::vector<std::string> registryTexts(const std::string& key, std::size_t most);

// The 8-bit text as UTF-8: on Windows from the system code page; on POSIX the
// texts already are UTF-8 and come back unchanged.
std::string toUtf8(std::string_view text);

}  // namespace preview
