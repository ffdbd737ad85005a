// Win32 implementation only; its Linux twin is platform/linux/system_linux.h.
// The Win32 implementation of System: every operation goes through the 8-bit
// ("A") variant of the Windows call that does it. Each section of System is
// defined in the file of its name: profile_win32.cpp, files_win32.cpp,
// registry_win32.cpp, shell_win32.cpp, processes_win32.cpp, hooks_win32.cpp,
// and system_win32.cpp for what belongs to no section.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile_edit.h"
#include "platform/system.h"
#include "platform/win32/handles_win32.h"
#include "platform/win32/windows_api.h"

namespace platform::win32 {

// The structured exception that stands for abort() called inside a hook
// routine (application-defined: bit 29 set, severity "error").
inline constexpr std::uint32_t kHookAbortException = 0xE0AB0127u;

inline bool endsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// A symbolic link or junction: the walks of a folder never go through one.
inline bool isLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class Win32System final : public System {
 public:
  std::string lastError() override;
  PathStyle pathStyle() const override { return PathStyle::Windows; }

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

  // Files in use (in_use_win32.cpp).
  std::vector<std::string> filesBelow(const std::string& folder) override;
  InUseLook filesInUse(const std::vector<std::string>& files) override;

  bool deleteFolderTree(const std::string& path) override;
  bool launch(WindowHandle owner, const std::string& file, const std::string& parameters) override;

  bool failedInUse(const std::string& path) override;
  bool scheduleDeletion(const std::string& path) override;
  bool scheduleRename(const std::string& from, const std::string& to) override;
  std::vector<TreeRemnant> deleteTreeRemnants(const std::string& folder) override;

 private:
  // What deleteTreeRemnants leaves of the folder's contents, added to `left`.
  void sweepTree(const std::string& folder, std::vector<TreeRemnant>& left);

 public:
  bool writeOwnFile(const std::string& path, const std::string& contents) override;
  std::string toConsoleText(const std::string& text) override;
  void startHidden(const std::string& scriptPath) override;
  [[noreturn]] void exitProcess(int code) override;

  HookOutcome callHook(const std::string& library, const std::string& routine,
                       const char* argument1, const char* argument2,
                       const char* argument3) override;
};

// The system's text for an error code, without its closing full stop, and
// the code, as an administrator looks it up: "Access is denied (error 5)".
// Empty for none.
std::string lastErrorText(unsigned long error);
// The system's text alone.
std::string systemMessageText(unsigned long error);

// The UTF-16 text in the system's 8-bit code page.
std::string narrowToCodePage(std::u16string_view text);

// The text in the 8-bit code page when every character has its own there
// (no "?" or look-alike in place of one); else nothing.
std::optional<std::string> exactlyInCodePage(std::wstring_view text);

// A path the 8-bit API can use for the wide one: the path itself where the
// code page holds it, else its short (8.3) form, which the volume keeps in
// ASCII; for a file not yet there, its folder's short form and the file's
// own name. Nothing when neither can be said: the volume keeps no short
// names, or the file's own name is outside the code page. `shortName`
// answers GetShortPathNameW's question (empty when it has no answer).
using ShortNamer = std::wstring (*)(const std::wstring& path);
std::wstring systemShortName(const std::wstring& path);
std::optional<std::string> codePagePath(const std::wstring& path,
                                        ShortNamer shortName = systemShortName);

// The program's own path, found through the wide API; `usable` says whether
// the 8-bit API can use it (else it is the name as well as it can be
// shown, with "?" in it).
std::string programPathInCodePage(bool& usable);

// One of the system's own libraries, loaded from the system folder by its
// full path: a name alone is looked for in the program's folder first, and
// that folder is the add-on's, where a file of the name may stand. Null
// (with the last error) where it cannot be loaded.
ScopedLibrary loadSystemLibrary(const std::string& name);

// Writes all the bytes to the open file, however many calls it takes.
bool writeAll(HANDLE file, std::string_view bytes);

// Reads a whole file on a disk; nothing when it cannot be opened or read, or
// is no file (a folder, a pipe, a device), with the thread's last error
// telling why.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces the file's contents atomically: the new bytes go to a file beside
// it, which is flushed, given the attributes (as GetFileAttributesA reports
// them) and moved over the target. On failure the target is untouched and no
// new file remains. With `like` (a path, or empty) the new file takes that
// file's security descriptor (owner, group and access list, or the access
// list alone where the owner cannot be given). `stillCurrent`, when given,
// is asked right before the move: false leaves the target as it is and
// answers Stale.
Replaced replaceFileAtomically(const std::string& target, std::string_view bytes,
                               unsigned long attributes, const std::string& like = {},
                               const std::function<bool()>& stillCurrent = {});

}  // namespace platform::win32
