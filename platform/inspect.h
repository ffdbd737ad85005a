// Looking at the machine without changing it, for the tools that show what a
// removal would do (the vendors' preview): the size of a folder tree, what a
// hook library holds, whether a run file starts as a program, the folders no
// product may take, a few things of the console. Nothing here changes
// anything or runs anything of a file it looks at: a hook library is read as
// a file, never loaded. Only operating-system independent declarations live
// here; platform/linux/inspect_linux.cpp and hook_probe_linux.cpp, and their
// Win32 twins, implement them, and CMake compiles one pair.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::inspect {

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

// What a look at a file the run would delete tells.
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

// The names a folder holds, read in one pass and sorted bytewise, so that
// many files looked up in it can be told absent without a look at each.
// None where a name it does not hold could still be found by a look (a
// file system that matches names without regard to case or otherwise than
// byte for byte; on Windows always), where it cannot be read, or where its
// size tells of more than about `mostEntries` entries: the caller then
// looks at each file.
std::optional<std::vector<std::string>> folderNames(const std::string& folder,
                                                    std::size_t mostEntries);

struct HookProbe {
  bool libraryLoads = false;
  bool routineFound = false;
  std::string problem;  // why the library would not load; empty when it would
};

// Whether the library would load into the uninstaller, with every library
// it depends on, and exports the routine, told from the files alone: each
// is read as a file and nothing of it is loaded, mapped for execution or
// run, so what its load-time code (constructors, DllMain) would do is not
// known. A file that is damaged, cut short or of another kind is a library
// that would not load, with the reason.
//
// POSIX: the ELF headers (a shared object of the uninstaller's class and
// processor), the dynamic section and the dynamic symbol table (the routine
// a defined global or weak function or object); each DT_NEEDED library is
// looked for along the dynamic loader's search order from the library that
// needs it, and read in turn. Windows: the PE headers (a library for the
// uninstaller's processor), the export table, and each DLL the import table
// names, looked for in the loader's order for a library loaded by its full
// path; `programFolder`, the uninstaller's, is the first folder there.
HookProbe probeHookLibrary(const std::string& library, const std::string& routine,
                           const std::string& programFolder);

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
// now for the user running the tool; those it cannot tell are left out.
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

}  // namespace platform::inspect
