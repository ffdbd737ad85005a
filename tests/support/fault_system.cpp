// The fault-injecting System: one table of the calls that can fail and the
// errors the machine gives for each.
#include "tests/support/fault_system.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {
namespace {

using enum ErrorKind;

// One row of the table below: a call kind, the name it is reported under, and the errors it can
// meet. The first error listed is the one `fails` falls back on when the error asked for is not in
// the row.
struct CallKindInfo {
  CallKind kind;
  std::string_view name;
  std::vector<ErrorKind> errors;
};

// What each call can meet on a real machine. Lookups meet what a folder on
// the way can give (no right to search it, a failing disk, a path longer
// than the system takes); deletions and renames also a file held open
// without sharing (Windows) or a busy mount (POSIX); whatever writes also a
// full disk. A reader's questions are answered from a file read already:
// what fails there is the reading, an I/O error.
const std::array<CallKindInfo, 35> kCallKinds = {{
    {CallKind::OpenProfile, "openProfile", {AccessDenied, IoError, Busy}},
    {CallKind::ReaderSectionNames, "reader.sectionNames", {IoError}},
    {CallKind::ReaderKeyNames, "reader.keyNames", {IoError}},
    {CallKind::ReaderValue, "reader.value", {IoError}},
    {CallKind::ReaderEntryLines, "reader.entryLines", {IoError}},
    {CallKind::EraseProfileSections,
     "eraseProfileSections",
     {AccessDenied, IoError, DiskFull, Busy}},
    {CallKind::BackUpProfile, "backUpProfile", {AccessDenied, IoError, DiskFull, Busy}},
    {CallKind::EraseChosenSections, "eraseChosenSections", {AccessDenied, IoError, DiskFull, Busy}},
    {CallKind::FindFile, "findFile", {AccessDenied, IoError, NameTooLong}},
    {CallKind::IsRegularFile, "isRegularFile", {AccessDenied, IoError, NameTooLong}},
    {CallKind::FileAttributes, "fileAttributes", {AccessDenied, IoError, NameTooLong}},
    {CallKind::LookUpAttributes, "lookUpAttributes", {AccessDenied, IoError, NameTooLong}},
    {CallKind::LookUpRegularFile, "lookUpRegularFile", {AccessDenied, IoError, NameTooLong}},
    {CallKind::SetFileAttributes, "setFileAttributes", {AccessDenied, IoError}},
    {CallKind::DeleteFile, "deleteFile", {AccessDenied, IoError, Busy, NameTooLong}},
    {CallKind::MoveFile, "moveFile", {AccessDenied, IoError, DiskFull, Busy, NameTooLong}},
    {CallKind::CopyFile, "copyFile", {AccessDenied, IoError, DiskFull, Busy}},
    {CallKind::CreateTempFile, "createTempFile", {AccessDenied, IoError, DiskFull}},
    {CallKind::FileIdentity, "fileIdentity", {AccessDenied, IoError}},
    {CallKind::OpenOwnLog, "openOwnLog", {AccessDenied, DiskFull}},
    {CallKind::SetCurrentFolder, "setCurrentFolder", {AccessDenied, NameTooLong}},
    {CallKind::FilesBelow, "filesBelow", {AccessDenied, IoError}},
    {CallKind::FilesInUse, "filesInUse", {AccessDenied}},
    {CallKind::OpenKey, "openKey", {AccessDenied, IoError}},
    {CallKind::QueryKeyInfo, "queryKeyInfo", {AccessDenied, IoError}},
    {CallKind::EnumKey, "enumKey", {AccessDenied, IoError}},
    {CallKind::DeleteKey, "deleteKey", {AccessDenied, IoError}},
    {CallKind::LookUpKey, "lookUpKey", {AccessDenied, IoError}},
    {CallKind::DeleteFolderTree, "deleteFolderTree", {AccessDenied, IoError, Busy, NameTooLong}},
    {CallKind::DeleteTreeRemnants, "deleteTreeRemnants", {AccessDenied, IoError}},
    {CallKind::ScheduleDeletion, "scheduleDeletion", {AccessDenied}},
    {CallKind::ScheduleRename, "scheduleRename", {AccessDenied}},
    {CallKind::Launch, "launch", {AccessDenied, IoError}},
    {CallKind::WriteOwnFile, "writeOwnFile", {AccessDenied, IoError, DiskFull}},
    {CallKind::CallHook, "callHook", {AccessDenied, IoError}},
}};

// Finds the row for a kind by walking all 35 rows. A kind with no row throws `logic_error`, so
// each `CallKind` the wrappers count must have an entry in `kCallKinds`.
const CallKindInfo& infoOf(CallKind kind) {
  for (const CallKindInfo& info : kCallKinds) {
    if (info.kind == kind) return info;
  }
  throw std::logic_error("a call kind without a row");
}

// A reader whose every question is a counted call; a failed one raises, as
// a reading that fails midway does.
class FaultReader final : public platform::ProfileReader {
 public:
  // Borrows both the wrapped reader and the system, so both must outlive the view.
  FaultReader(platform::ProfileReader& inner, FaultSystem& system)
      : inner_(inner), system_(system) {}
  // Reports the inner reader's failure as is and is not counted. No fault can land here, and it
  // takes no position in the call sequence.
  std::optional<std::string> readFailure() const override { return inner_.readFailure(); }
  std::vector<std::string> sectionNames() override {
    check(CallKind::ReaderSectionNames);
    return inner_.sectionNames();
  }
  std::vector<std::string> keyNames(std::string_view section) override {
    check(CallKind::ReaderKeyNames);
    return inner_.keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    check(CallKind::ReaderValue);
    return inner_.value(section, key);
  }
  platform::EntryLines entryLines(std::string_view section) override {
    check(CallKind::ReaderEntryLines);
    return inner_.entryLines(section);
  }

 private:
  // Each question first goes through `fails`, which records it and decides whether this call is
  // the one to break. A failure throws `runtime_error` carrying the platform-style text instead of
  // returning an empty answer, so the caller sees a reading that stopped partway.
  void check(CallKind kind) {
    if (const std::optional<ErrorKind> error = system_.fails(kind)) {
      throw std::runtime_error(system_.errorText(*error));
    }
  }
  platform::ProfileReader& inner_;
  FaultSystem& system_;
};

// The same over a reader it owns: the one openProfile hands out.
class OwningFaultReader final : public platform::ProfileReader {
 public:
  // `inner_` is declared before `view_`, so it is initialised first and `*inner_` is valid when
  // `view_` binds to it. Swapping the two fields would hand `view_` a reference through an empty
  // pointer.
  OwningFaultReader(std::unique_ptr<platform::ProfileReader> inner, FaultSystem& system)
      : inner_(std::move(inner)), view_(*inner_, system) {}
  std::optional<std::string> readFailure() const override { return view_.readFailure(); }
  std::vector<std::string> sectionNames() override { return view_.sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    return view_.keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return view_.value(section, key);
  }
  platform::EntryLines entryLines(std::string_view section) override {
    return view_.entryLines(section);
  }

 private:
  std::unique_ptr<platform::ProfileReader> inner_;
  FaultReader view_;
};

}  // namespace

// Short human names for the five error kinds. A value outside the enum falls out of the switch and
// gets an empty view.
std::string_view errorKindName(ErrorKind kind) {
  switch (kind) {
    case AccessDenied:
      return "access denied";
    case IoError:
      return "I/O error";
    case DiskFull:
      return "disk full";
    case Busy:
      return "busy";
    case NameTooLong:
      return "name too long";
  }
  return {};
}

// Throws through `infoOf` for a kind without a row.
std::string_view callKindName(CallKind kind) { return infoOf(kind).name; }

// The span points into the static table, so it stays valid for the whole run.
std::span<const ErrorKind> errorsOf(CallKind kind) { return infoOf(kind).errors; }

// The wording follows `pathStyle()` at the moment of the call, so the same kind reads as a Windows
// message with its error number or as a POSIX message with its errno name.
std::string FaultSystem::errorText(ErrorKind kind) const {
  const bool windows = pathStyle() == platform::PathStyle::Windows;
  std::string text;
  switch (kind) {
    case AccessDenied:
      text = windows ? "Access is denied (error 5)" : "Permission denied (EACCES)";
      break;
    case IoError:
      text = windows ? "The request could not be performed because of an I/O device error "
                       "(error 1117)"
                     : "Input/output error (EIO)";
      break;
    case DiskFull:
      text = windows ? "There is not enough space on the disk (error 112)"
                     : "No space left on device (ENOSPC)";
      break;
    case Busy:
      text = windows ? "The process cannot access the file because it is being used by another "
                       "process (error 32)"
                     : "Device or resource busy (EBUSY)";
      break;
    case NameTooLong:
      text = windows ? "The filename or extension is too long (error 206)"
                     : "File name too long (ENAMETOOLONG)";
      break;
  }
  // The suffix sets an injected failure apart from a real one in any text that reaches logs or
  // results.
  return text + " (injected)";
}

// `at` is the 1-based position of a call among all counted calls, and 0 switches injection off.
// With `andLater` set, every later call fails too. For example, `failAt(3, DiskFull, false)` fails
// the third counted call only.
void FaultSystem::failAt(std::size_t at, ErrorKind error, bool andLater) {
  failAt_ = at;
  error_ = error;
  andLater_ = andLater;
}

// Clears the positional trigger and arms a per-kind one instead. `fails` fills in `failAt_` once
// the nth call of `kind` arrives.
void FaultSystem::failAt(CallKind kind, std::size_t nth, ErrorKind error, bool andLater) {
  failAt(0, error, andLater);
  failKind_ = kind;
  failNth_ = nth;
}

// The single gate every counted call passes through. It appends the call to `calls_` and returns
// the error to pretend, or `nullopt` to let the real call run.
std::optional<ErrorKind> FaultSystem::fails(CallKind kind) {
  calls_.push_back(kind);
  // When the chosen kind reaches its nth call, that call's overall position becomes the trigger.
  // For example, after `failAt(DeleteFile, 2, Busy, true)` the calls `openProfile`, `deleteFile`,
  // `findFile`, `deleteFile` give the second `deleteFile` position 4. It fails, and so does call 5
  // whatever its kind.
  if (failKind_ == kind && ++kindSeen_ == failNth_) failAt_ = calls_.size();
  // Cleared on every call, so `lastError` and `failedInUse` only ever describe the most recent
  // counted call.
  last_.reset();
  lastInUse_ = false;
  const std::size_t number = calls_.size();
  // No injection happens when no trigger is set, when the trigger is still ahead, or when it is
  // behind and `andLater` is off.
  if (failAt_ == 0 || number < failAt_ || (number > failAt_ && !andLater_)) return std::nullopt;
  // Uses the error asked for when this call can meet it, otherwise the first in its row. For
  // example, `DiskFull` asked of `findFile`, whose row is `{AccessDenied, IoError, NameTooLong}`,
  // becomes `AccessDenied`.
  const std::span<const ErrorKind> errors = errorsOf(kind);
  ErrorKind error = errors.front();
  for (const ErrorKind possible : errors) {
    if (possible == error_) error = possible;
  }
  last_ = error;
  // Keeps the text of every injected failure in order.
  injected_.push_back(errorText(error));
  return error;
}

// Gives the injected text when the latest counted call was made to fail, otherwise whatever the
// wrapped system reports.
std::string FaultSystem::lastError() {
  return last_ ? errorText(*last_) : ForwardingSystem::lastError();
}

// Builds a lookup whose answer is not known, rather than one that reports the path as absent, with
// the injected reason attached.
platform::FileLookup FaultSystem::unknown(ErrorKind error) const {
  return {platform::Presence::Unknown, platform::kInvalidAttributes, errorText(error)};
}

// A failed open still returns a reader: an unreadable one carrying the error text. A successful
// open wraps the real reader so each question it answers is counted and can fail.
std::unique_ptr<platform::ProfileReader> FaultSystem::openProfile(const std::string& path) {
  if (const auto error = fails(CallKind::OpenProfile)) {
    return platform::unreadableProfile(errorText(*error));
  }
  return std::make_unique<OwningFaultReader>(ForwardingSystem::openProfile(path), *this);
}

// Like the other file wrappers, a failure is counted and returned before the real file is touched,
// so nothing on disk changes.
bool FaultSystem::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  if (fails(CallKind::EraseProfileSections)) return false;
  return ForwardingSystem::eraseProfileSections(path, sections);
}

// Wraps the chooser so the reader it is given is a counting view. `this` is captured, so this
// system must outlive any use of the returned chooser. `choose` is captured by copy.
platform::SectionChooser FaultSystem::faulting(const platform::SectionChooser& choose) {
  return [this, choose](platform::ProfileReader& reader) {
    FaultReader view(reader, *this);
    return choose(view);
  };
}

// Faults can land at two levels. The call itself can fail before anything happens, or one of the
// chooser's reader questions can throw partway through choosing.
platform::ProfileEdit FaultSystem::backUpProfile(const std::string& path,
                                                 const platform::SectionChooser& choose,
                                                 const std::string& backup) {
  if (fails(CallKind::BackUpProfile)) return platform::ProfileEdit::Failed;
  return ForwardingSystem::backUpProfile(path, faulting(choose), backup);
}

platform::ProfileEdit FaultSystem::eraseChosenSections(const std::string& path,
                                                       const platform::SectionChooser& choose) {
  if (fails(CallKind::EraseChosenSections)) return platform::ProfileEdit::Failed;
  return ForwardingSystem::eraseChosenSections(path, faulting(choose));
}

// An empty string stands for "not found" on failure.
std::string FaultSystem::findFile(const std::string& path) {
  if (fails(CallKind::FindFile)) return {};
  return ForwardingSystem::findFile(path);
}

bool FaultSystem::isRegularFile(const std::string& path) {
  if (fails(CallKind::IsRegularFile)) return false;
  return ForwardingSystem::isRegularFile(path);
}

// Failure gives the same invalid-attributes value a missing path would.
std::uint32_t FaultSystem::fileAttributes(const std::string& path) {
  if (fails(CallKind::FileAttributes)) return platform::kInvalidAttributes;
  return ForwardingSystem::fileAttributes(path);
}

platform::FileLookup FaultSystem::lookUpAttributes(const std::string& path) {
  if (const auto error = fails(CallKind::LookUpAttributes)) return unknown(*error);
  return ForwardingSystem::lookUpAttributes(path);
}

platform::FileLookup FaultSystem::lookUpRegularFile(const std::string& path) {
  if (const auto error = fails(CallKind::LookUpRegularFile)) return unknown(*error);
  return ForwardingSystem::lookUpRegularFile(path);
}

bool FaultSystem::setFileAttributes(const std::string& path, std::uint32_t attributes) {
  if (fails(CallKind::SetFileAttributes)) return false;
  return ForwardingSystem::setFileAttributes(path, attributes);
}

bool FaultSystem::deleteFile(const std::string& path) {
  if (const auto error = fails(CallKind::DeleteFile)) {
    // A sharing violation is what a file another program holds gives on
    // Windows, where the layer tells it as "in use".
    lastInUse_ = *error == Busy && pathStyle() == platform::PathStyle::Windows;
    return false;
  }
  return ForwardingSystem::deleteFile(path);
}

bool FaultSystem::moveFile(const std::string& from, const std::string& to) {
  if (const auto error = fails(CallKind::MoveFile)) {
    // Same rule as `deleteFile`: only `Busy` under Windows path style is reported as a file in
    // use.
    lastInUse_ = *error == Busy && pathStyle() == platform::PathStyle::Windows;
    return false;
  }
  return ForwardingSystem::moveFile(from, to);
}

bool FaultSystem::copyFile(const std::string& from, const std::string& to) {
  if (fails(CallKind::CopyFile)) return false;
  return ForwardingSystem::copyFile(from, to);
}

std::string FaultSystem::createTempFile(const std::string& folder, const std::string& prefix) {
  if (fails(CallKind::CreateTempFile)) return {};
  return ForwardingSystem::createTempFile(folder, prefix);
}

std::optional<platform::FileIdentity> FaultSystem::fileIdentity(const std::string& path) {
  if (fails(CallKind::FileIdentity)) return std::nullopt;
  return ForwardingSystem::fileIdentity(path);
}

std::unique_ptr<platform::OutputFile> FaultSystem::openOwnLog(const std::string& path,
                                                              platform::OwnLog how,
                                                              std::string& problem) {
  if (const auto error = fails(CallKind::OpenOwnLog)) {
    problem = errorText(*error);
    return nullptr;
  }
  return ForwardingSystem::openOwnLog(path, how, problem);
}

bool FaultSystem::setCurrentFolder(const std::string& path) {
  if (fails(CallKind::SetCurrentFolder)) return false;
  return ForwardingSystem::setCurrentFolder(path);
}

std::vector<std::string> FaultSystem::filesBelow(const std::string& folder) {
  if (fails(CallKind::FilesBelow)) return {};
  return ForwardingSystem::filesBelow(folder);
}

platform::InUseLook FaultSystem::filesInUse(const std::vector<std::string>& files) {
  // A look that fails tells nothing and says so.
  if (fails(CallKind::FilesInUse)) return {{}, true, {}};
  return ForwardingSystem::filesInUse(files);
}

// Failure gives no key at all, a null pointer.
std::unique_ptr<platform::RegistryKey> FaultSystem::openKey(const platform::RegistryKey* parent,
                                                            const std::string& subkey) {
  if (fails(CallKind::OpenKey)) return nullptr;
  return ForwardingSystem::openKey(parent, subkey);
}

std::optional<platform::RegistryKeyInfo> FaultSystem::queryKeyInfo(
    const platform::RegistryKey& key) {
  if (fails(CallKind::QueryKeyInfo)) return std::nullopt;
  return ForwardingSystem::queryKeyInfo(key);
}

std::optional<std::string> FaultSystem::enumKey(const platform::RegistryKey& key,
                                                std::uint32_t index, std::uint32_t nameCapacity) {
  if (fails(CallKind::EnumKey)) return std::nullopt;
  return ForwardingSystem::enumKey(key, index, nameCapacity);
}

bool FaultSystem::deleteKey(const platform::RegistryKey* parent, const std::string& subkey) {
  if (fails(CallKind::DeleteKey)) return false;
  return ForwardingSystem::deleteKey(parent, subkey);
}

platform::FileLookup FaultSystem::lookUpKey(const std::string& subkey) {
  if (const auto error = fails(CallKind::LookUpKey)) return unknown(*error);
  return ForwardingSystem::lookUpKey(subkey);
}

bool FaultSystem::deleteFolderTree(const std::string& path) {
  if (fails(CallKind::DeleteFolderTree)) return false;
  return ForwardingSystem::deleteFolderTree(path);
}

// Not counted. Since `fails` resets `last_` and `lastInUse_` on every call, this must be asked
// right after the failing delete or move. Any counted call in between changes the answer to that
// of the newer call or of the wrapped system.
bool FaultSystem::failedInUse(const std::string& path) {
  if (last_) return lastInUse_;
  return inner().failedInUse(path);
}

// Deletions and renames at the next restart never reach the machine: the
// test's machine would carry them out at its next start. They are counted
// and succeed unless made to fail, as on a machine that can schedule them.
bool FaultSystem::scheduleDeletion(const std::string& /*path*/) {
  // Succeeds unless this counted call is the one made to fail.
  return !fails(CallKind::ScheduleDeletion);
}

bool FaultSystem::scheduleRename(const std::string& /*from*/, const std::string& /*to*/) {
  return !fails(CallKind::ScheduleRename);
}

// On an injected failure, reports one remnant, the whole folder, with `lastError()`. That text is
// the injected message, because `last_` was just set.
std::vector<platform::TreeRemnant> FaultSystem::deleteTreeRemnants(const std::string& folder) {
  // Failed before anything went: the folder stays whole.
  if (fails(CallKind::DeleteTreeRemnants)) return {{folder, false, lastError()}};
  return inner().deleteTreeRemnants(folder);
}

// Nothing is started. A successful launch only records `"file | parameters"` in `launched`, for
// example `"setup.exe | /s"`.
bool FaultSystem::launch(platform::WindowHandle /*owner*/, const std::string& file,
                         const std::string& parameters) {
  if (fails(CallKind::Launch)) return false;
  launched.push_back(file + " | " + parameters);
  return true;
}

bool FaultSystem::writeOwnFile(const std::string& path, const std::string& contents) {
  if (fails(CallKind::WriteOwnFile)) return false;
  return ForwardingSystem::writeOwnFile(path, contents);
}

// Does nothing and is not counted, so it never shifts the positions that `failAt` counts.
void FaultSystem::startHidden(const std::string& /*scriptPath*/) {}

// `std::abort` ends the test run at once without running destructors or `atexit` handlers.
void FaultSystem::exitProcess(int /*code*/) {
  // The sweep never ends its own process.
  std::abort();
}

// Every injected error, whatever its kind, is reported as a library that did not load.
platform::HookOutcome FaultSystem::callHook(const std::string& library, const std::string& routine,
                                            const char* argument1, const char* argument2,
                                            const char* argument3) {
  if (fails(CallKind::CallHook)) return platform::HookOutcome::LibraryNotLoaded;
  return ForwardingSystem::callHook(library, routine, argument1, argument2, argument3);
}

}  // namespace testing_support
