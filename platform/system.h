// The operating-system services the uninstaller needs, behind one interface.
// Only operating-system independent declarations live here; platform/linux and
// platform/win32 each implement System, and CMake compiles exactly one of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_lines.h"
#include "platform/paths.h"

namespace platform {

// Opaque owner window for a launch (an HWND on Windows); null means none.
using WindowHandle = void*;

// File attributes as GetFileAttributesA reports them.
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t kAttributeReadOnly = 0x01u;
inline constexpr std::uint32_t kAttributeDirectory = 0x10u;
inline constexpr std::uint32_t kAttributeNormal = 0x80u;
// A link (Windows: a reparse point), as lookUpRegularFile tells it.
inline constexpr std::uint32_t kAttributeLink = 0x400u;

// What a look at a path found. Unknown when the path, or a folder on the way
// to it, could not be reached (permission denied, an I/O error, a path too
// long): something may be there all the same, and nothing may be decided as
// if it were not.
enum class Presence { Absent, Present, Unknown };

struct FileLookup {
  Presence presence = Presence::Absent;
  // Of what is there: when present, and when a lookup for a file found a
  // folder (Absent, with kAttributeDirectory).
  std::uint32_t attributes = kInvalidAttributes;
  std::string error;  // the system's error, when unknown
};

// One reading pass over a profile (INI-structured) file. Section and key names
// are matched without regard to case; names and values come back whole, never
// cut to a buffer size. A file that is missing or cannot be read reads as empty;
// readFailure tells the two apart.
class ProfileReader {
 public:
  virtual ~ProfileReader() = default;

  // The system's error when a file is there but could not be read (permission
  // denied, an I/O error, no regular file); nothing when it was read or is
  // missing.
  virtual std::optional<std::string> readFailure() const { return std::nullopt; }

  // Names of all named sections, in file order (a repeated name appears again).
  virtual std::vector<std::string> sectionNames() = 0;
  // Names of the keys of a section, in file order; lines without "=" and
  // comment lines are not keys. A missing section has none.
  virtual std::vector<std::string> keyNames(std::string_view section) = 0;
  // The value of a key, or nothing when the section or key is absent.
  virtual std::optional<std::string> value(std::string_view section, std::string_view key) = 0;

  // One line "key=value" for every key of the section, in file order, each
  // with the value its key reads.
  virtual EntryLines entryLines(std::string_view section);

  std::string valueOr(std::string_view section, std::string_view key, std::string_view fallback);
};

// What became of an edit of a profile file.
enum class ProfileEdit {
  NothingChosen,  // the file is missing or the reading chose nothing: nothing written
  Done,
  SeveralNames,  // the file has more than one hard link: left as it is
  Failed,        // it could not be read, backed up or replaced: left as it is
};

// From one reading of a profile file, the names of the sections to erase.
using SectionChooser = std::function<std::vector<std::string>(ProfileReader&)>;

// An open registry key; closing happens on destruction.
// A reader of a file that is there but could not be read: it has no sections
// and tells the error.
std::unique_ptr<ProfileReader> unreadableProfile(std::string error);

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
};

struct RegistryKeyInfo {
  std::uint32_t subkeyCount = 0;
  std::uint32_t maxSubkeyNameLength = 0;  // in characters, without the terminating NUL
  std::uint32_t valueCount = 0;           // the key's own values
};

// A file another program is using, and the names of the programs, where the
// system can tell them (none when it cannot).
struct FileInUse {
  std::string path;
  std::vector<std::string> programs;
};

// What the look for files in use tells: the files found, in the order
// asked, and whether the look saw everything it meant to.
struct InUseLook {
  std::vector<FileInUse> files;
  // The look was left behind at its bound (kInUseLookBound) before it had
  // looked everywhere, or could not be made: a file it does not name may be
  // in use all the same. The front ends say so.
  bool incomplete = false;
  // The files the look found there, each a file (not a folder, not a link),
  // with its attributes as the look saw them: a run may take that as its
  // own look before deleting one, and needs to look again only where the
  // deletion fails. A file not named here may be there all the same.
  std::vector<std::pair<std::string, std::uint32_t>> seen;

  // The files, for a front end that only lists them.
  std::vector<FileInUse>::const_iterator begin() const { return files.begin(); }
  std::vector<FileInUse>::const_iterator end() const { return files.end(); }
};

// The longest the look for files in use holds the run, whatever the machine
// holds (thousands of processes, a file system that stops answering).
inline constexpr std::chrono::milliseconds kInUseLookBound{3000};

// Something a folder tree's deletion left: a file, a link or a folder that
// holds nothing that is still there.
struct TreeRemnant {
  std::string path;
  bool inUse = false;  // a file another program has in use
  std::string error;   // the system's error of the call that failed on it
};

// Who a file or folder is, whatever path names it: two paths with the same
// identity name the same thing (a link and its target, two hard links, two
// spellings of one name).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool folder = false;
  bool operator==(const FileIdentity&) const = default;
};

// A file the program writes as it goes, a piece at a time; closed on
// destruction.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all the bytes through to the file; false (with the system's
  // error in `error`) when they could not all be written.
  virtual bool write(std::string_view bytes, std::string& error) = 0;
};

// How the program's own log is opened: emptied, or written after what it
// holds.
enum class OwnLog { Replace, Append };

// What became of one library hook call.
enum class HookOutcome {
  LibraryNotLoaded,
  RoutineNotFound,
  Called,
  Raised,  // the routine raised an error or crashed; the library was released
};

class System {
 public:
  virtual ~System() = default;

  virtual PathStyle pathStyle() const = 0;
  char separator() const { return platform::separator(pathStyle()); }

  // The operating system's text for the error of the calling thread's last
  // failed call; asked right after an operation returned failure. Empty
  // when there is none to give.
  virtual std::string lastError() { return {}; }

  // --- profile files --------------------------------------------------------
  virtual std::unique_ptr<ProfileReader> openProfile(const std::string& path) = 0;
  // A reading of a profile file's bytes, read already, by the platform's
  // rules (UTF-16 text narrowed to the system's 8-bit text).
  virtual std::unique_ptr<ProfileReader> profileOf(std::string bytes) = 0;
  // Erases the named sections with all their entries: for every name in the
  // list, the first remaining section of that name. Returns false when the
  // file could not be rewritten. Nothing else in the file changes.
  virtual bool eraseProfileSections(const std::string& path,
                                    const std::vector<std::string>& sections) = 0;

  // Edits of the scenery library. Every run of this program takes the same
  // lock on a library while it reads and replaces it (POSIX: flock on the
  // library's folder; Windows: a lock file beside it that only one process
  // can have open), so two removals at once never lose each other's edit.
  // The file is read once; `choose` names, from that reading, the sections
  // to erase. A file with more than one name (hard links) is never
  // replaced: a new file in its place would part the names, and the others
  // would keep the old contents.
  //
  // backUpProfile: when something is chosen, writes `backup` as a copy of
  // exactly the bytes read, with the library's owner, group, permissions
  // and extended attributes (Windows: its security descriptor), so that
  // whoever could read the library can read the backup. Nothing chosen,
  // nothing written: an existing backup is never replaced by a library
  // that holds none of the chosen sections.
  //
  // eraseChosenSections: erases the chosen sections from that reading and
  // puts the result in place only while the file is still the one that was
  // read; when another program changed it meanwhile, it is read again.
  virtual ProfileEdit backUpProfile(const std::string& path, const SectionChooser& choose,
                                    const std::string& backup) = 0;
  virtual ProfileEdit eraseChosenSections(const std::string& path,
                                          const SectionChooser& choose) = 0;
  // The path itself when a file (not a folder) is there; otherwise, as
  // Windows finds a file, the one in the same folder whose name is the
  // path's without regard to case (the folder part as given); empty when
  // there is none.
  virtual std::string findFile(const std::string& path) = 0;

  // --- file system ----------------------------------------------------------
  // True when a file search finds an entry at the path that is not a folder.
  virtual bool isRegularFile(const std::string& path) = 0;
  virtual std::uint32_t fileAttributes(const std::string& path) = 0;
  // The same two questions, telling "nothing is there" (only when the system
  // says so: no such file or folder) from "it cannot be told" (any other
  // error, which comes with it). A regular file's lookup is present for an
  // entry that is no folder, and absent for a folder. The defaults answer
  // from the questions above and never say unknown.
  virtual FileLookup lookUpAttributes(const std::string& path);
  virtual FileLookup lookUpRegularFile(const std::string& path);
  virtual bool setFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
  // Fails on a read-only file, as Windows does.
  virtual bool deleteFile(const std::string& path) = 0;
  // Deletes a file lookUpRegularFile has just found there, with what that
  // lookup told: as deleteFile does, without looking at it again where the
  // lookup already answers what the deletion must know.
  virtual bool deleteFoundFile(const std::string& path, const FileLookup& /*found*/) {
    return deleteFile(path);
  }
  // Never replaces an existing target.
  virtual bool moveFile(const std::string& from, const std::string& to) = 0;
  // Replaces an existing target.
  virtual bool copyFile(const std::string& from, const std::string& to) = 0;
  // True when the path names a file-system root or a drive or share root,
  // however it is spelt.
  virtual bool namesRoot(const std::string& path) = 0;
  // True when the path names the folder that holds the registry, or a folder
  // above it: deleting it would delete every program's keys. The registry of
  // Windows is no folder, so there nothing is.
  virtual bool namesRegistry(const std::string& /*path*/) { return false; }
  // The user's temporary folder, ending with the separator.
  virtual std::string tempFolder() = 0;
  // Creates a new empty file prefix + hexadecimal number + ".tmp" in the
  // folder and returns its path; empty on failure.
  virtual std::string createTempFile(const std::string& folder, const std::string& prefix) = 0;
  // Who the file or folder at the path is, links followed; nothing when
  // nothing is there or it cannot be told.
  virtual std::optional<FileIdentity> fileIdentity(const std::string& path) = 0;
  // The path made absolute against the current folder. POSIX also resolves
  // the links of its folder part, so that the folders holding it are the
  // ones the file really lies in; Windows resolves "." and ".." as it does
  // for every path.
  virtual std::string fullPath(const std::string& path) = 0;
  // Opens the program's own log (the log of an unattended run): a new file,
  // or a regular file the user may write, emptied or appended to. Anything
  // else at the path (a link, a FIFO, a device, a socket, a folder; on
  // Windows a reserved device name) is refused, and the open never waits.
  // Null, with the reason in `problem`, when it is refused or cannot be
  // opened.
  virtual std::unique_ptr<OutputFile> openOwnLog(const std::string& path, OwnLog how,
                                                 std::string& problem) = 0;

  // Full path of the running program file.
  virtual std::string programPath() = 0;
  virtual bool setCurrentFolder(const std::string& path) = 0;

  // --- files in use (the look before a removal) -----------------------------
  // The files a deletion of the folder would delete with it: every entry
  // below it that is no folder, found the way the deletion walks the tree.
  // A link or junction is not listed and not entered: the deletion removes
  // the link, and that never touches what it points to. POSIX enters no
  // folder on another mounted file system, as the deletion does not.
  // Nothing for a folder that is not there or cannot be read.
  virtual std::vector<std::string> filesBelow(const std::string& folder) = 0;
  // Of the files (full paths), those another program is using now, in the
  // order given. Windows: the file cannot be opened without sharing, so it
  // cannot be deleted or renamed either. POSIX, where such a file can be
  // deleted all the same: a process holds it open or has it mapped. A file
  // that is not there is not in use; this process's own use does not count.
  // Returns within kInUseLookBound: a look that takes longer is left behind
  // and its answer, what it found so far, is marked incomplete.
  virtual InUseLook filesInUse(const std::vector<std::string>& files) = 0;

  // --- registry below HKEY_LOCAL_MACHINE ------------------------------------
  // A null parent stands for HKEY_LOCAL_MACHINE itself. Keys are opened with
  // full access.
  virtual std::unique_ptr<RegistryKey> openKey(const RegistryKey* parent,
                                               const std::string& subkey) = 0;
  virtual std::optional<RegistryKeyInfo> queryKeyInfo(const RegistryKey& key) = 0;
  // Name of the subkey at the index; nothing when it cannot be enumerated
  // (index out of range, or a name longer than the capacity).
  virtual std::optional<std::string> enumKey(const RegistryKey& key, std::uint32_t index,
                                             std::uint32_t nameCapacity) = 0;
  // Deletes a key that has no subkeys, with its values.
  virtual bool deleteKey(const RegistryKey* parent, const std::string& subkey) = 0;
  // Whether the key below HKEY_LOCAL_MACHINE is there: absent only when it
  // does not exist, unknown (with the error) when that cannot be told, as
  // when a key on the way cannot be read. The default answers by openKey
  // and never says unknown.
  virtual FileLookup lookUpKey(const std::string& subkey);

  // --- shell ----------------------------------------------------------------
  // Deletes a folder with its whole contents, for good, without asking and
  // without any user interface. Links inside the tree are removed, never
  // followed.
  virtual bool deleteFolderTree(const std::string& path) = 0;
  // Starts a file as the shell's default action would, with one parameter
  // text, and does not wait for it. False, with lastError(), when it could
  // not be started (no such file, no program for it, not a program the
  // system can run).
  virtual bool launch(WindowHandle owner, const std::string& file,
                      const std::string& parameters) = 0;

  // --- processes (self-removal) --------------------------------------------
  // Writes a file of the program's own: the self-removal script, the list
  // of what a run left. Readable by the user only on POSIX. Windows replaces
  // a file of that name; POSIX creates the file anew and fails when anything,
  // a link included, already has the name. False when it could not be
  // written.
  virtual bool writeOwnFile(const std::string& path, const std::string& contents) = 0;
  // The text as the command interpreter reads a script (on Windows the
  // console's code page, not the system's 8-bit one).
  virtual std::string toConsoleText(const std::string& text) = 0;
  // Starts the script without a window or terminal and does not wait for it.
  virtual void startHidden(const std::string& scriptPath) = 0;
  // Ends the process at once, without closing the window.
  [[noreturn]] virtual void exitProcess(int code) = 0;

  // --- deletion at the next restart -----------------------------------------
  // A file another program has open or mapped cannot be deleted or renamed
  // on Windows until that program lets go of it; the system can do it when
  // the machine next starts. POSIX deletes and renames files that are in
  // use, so there none of this is ever needed: the defaults say "not in use"
  // and "cannot schedule".
  //
  // True when the deletion or rename of the file at the path, which failed
  // just before, failed because another program has the file in use
  // (Windows: a sharing or lock violation, or access denied to a file that
  // is mapped or loaded as a program's code). Leaves lastError() as it was.
  virtual bool failedInUse(const std::string& /*path*/) { return false; }
  // Asks the system to delete the file, or the folder once it is empty,
  // when the machine next starts; false (with lastError()) when it cannot.
  // Acts on the path itself, a link as a link.
  virtual bool scheduleDeletion(const std::string& /*path*/) { return false; }
  // The same for a rename, which then never replaces an existing target.
  virtual bool scheduleRename(const std::string& /*from*/, const std::string& /*to*/) {
    return false;
  }
  // After deleteFolderTree failed: deletes what it now can of the tree,
  // entry by entry, by that deletion's rules (a link is removed as a link,
  // never followed; nothing on another volume), and names everything still
  // there that holds nothing still there, telling the files in use. Empty
  // when nothing is left, and by default, which cannot tell.
  virtual std::vector<TreeRemnant> deleteTreeRemnants(const std::string& /*folder*/) { return {}; }

  // --- libraries ------------------------------------------------------------
  // Loads the library, looks the routine up, calls it with three texts (null
  // pointers allowed) and releases the library in every case.
  virtual HookOutcome callHook(const std::string& library, const std::string& routine,
                               const char* argument1, const char* argument2,
                               const char* argument3) = 0;
};

// The implementation for the operating system this program was built for.
std::unique_ptr<System> makeSystem();

// The name of the user this process runs as, and of the machine; empty
// where the system cannot tell.
std::string userName();
std::string machineName();

}  // namespace platform
