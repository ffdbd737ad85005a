// The audit after a removal: what the log names that is still there, each
// value read by the run's own rules.
#include <set>

#include "core/functions.h"
#include "core/rules.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "platform/inspect.h"
#include "tools/preview/log_text.h"
#include "tools/preview/report.h"

namespace preview {

using core::LogList;
using platform::PathStyle;

namespace {

// Areas: what the scenery cleanup itself would still choose, in every
// library the log names.
void areasLeft(platform::System& system, const core::LogContents& contents, PathStyle style,
               Report& report) {
  const auto place = [&](const std::string& value) -> std::optional<std::string> {
    if (!core::namesOnePlace(value, style)) return std::nullopt;
    return core::placeOf(value, style);
  };
  std::vector<std::pair<std::string, bool>> texts;
  std::vector<std::string> libraries;
  for (const std::string_view line : contents[LogList::SceneryCfg]) {
    if (core::namesSceneryLibrary(core::entryKey(line))) {
      libraries.push_back(core::EntryValue(line));
    } else {
      texts.emplace_back(core::EntryValue(line), false);
    }
  }
  for (const std::string_view line : contents[LogList::SharedSceneryCfg])
    texts.emplace_back(core::EntryValue(line), true);
  std::set<std::pair<std::string, std::string>> listed;
  for (const std::string& value : libraries) {
    const std::optional<std::string> named = place(value);
    if (!named || !system.isRegularFile(*named)) continue;
    // The library is Scenery.cfg in the folder of the file "Path" names.
    const std::string library =
        system.findFile(platform::folderPart(*named, style) + "Scenery.cfg");
    if (library.empty()) continue;
    for (const auto& [text, shared] : texts) {
      Journal journal;
      PreviewSystem previewSystem(system, journal, nullptr);
      core::RemoveSceneryAreas(previewSystem, library, text);
      for (const Event& event : journal) {
        for (const Area& area : event.areas()) {
          if (!listed.insert({library, area.section}).second) continue;
          report.leftovers.push_back({core::ItemKind::SceneryAreas,
                                      shared ? "Shared_Scenery.cfg" : "Scenery.cfg",
                                      library,
                                      area,
                                      {},
                                      shared});
        }
      }
    }
  }
}

}  // namespace

Report auditAfter(platform::System& system, const std::string& path) {
  const std::string logPath = absolutePath(path);
  // The log is read once; what it names is looked up on the machine.
  const LogText log = openLog(system, logPath);
  Journal unused;
  PreviewSystem once(system, unused, nullptr);
  once.serve(logPath, *log.document);
  const core::UninstallState state = stateFor(once, logPath);
  core::LogContents contents;
  core::readLog(once, logPath, contents);
  const PathStyle style = system.pathStyle();

  Report report;
  report.after = true;
  report.logPath = logPath;
  report.uninstallerFolder = state.ProgramFolder;
  report.product = state.ProductName;
  for (const std::string_view line : contents[LogList::SharedFolderOption]) {
    const std::string marker = core::EntryValue(line);
    if (core::FolderExists(system, core::placeOf(marker, style))) {
      report.sharedInUse = true;
      report.markersFound.push_back(marker);
    }
  }
  // Each value read as the run reads it: only a value that names one place,
  // at the place it names.
  const auto place = [&](const std::string& value) -> std::optional<std::string> {
    if (!core::namesOnePlace(value, style)) return std::nullopt;
    return core::placeOf(value, style);
  };
  // Every step, in the run's order, says what of it can still be there; a
  // new step does not compile until it says so too.
  for (const core::StepInfo& info : core::kSteps) {
    switch (info.step) {
      case core::Step::ReadLog:        // reads, leaves nothing
      case core::Step::Markers:        // told above
      case core::Step::Hooks:          // the product's code: nothing to look at
      case core::Step::SharedHooks:    // as the hooks
      case core::Step::SharedScenery:  // with step 4's libraries
      case core::Step::UninstallLog:   // the log itself is what is read here
      case core::Step::RunFile:        // started, not removed
        break;
      case core::Step::Scenery:
        areasLeft(system, contents, style, report);
        break;
      case core::Step::Registry:
        for (const std::string_view line : contents[LogList::Registry]) {
          const std::string value = core::EntryValue(line);
          const std::optional<std::string> key = core::registryKeyToDelete(value, style);
          if (key && system.openKey(nullptr, *key)) {
            report.leftovers.push_back(
                {core::ItemKind::RegistryKey, "Registry", value, std::nullopt, {}, false});
          }
        }
        break;
      case core::Step::Folders:
      case core::Step::SharedFolders:
      case core::Step::ShortcutFolders: {
        const LogList list = *info.list;
        for (const std::string_view line : contents[list]) {
          const std::string value = core::EntryValue(line);
          const std::optional<std::string> folder = place(value);
          if (!folder || system.namesRoot(*folder) || !core::FolderExists(system, *folder)) {
            continue;
          }
          report.leftovers.push_back({core::ItemKind::Folder, std::string(core::sectionName(list)),
                                      value, std::nullopt, measureFolder(*folder), info.shared});
        }
        break;
      }
      case core::Step::Files:
        for (const std::string_view line : contents[LogList::File]) {
          const std::string value = core::EntryValue(line);
          if (const std::optional<std::string> file = place(value);
              file && system.isRegularFile(*file)) {
            report.leftovers.push_back(
                {core::ItemKind::File, "File", value, std::nullopt, {}, false});
          }
        }
        break;
      case core::Step::Renames:
      case core::Step::RenamesDex: {
        const LogList list = *info.list;
        for (const std::string_view line : contents[list]) {
          const std::string entry = core::EntryValue(line);
          const std::string value = entry + std::string(core::switchedOffSuffix(info.step));
          // The run refuses the entry's value as written, before the suffix.
          if (!core::namesOnePlace(entry, style)) continue;
          if (const std::optional<std::string> file = place(value);
              file && system.isRegularFile(*file)) {
            report.leftovers.push_back({core::ItemKind::RenamedFile,
                                        std::string(core::sectionName(list)),
                                        value,
                                        std::nullopt,
                                        {},
                                        false});
          }
        }
        break;
      }
    }
  }
  return report;
}

}  // namespace preview
