// Checks of the paths of files and folders the log names.
#include <algorithm>
#include <array>

#include "core/functions.h"
#include "core/rules.h"
#include "core/steps.h"
#include "core/uninstall_log.h"
#include "tools/preview/checks/families.h"
#include "tools/preview/preview_system.h"

namespace preview::checks {
namespace {

using core::LogList;
using platform::PathStyle;

// How a value is checked for naming a root: not at all (a rename, a hook
// library, the run file), by its text (a file: the file step never takes a
// folder, so a mount point named there is no danger, and a log of many
// thousand files is not asked of the machine twice), or also on the
// machine, as the folder steps ask.
enum class RootCheck { None, ByText, OnTheMachine };

struct PathValue {
  std::string section;
  std::string key;
  std::string value;
  RootCheck root;
  std::string shown() const { return key + "=" + value; }
};

// Every path the log names: the folders, files and renamed files, the hook
// libraries, the scenery library and the run file.
template <typename Visit>
void forEachPath(CheckContext& c, Visit visit) {
  for (LogList list :
       {LogList::SharedFolderOption, LogList::Path, LogList::SharedFolder, LogList::File,
        LogList::ShortCut, LogList::RenameFile, LogList::RenameFileDex}) {
    const bool renames = list == LogList::RenameFile || list == LogList::RenameFileDex;
    const RootCheck root = renames                 ? RootCheck::None
                           : list == LogList::File ? RootCheck::ByText
                                                   : RootCheck::OnTheMachine;
    const std::string section(core::sectionName(list));
    for (const std::string& line : c.contents[list])
      visit(PathValue{section, core::entryKey(line), core::EntryValue(line), root});
  }
  for (LogList list : {LogList::DllRun, LogList::DllRunShared}) {
    const std::string section(core::sectionName(list));
    for (const std::string& line : c.contents[list]) {
      std::array<std::string, 1> library;
      core::SplitFields(core::EntryValue(line), "@", library);
      visit(PathValue{section, core::entryKey(line), library[0], RootCheck::None});
    }
  }
  for (const std::string& line : c.contents[LogList::SceneryCfg]) {
    if (!core::namesSceneryLibrary(core::entryKey(line))) continue;
    visit(PathValue{"Scenery.cfg", core::entryKey(line), core::EntryValue(line),
                    RootCheck::OnTheMachine});
  }
  if (c.contents.runFile) visit(PathValue{"Run", "Run-File", *c.contents.runFile, RootCheck::None});
}

bool holdsDots(std::string_view path, PathStyle style) {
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

}  // namespace

void relative(CheckContext& c) {
  forEachPath(c, [&](const PathValue& p) {
    if (core::namesOnePlace(p.value, c.style)) return;
    c.warn("relative",
           "\"" + p.value +
               "\" is not an absolute path; its place would depend on the folder the "
               "uninstaller is started from, so the uninstaller never acts on it",
           p.section, p.shown(), c.lineOf(p.section, p.key));
  });
}

void rootPath(CheckContext& c) {
  forEachPath(c, [&](const PathValue& p) {
    if (p.root == RootCheck::None || !core::namesOnePlace(p.value, c.style)) return;
    if (!platform::isRootPath(p.value, c.style) &&
        !(p.root == RootCheck::OnTheMachine &&
          c.system.namesRoot(core::placeOf(p.value, c.style)))) {
      return;
    }
    c.warn("root",
           "\"" + p.value +
               "\" names the root of a disk, a share or a mounted file system; the "
               "uninstaller never deletes it",
           p.section, p.shown(), c.lineOf(p.section, p.key));
  });
}

void dotsInPath(CheckContext& c) {
  forEachPath(c, [&](const PathValue& p) {
    if (!holdsDots(p.value, c.style)) return;
    c.warn("dots", "\"" + p.value + "\" holds a \".\" or \"..\" component; write the place itself",
           p.section, p.shown(), c.lineOf(p.section, p.key));
  });
}

void badCharacters(CheckContext& c) {
  forEachPath(c, [&](const PathValue& p) {
    if (!holdsBadCharacters(p.value, c.style)) return;
    c.warn("bad-characters", "\"" + p.value + "\" holds characters a path cannot hold", p.section,
           p.shown(), c.lineOf(p.section, p.key));
  });
}

// What the uninstaller never does to a value: expand "~", "$NAME" or
// "%NAME%".
void unexpanded(CheckContext& c) {
  const auto nameChar = [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
  };
  forEachPath(c, [&](const PathValue& p) {
    const std::string& value = p.value;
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
        found = value.substr(i, end - i);
      } else if (value[i] == '%' && nameChar(next)) {
        std::size_t end = i + 1;
        while (end < value.size() &&
               (nameChar(value[end]) || value[end] == '(' || value[end] == ')'))
          ++end;
        if (end < value.size() && value[end] == '%') found = value.substr(i, end - i + 1);
      }
    }
    if (found.empty()) return;
    c.warn("unexpanded",
           "\"" + value + "\" holds \"" + found +
               "\", which the uninstaller never expands: it is taken as the name it is",
           p.section, p.shown(), c.lineOf(p.section, p.key));
  });
}

// Windows reads doubled separators as one, but the value is then not what
// the installer meant to write.
void doubledSeparator(CheckContext& c) {
  // A share's "\\server" or a "\\?\" path starts with two separators.
  const std::size_t from = c.style == PathStyle::Windows ? 2 : 1;
  forEachPath(c, [&](const PathValue& p) {
    for (std::size_t i = from; i + 1 < p.value.size(); ++i) {
      if (isSeparator(p.value[i], c.style) && isSeparator(p.value[i + 1], c.style)) {
        c.warn("doubled-separator",
               "\"" + p.value + "\" holds doubled separators; write each one once", p.section,
               p.shown(), c.lineOf(p.section, p.key));
        return;
      }
    }
  });
}

// On a machine the product was just installed on, every entry that deletes
// or renames names something there; one that names nothing is most likely
// a typo, and the removal will leave the real thing behind.
void absentPath(CheckContext& c) {
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::File, LogList::ShortCut,
                       LogList::RenameFile, LogList::RenameFileDex}) {
    const core::Step step = core::stepOf(list).step;
    const bool renames = list == LogList::RenameFile || list == LogList::RenameFileDex;
    const std::string section(core::sectionName(list));
    for (const std::string& line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, c.style) || platform::isRootPath(value, c.style)) continue;
      const std::string named =
          renames ? value + std::string(core::switchedOffSuffix(step)) : value;
      // A root is always there, so it is never absent.
      const std::string place = core::placeOf(named, c.style);
      if (c.system.lookUpAttributes(place).presence != platform::Presence::Absent) continue;
      c.warn("absent",
             "absent: " + std::string(renames ? "the switched-off file " : "") + named +
                 " is not on this machine; a typo? The uninstaller finds nothing there to " +
                 (renames ? "rename" : "delete"),
             section, key + "=" + value, c.lineOf(section, key));
    }
  }
}

// Folders whose deletion takes what the user or the system keeps there.
void wellKnownFolder(CheckContext& c) {
  std::vector<std::pair<std::string, std::string>> wellKnown;  // as named, comparable
  for (const std::string& known : wellKnownFolders())
    wellKnown.emplace_back(known, platform::comparablePath(known, c.style));
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::ShortCut}) {
    const std::string section(core::sectionName(list));
    for (const std::string& line : c.contents[list]) {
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
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::ShortCut}) {
    const std::string section(core::sectionName(list));
    for (const std::string& line : c.contents[list]) {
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
