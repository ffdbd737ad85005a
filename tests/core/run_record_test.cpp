// The run's record of what stayed, for every kind of item the log lists: each
// item is made to fail through the recording System, and the record must
// name it with why. These tests run against every System the build has.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <stdexcept>

#include "core/removal.h"
#include "core/rules.h"
#include "core/uninstall_log.h"
#include "demo/installation.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::RecordingSystem;
using testing_support::writeFile;

struct RecordRow {
  const char* kind;
  // The log, "<folder>" standing for the test's folder (it ends with the
  // separator), "<sep>" for the separator and "<key>" for the registry key
  // laid out for the test.
  const char* log;
  // The call made to fail (its start), placeholders as in the log.
  const char* failing;
  // What the record must name, and the text its reason must hold besides
  // the system's error of the failed call (empty: that error is the reason).
  const char* item;
  const char* reason;
};

void PrintTo(const RecordRow& row, std::ostream* out) { *out << row.kind; }

const RecordRow kRows[] = {
    {"folder", "[Path]\r\n1=<folder>Product\r\n", "deleteFolderTree <folder>Product",
     "<folder>Product", "some of its contents could not be deleted"},
    {"shared folder", "[Shared-Folder]\r\n1=<folder>Shared\r\n", "deleteFolderTree <folder>Shared",
     "<folder>Shared", "some of its contents could not be deleted"},
    {"file", "[File]\r\n1=<folder>Manual.txt\r\n", "deleteFile <folder>Manual.txt",
     "<folder>Manual.txt", ""},
    {"shortcut folder", "[ShortCut]\r\n1=<folder>Shortcuts\r\n",
     "deleteFolderTree <folder>Shortcuts", "<folder>Shortcuts",
     "some of its contents could not be deleted"},
    {"registry key", "[Registry]\r\n1=<key>\r\n", "deleteKey <key>", "<key>", ""},
    // The library as the scenery step finds it: "Scenery.cfg" in the folder
    // of "Path".
    {"scenery library, areas not taken out",
     "[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n",
     "eraseChosenSections <folder>Scenery.cfg", "<folder>Scenery.cfg",
     "the product's areas could not be taken out of it"},
    {"scenery library, no backup", "[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n",
     "backUpProfile <folder>Scenery.cfg", "<folder>Scenery.cfg",
     "its backup could not be written, so nothing in it was changed"},
    {"renamed file (.off)", "[Rename_File]\r\n1=<folder>Runway\r\n", "moveFile <folder>Runway.off",
     "<folder>Runway.off", ""},
    {"renamed file (.bgl.off_dex)", "[Rename_File_DEX]\r\n1=<folder>Taxiway\r\n",
     "moveFile <folder>Taxiway.bgl.off_dex", "<folder>Taxiway.bgl.off_dex", ""},
    {"the log itself", "[General]\r\nName=My Airfield\r\n", "deleteFile <folder>Uninstall.log",
     "<folder>Uninstall.log", "the uninstall log could not be deleted"},
};

class RunRecordTest : public ::testing::TestWithParam<RecordRow>,
                      protected testing_support::RunScene {
 protected:
  // Every kind of item there is, all in the test's folder; the row's log
  // lists one of them.
  void SetUp() override {
    for (const char* name : {"Product", "Shared", "Shortcuts"}) {
      writeFile(folder / name + sep() + "readme.txt", "x");
    }
    writeFile(folder / "Manual.txt", "x");
    writeFile(folder / "Scenery.cfg", "[Area.001]\r\nTitle=My Airfield\r\nLocal=x\r\n");
    writeFile(folder / "Runway.off", "switched off");
    writeFile(folder / "Taxiway.bgl.off_dex", "switched off");
    demo::createRegistryKey(key + "\\Settings");
  }

  void TearDown() override {
    system->deleteKey(nullptr, key + "\\Settings");
    system->deleteKey(nullptr, key);
  }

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

  const std::string key = testing_support::uniqueRegistryKey("Recorded");
};

// Cases of the record beside the table: a run over the log in the test's
// folder.
class RunRecordCases : public ::testing::Test, protected testing_support::RunScene {
 protected:
  core::RunRecord run(platform::System& through, const std::string& log) {
    writeFile(folder / "Uninstall.log", log);
    core::UninstallState state =
        core::uninstallStateFor(folder / "Uninstall.exe", system->pathStyle());
    state.ProductName = "My Airfield";
    testing_support::RecordingReporter reporter;
    return core::RemovalRun(through, state, reporter, nullptr);
  }
};

// The item stays, the record names it once, and its reason holds the row's
// text and the system's error.
TEST_P(RunRecordTest, WhatStaysIsRecorded) {
  const RecordRow& row = GetParam();
  const std::string failing = filled(row.failing);
  const std::string item = filled(row.item);
  RecordingSystem recorder(*system);
  int faults = 0;
  recorder.fails = [&](const std::string& call) {
    if (!call.starts_with(failing)) return false;
    ++faults;
    return true;
  };
  writeFile(folder / "Uninstall.log", filled(row.log));
  core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.exe", system->pathStyle());
  state.ProductName = "My Airfield";
  testing_support::RecordingReporter reporter;

  const core::RunRecord record = core::RemovalRun(recorder, state, reporter, nullptr);

  ASSERT_EQ(faults, 1) << "the run made the call " << failing << " " << faults << " times";
  EXPECT_TRUE(item == key ? demo::registryKeyExists(key) : exists(item)) << item;
  const std::vector<core::NotRemoved> stayed = record.notRemoved();
  ASSERT_EQ(stayed.size(), 1u) << core::describe(record, "\n");
  EXPECT_EQ(stayed[0].item, item);
  const std::string& reason = stayed[0].reason;
  EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
  EXPECT_NE(reason.find(RecordingSystem::kInjectedError), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfItem, RunRecordTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RecordRow>& info) {
                           // "renamed file (.off)" is named RenamedFileOff.
                           std::string name;
                           bool wordStarts = true;
                           for (const char* c = info.param.kind; *c != '\0'; ++c) {
                             const auto letter = static_cast<unsigned char>(*c);
                             if (!std::isalnum(letter)) {
                               wordStarts = true;
                             } else {
                               name +=
                                   static_cast<char>(wordStarts ? std::toupper(letter) : letter);
                               wordStarts = false;
                             }
                           }
                           return name;
                         });

// After a deletion that failed, a look that cannot tell whether the item is
// still there never counts as "removed": the item is recorded as stayed.
TEST_F(RunRecordCases, AnUnknownLookAfterAFailedDeletionIsStayed) {
  writeFile(folder / "Manual.txt", "x");
  writeFile(folder / "Product" + sep() + "readme.txt", "x");
  const struct {
    const char* kind;
    std::string log;
    std::string deletion;
    std::string item;
  } rows[] = {
      {"file", "[File]\r\n1=" + folder / "Manual.txt" + "\r\n",
       "deleteFile " + folder / "Manual.txt", folder / "Manual.txt"},
      {"folder", "[Path]\r\n1=" + folder / "Product" + "\r\n",
       "deleteFolderTree " + folder / "Product", folder / "Product"},
  };
  for (const auto& row : rows) {
    RecordingSystem recorder(*system);
    bool deletionTried = false;
    recorder.fails = [&](const std::string& call) {
      if (call.starts_with(row.deletion)) return deletionTried = true;
      return deletionTried && call == "lookUp " + row.item;
    };
    const core::RunRecord record = run(recorder, row.log);
    ASSERT_TRUE(deletionTried) << row.kind;
    const std::vector<core::NotRemoved> stayed = record.notRemoved();
    ASSERT_EQ(stayed.size(), 1u) << row.kind << ": " << core::describe(record, "\n");
    EXPECT_EQ(stayed[0].item, row.item) << row.kind;
  }
}

// A step that raises in the middle of an entry leaves that entry half done
// at worst: it is recorded as stayed with the error; the entries after it
// were not reached.
TEST_F(RunRecordCases, AnEntryAtWorkWhenItsStepRaisesStays) {
  class Raising final : public platform::ForwardingSystem {
   public:
    Raising(platform::System& inner, std::string path) : ForwardingSystem(inner), path_(path) {}
    bool deleteFile(const std::string& path) override {
      if (path == path_) throw std::runtime_error("the disk went away");
      return ForwardingSystem::deleteFile(path);
    }

   private:
    std::string path_;
  };
  for (const char* name : {"One.txt", "Two.txt", "Three.txt"}) writeFile(folder / name, "x");
  Raising raising(*system, folder / "Two.txt");
  const core::RunRecord record =
      run(raising, "[File]\r\n1=" + folder / "One.txt" + "\r\n2=" + folder / "Two.txt" +
                       "\r\n3=" + folder / "Three.txt" + "\r\n");
  std::map<std::size_t, core::EntryOutcome> files;
  for (const core::EntryOutcome& told : record.outcomes) {
    if (told.entry.step == core::Step::Files) files[told.entry.index] = told;
  }
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].outcome, core::Outcome::Done);
  EXPECT_EQ(files[1].outcome, core::Outcome::Stayed);
  EXPECT_NE(files[1].reason().find("the disk went away"), std::string::npos) << files[1].reason();
  EXPECT_EQ(files[2].outcome, core::Outcome::Skipped);
  EXPECT_EQ(files[2].rule, core::Rule::EndedEarly);
  ASSERT_EQ(record.notRemoved().size(), 1u);
  EXPECT_EQ(record.notRemoved()[0].kind, core::ItemKind::File);
}

// When an old backup holds exactly the areas today's library holds, today's
// library is the one backed up: only a backup holding more (a run stopped
// between its erases) is kept.
TEST_F(RunRecordCases, AnOldBackupWithTheSameAreasIsReplacedByTodaysLibrary) {
  const std::string library = folder / "Scenery.cfg";
  const std::string today =
      "[Area.001]\r\nTitle=Default\r\n[Area.002]\r\nTitle=My Airfield\r\nLocal=today\r\n";
  writeFile(library, today);
  const std::string backup =
      core::sceneryBackupPath(folder.path(), "My Airfield", system->pathStyle());
  writeFile(backup, "[Area.002]\r\nTitle=My Airfield\r\nLocal=long ago\r\n");
  run(*system, "[General]\r\nName=My Airfield\r\n[Scenery.cfg]\r\nPath=" + library +
                   "\r\n1=My Airfield\r\n");
  EXPECT_EQ(testing_support::readFile(backup), today);
  EXPECT_EQ(testing_support::readFile(library), "[Area.001]\r\nTitle=Default\r\n");
}

// Products named like a Windows device: the list of what stayed is a file
// beside the uninstaller's folder that holds the list (Windows would have
// written it to the device: the null device, the serial port), and the
// library's backup keeps the name it always had.
TEST(RecordOfWhatStayed, AProductNamedLikeADeviceGetsItsListInAFile) {
  struct Row {
    const char* product;
    const char* windowsList;  // the list's name on Windows
  };
  const Row rows[] = {
      {"Nul.Airport", "Nul_.Airport - items not removed.txt"},
      {"COM1.Field", "COM1_.Field - items not removed.txt"},
      {"con", "con - items not removed.txt"},
      {"Aux.Base", "Aux_.Base - items not removed.txt"},
      {"prn.Scenery", "prn_.Scenery - items not removed.txt"},
      {"lpt9.Sim", "lpt9_.Sim - items not removed.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    testing_support::RunScene scene;
    const char sep = scene.sep();
    const std::string addon = scene.folder / "Addon";
    writeFile(addon + sep + "Manual.txt", "x");
    writeFile(scene.folder / "Scenery.cfg",
              "[Area.001]\r\nTitle=" + std::string(row.product) + "\r\nLocal=x\r\n");
    writeFile(addon + sep + "Uninstall.log",
              "[General]\r\nName=" + std::string(row.product) + "\r\n[Scenery.cfg]\r\nPath=" +
                  scene.folder.path() + "Scenery.cfg\r\n1=" + row.product +
                  "\r\n[File]\r\n1=" + addon + sep + "Manual.txt\r\n");
    RecordingSystem recorder(*scene.system);
    recorder.fails = [](const std::string& call) {
      return call.starts_with("deleteFile") && call.ends_with("Manual.txt");
    };
    core::UninstallState state =
        core::uninstallStateFor(addon + sep + "Uninstall.exe", scene.system->pathStyle());
    state.ProductName = row.product;
    testing_support::RecordingReporter reporter;
    const core::RunRecord record = core::RemovalRun(recorder, state, reporter, nullptr);
    ASSERT_EQ(record.notRemoved().size(), 1u) << core::describe(record, "\n");

    const std::string list = core::SaveRecord(*scene.system, state, record);
    const bool windows = scene.system->pathStyle() == platform::PathStyle::Windows;
    EXPECT_EQ(list,
              scene.folder / (windows ? std::string(row.windowsList)
                                      : row.product + std::string(" - items not removed.txt")));
    EXPECT_NE(testing_support::readFile(list).find(addon + sep + "Manual.txt\t"),
              std::string::npos);
    EXPECT_TRUE(
        exists(scene.folder / ("Backup_of_scenery_cfg_(" + std::string(row.product) + ").cfg")));
  }
}

}  // namespace
