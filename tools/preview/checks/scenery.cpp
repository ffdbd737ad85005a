// Checks of the scenery library and the areas the log takes out of it.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rules.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "platform/profile_format.h"
#include "tools/preview/checks/families.h"
#include "tools/preview/preview_system.h"

namespace preview::checks {

using core::LogList;
using platform::profile::equalsIgnoringCase;

void sceneryPath(CheckContext& c) {
  for (const std::string_view line : c.contents[LogList::SceneryCfg]) {
    const std::string key = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    if (core::namesSceneryLibrary(key)) {
      if (const std::string named = platform::fileNamePart(value, c.style);
          !named.empty() && !equalsIgnoringCase(named, "Scenery.cfg")) {
        c.warn("path-not-library",
               "\"Path\" names " + named +
                   ", but the scenery library the uninstaller backs up and edits is Scenery.cfg "
                   "in that folder; " +
                   named + " itself stays as it is",
               "Scenery.cfg", line, c.lineOf("Scenery.cfg", key));
      }
    } else if (equalsIgnoringCase(key, "Path")) {
      c.warn("path-key-case",
             "the key \"" + key +
                 "\" is not \"Path\": the uninstaller takes its value for an area "
                 "text and erases every area whose title occurs in it",
             "Scenery.cfg", line, c.lineOf("Scenery.cfg", key));
    }
  }
}

// The scenery library's "Path" must come first: an area text before it
// acts on no library at all.
void areaBeforePath(CheckContext& c) {
  const platform::EntryLines& lines = c.contents[LogList::SceneryCfg];
  const bool anyPath = std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
    return core::namesSceneryLibrary(core::entryKey(l));
  });
  for (const std::string_view line : lines) {
    const std::string key = core::entryKey(line);
    if (core::namesSceneryLibrary(key)) break;
    c.warn(anyPath ? "area-before-path" : "no-scenery-path",
           anyPath ? "an area text before the \"Path\" entry of [Scenery.cfg]: no scenery library "
                     "is known yet when the uninstaller reaches it, so it erases nothing"
                   : "an area text, but [Scenery.cfg] has no \"Path\" entry naming the scenery "
                     "library: it erases nothing",
           "Scenery.cfg", line, c.lineOf("Scenery.cfg", key));
  }
  if (anyPath) return;
  for (const std::string_view line : c.contents[LogList::SharedSceneryCfg]) {
    c.warn("no-scenery-path",
           "a shared area text, but [Scenery.cfg] has no \"Path\" entry naming the scenery "
           "library: it erases nothing",
           "Shared_Scenery.cfg", line, c.lineOf("Shared_Scenery.cfg", core::entryKey(line)));
  }
}

// From what the run would erase: area texts that erase nothing, and areas
// whose scenery lies outside every folder the log removes, most likely
// another product's area whose title happens to occur in the text.
void areas(CheckContext& c) {
  std::vector<std::string> removed;
  for (LogList list : core::listsNaming({core::ItemKind::Folder, core::ItemKind::ShortcutFolder})) {
    for (const std::string_view line : c.contents[list]) removed.push_back(core::EntryValue(line));
  }
  // The files the log lists, gathered only for an area whose title is not
  // the text: a log of many thousand files mostly has none.
  std::optional<std::vector<std::string>> listedFiles;
  const auto files = [&]() -> const std::vector<std::string>& {
    if (listedFiles) return *listedFiles;
    listedFiles.emplace();
    for (const std::string_view line : c.contents[LogList::File]) {
      const std::string value = core::EntryValue(line);
      if (core::namesOnePlace(value, c.style))
        listedFiles->push_back(core::placeOf(value, c.style));
    }
    return *listedFiles;
  };
  for (const StepReport& step : c.steps) {
    if (step.step != core::Step::Scenery && step.step != core::Step::SharedScenery) continue;
    for (const EntryReport& entry : step.entries) {
      const std::string key = entry.key();
      const std::string value = entry.value();
      if (step.step == core::Step::Scenery && core::namesSceneryLibrary(key)) continue;
      const std::optional<int> line = c.lineOf(step.section, key);
      const std::string shown = key + "=" + value;
      bool erases = false;
      for (const Event& action : entry.actions) {
        if (action.kind != EventKind::EraseAreas) continue;
        erases = true;
        const std::string libraryFolder = platform::folderPart(action.path, c.style);
        for (const Area& area : action.areas()) {
          // The product's own area: the text is its title, or its scenery
          // lies in a folder the log removes, or holds files the log lists,
          // whatever else shares that folder.
          if (equalsIgnoringCase(area.title, value)) continue;
          const std::string local = areaFolder(area.local.value_or(""), libraryFolder, c.style);
          const bool inside =
              !local.empty() &&
              (std::any_of(removed.begin(), removed.end(),
                           [&](const std::string& f) {
                             return core::namesOnePlace(f, c.style) && within(local, f, c.style);
                           }) ||
               std::any_of(files().begin(), files().end(),
                           [&](const std::string& f) { return within(f, local, c.style); }));
          if (inside) continue;
          c.warn("area-outside",
                 "the area text \"" + value + "\" erases the area [" + area.section + "] \"" +
                     area.title + "\", whose scenery (" +
                     (area.local ? "Local=" + *area.local : "no Local entry") +
                     ") lies outside every folder the log removes and holds no file it lists: "
                     "most likely another product's area whose title occurs in the text",
                 step.section, shown, line);
        }
      }
      const bool erasesNone = std::any_of(
          entry.outcomes.begin(), entry.outcomes.end(),
          [](const Told& outcome) { return outcome.rule == core::Rule::NothingToErase; });
      if (!erases && erasesNone) {
        c.warn("area-erases-nothing",
               "the area text \"" + value + "\" erases no area of the scenery library",
               step.section, shown, line);
      }
    }
  }
}

void absentLibrary(CheckContext& c) {
  for (const std::string_view line : c.contents[LogList::SceneryCfg]) {
    const std::string key = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    if (!core::namesSceneryLibrary(key) || !core::namesOnePlace(value, c.style) ||
        c.system.lookUpAttributes(core::placeOf(value, c.style)).presence !=
            platform::Presence::Absent) {
      continue;
    }
    c.warn("absent",
           "absent: " + value +
               " is not on this machine; a typo? The area texts act on no scenery library",
           "Scenery.cfg", line, c.lineOf("Scenery.cfg", key));
  }
}

// Folders whose deletion takes what is not the product's: the simulator's
// own folder (the folder of the scenery library the log names, or one at or
// above a listed path that holds a scenery library), and a
// folder holding the scenery of areas the log does not take out (the
// shared add-on scenery folder).
void simulatorFolder(CheckContext& c) {
  struct Library {
    std::string folder;
    bool named = false;                                           // by the log's "Path"
    std::vector<std::pair<std::string, std::string>> otherAreas;  // title, comparable Local
  };
  std::vector<Library> libraries;
  std::vector<std::string> texts;
  for (LogList list : core::listsNaming({core::ItemKind::SceneryAreas})) {
    for (const std::string_view line : c.contents[list]) {
      if (list == LogList::SharedSceneryCfg || !core::namesSceneryLibrary(core::entryKey(line)))
        texts.push_back(core::EntryValue(line));
    }
  }
  for (const CheckContext::SimulatorFolder& found : c.simulatorFolders()) {
    Library library{found.folder, found.named, {}};
    // The areas of a library the log names: those it does not take out are
    // other products'.
    if (const std::string file = c.system.findFile(library.folder + "Scenery.cfg");
        found.named && !file.empty()) {
      const std::unique_ptr<platform::ProfileReader> reader = c.openProfile(file);
      const std::vector<std::string> ours = core::areasMatching(texts)(*reader);
      for (const std::string& section : reader->sectionNames()) {
        if (std::any_of(ours.begin(), ours.end(),
                        [&](const std::string& o) { return equalsIgnoringCase(o, section); }))
          continue;
        std::string local = reader->value(section, "Local").value_or("");
        if (local.empty()) continue;
        local = areaFolder(local, library.folder, c.style);
        library.otherAreas.emplace_back(
            "[" + section + "] \"" + reader->value(section, "Title").value_or("") + "\"",
            platform::comparablePath(local, c.style));
      }
    }
    libraries.push_back(std::move(library));
  }
  if (libraries.empty()) return;
  for (LogList list : core::listsNaming({core::ItemKind::Folder, core::ItemKind::ShortcutFolder})) {
    const std::string section(core::sectionName(list));
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, c.style) || platform::isRootPath(value, c.style)) continue;
      const std::string shown = key + "=" + value;
      const std::string place = platform::comparablePath(value, c.style);
      // A root holds everything but is never deleted ("root" says so); asked
      // only of a folder that would raise a finding.
      std::optional<bool> root;
      const auto isRoot = [&] {
        if (!root) root = c.system.namesRoot(core::placeOf(value, c.style));
        return *root;
      };
      for (const Library& library : libraries) {
        if (within(library.folder, value, c.style)) {
          if (isRoot()) continue;
          c.warn("simulator-folder",
                 "\"" + value + "\" is or holds the simulator's own folder " + library.folder +
                     (library.named ? " (the folder of the scenery library the log names)"
                                    : " (it holds the scenery library, Scenery.cfg)") +
                     ": the removal deletes the simulator",
                 section, shown, c.lineOf(section, key));
          continue;
        }
        std::vector<std::string> held;
        for (const auto& [area, local] : library.otherAreas) {
          if (withinComparable(local, place, c.style)) held.push_back(area);
        }
        if (held.empty() || isRoot()) continue;
        c.warn("shared-scenery-folder",
               "\"" + value + "\" holds the scenery of " + std::to_string(held.size()) + " area" +
                   (held.size() == 1 ? "" : "s") + " the log does not take out (" +
                   someNames(held) +
                   "): most likely the add-on scenery folder that other "
                   "products share",
               section, shown, c.lineOf(section, key));
      }
    }
  }
}

}  // namespace preview::checks

namespace preview::checks {
namespace {

// The area texts of the log, each with its section and key.
struct AreaText {
  std::string section;
  std::string key;
  std::string text;
};
std::vector<AreaText> areaTexts(const CheckContext& c) {
  std::vector<AreaText> texts;
  for (LogList list : core::listsNaming({core::ItemKind::SceneryAreas})) {
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      if (list == LogList::SceneryCfg && core::namesSceneryLibrary(key)) continue;
      texts.push_back({std::string(core::sectionName(list)), key, core::EntryValue(line)});
    }
  }
  return texts;
}

std::string lowerCase(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

}  // namespace

void areaTextRepeated(CheckContext& c) {
  std::map<std::string, std::pair<std::string, std::string>> seen;  // text: section, key
  for (const AreaText& area : areaTexts(c)) {
    const auto [first, isNew] = seen.emplace(area.text, std::pair(area.section, area.key));
    if (isNew) continue;
    const std::optional<int> firstLine = c.lineOf(first->second.first, first->second.second);
    c.warn("area-text-repeated",
           "the area text \"" + area.text + "\" is given again" +
               (firstLine ? " (first on line " + std::to_string(*firstLine) + ")" : std::string()) +
               ": it erases nothing the first did not",
           area.section, area.key + "=" + area.text, c.lineOf(area.section, area.key));
  }
}

// The uninstaller finds an area by its title as written, case and all: a
// text that holds a title only in another case erases nothing of it.
void areaTextCase(CheckContext& c) {
  const std::vector<AreaText> texts = areaTexts(c);
  if (texts.empty()) return;
  std::vector<std::pair<std::string, std::string>> titles;  // "[section] \"title\"", title
  for (const std::string_view line : c.contents[LogList::SceneryCfg]) {
    const std::string value = core::EntryValue(line);
    if (!core::namesSceneryLibrary(core::entryKey(line)) || !core::namesOnePlace(value, c.style))
      continue;
    const std::string folder = platform::folderPart(core::placeOf(value, c.style), c.style);
    const std::string file = c.system.findFile(folder + "Scenery.cfg");
    if (file.empty()) continue;
    const std::unique_ptr<platform::ProfileReader> reader = c.openProfile(file);
    for (const std::string& section : reader->sectionNames()) {
      const std::string title = reader->value(section, "Title").value_or("");
      if (!title.empty()) titles.emplace_back("[" + section + "] \"" + title + "\"", title);
    }
  }
  for (const AreaText& area : texts) {
    const std::string folded = lowerCase(area.text);
    for (const auto& [named, title] : titles) {
      if (area.text.find(title) != std::string::npos ||
          folded.find(lowerCase(title)) == std::string::npos)
        continue;
      c.warn("area-text-case",
             "the area text \"" + area.text + "\" holds the title of the area " + named +
                 " only in another case; titles are matched case and all, so the area stays. "
                 "Write the title as the library does",
             area.section, area.key + "=" + area.text, c.lineOf(area.section, area.key));
    }
  }
}

}  // namespace preview::checks
