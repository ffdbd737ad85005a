// The steps of the removal run, in the order it performs them: the one place
// that says which log list each reads, what it is called and which progress
// position it reports at its end. The run, the wizard, the unattended log and
// the preview all read them from here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/uninstall_log.h"

namespace core {

enum class Step {
  ReadLog,          // 0: the run file and the twelve lists
  Markers,          // 1: shared-use markers
  Hooks,            // 2
  SharedHooks,      // 3
  Scenery,          // 4: the scenery library's backup and the product's areas
  SharedScenery,    // 5
  Registry,         // 6
  Folders,          // 7
  SharedFolders,    // 8
  Files,            // 9
  ShortcutFolders,  // 10
  Renames,          // 11: switched-off ".off" files
  RenamesDex,       // 12: switched-off ".bgl.off_dex" files
  UninstallLog,     // 13: the log itself
  RunFile,          // 14: the follow-up program
};
inline constexpr std::size_t kStepCount = 15;

struct StepInfo {
  Step step;
  std::optional<LogList> list;  // the log list it works through
  std::string_view title;
  std::optional<int> progress;  // the position it reports when it ends
  bool shared;                  // skipped while a shared-use marker exists
};

inline constexpr std::array<StepInfo, kStepCount> kSteps = {{
    {Step::ReadLog, std::nullopt, "Reading the uninstall log", std::nullopt, false},
    {Step::Markers, LogList::SharedFolderOption, "Shared-use markers", 5, false},
    {Step::Hooks, LogList::DllRun, "Library hooks", std::nullopt, false},
    {Step::SharedHooks, LogList::DllRunShared, "Shared library hooks", std::nullopt, true},
    {Step::Scenery, LogList::SceneryCfg, "Scenery library: backup and areas", 10, false},
    {Step::SharedScenery, LogList::SharedSceneryCfg, "Shared scenery areas", 15, true},
    {Step::Registry, LogList::Registry, "Registry keys", 20, false},
    {Step::Folders, LogList::Path, "Folders", 40, false},
    {Step::SharedFolders, LogList::SharedFolder, "Shared folders", 50, true},
    {Step::Files, LogList::File, "Files", 60, false},
    {Step::ShortcutFolders, LogList::ShortCut, "Shortcut folders", 80, false},
    {Step::Renames, LogList::RenameFile, "Switched-off scenery files (.off)", 90, false},
    {Step::RenamesDex, LogList::RenameFileDex, "Switched-off scenery files (.bgl.off_dex)", 95,
     false},
    {Step::UninstallLog, std::nullopt, "The uninstall log", std::nullopt, false},
    {Step::RunFile, std::nullopt, "The run file", std::nullopt, false},
}};

// The step's number, 0 to 14, as the run counts them.
constexpr int stepNumber(Step step) { return static_cast<int>(step); }

constexpr const StepInfo& stepInfo(Step step) { return kSteps[static_cast<std::size_t>(step)]; }

// The step that works through a log list.
constexpr const StepInfo& stepOf(LogList list) {
  for (const StepInfo& info : kSteps) {
    if (info.list == list) return info;
  }
  return kSteps[0];  // every list has its step; never reached
}

// The table is in the order of the steps, every list read by one step.
static_assert([] {
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    if (static_cast<std::size_t>(kSteps[i].step) != i) return false;
  }
  for (std::size_t list = 0; list < kLogListCount; ++list) {
    int readers = 0;
    for (const StepInfo& info : kSteps) {
      if (info.list == static_cast<LogList>(list)) ++readers;
    }
    if (readers != 1) return false;
  }
  return true;
}());

}  // namespace core
