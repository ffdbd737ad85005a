// The record of what a run did and what stayed, and the list of what stayed
// that is kept for the user.
#include "core/run_record.h"

#include <algorithm>

#include "core/functions.h"
#include "core/rules.h"
#include "core/uninstall_log.h"

namespace core {

// Walks notRemoved() only, so unlike SaveRecord it leaves out a run file that was not opened; each
// item is "item<TAB>reason" plus lineEnd, and each line insideLines gives for its inside items
// follows, indented by four spaces.
std::string describe(const RunRecord& record, std::string_view lineEnd) {
  std::string text;
  for (const NotRemoved& item : record.notRemoved()) {
    text += item.item + "\t" + item.reason + std::string(lineEnd);
    for (const std::string& line : insideLines(item.inside)) {
      text += "    " + line + std::string(lineEnd);
    }
  }
  return text;
}

// Keeps the order of outcomes and copies only Outcome::Stayed ones, so entries done, scheduled for
// restart or skipped never appear here.
std::vector<NotRemoved> RunRecord::notRemoved() const {
  std::vector<NotRemoved> stayed;
  for (const EntryOutcome& outcome : outcomes) {
    if (outcome.outcome == Outcome::Stayed)
      stayed.push_back({outcome.item, outcome.reason(), outcome.kind, outcome.inside});
  }
  return stayed;
}

std::size_t RunRecord::foldersWaiting() const {
  return static_cast<std::size_t>(
      std::count_if(outcomes.begin(), outcomes.end(), [](const EntryOutcome& outcome) {
        // Only folder kinds scheduled for restart are counted, so this never exceeds
        // waitingForRestart().
        return outcome.outcome == Outcome::ScheduledForRestart &&
               (outcome.kind == ItemKind::Folder || outcome.kind == ItemKind::ShortcutFolder);
      }));
}

bool RunRecord::itemStayed() const {
  return std::any_of(outcomes.begin(), outcomes.end(), [](const EntryOutcome& outcome) {
    // A run file that stayed is left out here, so it alone never makes this true.
    return outcome.outcome == Outcome::Stayed && outcome.kind != ItemKind::RunFile;
  });
}

std::vector<NotRemoved> RunRecord::listed() const {
  std::vector<NotRemoved> items;
  for (const EntryOutcome& outcome : outcomes) {
    // The run file joins on its rule alone, whatever its outcome; since both tests sit in one
    // condition, an outcome matching both is added once.
    if (outcome.outcome == Outcome::Stayed ||
        (outcome.kind == ItemKind::RunFile && outcome.rule == Rule::NotAProgram)) {
      items.push_back({outcome.item, outcome.reason(), outcome.kind, outcome.inside});
    }
  }
  return items;
}

bool RunRecord::sharedInUse() const {
  return std::any_of(outcomes.begin(), outcomes.end(), [](const EntryOutcome& outcome) {
    // A marker outcome of Done or Stayed counts; any other outcome of a marker does not.
    return outcome.kind == ItemKind::Marker &&
           (outcome.outcome == Outcome::Done || outcome.outcome == Outcome::Stayed);
  });
}

// Counts every kind scheduled for restart, files, folders and renamed files alike.
std::size_t RunRecord::waitingForRestart() const {
  return static_cast<std::size_t>(std::count_if(
      outcomes.begin(), outcomes.end(),
      [](const EntryOutcome& outcome) { return outcome.outcome == Outcome::ScheduledForRestart; }));
}

std::string adviceFor(const NotRemoved& item, const UninstallState& state,
                      platform::PathStyle style) {
  // Each kind gets one fixed text; only the scenery kinds build theirs from the item, the product
  // name and the path style.
  switch (item.kind) {
    case ItemKind::SceneryLibrary:
    case ItemKind::SceneryAreas: {
      // The backup is named from the folder part of the item's path, the library's folder, so it
      // points beside the library.
      const std::string backup =
          sceneryBackupPath(platform::folderPart(item.item, style), state.ProductName, style);
      return "Do not delete the scenery library: the simulator needs it. The product's areas may "
             "still be listed in it; take them out in the simulator's scenery library, where "
             "they can be deleted one by one. A copy of the library as it was before is " +
             backup + ", where one was written.";
    }
    case ItemKind::RegistryKey:
      return "Delete the key below HKEY_LOCAL_MACHINE with the registry editor, as an "
             "administrator, once nothing uses it.";
    case ItemKind::Folder:
    case ItemKind::ShortcutFolder:
      return "Delete the folder by hand once no program uses it, unless it holds files of your "
             "own.";
    case ItemKind::File:
    case ItemKind::UninstallLog:
      return "Delete the file by hand once no program uses it.";
    case ItemKind::RenamedFile:
      return "Give the file its working name back by hand: its name without the switched-off "
             "ending, with \".bgl\".";
    case ItemKind::Hook:
      return "The product's own cleanup did not run: ask its maker what it does.";
    case ItemKind::RunFile:
      return "Start the program by hand if you need it.";
    case ItemKind::Marker:
      return "The shared parts were kept. Once no product of its maker is left, delete them by "
             "hand.";
  }
  // Reached only for a kind value the switch does not name; the advice is then empty.
  return {};
}

std::string SaveRecord(platform::System& system, const UninstallState& state,
                       const RunRecord& record) {
  const platform::PathStyle style = system.pathStyle();
  // Windows path style gets "\r\n", every other style "\n".
  const std::string lineEnd = style == platform::PathStyle::Windows ? "\r\n" : "\n";
  std::string text;
  // Uses listed(), so the saved file also holds the note of a run file not opened, which
  // describe() leaves out.
  for (const NotRemoved& item : record.listed()) {
    text += item.item + "\t" + item.reason + "\t" + adviceFor(item, state, style) + lineEnd;
    for (const std::string& line : insideLines(item.inside)) text += "    " + line + lineEnd;
  }
  // Beside the uninstaller's folder, which goes with "Finish" when empty.
  const std::string folder =
      platform::folderPart(platform::withoutTrailingSeparators(state.ProgramFolder, style), style);
  // An empty product name falls back to kDefaultProductName; the whole name is made file-name
  // safe, not just the product part.
  const std::string name = platform::fileNameSafe(
      (state.ProductName.empty() ? std::string(kDefaultProductName) : state.ProductName) +
          " - items not removed.txt",
      style);
  // An empty or relative folder is never written to, since it would name a place by the current
  // folder; a failed write also falls through to the temporary folder.
  if (!folder.empty() && namesOnePlace(folder, style) && system.writeOwnFile(folder + name, text)) {
    return folder + name;
  }
  // Else a new name in the temporary folder; the empty file that reserved
  // its number is no use to anyone here.
  const std::string reserved = system.createTempFile(GetTempFolder(system), "uis");
  if (reserved.empty()) return {};
  system.deleteFile(reserved);
  // The reserved name's last dot and what follows are replaced, e.g. "uis12.tmp" becomes
  // "uis12.txt"; with no dot at all, rfind gives npos and ".txt" is simply appended.
  const std::string path = reserved.substr(0, reserved.rfind('.')) + ".txt";
  // An empty path tells the caller the list was written nowhere.
  return system.writeOwnFile(path, text) ? path : std::string();
}

}  // namespace core
