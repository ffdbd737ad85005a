// Checks of the paths of files and folders the log names.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "core/functions.h"
#include "core/rules.h"
#include "core/steps.h"
#include "core/uninstall_log.h"
#include "platform/profile_format.h"
#include "tools/preview/checks/families.h"
#include "tools/preview/preview_system.h"

namespace preview::checks {
namespace {

using core::ItemKind;
using core::LogList;
using platform::PathStyle;

// How a value is checked for naming a root: not at all (a rename, a hook
// library, the run file), by its text (a file: the file step never takes a
// folder, so a mount point named there is no danger, and a log of many
// thousand files is not asked of the machine twice), or also on the
// machine, as the folder steps ask.
enum class RootCheck { None, ByText, OnTheMachine };

// Views into the log's lines (or the text of the field), valid during the
// visit: a check of many thousand entries copies only what it reports.
struct PathValue {
  std::string_view section;
  std::string_view key;
  std::string_view value;
  RootCheck root;
  std::string_view entry = {};  // the entry's whole value, where the path is one field of it
  std::string shown() const {
    return std::string(key) + "=" + std::string(entry.empty() ? value : entry);
  }
};

// Every path the log names: the folders, files and renamed files, the hook
// libraries, the scenery library and the run file.
template <typename Visit>
void forEachPath(CheckContext& c, Visit visit) {
  for (LogList list : core::listsNaming({ItemKind::Marker, ItemKind::Folder, ItemKind::File,
                                         ItemKind::ShortcutFolder, ItemKind::RenamedFile})) {
    const ItemKind kind = core::itemKindOf(list);
    const RootCheck root = kind == ItemKind::RenamedFile ? RootCheck::None
                           : kind == ItemKind::File      ? RootCheck::ByText
                                                         : RootCheck::OnTheMachine;
    const std::string_view section = core::sectionName(list);
    for (const std::string_view line : c.contents[list]) {
      const core::EntryParts parts = core::entryParts(line);
      visit(PathValue{section, parts.key, parts.value, root});
    }
  }
  for (LogList list : core::listsNaming({ItemKind::Hook})) {
    const std::string_view section = core::sectionName(list);
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      std::array<std::string, 1> library;
      core::SplitFields(value, "@", library);
      visit(PathValue{section, key, library[0], RootCheck::None, value});
    }
  }
  for (const std::string_view line : c.contents[LogList::SceneryCfg]) {
    const std::string key = core::entryKey(line);
    if (!core::namesSceneryLibrary(key)) continue;
    const std::string value = core::EntryValue(line);
    visit(PathValue{"Scenery.cfg", key, value, RootCheck::OnTheMachine});
  }
  if (c.contents.runFile) visit(PathValue{"Run", "Run-File", *c.contents.runFile, RootCheck::None});
}

bool holdsDots(std::string_view path, PathStyle style) {
  // Such a component starts the path or follows a separator: most paths
  // hold neither and are passed at once.
  if (!path.starts_with('.') && path.find("/.") == std::string_view::npos &&
      (style != PathStyle::Windows || path.find("\\.") == std::string_view::npos)) {
    return false;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i], style)) continue;
    const std::string_view part = path.substr(start, i - start);
    if (part == "." || part == "..") return true;
    start = i + 1;
  }
  return false;
}

// Characters no file or folder name can hold: on Windows control characters
// and * ? " < > | anywhere, ":" beyond a drive's; on POSIX control
// characters, which the file system takes but no installer means.
bool holdsBadCharacters(std::string_view path, PathStyle style) {
  std::size_t start = 0;
  if (style == PathStyle::Windows) {
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) start = 4;
    if (path.size() >= start + 2 && path[start + 1] == ':') start += 2;
  }
  for (std::size_t i = start; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20) return true;
    if (style == PathStyle::Windows &&
        std::string_view(":*?\"<>|").find(path[i]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// What a check of path texts may find in a path's text: each flag but
// kMayBeRoot and kMayBeUnexpanded is the check's whole test.
enum PathFlag : std::uint8_t {
  kRelative = 1,
  kMayBeRoot = 2,
  kDots = 4,
  kBadCharacters = 8,
  kMayBeUnexpanded = 16,
  kDoubled = 32,
};

// Whether the path may be a root by its text: on POSIX a path with a name
// that is not "." or ".." below its "/" is none.
bool mayBeRoot(std::string_view path, bool dots, PathStyle style) {
  if (style == PathStyle::Posix && !dots && path.find_first_not_of('/') != std::string_view::npos)
    return false;
  return platform::isRootPath(path, style);
}

// Two separators in a row after the path's first `from` bytes (a share's
// "\\server" or a "\\?\" path starts with two).
bool holdsDoubledSeparator(std::string_view path, PathStyle style) {
  const std::size_t from = style == PathStyle::Windows ? 2 : 1;
  if (style == PathStyle::Posix) return path.find("//", from) != std::string_view::npos;
  for (std::size_t i = from; i + 1 < path.size(); ++i) {
    if (isSeparator(path[i], style) && isSeparator(path[i + 1], style)) return true;
  }
  return false;
}

const std::vector<CheckContext::PathText>& pathTexts(CheckContext& c) {
  if (c.pathTexts) return *c.pathTexts;
  std::vector<CheckContext::PathText>& found = c.pathTexts.emplace();
  forEachPath(c, [&](const PathValue& p) {
    const std::string_view value = p.value;
    const bool onePlace = core::namesOnePlace(value, c.style);
    const bool dots = holdsDots(value, c.style);
    std::uint8_t flags = 0;
    if (!onePlace) flags |= kRelative;
    if (dots) flags |= kDots;
    if (p.root != RootCheck::None && onePlace &&
        (p.root == RootCheck::OnTheMachine || mayBeRoot(value, dots, c.style))) {
      flags |= kMayBeRoot;
    }
    if (holdsBadCharacters(value, c.style)) flags |= kBadCharacters;
    if (value.starts_with('~') || value.find('$') != std::string_view::npos ||
        value.find('%') != std::string_view::npos) {
      flags |= kMayBeUnexpanded;
    }
    if (holdsDoubledSeparator(value, c.style)) flags |= kDoubled;
    if (flags == 0) return;
    found.push_back({std::string(p.section), std::string(p.key), std::string(value),
                     std::string(p.entry), static_cast<std::uint8_t>(p.root), flags});
  });
  return found;
}

// Visits the paths where the check of the flag may find something, as
// forEachPath would.
template <typename Visit>
void forEachPathFlagged(CheckContext& c, std::uint8_t flag, Visit visit) {
  for (const CheckContext::PathText& text : pathTexts(c)) {
    if ((text.flags & flag) == 0) continue;
    visit(PathValue{text.section, text.key, text.value, static_cast<RootCheck>(text.root),
                    text.entry});
  }
}

}  // namespace

void relative(CheckContext& c) {
  forEachPathFlagged(c, kRelative, [&](const PathValue& p) {
    c.warn("relative",
           "\"" + std::string(p.value) +
               "\" is not an absolute path; its place would depend on the folder the "
               "uninstaller is started from, so the uninstaller never acts on it",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

void rootPath(CheckContext& c) {
  forEachPathFlagged(c, kMayBeRoot, [&](const PathValue& p) {
    if (p.root == RootCheck::None || !core::namesOnePlace(p.value, c.style)) return;
    if (!platform::isRootPath(p.value, c.style) &&
        !(p.root == RootCheck::OnTheMachine &&
          c.system.namesRoot(core::placeOf(p.value, c.style)))) {
      return;
    }
    c.warn("root",
           "\"" + std::string(p.value) +
               "\" names the root of a disk, a share or a mounted file system; the "
               "uninstaller never deletes it",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

void dotsInPath(CheckContext& c) {
  forEachPathFlagged(c, kDots, [&](const PathValue& p) {
    c.warn("dots",
           "\"" + std::string(p.value) +
               "\" holds a \".\" or \"..\" component; write the place itself",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

void badCharacters(CheckContext& c) {
  forEachPathFlagged(c, kBadCharacters, [&](const PathValue& p) {
    c.warn("bad-characters", "\"" + std::string(p.value) + "\" holds characters a path cannot hold",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

// What the uninstaller never does to a value: expand "~", "$NAME" or
// "%NAME%".
void unexpanded(CheckContext& c) {
  const auto nameChar = [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
  };
  forEachPathFlagged(c, kMayBeUnexpanded, [&](const PathValue& p) {
    const std::string_view value = p.value;
    std::string found;
    if (value.starts_with('~')) found = "~";
    for (std::size_t i = 0; found.empty() && i + 1 < value.size(); ++i) {
      const char next = value[i + 1];
      if (value[i] == '$' &&
          (next == '{' || next == '_' || (nameChar(next) && !(next >= '0' && next <= '9')))) {
        std::size_t end = i + 1;
        while (end < value.size() &&
               (nameChar(value[end]) || value[end] == '{' || value[end] == '}'))
          ++end;
        found = std::string(value.substr(i, end - i));
      } else if (value[i] == '%' && nameChar(next)) {
        std::size_t end = i + 1;
        while (end < value.size() &&
               (nameChar(value[end]) || value[end] == '(' || value[end] == ')'))
          ++end;
        if (end < value.size() && value[end] == '%')
          found = std::string(value.substr(i, end - i + 1));
      }
    }
    if (found.empty()) return;
    c.warn("unexpanded",
           "\"" + std::string(value) + "\" holds \"" + found +
               "\", which the uninstaller never expands: it is taken as the name it is",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

// Windows reads doubled separators as one, but the value is then not what
// the installer meant to write.
void doubledSeparator(CheckContext& c) {
  forEachPathFlagged(c, kDoubled, [&](const PathValue& p) {
    c.warn("doubled-separator",
           "\"" + std::string(p.value) + "\" holds doubled separators; write each one once",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

// On a machine the product was just installed on, every entry that deletes
// or renames names something there; one that names nothing is most likely
// a typo, and the removal will leave the real thing behind.
void absentPath(CheckContext& c) {
  for (LogList list : core::listsNaming(
           {ItemKind::Folder, ItemKind::File, ItemKind::ShortcutFolder, ItemKind::RenamedFile})) {
    const core::Step step = core::stepOf(list).step;
    const bool renames = core::itemKindOf(list) == ItemKind::RenamedFile;
    const std::string section(core::sectionName(list));
    const platform::EntryLines& lines = c.contents[list];
    // The entry's text is its line: the key, "=" and the value.
    static constexpr MessageForm kAbsent{
        "absent: ",
        " is not on this machine; a typo? The uninstaller finds nothing there to delete"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      const std::string_view value = core::entryParts(line).value;
      // A root is always there, so it is never absent.
      if (!core::namesOnePlace(value, c.style) || platform::isRootPath(value, c.style)) continue;
      if (!renames) {
        if (c.machineLook(list, i).presence != platform::Presence::Absent) continue;
        c.warnOfEntry("absent", kAbsent, section, list, i, value, c.lineOfEntry(section, line));
        continue;
      }
      const std::string named = std::string(value) + std::string(core::switchedOffSuffix(step));
      if (c.system.lookUpAttributes(core::placeOf(named, c.style)).presence !=
          platform::Presence::Absent) {
        continue;
      }
      c.warn("absent",
             "absent: the switched-off file " + named +
                 " is not on this machine; a typo? The uninstaller finds nothing there to rename",
             section, line, c.lineOfEntry(section, line));
    }
  }
}

// Folders whose deletion takes what the user or the system keeps there.
void wellKnownFolder(CheckContext& c) {
  std::vector<std::pair<std::string, std::string>> wellKnown;  // as named, comparable
  for (const std::string& known : wellKnownFolders())
    wellKnown.emplace_back(known, platform::comparablePath(known, c.style));
  for (LogList list : core::listsNaming({ItemKind::Folder, ItemKind::ShortcutFolder})) {
    const std::string section(core::sectionName(list));
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, c.style) || platform::isRootPath(value, c.style)) continue;
      const std::string place = platform::comparablePath(value, c.style);
      for (const auto& [known, comparableKnown] : wellKnown) {
        if (!withinComparable(comparableKnown, place, c.style)) continue;
        // A root holds everything but is never deleted ("root" says so).
        if (c.system.namesRoot(core::placeOf(value, c.style))) break;
        c.warn("well-known-folder",
               "\"" + value + "\" is or holds " + known +
                   ", a folder of the user or the system: the removal deletes what others keep "
                   "there",
               section, key + "=" + value, c.lineOf(section, key));
        break;
      }
    }
  }
}

void uninstallerFolder(CheckContext& c) {
  const std::string folder = platform::withoutTrailingSeparators(c.uninstallerFolder, c.style);
  for (LogList list : core::listsNaming({ItemKind::Folder, ItemKind::ShortcutFolder})) {
    const std::string section(core::sectionName(list));
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      // A root is never deleted ("root" says so), so it takes no uninstaller
      // with it.
      if (!core::namesOnePlace(value, c.style) || !within(folder, value, c.style) ||
          platform::isRootPath(value, c.style) ||
          c.system.namesRoot(core::placeOf(value, c.style))) {
        continue;
      }
      c.warn("uninstaller-folder",
             "\"" + value + "\" is or holds the uninstaller's own folder " + c.uninstallerFolder +
                 ": the run deletes it with the log and everything else in it. The uninstaller's "
                 "program file goes with it where a running program's file can be deleted (Linux); "
                 "on Windows it stays in use until Finish, when the self-removal script deletes it "
                 "and then the folder, if nothing else is left in it",
             section, key + "=" + value, c.lineOf(section, key));
    }
  }
}

}  // namespace preview::checks

namespace preview::checks {
namespace {

// The lists whose entries name one place each, grouped by what the run
// does with them: a place listed twice within a group is a repetition.
const std::vector<std::vector<LogList>>& placeGroups() {
  static const std::vector<std::vector<LogList>> groups{
      {LogList::SharedFolderOption},
      {LogList::Path, LogList::SharedFolder, LogList::ShortCut},
      {LogList::File},
      {LogList::RenameFile},
      {LogList::RenameFileDex}};
  return groups;
}

// The folders the log removes, each as it names it and where it lies.
struct RemovedFolder {
  std::string section;
  std::string key;
  std::string place;  // dots resolved
};
std::vector<RemovedFolder> removedFolders(const CheckContext& c) {
  std::vector<RemovedFolder> folders;
  for (LogList list : core::listsNaming({ItemKind::Folder, ItemKind::ShortcutFolder})) {
    for (const std::string_view line : c.contents[list]) {
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, c.style) || platform::isRootPath(value, c.style)) continue;
      folders.push_back({std::string(core::sectionName(list)), core::entryKey(line),
                         core::placeOf(value, c.style)});
    }
  }
  return folders;
}

}  // namespace

void duplicatePlace(CheckContext& c) {
  for (const std::vector<LogList>& group : placeGroups()) {
    // The group's entries are numbered through its lists in order. A table
    // of those numbers (4 bytes a slot, 0 for none) by the hash of the
    // entry's comparable path, and four bytes of that hash for each entry:
    // one pass over many thousand entries, the paths themselves compared
    // only where two hashes meet. A log read whole into memory has fewer
    // than 2^32 entries.
    std::vector<std::size_t> starts;  // each list's first number
    std::size_t count = 0;
    for (LogList list : group) {
      starts.push_back(count);
      count += c.contents[list].size();
    }
    if (count == 0 || count >= UINT32_MAX) continue;
    std::vector<std::uint32_t> hashes(count, 0);
    std::size_t size = 8;
    while (size < 2 * count) size *= 2;
    std::vector<std::uint32_t> slots(size, 0);
    const std::size_t mask = size - 1;
    const auto lineOfNumber = [&](std::size_t number) {
      const std::size_t g = static_cast<std::size_t>(
          std::upper_bound(starts.begin(), starts.end(), number) - starts.begin() - 1);
      return std::pair(group[g], c.contents[group[g]][number - starts[g]]);
    };
    // Each repetition with the entry that first named its place, by their
    // numbers, in the order of the group's entries.
    std::vector<std::pair<std::size_t, std::size_t>> repeated;
    for (std::size_t g = 0; g < group.size(); ++g) {
      const platform::EntryLines& lines = c.contents[group[g]];
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view value = core::entryParts(lines[i]).value;
        if (!core::namesOnePlace(value, c.style)) continue;
        const std::string text = platform::comparablePath(value, c.style);
        const std::size_t hash = std::hash<std::string_view>{}(text);
        const std::size_t number = starts[g] + i;
        hashes[number] = static_cast<std::uint32_t>(hash >> (sizeof(hash) > 4 ? 32 : 0));
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
          if (slots[at] == 0) {
            slots[at] = static_cast<std::uint32_t>(number + 1);
            break;
          }
          const std::size_t known = slots[at] - 1;
          if (hashes[known] == hashes[number] &&
              platform::comparablePath(core::entryParts(lineOfNumber(known).second).value,
                                       c.style) == text) {
            repeated.emplace_back(number, known);
            break;
          }
        }
      }
    }
    for (const auto& [againAt, firstAt] : repeated) {
      const auto [againList, line] = lineOfNumber(againAt);
      const auto [firstList, firstEntry] = lineOfNumber(firstAt);
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      const std::string section(core::sectionName(againList));
      const std::string firstSection(core::sectionName(firstList));
      const std::optional<int> firstLine = c.lineOf(firstSection, core::entryKey(firstEntry));
      c.warn("duplicate-entry",
             "\"" + value + "\" is listed again (first in [" + firstSection + "]" +
                 (firstLine ? " on line " + std::to_string(*firstLine) : std::string()) +
                 "): the run finds nothing there the second time; list it once",
             section, key + "=" + value, c.lineOf(section, key));
    }
  }
}

void insideListedFolder(CheckContext& c) {
  const std::vector<RemovedFolder> folders = removedFolders(c);
  if (folders.empty()) return;
  for (const std::string_view line : c.contents[LogList::File]) {
    const std::string key = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    if (!core::namesOnePlace(value, c.style)) continue;
    const std::string place = core::placeOf(value, c.style);
    const auto holder = std::find_if(folders.begin(), folders.end(), [&](const RemovedFolder& f) {
      return within(place, f.place, c.style) && !within(f.place, place, c.style);
    });
    if (holder == folders.end()) continue;
    c.warn("inside-listed-folder",
           "\"" + value + "\" lies in " + holder->place + ", which [" + holder->section +
               "] removes with everything in it: the entry is not needed",
           "File", key + "=" + value, c.lineOf("File", key));
  }
}

// A "." or ".." that takes a path out of every folder the log removes: it
// lands in a place of its own, often another product's.
void leavesProductFolders(CheckContext& c) {
  const std::vector<RemovedFolder> folders = removedFolders(c);
  forEachPathFlagged(c, kDots, [&](const PathValue& p) {
    if (!core::namesOnePlace(p.value, c.style)) return;
    const std::string place = core::placeOf(p.value, c.style);
    if (platform::isRootPath(place, c.style)) return;  // "root" tells of it
    const bool inside = std::any_of(folders.begin(), folders.end(), [&](const RemovedFolder& f) {
      return !(f.section == p.section && f.key == p.key) && within(place, f.place, c.style);
    });
    if (inside) return;
    c.warn("leaves-product-folders",
           "\"" + std::string(p.value) +
               "\" climbs out of every folder the log removes and lands at " + place +
               ": most likely another product's place",
           std::string(p.section), p.shown(), c.lineOf(p.section, p.key));
  });
}

// A folder entry that names a file, and a file entry that names a folder:
// the run deletes neither.
void pathKindMismatch(CheckContext& c) {
  for (LogList list :
       core::listsNaming({ItemKind::Folder, ItemKind::ShortcutFolder, ItemKind::File})) {
    const bool files = core::itemKindOf(list) == ItemKind::File;
    const std::string section(core::sectionName(list));
    const platform::EntryLines& lines = c.contents[list];
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      const auto [key, value] = core::entryParts(line);
      if (!core::namesOnePlace(value, c.style) || platform::isRootPath(value, c.style)) continue;
      const CheckContext::Look found = c.machineLook(list, i);
      if (found.presence != platform::Presence::Present) continue;
      const bool folder = (found.attributes & platform::kAttributeDirectory) != 0;
      if (files == folder) {
        c.warn(files ? "file-is-folder" : "path-is-file",
               "\"" + std::string(value) + "\" is " + (files ? "a folder" : "a file") +
                   " on this machine, but [" + section + "] " +
                   (files ? "deletes files" : "deletes folders") +
                   ": the run leaves it; list it in [" + (files ? "Path" : "File") + "]",
               section, line, c.lineOfEntry(section, line));
      }
    }
  }
}

// What the run itself records it could not remove: a read-only file, a
// rename whose working name is taken, ... A value the run refuses for its
// form (relative, a root) has its own finding.
void wouldStay(CheckContext& c) {
  for (const core::NotRemoved& item : c.wouldStay) {
    switch (item.kind) {
      case core::ItemKind::Marker:
      case core::ItemKind::Hook:
      case core::ItemKind::RunFile:
        continue;
      case core::ItemKind::RegistryKey:
      case core::ItemKind::SceneryLibrary:
      case core::ItemKind::SceneryAreas:
      case core::ItemKind::Folder:
      case core::ItemKind::ShortcutFolder:
      case core::ItemKind::File:
      case core::ItemKind::RenamedFile:
      case core::ItemKind::UninstallLog:
        break;
    }
    if (item.kind != core::ItemKind::RegistryKey &&
        (!core::namesOnePlace(item.item, c.style) || platform::isRootPath(item.item, c.style)))
      continue;
    // The line of the entry whose change it is.
    std::optional<int> line;
    std::string section;
    std::string shown;
    for (const StepReport& step : c.steps) {
      for (const EntryReport& entry : step.entries) {
        const bool its = std::any_of(entry.actions.begin(), entry.actions.end(),
                                     [&](const Event& e) { return e.path == item.item; });
        if (!its || line) continue;
        const std::string key = entry.key();
        line = c.lineOf(step.section, key);
        section = step.section;
        shown = key + "=" + entry.value();
      }
    }
    c.warn("would-stay", item.item + " would stay: " + item.reason, section, shown, line);
  }
}

}  // namespace preview::checks
