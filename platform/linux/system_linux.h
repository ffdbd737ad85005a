// Linux implementation only; its Win32 twin is platform/win32/system_win32.h.
// The Linux implementation of System: the uninstaller's own stand-ins for the
// Windows services (profile files, a registry kept as a folder tree, the
// shell's folder deletion and launch, library hooks). Each section of System
// is defined in the file of its name: profile_linux.cpp, files_linux.cpp,
// registry_linux.cpp, shell_linux.cpp, processes_linux.cpp, hooks_linux.cpp,
// and system_linux.cpp for what belongs to no section.
//
// Most of it is POSIX; what is Linux's own is /proc (the look for files in
// use, the program's path), statx (mount roots), O_PATH, close_range,
// pipe2, accept4 and strerrorname_np. A port to another Unix starts there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/handles_linux.h"
#include "platform/profile_edit.h"
#include "platform/system.h"

namespace platform::linux_os {

// The system's text for an error number with the number's name, as an
// administrator looks it up: "Permission denied (EACCES)". Empty for 0.
std::string errorText(int error);

class LinuxSystem final : public System {
 public:
  // The registry root is the folder that stands for HKEY_LOCAL_MACHINE.
  explicit LinuxSystem(std::string registryRoot);

  std::string lastError() override;
  PathStyle pathStyle() const override { return PathStyle::Posix; }

  std::unique_ptr<ProfileReader> openProfile(const std::string& path) override;
  std::unique_ptr<ProfileReader> profileOf(std::string bytes) override;
  bool eraseProfileSections(const std::string& path,
                            const std::vector<std::string>& sections) override;
  ProfileEdit backUpProfile(const std::string& path, const SectionChooser& choose,
                            const std::string& backup) override;
  ProfileEdit eraseChosenSections(const std::string& path, const SectionChooser& choose) override;
  std::string findFile(const std::string& path) override;

 private:
  ProfileEdit editProfile(const std::string& path, const SectionChooser& choose,
                          const std::string& backup);

 public:
  bool isRegularFile(const std::string& path) override;
  std::uint32_t fileAttributes(const std::string& path) override;
  FileLookup lookUpAttributes(const std::string& path) override;
  FileLookup lookUpRegularFile(const std::string& path) override;
  bool setFileAttributes(const std::string& path, std::uint32_t attributes) override;
  bool deleteFile(const std::string& path) override;
  bool moveFile(const std::string& from, const std::string& to) override;
  bool copyFile(const std::string& from, const std::string& to) override;
  bool namesRoot(const std::string& path) override;
  bool namesRegistry(const std::string& path) override;
  std::string tempFolder() override;
  std::string createTempFile(const std::string& folder, const std::string& prefix) override;
  std::optional<FileIdentity> fileIdentity(const std::string& path) override;
  std::string fullPath(const std::string& path) override;
  std::unique_ptr<OutputFile> openOwnLog(const std::string& path, OwnLog how,
                                         std::string& problem) override;
  std::string programPath() override;
  bool setCurrentFolder(const std::string& path) override;

  std::unique_ptr<RegistryKey> openKey(const RegistryKey* parent,
                                       const std::string& subkey) override;
  std::optional<RegistryKeyInfo> queryKeyInfo(const RegistryKey& key) override;
  std::optional<std::string> enumKey(const RegistryKey& key, std::uint32_t index,
                                     std::uint32_t nameCapacity) override;
  bool deleteKey(const RegistryKey* parent, const std::string& subkey) override;
  FileLookup lookUpKey(const std::string& subkey) override;

  // Files in use (in_use_linux.cpp).
  std::vector<std::string> filesBelow(const std::string& folder) override;
  InUseLook filesInUse(const std::vector<std::string>& files) override;

  bool deleteFolderTree(const std::string& path) override;
  bool deleteFoundFile(const std::string& path, const FileLookup& found) override;
  std::vector<TreeRemnant> deleteTreeRemnants(const std::string& folder) override;
  bool launch(WindowHandle owner, const std::string& file, const std::string& parameters) override;

  bool scheduleDeletion(const std::string& path) override;
  bool scheduleRename(const std::string& from, const std::string& to) override;

  bool writeOwnFile(const std::string& path, const std::string& contents) override;
  std::string toConsoleText(const std::string& text) override { return text; }
  void startHidden(const std::string& scriptPath) override;
  [[noreturn]] void exitProcess(int code) override;

  HookOutcome callHook(const std::string& library, const std::string& routine,
                       const char* argument1, const char* argument2,
                       const char* argument3) override;

 private:
  // The descriptor of the parent key's folder, or, for none, of the
  // registry's root folder, opened into `root`; -1 when it cannot be opened.
  int openRegistryRoot(const RegistryKey* parent, ScopedFd& root) const;

  std::string registryRoot_;
};

// The registry root this build uses: $UNINSTALLER_REGISTRY_ROOT when set,
// otherwise the folder fixed at build time.
std::string registryRootFromEnvironment();

// The folder of the registry key below HKEY_LOCAL_MACHINE, the registry
// kept below `root`, opened as openKey opens it: names matched without
// regard to case, no link followed. Invalid, with errno, when it cannot be.
ScopedFd openKeyFolder(const std::string& root, const std::string& key);

// The program in the first folder of $PATH that holds it as an executable
// file; empty when none does.
std::string findInPath(const char* program);

// Whether a launch starts the file as a program (an executable regular file)
// rather than open it as a document.
bool runsAsProgram(const std::string& file);

// True when the folder open as `fd` is the root of a mounted file system.
bool isMountRoot(int fd);

// Writes all the bytes to the descriptor, however many calls it takes.
bool writeAll(int fd, std::string_view bytes);

// Reads a whole file; nothing when it cannot be opened or read, or is no
// regular file, with errno telling why (EINVAL for a FIFO or a device).
std::optional<std::string> readWholeFile(const std::string& path);

// Reads the whole file open as `fd` from its start.
std::optional<std::string> readWholeFile(int fd);

// Replaces the file's contents atomically: the new bytes go to a file in the
// same folder, which is flushed and renamed over the target, and the folder is
// flushed. On failure the target is untouched and no new file remains.
// The new file takes the permissions `mode`, and with `like` (a descriptor,
// or -1) the owner, group, permissions and extended attributes (POSIX ACLs
// among them) of that file. With `ownerRequired`, a file whose owner and
// group cannot be given (a run without root on someone else's file) is not
// written; without it the owner stays the caller's. `stillCurrent`, when
// given, is asked right before the rename: false leaves the target as it is
// and answers Stale.
Replaced replaceFileAtomically(const std::string& target, std::string_view bytes, unsigned mode,
                               int like = -1, bool ownerRequired = false,
                               const std::function<bool()>& stillCurrent = {});

// Starts the program with the arguments in a session of its own, with no
// terminal, and does not wait for it. False, with errno, when it could not
// be started (the program could not be executed: ENOEXEC for a file that is
// no program and has no "#!" line, EACCES, ...).
bool startDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform::linux_os
