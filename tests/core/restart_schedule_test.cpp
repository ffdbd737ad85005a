// Files other programs have in use, left for the next restart: what the run
// schedules, in which order, and what its record says, over the recording
// System, which plays the programs holding files and a machine that can
// schedule. The rows run against every System the build has.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "core/removal.h"
#include "core/uninstall_log.h"
#include "demo/installation.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::RecordingSystem;
using testing_support::writeFile;

// Texts with "<folder>" for the test's folder (it ends with the separator),
// "<sep>" for the separator and "<key>" for the test's registry key.
struct ScheduleRow {
  const char* name;
  const char* log;
  std::vector<const char*> inUse;    // the files other programs hold
  std::vector<const char*> failing;  // calls made to fail, whole
  // The calls that schedule, in the order made, and the record's line for
  // every item scheduled or stayed, in its order.
  std::vector<const char*> scheduled;
  std::vector<const char*> record;
  std::vector<const char*> gone = {};  // deleted at once all the same
};

void PrintTo(const ScheduleRow& row, std::ostream* out) { *out << row.name; }

#define IN_USE_ERROR "The file is in use by another program (injected)"
#define INJECTED_ERROR "Input/output error (injected)"
#define NOT_SCHEDULED                                                             \
  "another program has it in use, and it could not be left for the next restart " \
  "(" INJECTED_ERROR ")"

const ScheduleRow kRows[] = {
    {"FileInUse",
     "[File]\r\n1=<folder>Manual.txt\r\n",
     {"<folder>Manual.txt"},
     {},
     {"scheduleDeletion <folder>Manual.txt"},
     {"removed at the next restart: <folder>Manual.txt"}},
    {"FileInUseOnAMachineThatCannotSchedule",
     "[File]\r\n1=<folder>Manual.txt\r\n",
     {"<folder>Manual.txt"},
     {"scheduleDeletion <folder>Manual.txt"},
     {"scheduleDeletion <folder>Manual.txt"},
     {"stayed: <folder>Manual.txt: " NOT_SCHEDULED ": " IN_USE_ERROR}},
    // Only "in use" is left for a restart: a file that cannot be deleted
    // for another reason would not go then either.
    {"FileThatFailsOtherwise",
     "[File]\r\n1=<folder>Manual.txt\r\n",
     {},
     {"deleteFile <folder>Manual.txt"},
     {},
     {"stayed: <folder>Manual.txt: " INJECTED_ERROR}},
    // The files first, then each folder after everything in it.
    {"FolderWithFilesInUse",
     "[Path]\r\n1=<folder>Product\r\n",
     {"<folder>Product<sep>Sub<sep>scenery.bgl", "<folder>Product<sep>Sub<sep>Deep<sep>module.dll"},
     {},
     {"scheduleDeletion <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "scheduleDeletion <folder>Product<sep>Sub<sep>scenery.bgl",
      "scheduleDeletion <folder>Product<sep>Sub<sep>Deep",
      "scheduleDeletion <folder>Product<sep>Sub", "scheduleDeletion <folder>Product"},
     {"removed at the next restart: <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "removed at the next restart: <folder>Product<sep>Sub<sep>scenery.bgl",
      "removed at the next restart: <folder>Product<sep>Sub<sep>Deep",
      "removed at the next restart: <folder>Product<sep>Sub",
      "removed at the next restart: <folder>Product"},
     {"<folder>Product<sep>readme.txt", "<folder>Product<sep>Other",
      "<folder>Product<sep>Sub<sep>Deep<sep>notes.txt"}},
    {"FolderNamedWithItsSeparator",
     "[ShortCut]\r\n1=<folder>Product<sep>\r\n",
     {"<folder>Product<sep>readme.txt"},
     {},
     {"scheduleDeletion <folder>Product<sep>readme.txt", "scheduleDeletion <folder>Product"},
     {"removed at the next restart: <folder>Product<sep>readme.txt",
      "removed at the next restart: <folder>Product<sep>"},
     {"<folder>Product<sep>Sub"}},
    // A folder that will still hold something at the start is not
    // scheduled, nor is any above it.
    {"FolderThatHoldsSomethingElseThatStays",
     "[Path]\r\n1=<folder>Product\r\n",
     {"<folder>Product<sep>Sub<sep>Deep<sep>module.dll"},
     {"deleteFile <folder>Product<sep>Sub<sep>scenery.bgl"},
     {"scheduleDeletion <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "scheduleDeletion <folder>Product<sep>Sub<sep>Deep"},
     {"removed at the next restart: <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "removed at the next restart: <folder>Product<sep>Sub<sep>Deep",
      "stayed: <folder>Product: some of its contents could not be deleted: " INJECTED_ERROR},
     {"<folder>Product<sep>readme.txt", "<folder>Product<sep>Sub<sep>Deep<sep>notes.txt"}},
    {"FolderWithAFileThatCannotBeScheduled",
     "[Path]\r\n1=<folder>Product\r\n",
     {"<folder>Product<sep>Sub<sep>scenery.bgl", "<folder>Product<sep>Sub<sep>Deep<sep>module.dll"},
     {"scheduleDeletion <folder>Product<sep>Sub<sep>scenery.bgl"},
     {"scheduleDeletion <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "scheduleDeletion <folder>Product<sep>Sub<sep>scenery.bgl",
      "scheduleDeletion <folder>Product<sep>Sub<sep>Deep"},
     {"removed at the next restart: <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "stayed: <folder>Product<sep>Sub<sep>scenery.bgl: " NOT_SCHEDULED,
      "removed at the next restart: <folder>Product<sep>Sub<sep>Deep",
      "stayed: <folder>Product: some of its contents could not be deleted: " IN_USE_ERROR}},
    {"FolderThatCannotBeScheduled",
     "[Shared-Folder]\r\n1=<folder>Product\r\n",
     {"<folder>Product<sep>Sub<sep>Deep<sep>module.dll"},
     {"scheduleDeletion <folder>Product<sep>Sub<sep>Deep"},
     {"scheduleDeletion <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "scheduleDeletion <folder>Product<sep>Sub<sep>Deep"},
     {"removed at the next restart: <folder>Product<sep>Sub<sep>Deep<sep>module.dll",
      "stayed: <folder>Product: some of its contents could not be deleted: " IN_USE_ERROR}},
    // A tree that cannot be deleted for another reason stays whole.
    {"FolderThatFailsOtherwise",
     "[Path]\r\n1=<folder>Product\r\n",
     {},
     {"deleteFolderTree <folder>Product"},
     {},
     {"stayed: <folder>Product: some of its contents could not be deleted: " INJECTED_ERROR}},
    {"SwitchedOffFileInUse",
     "[Rename_File]\r\n1=<folder>Runway\r\n",
     {"<folder>Runway.off"},
     {},
     {"scheduleRename <folder>Runway.off -> <folder>Runway.bgl"},
     {"renamed back at the next restart: <folder>Runway.off"}},
    {"SwitchedOffFileInUseOnAMachineThatCannotSchedule",
     "[Rename_File]\r\n1=<folder>Runway\r\n",
     {"<folder>Runway.off"},
     {"scheduleRename <folder>Runway.off -> <folder>Runway.bgl"},
     {"scheduleRename <folder>Runway.off -> <folder>Runway.bgl"},
     {"stayed: <folder>Runway.off: " NOT_SCHEDULED ": " IN_USE_ERROR}},
    // The rename at the start would not replace it either.
    {"SwitchedOffFileInUseWhoseWorkingNameIsTaken",
     "[Rename_File]\r\n1=<folder>Taxiway\r\n",
     {"<folder>Taxiway.off"},
     {},
     {},
     {"stayed: <folder>Taxiway.off: it could not get its working name back: <folder>Taxiway.bgl "
      "already exists"}},
    // The library is edited now or not at all: a restart would put the
    // edit of a library another program may have changed meanwhile.
    {"SceneryLibraryInUse",
     "[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n",
     {"<folder>Scenery.cfg"},
     {"eraseChosenSections <folder>Scenery.cfg"},
     {},
     {"stayed: <folder>Scenery.cfg: the product's areas could not be taken out of "
      "it: " INJECTED_ERROR}},
    {"RegistryKey",
     "[Registry]\r\n1=<key>\r\n",
     {},
     {"deleteKey <key>"},
     {},
     {"stayed: <key>: " INJECTED_ERROR}},
};

class RestartSchedule : public ::testing::TestWithParam<ScheduleRow>,
                        protected testing_support::RunScene {
 protected:
  void SetUp() override {
    for (const char* file :
         {"Product<sep>readme.txt", "Product<sep>Other<sep>free.txt",
          "Product<sep>Sub<sep>scenery.bgl", "Product<sep>Sub<sep>Deep<sep>module.dll",
          "Product<sep>Sub<sep>Deep<sep>notes.txt", "Manual.txt", "Runway.off", "Taxiway.off",
          "Taxiway.bgl"}) {
      writeFile(filled(std::string("<folder>") + file), "x");
    }
    writeFile(folder / "Scenery.cfg", "[Area.001]\r\nTitle=My Airfield\r\nLocal=x\r\n");
    demo::createRegistryKey(key);
  }
  void TearDown() override { system->deleteKey(nullptr, key); }

  std::string filled(std::string text) const {
    const std::map<std::string, std::string> places = {
        {"<folder>", folder.path()}, {"<sep>", std::string(1, sep())}, {"<key>", key}};
    for (const auto& [placeholder, value] : places) {
      for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos;
           at += value.size()) {
        text.replace(at, placeholder.size(), value);
      }
    }
    return text;
  }
  std::vector<std::string> filled(const std::vector<const char*>& texts) const {
    std::vector<std::string> result;
    for (const char* text : texts) result.push_back(filled(text));
    return result;
  }

  const std::string key = testing_support::uniqueRegistryKey("Scheduled");
};

TEST_P(RestartSchedule, WhatIsInUseIsLeftForTheNextRestart) {
  const ScheduleRow& row = GetParam();
  std::vector<std::string> faults;
  for (const std::string& file : filled(row.inUse)) faults.push_back("inUse " + file);
  for (const std::string& call : filled(row.failing)) faults.push_back(call);
  RecordingSystem recorder(*system);
  recorder.fails = [&](const std::string& call) {
    return std::find(faults.begin(), faults.end(), call) != faults.end();
  };
  writeFile(folder / "Uninstall.log", filled(row.log));
  core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.exe", system->pathStyle());
  state.ProductName = "My Airfield";
  testing_support::RecordingReporter reporter;

  const core::RunRecord record = core::RemovalRun(recorder, state, reporter, nullptr);

  std::vector<std::string> scheduling = recorder.callsStartingWith("schedule");
  EXPECT_EQ(scheduling, filled(row.scheduled));
  std::vector<std::string> lines;
  std::size_t waiting = 0;
  std::size_t stayed = 0;
  for (const core::EntryOutcome& outcome : record.outcomes) {
    if (outcome.outcome == core::Outcome::ScheduledForRestart) ++waiting;
    if (outcome.outcome == core::Outcome::Stayed) ++stayed;
    if (outcome.outcome == core::Outcome::ScheduledForRestart ||
        outcome.outcome == core::Outcome::Stayed) {
      lines.push_back(core::outcomeLine(outcome));
    }
  }
  EXPECT_EQ(lines, filled(row.record));
  EXPECT_EQ(record.waitingForRestart(), waiting);
  EXPECT_EQ(record.notRemoved().size(), stayed);
  // What is in use is still there until the restart; the rest went at once.
  for (const std::string& file : filled(row.inUse)) EXPECT_TRUE(exists(file)) << file;
  for (const std::string& path : filled(row.gone)) EXPECT_FALSE(exists(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Rules, RestartSchedule, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ScheduleRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A platform layer whose tree deletion names remnants it should not: one
// in a sibling whose name begins like the folder's, one elsewhere (where a
// followed link would have led), one led out of the folder by "..".
class StrayRemnants final : public platform::ForwardingSystem {
 public:
  StrayRemnants(platform::System& inner, std::vector<platform::TreeRemnant> remnants)
      : ForwardingSystem(inner), remnants_(std::move(remnants)) {}
  bool deleteFolderTree(const std::string&) override { return false; }
  std::vector<platform::TreeRemnant> deleteTreeRemnants(const std::string&) override {
    return remnants_;
  }
  bool scheduleDeletion(const std::string& path) override {
    scheduled.push_back(path);
    return true;
  }
  std::vector<std::string> scheduled;

 private:
  std::vector<platform::TreeRemnant> remnants_;
};

}  // namespace

// Only what lies below the listed folder is ever scheduled, whatever the
// platform layer names; the folder itself then still holds something.
TEST_F(RestartSchedule, NothingOutsideTheFolderIsScheduled) {
  const std::string inside = filled("<folder>Product<sep>Sub<sep>scenery.bgl");
  StrayRemnants stray(*system, {{filled("<folder>Product2<sep>held.dll"), true, "in use"},
                                {filled("<folder>Elsewhere<sep>held.dll"), true, "in use"},
                                {filled("<folder>Product<sep>..<sep>Manual.txt"), true, "in use"},
                                {inside, true, "in use"}});
  writeFile(folder / "Uninstall.log", filled("[Path]\r\n1=<folder>Product\r\n"));
  core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.exe", system->pathStyle());
  testing_support::RecordingReporter reporter;

  const core::RunRecord record = core::RemovalRun(stray, state, reporter, nullptr);

  EXPECT_EQ(stray.scheduled, (std::vector<std::string>{inside, filled("<folder>Product<sep>Sub")}));
  ASSERT_EQ(record.notRemoved().size(), 1u);
  EXPECT_EQ(record.notRemoved()[0].item, folder / "Product");
}
