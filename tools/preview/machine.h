// What the preview asks the machine beyond the System interface: the size of
// a folder tree, whether a hook's library would load and holds its routine,
// and a few things of the console. Each question is answered without
// changing anything: no library is loaded for running, no link followed.
// machine_posix.cpp and machine_win32.cpp implement it; CMake compiles one.
#pragma once

#include <chrono>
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

// What the preview tells of a file the run would delete.
struct FileFacts {
  bool regular = false;   // a file, not a folder: what System::isRegularFile says;
                          // false: nothing at all is there
  bool readOnly = false;  // what System::fileAttributes says of it
  std::uint64_t bytes = 0;
};

// The facts from one look at the file, for logs of many thousand files;
// null where one look cannot tell them as the System's calls would (on
// POSIX a link, whose target those calls follow, a folder, or a look that
// failed for another reason than that nothing is there; on Windows always),
// and the caller asks them one by one.
std::optional<FileFacts> quickFileFacts(const std::string& path);

struct HookProbe {
  bool libraryLoads = false;
  bool routineFound = false;
  // The library's own code failed as it loaded (a crash, an abort, an exit):
  // the uninstaller takes that for a hook that raised, and calls no hook
  // after it in its section.
  bool failsWhileLoading = false;
  std::string problem;  // why the library would not load; empty when it would
};

// Whether the library would load into the uninstaller, with every library
// it depends on, and exports the routine; the routine is never called. On
// POSIX the ELF headers are read first, then the library is loaded as the
// uninstaller loads it in a child process of its own, which ends without
// unloading it: its load-time code (constructors) runs there, never in the
// preview, and a child still loading after kHookProbeSeconds is killed. On
// Windows the library is mapped without its DllMain, and the libraries it
// imports are looked for in the loader's order, each in turn, without
// running any of them; `programFolder`, the uninstaller's, is the first
// folder the Windows loader looks in. `limit`: how long the POSIX child may
// take.
inline constexpr int kHookProbeSeconds = 10;
HookProbe probeHook(const std::string& library, const std::string& routine,
                    const std::string& programFolder,
                    std::chrono::seconds limit = std::chrono::seconds(kHookProbeSeconds));

// Whether the uninstaller starts the run file as a program, passing it its
// parameter: on POSIX an executable regular file (anything else is opened
// with xdg-open, without the parameter); on Windows a file whose type the
// shell runs as a program (.exe, .com, .bat, .cmd).
bool startsAsProgram(const std::string& path);

// Whether the desktop's opener (xdg-open) is on the PATH; always true on
// Windows, where the shell opens documents itself.
bool documentOpenerFound();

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
