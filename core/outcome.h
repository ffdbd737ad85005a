// What became of each entry of the uninstall log: the run tells its reporter
// as it goes, and everything that tells the user or a caller what happened
// (the wizard's finished page, the record of what stayed, the unattended
// log and exit status, the preview) renders these outcomes and derives
// nothing of its own.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/steps.h"

namespace core {

// What an entry names, as the run acts on it.
enum class ItemKind {
  Marker,          // a shared-use marker folder
  Hook,            // a library hook
  SceneryLibrary,  // the scenery library a "Path" entry names, and its backup
  SceneryAreas,    // the product's areas that an area text takes out of the library
  RegistryKey,
  Folder,  // a folder of "Path" or "Shared-Folder"
  ShortcutFolder,
  File,
  RenamedFile,  // a switched-off scenery file given its working name back
  UninstallLog,
  RunFile,
};

enum class Outcome {
  Done,     // removed, renamed, erased, backed up, called, launched; a marker: it exists
  Absent,   // there is nothing of that kind at the place: nothing to do
  Skipped,  // not acted on, and not a failure (see the rule)
  Stayed,   // still there: the system's error, or a rule that refused it
  ScheduledForRestart,  // removed when the machine next starts
};

// Why the run did not act on an entry as the log asks.
enum class Rule {
  None,
  Empty,           // Skipped: the value is empty
  SharedInUse,     // Skipped: a shared-use marker exists, so shared parts are kept
  NoLibrary,       // Skipped: no scenery library is known at this point
  NothingToErase,  // Skipped: the library holds none of the areas the text names
  EndedEarly,      // Skipped: the step ended before this entry
  WrongKind,       // Absent: a file where a folder is listed, or the other way round
  NotAFullPath,    // Stayed: it would act on whatever folder is current
  Root,            // Stayed: the root of a drive, share or file system
  RegistryTop,     // Stayed: HKEY_LOCAL_MACHINE or a key right below it
  HoldsRegistry,   // Stayed: the registry's folder, or a folder above it
  CannotTell,      // Stayed: whether it is there could not be told
  TargetExists,    // Stayed: the working name is taken already
  NoBackup,        // Stayed (Skipped for later texts): without its backup the library is not edited
  SeveralNames,    // Stayed: the library has hard links, a new file would part them
  NotTheLibrary,   // Stayed: "Path" names a file that is not the library edited
  HookFailed,      // Stayed: the hook raised an error or crashed, or one before it did
  Unreadable,      // Stayed: the uninstall log could not be read
  NotAProgram,     // Skipped: a run file that is no program is not opened in an unattended run
  NotWanted,       // Skipped: the command line asked for no run file
  KeptForRerun,    // Skipped: the uninstall log stays, for a run that removes what stayed
};

// What the entries of a step's list name.
constexpr ItemKind itemKindOf(Step step) {
  switch (step) {
    case Step::ReadLog:
    case Step::UninstallLog:
      return ItemKind::UninstallLog;
    case Step::Markers:
      return ItemKind::Marker;
    case Step::Hooks:
    case Step::SharedHooks:
      return ItemKind::Hook;
    case Step::Scenery:
    case Step::SharedScenery:
      return ItemKind::SceneryAreas;
    case Step::Registry:
      return ItemKind::RegistryKey;
    case Step::Folders:
    case Step::SharedFolders:
      return ItemKind::Folder;
    case Step::Files:
      return ItemKind::File;
    case Step::ShortcutFolders:
      return ItemKind::ShortcutFolder;
    case Step::Renames:
    case Step::RenamesDex:
      return ItemKind::RenamedFile;
    case Step::RunFile:
      return ItemKind::RunFile;
  }
  return ItemKind::File;
}

// What the entries of a list name.
constexpr ItemKind itemKindOf(LogList list) { return itemKindOf(stepOf(list).step); }

// The log's lists whose entries name items of these kinds, in the order of
// the run's steps: the one description of the lists that every walker of
// them goes through (the look for files in use, the preview's checks and
// audit), so that a new kind of entry is handled wherever itemKindOf, a
// switch without a default, makes the compiler ask for it.
std::vector<LogList> listsNaming(std::initializer_list<ItemKind> kinds);

// The words for a rule, as the record, the log and the preview show them.
std::string_view ruleText(Rule rule);

// Stable machine words for tools that read what the run tells (the
// preview's JSON report): they never change once published, whatever the
// texts for people become. A rule of Rule::None has none (empty).
std::string_view outcomeWord(Outcome outcome);
std::string_view ruleWord(Rule rule);
std::string_view kindWord(ItemKind kind);

// Which of an entry's outcomes says most about it: one that stayed, then one
// that waits for a restart, one done, one skipped, one absent.
int weight(Outcome outcome);

// The entry the run is working on. The list is the step's (core/steps.h);
// steps 13 and 14 have no list, and their one item has index 0.
struct EntryRef {
  Step step = Step::ReadLog;
  std::size_t index = 0;
  std::string value;  // as the log wrote it
};

// Something inside a folder that stayed which could not be deleted, with the
// system's error of the call that failed on it.
struct InsideItem {
  std::string path;
  std::string error;
  bool operator==(const InsideItem&) const = default;
};

// How many of a folder's inside items are named one by one; the rest are
// counted ("and N more").
inline constexpr std::size_t kInsideItemsNamed = 20;

struct EntryOutcome {
  EntryRef entry;
  ItemKind kind = ItemKind::File;
  std::string item;  // the place acted on: a path, a key, a library
  Outcome outcome = Outcome::Done;
  Rule rule = Rule::None;
  std::string detail;  // the run's own words for this case; empty: the rule's
  std::string error;   // the system's words, when it gave any
  // A folder that stayed: what in it could not be deleted, deepest items
  // that hold nothing still there, each with its own error.
  std::vector<InsideItem> inside;

  // What the record says of it: the run's words (or the rule's) and the
  // system's error.
  std::string reason() const;
};

// One line of text for an outcome, as the log of an unattended run writes
// it: what happened ("removed", "absent", "skipped", "stayed", ...), the item
// and, where there is one, the reason.
std::string outcomeLine(const EntryOutcome& outcome);

// The lines that name a folder's inside items under its outcome line: the
// first kInsideItemsNamed as "could not delete: <path>: <error>", then "and
// N more". None for an outcome without inside items.
std::vector<std::string> insideLines(const std::vector<InsideItem>& inside);

}  // namespace core
