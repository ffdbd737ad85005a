// A System that counts every call a run makes of it that can fail, and makes
// a chosen one fail (and, when asked, every one after it) as the machine
// would fail that kind of call: the fixture of the sweep that fails each
// call of a removal in turn.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_system.h"

namespace testing_support {

// The errors a call can meet, in the machine's own words (errno's on POSIX,
// Windows' system messages on Windows).
enum class ErrorKind { AccessDenied, IoError, DiskFull, Busy, NameTooLong };
inline constexpr std::size_t kErrorKindCount = 5;

std::string_view errorKindName(ErrorKind kind);

// The calls that can fail. Questions that cannot (the path style, the text
// of the last error, whether a path names a root, a profile's reading of
// bytes already read) are not counted.
enum class CallKind {
  OpenProfile,
  ReaderSectionNames,  // a reader's questions: each raises, as a failed read does
  ReaderKeyNames,
  ReaderValue,
  ReaderEntryLines,
  EraseProfileSections,
  BackUpProfile,
  EraseChosenSections,
  FindFile,
  IsRegularFile,
  FileAttributes,
  LookUpAttributes,  // the lookups answer Presence::Unknown
  LookUpRegularFile,
  SetFileAttributes,
  DeleteFile,
  MoveFile,
  CopyFile,
  CreateTempFile,
  FileIdentity,
  OpenOwnLog,
  SetCurrentFolder,
  FilesBelow,
  FilesInUse,
  OpenKey,
  QueryKeyInfo,
  EnumKey,
  DeleteKey,
  LookUpKey,
  DeleteFolderTree,
  DeleteTreeRemnants,
  ScheduleDeletion,
  ScheduleRename,
  Launch,
  WriteOwnFile,
  CallHook,
};

std::string_view callKindName(CallKind kind);
// The errors the machine gives for a call of the kind, the first the most
// common.
std::span<const ErrorKind> errorsOf(CallKind kind);

class FaultSystem final : public platform::ForwardingSystem {
 public:
  explicit FaultSystem(platform::System& inner) : ForwardingSystem(inner) {}

  // Call number `at` (from 1) fails with `error`; with `andLater`, every call
  // after it fails too, with the same error where its kind can have it and
  // with its kind's most common error otherwise.
  void failAt(std::size_t at, ErrorKind error, bool andLater = false);
  // The same for the `nth` call (from 1) of the kind.
  void failAt(CallKind kind, std::size_t nth, ErrorKind error, bool andLater = false);

  // The kind of every counted call so far, in order.
  const std::vector<CallKind>& calls() const { return calls_; }
  // The error texts given for the calls made to fail so far.
  const std::vector<std::string>& injected() const { return injected_; }
  // The text an injected error of the kind gives, the platform's words with
  // a tag that no real error has.
  std::string errorText(ErrorKind kind) const;

  // The run file's start is counted and can fail, but no program is started:
  // one running on would change the tree while it is compared.
  std::vector<std::string> launched;

  std::string lastError() override;

  std::unique_ptr<platform::ProfileReader> openProfile(const std::string& path) override;
  bool eraseProfileSections(const std::string& path,
                            const std::vector<std::string>& sections) override;
  platform::ProfileEdit backUpProfile(const std::string& path,
                                      const platform::SectionChooser& choose,
                                      const std::string& backup) override;
  platform::ProfileEdit eraseChosenSections(const std::string& path,
                                            const platform::SectionChooser& choose) override;
  std::string findFile(const std::string& path) override;
  bool isRegularFile(const std::string& path) override;
  std::uint32_t fileAttributes(const std::string& path) override;
  platform::FileLookup lookUpAttributes(const std::string& path) override;
  platform::FileLookup lookUpRegularFile(const std::string& path) override;
  bool setFileAttributes(const std::string& path, std::uint32_t attributes) override;
  bool deleteFile(const std::string& path) override;
  bool moveFile(const std::string& from, const std::string& to) override;
  bool copyFile(const std::string& from, const std::string& to) override;
  std::string createTempFile(const std::string& folder, const std::string& prefix) override;
  std::optional<platform::FileIdentity> fileIdentity(const std::string& path) override;
  std::unique_ptr<platform::OutputFile> openOwnLog(const std::string& path, platform::OwnLog how,
                                                   std::string& problem) override;
  bool setCurrentFolder(const std::string& path) override;
  std::vector<std::string> filesBelow(const std::string& folder) override;
  platform::InUseLook filesInUse(const std::vector<std::string>& files) override;
  std::unique_ptr<platform::RegistryKey> openKey(const platform::RegistryKey* parent,
                                                 const std::string& subkey) override;
  std::optional<platform::RegistryKeyInfo> queryKeyInfo(const platform::RegistryKey& key) override;
  std::optional<std::string> enumKey(const platform::RegistryKey& key, std::uint32_t index,
                                     std::uint32_t nameCapacity) override;
  bool deleteKey(const platform::RegistryKey* parent, const std::string& subkey) override;
  platform::FileLookup lookUpKey(const std::string& subkey) override;
  bool deleteFolderTree(const std::string& path) override;
  bool failedInUse(const std::string& path) override;
  bool scheduleDeletion(const std::string& path) override;
  bool scheduleRename(const std::string& from, const std::string& to) override;
  std::vector<platform::TreeRemnant> deleteTreeRemnants(const std::string& folder) override;
  bool launch(platform::WindowHandle owner, const std::string& file,
              const std::string& parameters) override;
  bool writeOwnFile(const std::string& path, const std::string& contents) override;
  void startHidden(const std::string& scriptPath) override;
  [[noreturn]] void exitProcess(int code) override;
  platform::HookOutcome callHook(const std::string& library, const std::string& routine,
                                 const char* argument1, const char* argument2,
                                 const char* argument3) override;

  // Counts a call of the kind; the error it is to fail with, if any. Public
  // for the readers the system hands out.
  std::optional<ErrorKind> fails(CallKind kind);

 private:
  platform::FileLookup unknown(ErrorKind error) const;
  platform::SectionChooser faulting(const platform::SectionChooser& choose);

  std::vector<CallKind> calls_;
  std::vector<std::string> injected_;
  std::size_t failAt_ = 0;
  std::optional<CallKind> failKind_;
  std::size_t failNth_ = 0;
  std::size_t kindSeen_ = 0;
  ErrorKind error_ = ErrorKind::IoError;
  bool andLater_ = false;
  // The error of the last counted call, when it was made to fail.
  std::optional<ErrorKind> last_;
  // The deletion or rename the last injected failure hit failed as one of a
  // file in use does.
  bool lastInUse_ = false;
};

}  // namespace testing_support
