// The removal run, steps 0 to 14. Each step is contained: an error raised in
// it ends that step (its progress position is then not reported) and the run
// goes on with the next one. Nothing is shown to the user but the status
// texts and the progress.
#include "core/removal.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <new>
#include <set>
#include <unordered_map>

#include "core/functions.h"
#include "core/rules.h"
#include "core/scenery.h"
#include "core/steps.h"
#include "core/uninstall_log.h"
#include "platform/inspect.h"
#include "platform/profile_format.h"

namespace core {
namespace {

constexpr std::string_view kSceneryStatus = "Checking scenery.cfg...";

class Run {
 public:
  Run(platform::System& system, const UninstallState& state, const LogContents& log,
      Reporter& reporter, platform::WindowHandle owner, RunFilePolicy runFile,
      const SeenFiles* seen)
      : system_(system),
        state_(state),
        reporter_(reporter),
        owner_(owner),
        runFilePolicy_(runFile),
        log_(log) {
    if (seen != nullptr) seen_.insert(seen->begin(), seen->end());
    // About one outcome for every entry, and the log's and the run file's:
    // room made at once, so that the record of a log of many thousand
    // entries is not moved, and held twice, each time it outgrows its room.
    std::size_t entries = 2;
    for (const platform::EntryLines& list : log.lists) entries += list.size();
    record.outcomes.reserve(entries);
  }

  void perform() {
    // A log that is there but cannot be read ends the run as a missing one
    // does: nothing is removed, and the log stays.
    if (log_.readFailure) {
      record.logUnreadable = true;
      begin(Step::ReadLog, 0, logPath(state_));
      stayed(ItemKind::UninstallLog, logPath(state_), Rule::Unreadable,
             "the uninstall log could not be read, so nothing was removed", *log_.readFailure);
      return;
    }
    // The log was read before the run: step 0 has nothing left to do.
    step(Step::ReadLog, [] {});
    step(Step::Markers, [&] { markSharedInUse(); });
    step(Step::Hooks, [&] { callHooks(Step::Hooks); });
    step(Step::SharedHooks, [&] { callHooks(Step::SharedHooks); });
    step(Step::Scenery, [&] { cleanScenery(); });
    step(Step::SharedScenery, [&] { cleanSharedScenery(); });
    step(Step::Registry, [&] { deleteRegistryKeys(); });
    step(Step::Folders, [&] { deleteFolders(Step::Folders, ItemKind::Folder); });
    step(Step::SharedFolders, [&] { deleteFolders(Step::SharedFolders, ItemKind::Folder); });
    step(Step::Files, [&] { deleteFiles(); });
    step(Step::ShortcutFolders,
         [&] { deleteFolders(Step::ShortcutFolders, ItemKind::ShortcutFolder); });
    step(Step::Renames, [&] { renameBack(Step::Renames); });
    step(Step::RenamesDex, [&] { renameBack(Step::RenamesDex); });
    // The log's deletion raises nothing, so it needs no containment; a log
    // that stays is recorded (the contract is on RemovalRun).
    step(Step::UninstallLog, [&] { deleteLog(); });
    step(Step::RunFile, [&] { launchRunFile(); });
  }

  RunRecord record;

 private:
  // Performs a step, contained. A step for shared parts is not begun while
  // a marker exists; its entries are skipped, each with that rule. Entries
  // a failing step did not reach are skipped too.
  void step(Step which, const std::function<void()>& body) {
    const StepInfo& info = stepInfo(which);
    if (info.shared && sharedInUse_) {
      for (std::size_t index = 0; index < entries(which).size(); ++index) {
        begin(which, index, EntryValue(entries(which)[index]));
        skipped(Rule::SharedInUse, itemKindOf(which), current_.value);
      }
      return;
    }
    reporter_.beginStep(stepNumber(which));
    entryBegun_ = false;
    try {
      body();
      if (info.progress) reporter_.setProgress(*info.progress);
    } catch (const std::exception& error) {
      endedEarly(which, error.what());
    } catch (...) {
      endedEarly(which, "an error the system could not name");
    }
  }

  // The entry at work when its step failed may be half done: it stays, with
  // the error. The entries after it were not reached.
  void endedEarly(Step which, const std::string& error) {
    const platform::EntryLines& lines = entries(which);
    std::size_t from = 0;
    if (entryBegun_) {
      if (!reported_) {
        stayed(itemKindOf(which), current_.value, Rule::None, "the step ended with an error here",
               error);
      }
      from = current_.index + 1;
    }
    for (std::size_t index = from; index < lines.size(); ++index) {
      begin(which, index, EntryValue(lines[index]));
      skipped(Rule::EndedEarly, itemKindOf(which), current_.value);
    }
  }

  const platform::EntryLines& entries(Step which) const {
    static const platform::EntryLines kNone;
    const std::optional<LogList> listOf = stepInfo(which).list;
    return listOf ? log_[*listOf] : kNone;
  }

  // --- what became of each entry -------------------------------------------

  void begin(Step which, std::size_t index, std::string value) {
    current_ = {which, index, std::move(value)};
    entryBegun_ = true;
    reported_ = false;
    reporter_.beginEntry(current_);
  }

  void report(ItemKind kind, std::string item, Outcome outcome, Rule rule = Rule::None,
              std::string detail = {}, std::string error = {},
              std::vector<InsideItem> inside = {}) {
    EntryOutcome told{
        current_,         kind, std::move(item), outcome, rule, std::move(detail), std::move(error),
        std::move(inside)};
    reporter_.outcome(told);
    record.outcomes.push_back(std::move(told));
    reported_ = true;
  }
  void done(ItemKind kind, std::string item) { report(kind, std::move(item), Outcome::Done); }
  void absent(ItemKind kind, std::string item, Rule rule = Rule::None) {
    report(kind, std::move(item), Outcome::Absent, rule);
  }
  void skipped(Rule rule, ItemKind kind = ItemKind::File, std::string item = {}) {
    report(kind, std::move(item), Outcome::Skipped, rule);
  }
  // Still there: by a rule, or because the system refused (its error).
  void stayed(ItemKind kind, std::string item, Rule rule, std::string detail,
              std::string error = {}, std::vector<InsideItem> inside = {}) {
    report(kind, std::move(item), Outcome::Stayed, rule, std::move(detail), std::move(error),
           std::move(inside));
  }
  // Still there after the system was asked to act on it: its last error.
  void failed(ItemKind kind, std::string item, std::string detail) {
    stayed(kind, std::move(item), Rule::None, std::move(detail), system_.lastError());
  }

  // A file another program has in use goes when the machine next starts,
  // where the system can see to that; else it stays, with the error of the
  // deletion that failed. True when it was scheduled.
  bool scheduleDeletion(ItemKind kind, const std::string& path, const std::string& inUseError) {
    if (system_.scheduleDeletion(path)) {
      report(kind, path, Outcome::ScheduledForRestart);
      return true;
    }
    notScheduled(kind, path, inUseError);
    return false;
  }
  void notScheduled(ItemKind kind, const std::string& path, const std::string& inUseError) {
    const std::string why = system_.lastError();
    stayed(kind, path, Rule::None,
           "another program has it in use, and it could not be left for the next restart" +
               (why.empty() ? std::string() : " (" + why + ")"),
           inUseError);
  }

  // A lookup that could not tell whether the item is there: the item is
  // recorded as stayed, with the system's error, and nothing is done to it.
  bool unreachable(ItemKind kind, const std::string& item, const platform::FileLookup& found) {
    if (found.presence != platform::Presence::Unknown) return false;
    stayed(kind, item, Rule::CannotTell, {}, found.error);
    return true;
  }
  // The folder that holds the registry, or one above it, holds every
  // program's keys: no list deletes or renames it.
  bool holdsRegistry(ItemKind kind, const std::string& path, const std::string& value) {
    if (!system_.namesRegistry(path)) return false;
    stayed(kind, value, Rule::HoldsRegistry, {});
    return true;
  }

  // A value that does not name one place by itself is refused, and recorded
  // as such unless it is empty.
  bool acceptable(
      ItemKind kind, const std::string& value,
      std::string_view detail = "not a full path: it would act on whatever folder is current") {
    if (namesOnePlace(value)) return true;
    if (platform::profile::trim(value).empty()) {
      skipped(Rule::Empty, kind, value);
    } else {
      stayed(kind, value, Rule::NotAFullPath, std::string(detail));
    }
    return false;
  }
  static constexpr std::string_view kTakenFromCurrentFolder =
      "not a full path: it would be taken from whatever folder is current";

  // The place a value names: its "." and ".." resolved by the text before
  // anything else sees it, as Windows does, so that "<link>/." names the link
  // and "<link>/.." the folder holding it, never the link's target.
  std::string resolved(const std::string& path) const { return placeOf(path, system_.pathStyle()); }

  // A value that does not name one place by itself ("folder", ".", "C:folder",
  // "\folder") would act on whatever the current folder or drive happens to
  // be: nothing is deleted or renamed by it.
  bool namesOnePlace(const std::string& value) const {
    return core::namesOnePlace(value, system_.pathStyle());
  }

  // --- the steps -------------------------------------------------------------

  // Step 1. A marker that cannot be looked at may well be there: the shared
  // parts stay, and the record says why.
  void markSharedInUse() {
    const platform::EntryLines& lines = entries(Step::Markers);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      begin(Step::Markers, index, EntryValue(lines[index]));
      const std::string marker = resolved(current_.value);
      const platform::FileLookup found = lookUpFolder(system_, marker);
      if (found.presence == platform::Presence::Present) {
        sharedInUse_ = true;
        done(ItemKind::Marker, marker);
      } else if (found.presence == platform::Presence::Unknown) {
        sharedInUse_ = true;
        stayed(ItemKind::Marker, marker, Rule::CannotTell,
               "whether this shared-use marker is there could not be told, so the shared parts "
               "were kept",
               found.error);
      } else {
        absent(ItemKind::Marker, marker, wrongKindAt(marker, true));
      }
    }
  }

  // Rule::WrongKind when the other kind of entry is at the place: a file
  // where a folder is listed, or a folder where a file is.
  // A lookup that found nothing of the listed kind tells what it found
  // instead, where it found something.
  static Rule wrongKindIn(const platform::FileLookup& found) {
    return found.presence == platform::Presence::Absent &&
                   found.attributes != platform::kInvalidAttributes
               ? Rule::WrongKind
               : Rule::None;
  }
  Rule wrongKindAt(const std::string& path, bool folderListed) {
    if (path.empty()) return Rule::None;
    const bool other = folderListed
                           ? system_.lookUpRegularFile(path).presence == platform::Presence::Present
                           : lookUpFolder(system_, path).presence == platform::Presence::Present;
    return other ? Rule::WrongKind : Rule::None;
  }

  // Steps 2 and 3. Every entry gets five fresh slots: a slot the entry does
  // not fill is a null pointer, never a text left over from an earlier entry,
  // and fields past the fifth are ignored. A hook that raises ends the step:
  // it and every entry after it are recorded.
  void callHooks(Step which) {
    const platform::EntryLines& hooks = entries(which);
    for (std::size_t index = 0; index < hooks.size(); ++index) {
      begin(which, index, EntryValue(hooks[index]));
      std::array<std::string, 5> fields;
      SplitFields(current_.value, "@", fields);
      // A library named without its full path would be looked for in the
      // current folder, wherever the uninstaller was started from (a
      // downloads folder, say): a library planted there would run.
      if (!acceptable(ItemKind::Hook, fields[0], kTakenFromCurrentFolder)) continue;
      auto text = [](const std::string& field) { return field.empty() ? nullptr : field.c_str(); };
      const platform::HookOutcome outcome =
          system_.callHook(fields[0], fields[1], text(fields[2]), text(fields[3]), text(fields[4]));
      switch (outcome) {
        case platform::HookOutcome::Called:
          done(ItemKind::Hook, current_.value);
          break;
        case platform::HookOutcome::LibraryNotLoaded:
          libraryNotLoaded(fields[0]);
          break;
        case platform::HookOutcome::RoutineNotFound:
          absent(ItemKind::Hook, current_.value);
          break;
        case platform::HookOutcome::Raised:
          stayed(ItemKind::Hook, current_.value, Rule::HookFailed,
                 "the hook raised an error or crashed");
          for (std::size_t later = index + 1; later < hooks.size(); ++later) {
            begin(which, later, EntryValue(hooks[later]));
            stayed(ItemKind::Hook, current_.value, Rule::HookFailed,
                   "not called: a hook before it in [" +
                       std::string(sectionName(*stepInfo(which).list)) + "] raised an error");
          }
          throw HookRaised("the hook " + fields[1] + " in " + fields[0] + " raised an error");
      }
    }
  }

  // A library that is not there is no hook to call. One that is there, or
  // may be, and did not load (no right to read it, a failing disk) is a
  // hook that did not run: the product's own cleanup stays undone.
  void libraryNotLoaded(const std::string& library) {
    const std::string error = system_.lastError();
    const platform::FileLookup found = system_.lookUpRegularFile(resolved(library));
    if (found.presence == platform::Presence::Absent) return absent(ItemKind::Hook, current_.value);
    const bool unknown = found.presence == platform::Presence::Unknown;
    stayed(ItemKind::Hook, current_.value, unknown ? Rule::CannotTell : Rule::None,
           "the hook library could not be loaded", unknown ? found.error : error);
  }

  std::string backupFile() const {
    return sceneryBackupPath(sceneryFolder_, state_.ProductName, system_.pathStyle());
  }

  void librarySeveralNames(ItemKind kind) {
    stayed(kind, library_, Rule::SeveralNames,
           "it has more than one name (hard links), and a new file in its place would part them: "
           "it was left as it is, with the product's areas in it");
  }

  // Backs the library up when it holds an area one of the texts takes out;
  // true when there is a backup to go on with. `kind` is what the entry at
  // work names: the library ("Path") or the areas of a text.
  bool backUp(std::vector<std::string> matchTexts, ItemKind kind) {
    platform::ProfileEdit edit = platform::ProfileEdit::Failed;
    try {
      edit = BackUpSceneryLibrary(system_, library_, backupFile(), std::move(matchTexts));
    } catch (const std::bad_alloc&) {
      // The whole library is held in memory while it is copied.
      stayed(kind, library_, Rule::NoBackup,
             "its backup could not be written, so nothing in it was changed: out of memory");
      backup_ = Backup::Failed;
      return false;
    }
    switch (edit) {
      case platform::ProfileEdit::NothingChosen:
        if (kind == ItemKind::SceneryLibrary) skipped(Rule::NothingToErase, kind, library_);
        return false;
      case platform::ProfileEdit::Done:
        backup_ = Backup::Written;
        if (kind == ItemKind::SceneryLibrary) done(kind, library_);
        return true;
      case platform::ProfileEdit::SeveralNames:
        librarySeveralNames(kind);
        break;
      case platform::ProfileEdit::Failed:
        stayed(kind, library_, Rule::NoBackup,
               "its backup could not be written, so nothing in it was changed",
               system_.lastError());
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
    if (library_.empty()) return skipped(Rule::NoLibrary, ItemKind::SceneryAreas);
    // The library is recorded once, where its backup failed.
    if (backup_ == Backup::Failed) return skipped(Rule::NoBackup, ItemKind::SceneryAreas, library_);
    if (backup_ == Backup::None && !backUp({matchText}, ItemKind::SceneryAreas)) {
      if (backup_ == Backup::None) skipped(Rule::NothingToErase, ItemKind::SceneryAreas, library_);
      return;
    }
    try {
      if (RemoveSceneryAreas(system_, library_, matchText)) {
        done(ItemKind::SceneryAreas, library_);
      } else {
        skipped(Rule::NothingToErase, ItemKind::SceneryAreas, library_);
      }
    } catch (const SceneryLibraryHasSeveralNames&) {
      librarySeveralNames(ItemKind::SceneryAreas);
      throw;
    } catch (const std::exception&) {
      failed(ItemKind::SceneryAreas, library_, "the product's areas could not be taken out of it");
      throw;
    }
  }

  // The area texts that act on the library the "Path" entry at `index`
  // names: the entries after it up to the next "Path" entry, and when there
  // is none, the shared ones of step 5 (unless shared parts are in use).
  std::vector<std::string> areaTextsAfter(std::size_t index) const {
    const platform::EntryLines& lines = entries(Step::Scenery);
    std::vector<std::string> texts;
    for (std::size_t i = index + 1; i < lines.size(); ++i) {
      if (namesSceneryLibrary(entryKey(lines[i]))) return texts;
      texts.push_back(EntryValue(lines[i]));
    }
    if (!sharedInUse_) {
      for (const std::string_view line : entries(Step::SharedScenery))
        texts.push_back(EntryValue(line));
    }
    return texts;
  }

  // Step 4.
  void cleanScenery() {
    const platform::EntryLines& lines = entries(Step::Scenery);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      const std::string_view line = lines[index];
      begin(Step::Scenery, index, EntryValue(line));
      if (namesSceneryLibrary(entryKey(line))) {
        useLibrary(index);
      } else {
        removeAreas(current_.value);
      }
      reporter_.showStatus(std::string(kSceneryStatus));
    }
  }

  // A "Path" entry of step 4: the library in the folder of the file it
  // names, and its backup when the area texts will take something out.
  void useLibrary(std::size_t index) {
    const std::string named = resolved(current_.value);
    const std::string folder = platform::folderPart(named, system_.pathStyle());
    if (folder.empty()) return absent(ItemKind::SceneryLibrary, named);
    const platform::FileLookup found = system_.lookUpRegularFile(named);
    if (unreachable(ItemKind::SceneryLibrary, named, found)) return;
    if (found.presence != platform::Presence::Present)
      return absent(ItemKind::SceneryLibrary, named);
    sceneryFolder_ = folder;
    // The library is Scenery.cfg in the folder of the file named, found as
    // Windows finds a file: without regard to case.
    const std::string libraryName = sceneryFolder_ + std::string(kSceneryLibraryName);
    library_ = system_.findFile(libraryName);
    backup_ = Backup::None;
    if (library_.empty()) {
      // None found, yet one may be there: the search failed (no right to
      // list the folder, a failing disk). The library then stays as it is,
      // with the product's areas, and the record says why.
      const std::string error = system_.lastError();
      const platform::FileLookup there = system_.lookUpRegularFile(libraryName);
      if (there.presence != platform::Presence::Absent) {
        const bool unknown = there.presence == platform::Presence::Unknown;
        return stayed(ItemKind::SceneryLibrary, libraryName, Rule::CannotTell,
                      "the scenery library could not be looked for: nothing in it was changed",
                      unknown ? there.error : error);
      }
    }
    if (!namesLibrary(named)) {
      stayed(ItemKind::SceneryLibrary, named, Rule::NotTheLibrary,
             library_.empty()
                 ? "the log's \"Path\" names this file, but the scenery library is Scenery.cfg in "
                   "its folder and there is none: nothing was changed"
                 : "the log's \"Path\" names this file, but the scenery library backed up and "
                   "edited is " +
                       library_ + ": this file was left as it is");
    }
    // Without its backup the library is not edited at all.
    if (!library_.empty()) backUp(areaTextsAfter(index), ItemKind::SceneryLibrary);
  }

  // True when the file a "Path" entry names is the library itself.
  bool namesLibrary(const std::string& named) const {
    if (library_.empty()) return false;
    const std::string a = platform::fileNamePart(named, system_.pathStyle());
    const std::string b = platform::fileNamePart(library_, system_.pathStyle());
    return system_.pathStyle() == platform::PathStyle::Windows
               ? platform::profile::equalsIgnoringCase(a, b)
               : a == b;
  }

  // Step 5.
  void cleanSharedScenery() {
    const platform::EntryLines& lines = entries(Step::SharedScenery);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      begin(Step::SharedScenery, index, EntryValue(lines[index]));
      removeAreas(current_.value);
      reporter_.showStatus(std::string(kSceneryStatus));
    }
  }

  // Step 6. A key is deleted with all its subkeys below HKEY_LOCAL_MACHINE.
  // HKEY_LOCAL_MACHINE itself and the keys right below it ("SOFTWARE",
  // "SYSTEM", ...) hold every program's keys: a value naming one of them,
  // however it is spelt, deletes nothing.
  void deleteRegistryKeys() {
    const platform::EntryLines& lines = entries(Step::Registry);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      begin(Step::Registry, index, EntryValue(lines[index]));
      const std::string& value = current_.value;
      reporter_.showStatus(value);
      const std::optional<std::string> key = registryKeyToDelete(value, system_.pathStyle());
      if (!key) {
        if (platform::profile::trim(value).empty()) {
          skipped(Rule::Empty, ItemKind::RegistryKey, value);
        } else {
          stayed(ItemKind::RegistryKey, value, Rule::RegistryTop,
                 "names HKEY_LOCAL_MACHINE or a key right below it, which every program shares");
        }
        continue;
      }
      std::string error;
      if (deleteKeyTree(nullptr, *key, error)) {
        done(ItemKind::RegistryKey, value);
        continue;
      }
      const platform::FileLookup found = system_.lookUpKey(*key);
      if (found.presence == platform::Presence::Unknown) {
        stayed(ItemKind::RegistryKey, value, Rule::CannotTell, {}, found.error);
      } else if (found.presence == platform::Presence::Present) {
        std::string detail = error.empty() ? "the key is still there" : std::string();
        stayed(ItemKind::RegistryKey, value, Rule::None, std::move(detail), std::move(error));
      } else {
        absent(ItemKind::RegistryKey, value);
      }
    }
  }

  // Deletes the key's subkeys, deepest first, then the key. The error told
  // is the first call's that failed: a subkey that could not be read or
  // deleted is why its parent could not be deleted, and the parent's own
  // error ("not empty", or none) would hide it.
  bool deleteKeyTree(const platform::RegistryKey* parent, const std::string& name,
                     std::string& error) {
    std::string first;  // of this key's tree
    const auto keep = [&] {
      if (first.empty()) first = system_.lastError();
    };
    if (std::unique_ptr<platform::RegistryKey> key = system_.openKey(parent, name)) {
      if (const std::optional<platform::RegistryKeyInfo> info = system_.queryKeyInfo(*key)) {
        for (std::uint32_t index = info->subkeyCount; index-- > 0;) {
          const std::optional<std::string> subkey =
              system_.enumKey(*key, index, info->maxSubkeyNameLength + 1);
          if (!subkey) keep();
          if (subkey) deleteKeyTree(key.get(), *subkey, first);
        }
      } else {
        keep();
      }
    } else {
      keep();
    }
    if (system_.deleteKey(parent, name)) return true;
    keep();
    if (error.empty()) error = std::move(first);
    return false;
  }

  // Steps 7, 8 and 10. A value naming a file-system root (a mount point
  // included) is never deleted.
  void deleteFolders(Step which, ItemKind kind) {
    const platform::EntryLines& lines = entries(which);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      begin(which, index, EntryValue(lines[index]));
      const std::string& value = current_.value;
      reporter_.showStatus(value);
      if (!acceptable(kind, value)) continue;
      const std::string folder = resolved(value);
      // Looked at first: a folder that is not there is no root and holds
      // no registry.
      const platform::FileLookup found = lookUpFolder(system_, folder);
      const bool nothingThere = found.presence == platform::Presence::Absent &&
                                found.attributes == platform::kInvalidAttributes;
      if (!nothingThere && system_.namesRoot(folder)) {
        stayed(kind, value, Rule::Root, "names the root of a drive, share or file system");
        continue;
      }
      if (!nothingThere && holdsRegistry(kind, folder, value)) continue;
      if (unreachable(kind, folder, found)) continue;
      if (found.presence != platform::Presence::Present) {
        const Rule wrong = wrongKindIn(found);
        absent(kind, folder, wrong != Rule::None ? wrong : wrongKindAt(folder, true));
        continue;
      }
      if (DeleteFolder(system_, folder)) {
        done(kind, folder);
        continue;
      }
      std::string error = system_.lastError();
      if (lookUpFolder(system_, folder).presence == platform::Presence::Absent) {
        done(kind, folder);
        continue;
      }
      std::vector<platform::TreeRemnant> remnants = system_.deleteTreeRemnants(folder);
      if (leaveForRestart(kind, folder, remnants)) continue;
      if (lookUpFolder(system_, folder).presence == platform::Presence::Absent) {
        done(kind, folder);
        continue;
      }
      // The reason is the error of a call that failed on something in it;
      // the folder's own deletion may tell nothing of which.
      const platform::PathStyle style = system_.pathStyle();
      const std::string top = platform::withoutTrailingSeparators(folder, style);
      std::vector<InsideItem> inside;
      std::string topError;
      for (platform::TreeRemnant& remnant : remnants) {
        if (remnant.inUse) continue;  // told on its own above
        if (platform::withoutTrailingSeparators(remnant.path, style) == top) {
          topError = std::move(remnant.error);
        } else {
          inside.push_back({std::move(remnant.path), std::move(remnant.error)});
        }
      }
      const auto told = std::find_if(inside.begin(), inside.end(),
                                     [](const InsideItem& item) { return !item.error.empty(); });
      if (told != inside.end()) {
        error = told->error;
      } else if (!topError.empty()) {
        error = std::move(topError);
      }
      stayed(kind, folder, Rule::None, "some of its contents could not be deleted",
             std::move(error), std::move(inside));
    }
  }

  // What a folder's deletion left because other programs have it in use
  // goes when the machine next starts: each such file, then each folder
  // that held one and holds nothing else that stayed, deepest first, so
  // that the system finds every folder empty when it comes to it. Only
  // what the deletion itself would have taken is named: the remnants below
  // the folder, never a link's target. True when the folder itself was
  // scheduled.
  bool leaveForRestart(ItemKind kind, const std::string& folder,
                       std::vector<platform::TreeRemnant>& remnants) {
    const platform::PathStyle style = system_.pathStyle();
    const std::string top = platform::withoutTrailingSeparators(folder, style);
    const auto below = [&](const std::string& path) {
      return platform::liesBelow(path, top, style);
    };
    const auto holders = [&](const std::string& path) {
      return platform::foldersUpTo(path, top, style);
    };
    std::sort(remnants.begin(), remnants.end(),
              [](const platform::TreeRemnant& a, const platform::TreeRemnant& b) {
                return a.path < b.path;
              });
    std::set<std::string> kept;  // folders that hold something that stays
    std::set<std::string> waiting;
    bool anyInUse = false;
    for (const platform::TreeRemnant& remnant : remnants) {
      const bool inside = below(remnant.path);
      if (remnant.inUse && inside) {
        anyInUse = true;
        if (system_.scheduleDeletion(remnant.path)) {
          report(ItemKind::File, remnant.path, Outcome::ScheduledForRestart);
          for (std::string& holder : holders(remnant.path)) waiting.insert(std::move(holder));
          continue;
        }
        notScheduled(ItemKind::File, remnant.path, {});
      }
      if (inside) {
        for (std::string& holder : holders(remnant.path)) kept.insert(std::move(holder));
      } else {
        kept.insert(top);
      }
    }
    if (!anyInUse) return false;
    std::vector<std::string> folders(waiting.begin(), waiting.end());
    const auto depth = [&](const std::string& path) {
      return platform::separatorCount(path, style);
    };
    std::stable_sort(
        folders.begin(), folders.end(),
        [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    bool topScheduled = false;
    for (const std::string& held : folders) {
      if (kept.contains(held)) continue;
      const bool isTop = held == top;
      if (system_.scheduleDeletion(held)) {
        report(isTop ? kind : ItemKind::Folder, isTop ? folder : held,
               Outcome::ScheduledForRestart);
        topScheduled = topScheduled || isTop;
      } else {
        // It will not be empty at the start, and neither will those above.
        for (std::string& holder : holders(held)) kept.insert(std::move(holder));
      }
    }
    return topScheduled;
  }

  // Step 9. A read-only file stays.
  void deleteFiles() {
    const platform::EntryLines& lines = entries(Step::Files);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      begin(Step::Files, index, EntryValue(lines[index]));
      const std::string& value = current_.value;
      reporter_.showStatus(value);
      if (!acceptable(ItemKind::File, value)) continue;
      const std::string file = resolved(value);
      // One look tells all the step needs: a file there is never the
      // folder that holds the registry, and a lookup that finds a folder
      // says so.
      // The look for files in use may have seen the file: that is the
      // step's look (a file there is never the folder of the registry).
      const auto saw = seen_.find(file);
      const bool seen = saw != seen_.end();
      const platform::FileLookup found =
          seen ? platform::FileLookup{platform::Presence::Present, saw->second, {}}
               : system_.lookUpRegularFile(file);
      if (seen) seen_.erase(saw);
      const bool nothingThere = found.presence == platform::Presence::Absent &&
                                found.attributes == platform::kInvalidAttributes;
      if (found.presence != platform::Presence::Present && !nothingThere &&
          holdsRegistry(ItemKind::File, file, value)) {
        continue;
      }
      if (unreachable(ItemKind::File, file, found)) continue;
      if (found.presence != platform::Presence::Present) {
        absent(ItemKind::File, file, wrongKindIn(found));
        continue;
      }
      if (system_.deleteFoundFile(file, found)) {
        done(ItemKind::File, file);
        continue;
      }
      const bool inUse = system_.failedInUse(file);
      std::string error = system_.lastError();
      if (const platform::FileLookup now = system_.lookUpRegularFile(file);
          now.presence == platform::Presence::Absent) {
        // Taken from the earlier look, a file gone since was not there.
        if (seen) {
          absent(ItemKind::File, file, wrongKindIn(now));
        } else {
          done(ItemKind::File, file);
        }
      } else if (inUse) {
        scheduleDeletion(ItemKind::File, file, error);
      } else {
        std::string detail = error.empty() ? "it is still there" : std::string();
        stayed(ItemKind::File, file, Rule::None, std::move(detail), std::move(error));
      }
    }
  }

  // Steps 11 and 12. A ".bgl" that already exists is never replaced.
  void renameBack(Step which) {
    const std::string_view switchedOff = switchedOffSuffix(which);
    const platform::EntryLines& lines = entries(which);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      begin(which, index, EntryValue(lines[index]));
      const std::string& value = current_.value;
      reporter_.showStatus(value);
      if (!acceptable(ItemKind::RenamedFile, value)) continue;
      const std::string from = resolved(value + std::string(switchedOff));
      const std::string to = resolved(value + ".bgl");
      // The look for files in use may have seen it: that is the step's look.
      const auto saw = seen_.find(from);
      const bool seen = saw != seen_.end();
      const platform::FileLookup found =
          seen ? platform::FileLookup{platform::Presence::Present, saw->second, {}}
               : system_.lookUpRegularFile(from);
      if (seen) seen_.erase(saw);
      const bool nothingThere = found.presence == platform::Presence::Absent &&
                                found.attributes == platform::kInvalidAttributes;
      if (found.presence != platform::Presence::Present && !nothingThere &&
          holdsRegistry(ItemKind::RenamedFile, from, value)) {
        continue;
      }
      if (unreachable(ItemKind::RenamedFile, from, found)) continue;
      if (found.presence != platform::Presence::Present) {
        absent(ItemKind::RenamedFile, from);
        continue;
      }
      if (system_.moveFile(from, to)) {
        done(ItemKind::RenamedFile, from);
        continue;
      }
      const bool inUse = system_.failedInUse(from);
      const std::string error = system_.lastError();
      // Only a file found gone was renamed: one that cannot be looked at
      // is still there as far as anyone can tell.
      const platform::FileLookup source = system_.lookUpRegularFile(from);
      if (system_.lookUpRegularFile(to).presence == platform::Presence::Present) {
        stayed(ItemKind::RenamedFile, from, Rule::TargetExists,
               "it could not get its working name back: " + to + " already exists");
      } else if (source.presence == platform::Presence::Present && inUse) {
        // Renamed when the machine next starts, where the system can.
        if (system_.scheduleRename(from, to)) {
          report(ItemKind::RenamedFile, from, Outcome::ScheduledForRestart);
        } else {
          notScheduled(ItemKind::RenamedFile, from, error);
        }
      } else if (source.presence != platform::Presence::Absent) {
        std::string detail = error.empty() ? "it could not be renamed" : std::string();
        stayed(ItemKind::RenamedFile, from, Rule::None, std::move(detail),
               error.empty() ? source.error : error);
      } else if (seen) {
        // Taken from the earlier look, a file gone since, and not renamed.
        absent(ItemKind::RenamedFile, from);
      } else {
        done(ItemKind::RenamedFile, from);
      }
    }
  }

  // Step 13. The log stays while something it lists stayed because the
  // system refused it (a denied folder, a failed backup, a lookup that
  // failed): a second run works from it and removes the rest. What a rule
  // refuses (a root, a relative path) stays whatever runs, and keeps no log.
  void deleteLog() {
    const std::string log = logPath(state_);
    begin(Step::UninstallLog, 0, log);
    const platform::FileLookup found = system_.lookUpRegularFile(log);
    if (unreachable(ItemKind::UninstallLog, log, found)) return;
    if (found.presence != platform::Presence::Present) return absent(ItemKind::UninstallLog, log);
    const bool systemRefused =
        std::any_of(record.outcomes.begin(), record.outcomes.end(), [](const EntryOutcome& told) {
          return told.outcome == Outcome::Stayed && !told.error.empty();
        });
    if (systemRefused) return skipped(Rule::KeptForRerun, ItemKind::UninstallLog, log);
    if (system_.deleteFile(log)) return done(ItemKind::UninstallLog, log);
    failed(ItemKind::UninstallLog, log, "the uninstall log could not be deleted");
  }

  // Step 14. A log that names no run file launches nothing, and neither
  // does one that names it without its full path: that would start whatever
  // of that name lies in the current folder.
  void launchRunFile() {
    if (!log_.runFile) return;
    begin(Step::RunFile, 0, *log_.runFile);
    if (!acceptable(ItemKind::RunFile, *log_.runFile, kTakenFromCurrentFolder)) return;
    const std::string runFile = resolved(*log_.runFile);
    const platform::FileLookup found = system_.lookUpRegularFile(runFile);
    if (unreachable(ItemKind::RunFile, runFile, found)) return;
    if (found.presence != platform::Presence::Present) return absent(ItemKind::RunFile, runFile);
    if (runFilePolicy_ == RunFilePolicy::Skip) {
      return skipped(Rule::NotWanted, ItemKind::RunFile, runFile);
    }
    if (runFilePolicy_ == RunFilePolicy::ProgramsOnly &&
        !platform::inspect::startsAsProgram(runFile)) {
      return skipped(Rule::NotAProgram, ItemKind::RunFile, runFile);
    }
    if (system_.launch(owner_, runFile, state_.ProgramFolder))
      return done(ItemKind::RunFile, runFile);
    failed(ItemKind::RunFile, runFile, "the run file could not be started");
  }

  platform::System& system_;
  const UninstallState& state_;
  Reporter& reporter_;
  platform::WindowHandle owner_;
  RunFilePolicy runFilePolicy_;

  const LogContents& log_;
  // The files the look for files in use saw there, each taken once.
  std::unordered_map<std::string, std::uint32_t> seen_;
  EntryRef current_;         // the entry at work
  bool entryBegun_ = false;  // the step at work has begun an entry
  bool reported_ = true;     // the entry at work has an outcome
  bool sharedInUse_ = false;
  std::string sceneryFolder_;
  std::string library_;  // the scenery library that is backed up and edited; empty: none
  enum class Backup { None, Written, Failed } backup_ = Backup::None;
};

}  // namespace

RunRecord RemovalRun(platform::System& system, const UninstallState& state, const LogContents& log,
                     Reporter& reporter, platform::WindowHandle owner, RunFilePolicy runFile,
                     const SeenFiles* seen) {
  Run run(system, state, log, reporter, owner, runFile, seen);
  run.perform();
  return std::move(run.record);
}

RunRecord RemovalRun(platform::System& system, const UninstallState& state, Reporter& reporter,
                     platform::WindowHandle owner) {
  return RemovalRun(system, state, readLogContained(system, logPath(state)), reporter, owner);
}

}  // namespace core
