// The words for what became of an entry, as the record, the unattended log
// and the preview show them.
#include "core/outcome.h"

#include <string>

namespace core {

// Gives the sentence a reader sees for each rule. Rule::None gives empty text, which
// EntryOutcome::reason treats as no reason at all.
std::string_view ruleText(Rule rule) {
  switch (rule) {
    case Rule::None:
      return {};
    case Rule::Empty:
      return "empty";
    case Rule::SharedInUse:
      return "a shared-use marker exists: the shared parts are kept";
    case Rule::NoLibrary:
      return "no scenery library is known at this point";
    case Rule::NothingToErase:
      return "the scenery library holds none of the areas it names";
    case Rule::EndedEarly:
      return "the step ended before this entry";
    case Rule::WrongKind:
      return "a file where a folder is listed, or a folder where a file is";
    case Rule::NotAFullPath:
      return "not a full path: it would act on whatever folder is current";
    case Rule::Root:
      return "names the root of a drive, share or file system";
    case Rule::RegistryTop:
      return "names HKEY_LOCAL_MACHINE or a key right below it, which every program shares";
    case Rule::HoldsRegistry:
      return "holds the registry, the keys of every program";
    case Rule::CannotTell:
      return "whether it is there could not be told";
    case Rule::TargetExists:
      return "its working name is taken already";
    case Rule::NoBackup:
      return "its backup could not be written, so nothing in it was changed";
    case Rule::SeveralNames:
      return "it has more than one name (hard links)";
    case Rule::NotTheLibrary:
      return "the log's \"Path\" names a file that is not the scenery library";
    case Rule::HookFailed:
      return "the hook raised an error or crashed";
    case Rule::Unreadable:
      return "the uninstall log could not be read, so nothing was removed";
    case Rule::NotAProgram:
      return "no program: a document is not opened in an unattended run, where no one would "
             "see it";
    case Rule::NotWanted:
      return "the command line asked for no run file";
    case Rule::KeptForRerun:
      return "kept: something it lists stayed, and running the uninstaller again removes it";
  }
  // This line is reached only for a value outside the listed enumerators. The switch has no
  // default, so a new Rule without a case here can draw a compiler warning instead of falling
  // through silently.
  return {};
}

// When no item is set, the line uses the entry's value. Example: Stayed with rule CannotTell, no
// detail and no error, for C:\X, gives "stayed: C:\X: whether it is there could not be told". A
// Done line carries no reason, and its verb depends on the kind, defaulting to "removed".
std::string outcomeLine(const EntryOutcome& outcome) {
  const std::string item = outcome.item.empty() ? outcome.entry.value : outcome.item;
  const std::string reason = outcome.reason();
  const std::string why = reason.empty() ? std::string() : ": " + reason;
  switch (outcome.outcome) {
    case Outcome::Done:
      switch (outcome.kind) {
        case ItemKind::Marker:
          return "shared-use marker found: " + item;
        case ItemKind::Hook:
          return "hook called: " + item;
        case ItemKind::SceneryLibrary:
          return "backed up: " + item;
        case ItemKind::SceneryAreas:
          return "areas taken out of: " + item;
        case ItemKind::RenamedFile:
          return "renamed back: " + item;
        case ItemKind::RunFile:
          return "started: " + item;
        default:
          return "removed: " + item;
      }
    case Outcome::Absent:
      return "absent: " + item + why;
    case Outcome::Skipped:
      // A document that is not opened in an unattended run gets its own wording, instead of
      // "skipped: …" followed by the NotAProgram sentence.
      if (outcome.kind == ItemKind::RunFile && outcome.rule == Rule::NotAProgram) {
        return "run file not opened in an unattended run: " + item;
      }
      return "skipped: " + item + why;
    case Outcome::Stayed:
      return "stayed: " + item + why;
    // Restart lines carry no reason, and only a renamed file is said to be "renamed back".
    case Outcome::ScheduledForRestart:
      return (outcome.kind == ItemKind::RenamedFile ? "renamed back at the next restart: "
                                                    : "removed at the next restart: ") +
             item;
  }
  return item;
}

// Walks kSteps in the run's order and skips steps without a log list. It keeps the list of each
// step whose item kind is among `kinds`, so the result follows step order, not the order of
// `kinds`. Two steps sharing one list would add that list twice.
std::vector<LogList> listsNaming(std::initializer_list<ItemKind> kinds) {
  std::vector<LogList> lists;
  for (const StepInfo& info : kSteps) {
    if (!info.list) continue;
    const ItemKind kind = itemKindOf(info.step);
    for (const ItemKind wanted : kinds) {
      if (wanted == kind) {
        lists.push_back(*info.list);
        break;
      }
    }
  }
  return lists;
}

// Names at most kInsideItemsNamed items, then one line counting the rest. Were the limit 3, five
// items would give three "could not delete" lines and "and 2 more". The error is appended only
// when it is known.
std::vector<std::string> insideLines(const std::vector<InsideItem>& inside) {
  std::vector<std::string> lines;
  for (std::size_t index = 0; index < inside.size() && index < kInsideItemsNamed; ++index) {
    const InsideItem& item = inside[index];
    lines.push_back("could not delete: " + item.path +
                    (item.error.empty() ? std::string() : ": " + item.error));
  }
  if (inside.size() > kInsideItemsNamed) {
    lines.push_back("and " + std::to_string(inside.size() - kInsideItemsNamed) + " more");
  }
  return lines;
}

// A detail replaces the rule's sentence, and an error is added after ": ". Example: NoBackup with
// error "Access is denied" gives "its backup could not be written, so nothing in it was changed:
// Access is denied". With neither a rule nor a detail, the result is the error alone.
std::string EntryOutcome::reason() const {
  std::string text = detail.empty() ? std::string(ruleText(rule)) : detail;
  if (error.empty()) return text;
  return text.empty() ? error : text + ": " + error;
}

// Single hyphenated words for each outcome, as opposed to the prose of outcomeLine.
std::string_view outcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done:
      return "done";
    case Outcome::Absent:
      return "absent";
    case Outcome::Skipped:
      return "skipped";
    case Outcome::Stayed:
      return "stayed";
    case Outcome::ScheduledForRestart:
      return "scheduled-for-restart";
  }
  return {};
}

// Short tags matching ruleText case by case. Rule::None again gives empty text.
std::string_view ruleWord(Rule rule) {
  switch (rule) {
    case Rule::None:
      return {};
    case Rule::Empty:
      return "empty";
    case Rule::SharedInUse:
      return "shared-in-use";
    case Rule::NoLibrary:
      return "no-library";
    case Rule::NothingToErase:
      return "nothing-to-erase";
    case Rule::EndedEarly:
      return "ended-early";
    case Rule::WrongKind:
      return "wrong-kind";
    case Rule::NotAFullPath:
      return "not-a-full-path";
    case Rule::Root:
      return "root";
    case Rule::RegistryTop:
      return "registry-top";
    case Rule::HoldsRegistry:
      return "holds-registry";
    case Rule::CannotTell:
      return "cannot-tell";
    case Rule::TargetExists:
      return "target-exists";
    case Rule::NoBackup:
      return "no-backup";
    case Rule::SeveralNames:
      return "several-names";
    case Rule::NotTheLibrary:
      return "not-the-library";
    case Rule::HookFailed:
      return "hook-failed";
    case Rule::Unreadable:
      return "unreadable";
    case Rule::NotAProgram:
      return "not-a-program";
    case Rule::NotWanted:
      return "not-wanted";
    case Rule::KeptForRerun:
      return "kept-for-rerun";
  }
  return {};
}

// RenamedFile is written as "switched-off-file", the same term the other texts use.
std::string_view kindWord(ItemKind kind) {
  switch (kind) {
    case ItemKind::Marker:
      return "marker";
    case ItemKind::Hook:
      return "hook";
    case ItemKind::SceneryLibrary:
      return "scenery-library";
    case ItemKind::SceneryAreas:
      return "scenery-areas";
    case ItemKind::RegistryKey:
      return "registry-key";
    case ItemKind::Folder:
      return "folder";
    case ItemKind::ShortcutFolder:
      return "shortcut-folder";
    case ItemKind::File:
      return "file";
    case ItemKind::RenamedFile:
      return "switched-off-file";
    case ItemKind::UninstallLog:
      return "uninstall-log";
    case ItemKind::RunFile:
      return "run-file";
  }
  return {};
}

// Ranks outcomes for comparison: Stayed 4, ScheduledForRestart 3, Done 2, Skipped 1, Absent 0. The
// fallback ranks any unlisted value with Absent.
int weight(Outcome outcome) {
  switch (outcome) {
    case Outcome::Stayed:
      return 4;
    case Outcome::ScheduledForRestart:
      return 3;
    case Outcome::Done:
      return 2;
    case Outcome::Skipped:
      return 1;
    case Outcome::Absent:
      return 0;
  }
  return 0;
}

}  // namespace core
