// The removal run, steps 0 to 14. Each step is contained: an error raised in
// it ends that step (its progress position is then not reported) and the run
// goes on with the next one. Nothing is shown to the user but the status
// texts and the progress.
#include "core/removal.h"

#include <array>
#include <functional>
#include <iterator>
#include <new>

#include "core/functions.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "platform/profile_format.h"

namespace core {
namespace {

constexpr std::string_view kSceneryStatus = "Checking scenery.cfg...";

void contained(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a failing step is passed over by design
  }
}

class Run {
 public:
  Run(platform::System& system, const UninstallState& state, Reporter& reporter,
      platform::WindowHandle owner)
      : system_(system), state_(state), reporter_(reporter), owner_(owner) {}

  void perform() {
    step(0, [&] { readLog(system_, logPath(state_), log_); });
    // A log that is there but cannot be read ends the run as a missing one
    // does: nothing is removed, and the log stays.
    if (log_.readFailure) {
      record.logUnreadable = true;
      refused(logPath(state_), "the uninstall log could not be read, so nothing was removed: " +
                                   *log_.readFailure);
      return;
    }
    step(1, [&] { markSharedInUse(); });
    step(2, [&] { callHooks(LogList::DllRun); });
    if (!sharedInUse_) step(3, [&] { callHooks(LogList::DllRunShared); });
    step(4, [&] { cleanScenery(); });
    if (!sharedInUse_) step(5, [&] { cleanSharedScenery(); });
    step(6, [&] { deleteRegistryKeys(); });
    step(7, [&] { deleteFolders(LogList::Path, 40); });
    if (!sharedInUse_) step(8, [&] { deleteFolders(LogList::SharedFolder, 50); });
    step(9, [&] { deleteFiles(); });
    step(10, [&] { deleteFolders(LogList::ShortCut, 80); });
    step(11, [&] { renameBack(LogList::RenameFile, ".off", 90); });
    step(12, [&] { renameBack(LogList::RenameFileDex, ".bgl.off_dex", 95); });
    // The log's deletion raises nothing, so it needs no containment; a log
    // that stays is recorded (the contract is on RemovalRun).
    reporter_.beginStep(13);
    const std::string log = logPath(state_);
    const platform::FileLookup found = system_.lookUpRegularFile(log);
    if (!unreachable(log, found) && found.presence == platform::Presence::Present &&
        !system_.deleteFile(log)) {
      stayed(log, "the uninstall log could not be deleted");
    }
    step(14, [&] { launchRunFile(); });
  }

  RunRecord record;

 private:
  void step(int number, const std::function<void()>& body) {
    reporter_.beginStep(number);
    contained(body);
  }

  const std::vector<std::string>& list(LogList which) const { return log_[which]; }

  // Records an item that is still there, with the system's last error when
  // it gave one.
  void stayed(const std::string& item, const std::string& what) {
    const std::string error = system_.lastError();
    record.notRemoved.push_back({item, error.empty() ? what : what + ": " + error});
  }
  void refused(const std::string& item, std::string why) {
    record.notRemoved.push_back({item, std::move(why)});
  }
  // A lookup that could not tell whether the item is there: the item is
  // recorded as stayed, with the system's error, and nothing is done to it.
  bool unreachable(const std::string& item, const platform::FileLookup& found) {
    if (found.presence != platform::Presence::Unknown) return false;
    refused(item, "whether it is there could not be told: " + found.error);
    return true;
  }
  // The folder that holds the registry, or one above it, holds every
  // program's keys: no list deletes or renames it.
  bool holdsRegistry(const std::string& path, const std::string& value) {
    if (!system_.namesRegistry(path)) return false;
    refused(value, "holds the registry, the keys of every program");
    return true;
  }

  // A value that does not name one place by itself is refused, and recorded
  // as such unless it is empty.
  bool acceptable(const std::string& value,
                  std::string_view rule = "not a full path: it would act on whatever folder is current") {
    if (namesOnePlace(value)) return true;
    if (!platform::profile::trim(value).empty()) refused(value, std::string(rule));
    return false;
  }
  static constexpr std::string_view kTakenFromCurrentFolder =
      "not a full path: it would be taken from whatever folder is current";

  // The place a value names: its "." and ".." resolved by the text before
  // anything else sees it, as Windows does, so that "<link>/." names the link
  // and "<link>/.." the folder holding it, never the link's target.
  std::string resolved(const std::string& path) const {
    return platform::resolveDots(path, system_.pathStyle());
  }

  // A value that does not name one place by itself ("folder", ".", "C:folder",
  // "\folder") would act on whatever the current folder or drive happens to
  // be: nothing is deleted or renamed by it.
  bool namesOnePlace(const std::string& value) const {
    return platform::isAbsolutePath(value, system_.pathStyle());
  }

  // Step 1. A marker that cannot be looked at may well be there: the shared
  // parts stay, and the record says why.
  void markSharedInUse() {
    for (const std::string& line : list(LogList::SharedFolderOption)) {
      const std::string marker = resolved(EntryValue(line));
      const platform::FileLookup found = lookUpFolder(system_, marker);
      if (found.presence == platform::Presence::Present) sharedInUse_ = true;
      if (found.presence == platform::Presence::Unknown) {
        sharedInUse_ = true;
        refused(marker, "whether this shared-use marker is there could not be told, so the "
                        "shared parts were kept: " + found.error);
      }
    }
    reporter_.setProgress(5);
  }

  // Steps 2 and 3. Every entry gets five fresh slots: a slot the entry does
  // not fill is a null pointer, never a text left over from an earlier entry,
  // and fields past the fifth are ignored. A hook that raises ends the step:
  // it and every entry after it are recorded.
  void callHooks(LogList which) {
    const std::vector<std::string>& hooks = list(which);
    for (auto line = hooks.begin(); line != hooks.end(); ++line) {
      std::array<std::string, 5> fields;
      SplitFields(EntryValue(*line), "@", fields);
      // A library named without its full path would be looked for in the
      // current folder, wherever the uninstaller was started from (a
      // downloads folder, say): a library planted there would run.
      if (!acceptable(fields[0], kTakenFromCurrentFolder)) continue;
      auto text = [](const std::string& field) { return field.empty() ? nullptr : field.c_str(); };
      const platform::HookOutcome outcome = system_.callHook(
          fields[0], fields[1], text(fields[2]), text(fields[3]), text(fields[4]));
      if (outcome == platform::HookOutcome::Raised) {
        refused(EntryValue(*line), "the hook raised an error or crashed");
        for (auto skipped = std::next(line); skipped != hooks.end(); ++skipped) {
          refused(EntryValue(*skipped), "not called: a hook before it in [" +
                                            std::string(sectionName(which)) + "] raised an error");
        }
        throw HookRaised("the hook " + fields[1] + " in " + fields[0] + " raised an error");
      }
    }
  }

  // The doubled separator before the backup's name is how the path has
  // always been formed; the file system accepts it.
  std::string backupFile() const {
    return sceneryFolder_ + system_.separator() + "Backup_of_scenery_cfg_(" +
           platform::fileNameSafe(state_.ProductName, system_.pathStyle()) + ").cfg";
  }

  void librarySeveralNames() {
    refused(library_, "it has more than one name (hard links), and a new file in its place would "
                      "part them: it was left as it is, with the product's areas in it");
  }

  // Backs the library up when it holds an area one of the texts takes out;
  // true when there is a backup to go on with.
  bool backUp(std::vector<std::string> matchTexts) {
    platform::ProfileEdit edit = platform::ProfileEdit::Failed;
    try {
      edit = BackUpSceneryLibrary(system_, library_, backupFile(), std::move(matchTexts));
    } catch (const std::bad_alloc&) {
      // The whole library is held in memory while it is copied.
      refused(library_, "its backup could not be written, so nothing in it was changed: out of memory");
      backup_ = Backup::Failed;
      return false;
    }
    switch (edit) {
      case platform::ProfileEdit::NothingChosen:
        return false;
      case platform::ProfileEdit::Done:
        backup_ = Backup::Written;
        return true;
      case platform::ProfileEdit::SeveralNames:
        librarySeveralNames();
        break;
      case platform::ProfileEdit::Failed:
        stayed(library_, "its backup could not be written, so nothing in it was changed");
        break;
    }
    backup_ = Backup::Failed;
    return false;
  }

  // Areas are only ever taken out of a scenery library that a "Path" entry
  // has named, that existed and whose backup was written: before that there
  // is no library to edit, or none that could be given back. The backup is
  // made when a text first finds an area to take out, so that a rerun after
  // the library was cleaned never puts the cleaned library in its place.
  void removeAreas(const std::string& matchText) {
    if (library_.empty() || backup_ == Backup::Failed) return;
    if (backup_ == Backup::None && !backUp({matchText})) return;
    try {
      RemoveSceneryAreas(system_, library_, matchText);
    } catch (const SceneryLibraryHasSeveralNames&) {
      librarySeveralNames();
      throw;
    } catch (const std::exception&) {
      stayed(library_, "the product's areas could not be taken out of it");
      throw;
    }
  }

  // The area texts that act on the library the "Path" entry at `index`
  // names: the entries after it up to the next "Path" entry, and when there
  // is none, the shared ones of step 5 (unless shared parts are in use).
  std::vector<std::string> areaTextsAfter(std::size_t index) const {
    const std::vector<std::string>& lines = list(LogList::SceneryCfg);
    std::vector<std::string> texts;
    for (std::size_t i = index + 1; i < lines.size(); ++i) {
      if (entryKey(lines[i]) == "Path") return texts;
      texts.push_back(EntryValue(lines[i]));
    }
    if (!sharedInUse_) {
      for (const std::string& line : list(LogList::SharedSceneryCfg)) texts.push_back(EntryValue(line));
    }
    return texts;
  }

  // Step 4.
  void cleanScenery() {
    const std::vector<std::string>& lines = list(LogList::SceneryCfg);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      const std::string& line = lines[index];
      const std::string value = EntryValue(line);
      if (entryKey(line) == "Path") {
        const std::string named = resolved(value);
        const std::string folder = platform::folderPart(named, system_.pathStyle());
        const platform::FileLookup found = system_.lookUpRegularFile(named);
        if (!folder.empty() && !unreachable(named, found) &&
            found.presence == platform::Presence::Present) {
          sceneryFolder_ = folder;
          // The library is Scenery.cfg in the folder of the file named,
          // found as Windows finds a file: without regard to case.
          library_ = system_.findFile(sceneryFolder_ + "Scenery.cfg");
          backup_ = Backup::None;
          if (!namesLibrary(named)) {
            refused(named, library_.empty()
                               ? "the log's \"Path\" names this file, but the scenery library is "
                                 "Scenery.cfg in its folder and there is none: nothing was changed"
                               : "the log's \"Path\" names this file, but the scenery library "
                                 "backed up and edited is " + library_ + ": this file was left as it is");
          }
          // Without its backup the library is not edited at all.
          if (!library_.empty()) backUp(areaTextsAfter(index));
        }
      } else {
        removeAreas(value);
      }
      reporter_.showStatus(std::string(kSceneryStatus));
    }
    reporter_.setProgress(10);
  }

  // True when the file a "Path" entry names is the library itself.
  bool namesLibrary(const std::string& named) const {
    if (library_.empty()) return false;
    const std::string a = platform::fileNamePart(named, system_.pathStyle());
    const std::string b = platform::fileNamePart(library_, system_.pathStyle());
    return system_.pathStyle() == platform::PathStyle::Windows ? platform::profile::equalsIgnoringCase(a, b)
                                                               : a == b;
  }

  // Step 5.
  void cleanSharedScenery() {
    for (const std::string& line : list(LogList::SharedSceneryCfg)) {
      removeAreas(EntryValue(line));
      reporter_.showStatus(std::string(kSceneryStatus));
    }
    reporter_.setProgress(15);
  }

  // Step 6. A key is deleted with all its subkeys below HKEY_LOCAL_MACHINE.
  // HKEY_LOCAL_MACHINE itself and the keys right below it ("SOFTWARE",
  // "SYSTEM", ...) hold every program's keys: a value naming one of them,
  // however it is spelt, deletes nothing.
  void deleteRegistryKeys() {
    for (const std::string& line : list(LogList::Registry)) {
      const std::string value = EntryValue(line);
      reporter_.showStatus(value);
      if (platform::registryKeyDepth(value, system_.pathStyle()) < 2) {
        if (!platform::profile::trim(value).empty()) {
          refused(value, "names HKEY_LOCAL_MACHINE or a key right below it, which every program shares");
        }
        continue;
      }
      std::string key = value;
      if (key.front() == '\\') key.erase(0, 1);
      if (!deleteKeyTree(nullptr, key)) {
        std::string error = system_.lastError();
        const platform::FileLookup found = system_.lookUpKey(key);
        if (found.presence == platform::Presence::Unknown) {
          refused(value, "whether it is there could not be told: " + found.error);
        } else if (found.presence == platform::Presence::Present) {
          refused(value, error.empty() ? std::string("the key is still there") : std::move(error));
        }
      }
    }
    reporter_.setProgress(20);
  }

  bool deleteKeyTree(const platform::RegistryKey* parent, const std::string& name) {
    if (std::unique_ptr<platform::RegistryKey> key = system_.openKey(parent, name)) {
      if (const std::optional<platform::RegistryKeyInfo> info = system_.queryKeyInfo(*key)) {
        for (std::uint32_t index = info->subkeyCount; index-- > 0;) {
          const std::optional<std::string> subkey =
              system_.enumKey(*key, index, info->maxSubkeyNameLength + 1);
          if (subkey) deleteKeyTree(key.get(), *subkey);
        }
      }
    }
    return system_.deleteKey(parent, name);
  }

  // Steps 7, 8 and 10. A value naming a file-system root (a mount point
  // included) is never deleted.
  void deleteFolders(LogList which, int progress) {
    for (const std::string& line : list(which)) {
      const std::string value = EntryValue(line);
      reporter_.showStatus(value);
      if (!acceptable(value)) continue;
      const std::string folder = resolved(value);
      if (system_.namesRoot(folder)) {
        refused(value, "names the root of a drive, share or file system");
        continue;
      }
      if (holdsRegistry(folder, value)) continue;
      const platform::FileLookup found = lookUpFolder(system_, folder);
      if (unreachable(folder, found)) continue;
      if (found.presence == platform::Presence::Present && !DeleteFolder(system_, folder)) {
        std::string error = system_.lastError();
        if (lookUpFolder(system_, folder).presence != platform::Presence::Absent) {
          refused(folder, error.empty() ? std::string("some of its contents could not be deleted")
                                        : "some of its contents could not be deleted: " + error);
        }
      }
    }
    reporter_.setProgress(progress);
  }

  // Step 9. A read-only file stays.
  void deleteFiles() {
    for (const std::string& line : list(LogList::File)) {
      const std::string value = EntryValue(line);
      reporter_.showStatus(value);
      if (!acceptable(value)) continue;
      const std::string file = resolved(value);
      if (holdsRegistry(file, value)) continue;
      const platform::FileLookup found = system_.lookUpRegularFile(file);
      if (unreachable(file, found)) continue;
      if (found.presence == platform::Presence::Present && !system_.deleteFile(file)) {
        std::string error = system_.lastError();
        if (system_.lookUpRegularFile(file).presence != platform::Presence::Absent) {
          refused(file, error.empty() ? std::string("it is still there") : std::move(error));
        }
      }
    }
    reporter_.setProgress(60);
  }

  // Steps 11 and 12. A ".bgl" that already exists is never replaced.
  void renameBack(LogList which, std::string_view switchedOff, int progress) {
    for (const std::string& line : list(which)) {
      const std::string value = EntryValue(line);
      reporter_.showStatus(value);
      if (!acceptable(value)) continue;
      const std::string from = resolved(value + std::string(switchedOff));
      const std::string to = resolved(value + ".bgl");
      if (holdsRegistry(from, value)) continue;
      const platform::FileLookup found = system_.lookUpRegularFile(from);
      if (unreachable(from, found)) continue;
      if (found.presence == platform::Presence::Present && !system_.moveFile(from, to)) {
        std::string error = system_.lastError();
        if (system_.isRegularFile(to)) {
          refused(from, "it could not get its working name back: " + to + " already exists");
        } else if (system_.isRegularFile(from)) {
          refused(from, error.empty() ? std::string("it could not be renamed") : std::move(error));
        }
      }
    }
    reporter_.setProgress(progress);
  }

  // Step 14. A log that names no run file launches nothing, and neither
  // does one that names it without its full path: that would start whatever
  // of that name lies in the current folder.
  void launchRunFile() {
    if (!log_.runFile || !acceptable(*log_.runFile, kTakenFromCurrentFolder)) return;
    const std::string runFile = resolved(*log_.runFile);
    const platform::FileLookup found = system_.lookUpRegularFile(runFile);
    if (unreachable(runFile, found) || found.presence != platform::Presence::Present) return;
    if (!system_.launch(owner_, runFile, state_.ProgramFolder)) {
      stayed(runFile, "the run file could not be started");
    }
  }

  platform::System& system_;
  const UninstallState& state_;
  Reporter& reporter_;
  platform::WindowHandle owner_;

  LogContents log_;
  bool sharedInUse_ = false;
  std::string sceneryFolder_;
  std::string library_;  // the scenery library that is backed up and edited; empty: none
  enum class Backup { None, Written, Failed } backup_ = Backup::None;
};

}  // namespace

RunRecord RemovalRun(platform::System& system, const UninstallState& state, Reporter& reporter,
                     platform::WindowHandle owner) {
  Run run(system, state, reporter, owner);
  run.perform();
  return std::move(run.record);
}

std::string describe(const RunRecord& record, std::string_view lineEnd) {
  std::string text;
  for (const NotRemoved& item : record.notRemoved) {
    text += item.item + "\t" + item.reason + std::string(lineEnd);
  }
  return text;
}

}  // namespace core
