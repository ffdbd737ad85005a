// Gathering what the removal run will change, ahead of the run.
#include "core/in_use.h"

#include <unordered_set>

#include "core/functions.h"
#include "core/rules.h"
#include "core/steps.h"
#include "core/uninstall_log.h"
#include "platform/paths.h"
#include "platform/profile_format.h"

namespace core {
namespace {

class Gathering {
 public:
  // With `lookedAt` false, the files of "File" and switched-off entries are
  // named without a look at each: the platform's look for files in use
  // looks at every file it is given once anyway, and one that is not there
  // is in use by no one.
  Gathering(platform::System& system, const LogContents& log, bool lookedAt = true)
      : system_(system),
        style_(system.pathStyle()),
        program_(system.programPath()),
        log_(log),
        lookedAt_(lookedAt) {}

  std::vector<std::string> gather() {
    if (log_.readFailure) return {};
    const bool sharedInUse = markerThere();
    // Every step, in the run's order, says which files it changes; a new
    // step does not compile until it says so too.
    for (const StepInfo& info : kSteps) {
      const Step step = info.step;
      switch (step) {
        case Step::ReadLog:        // reads the log, changes nothing
        case Step::Markers:        // only looked at
        case Step::Hooks:          // the product's own code decides
        case Step::SharedHooks:    // as the hooks
        case Step::SharedScenery:  // edits the library step 4 names
        case Step::Registry:       // keys, not files
        case Step::UninstallLog:   // the uninstaller's own, read already
        case Step::RunFile:        // started, not changed
          break;
        case Step::Scenery:
          sceneryLibraries();
          break;
        case Step::Folders:
        case Step::SharedFolders:
        case Step::ShortcutFolders:
          if (info.shared && sharedInUse) break;
          for (const std::string_view line : entries(step)) folderContents(EntryValue(line));
          break;
        case Step::Files:
          for (const std::string_view line : entries(step)) file(EntryValue(line));
          break;
        case Step::Renames:
        case Step::RenamesDex:
          for (const std::string_view line : entries(step)) switchedOff(step, EntryValue(line));
          break;
      }
    }
    return std::move(files_);
  }

 private:
  const platform::EntryLines& entries(Step step) const { return log_[*stepInfo(step).list]; }

  // As the run's first step: a marker there, or one that cannot be looked
  // at, keeps the shared parts.
  bool markerThere() {
    for (const std::string_view line : entries(Step::Markers)) {
      const platform::FileLookup found = lookUpFolder(system_, placeOf(EntryValue(line), style_));
      if (found.presence != platform::Presence::Absent) return true;
    }
    return false;
  }

  // Scenery.cfg in the folder of the file a "Path" entry names, when that
  // file is there: the library the run backs up and edits.
  void sceneryLibraries() {
    for (const std::string_view line : entries(Step::Scenery)) {
      if (!namesSceneryLibrary(entryKey(line))) continue;
      const std::string named = placeOf(EntryValue(line), style_);
      const std::string folder = platform::folderPart(named, style_);
      if (folder.empty()) continue;
      if (system_.lookUpRegularFile(named).presence != platform::Presence::Present) continue;
      const std::string library = system_.findFile(folder + std::string(kSceneryLibraryName));
      if (!library.empty()) add(library);
    }
  }

  void folderContents(const std::string& value) {
    if (!namesOnePlace(value, style_)) return;
    const std::string folder = placeOf(value, style_);
    if (system_.namesRoot(folder) || system_.namesRegistry(folder)) return;
    // What is no folder, or not there, holds nothing: filesBelow says so.
    for (std::string& inside : system_.filesBelow(folder)) add(std::move(inside));
  }

  void file(const std::string& value) {
    if (!namesOnePlace(value, style_)) return;
    const std::string path = placeOf(value, style_);
    // A file there is never the folder that holds the registry.
    if (!lookedAt_ || system_.lookUpRegularFile(path).presence == platform::Presence::Present) {
      add(path);
    }
  }

  void switchedOff(Step step, const std::string& value) {
    if (!namesOnePlace(value, style_)) return;
    const std::string from = placeOf(value + std::string(switchedOffSuffix(step)), style_);
    if (!lookedAt_) {
      add(from);
      return;
    }
    if (system_.namesRegistry(from)) return;
    if (system_.lookUpRegularFile(from).presence == platform::Presence::Present) add(from);
  }

  void add(std::string path) {
    if (samePath(path, program_)) return;
    if (seen_.insert(folded(path)).second) files_.push_back(std::move(path));
  }

  std::string folded(const std::string& path) const {
    return platform::comparablePath(path, style_);
  }
  bool samePath(const std::string& a, const std::string& b) const { return folded(a) == folded(b); }

  platform::System& system_;
  const platform::PathStyle style_;
  const std::string program_;
  const LogContents& log_;
  const bool lookedAt_;
  std::vector<std::string> files_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<std::string> filesTheRunChanges(platform::System& system, const LogContents& log) {
  return Gathering(system, log).gather();
}

std::vector<std::string> filesTheRunChanges(platform::System& system, const UninstallState& state) {
  return filesTheRunChanges(system, readLogContained(system, logPath(state)));
}

platform::InUseLook filesInUse(platform::System& system, const LogContents& log) {
  const std::vector<std::string> files = Gathering(system, log, false).gather();
  if (files.empty()) return {};
  return system.filesInUse(files);
}

platform::InUseLook filesInUse(platform::System& system, const UninstallState& state) {
  return filesInUse(system, readLogContained(system, logPath(state)));
}

std::string describeInUse(const platform::FileInUse& file) {
  std::string text = file.path;
  for (std::size_t i = 0; i < file.programs.size(); ++i) {
    text += (i == 0 ? " (" : ", ") + file.programs[i];
  }
  if (!file.programs.empty()) text += ")";
  return text;
}

}  // namespace core
