// A call of the run that fails is told: the item it left stays in the record
// of what stayed with the system's error, the status says something stayed,
// and the uninstall log stays for a second run, which removes the rest. One
// row per place where a failure was once told wrongly or not at all, each
// failing one call of a demo installation's removal through the faulting
// System. These tests run against every System the build has.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "core/session.h"
#include "demo/installation.h"
#include "tests/support/fault_system.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::CallKind;
using testing_support::ErrorKind;
using testing_support::exists;

// What the row's failure leaves.
enum class Left { ManualFile, RegistryKey, Hook, SwitchedOff, SceneryLibrary };

struct ToldRow {
  const char* name;
  CallKind kind;
  std::size_t nth;  // which call of the kind fails
  bool andLater;    // and every call after it
  Left left;
};

void PrintTo(const ToldRow& row, std::ostream* out) { *out << row.name; }

const ToldRow kRows[] = {
    // The file stays, and so does the log that lists it.
    {"FileDeletionFails", CallKind::DeleteFile, 1, false, Left::ManualFile},
    // A subkey that cannot be listed or deleted is why the key stays: its
    // error is told, not the parent's "not empty".
    {"SubkeyCannotBeListed", CallKind::EnumKey, 1, false, Left::RegistryKey},
    {"SubkeyCannotBeDeleted", CallKind::DeleteKey, 1, false, Left::RegistryKey},
    // A hook library that is there but did not load is no absent hook.
    {"HookLibraryDoesNotLoad", CallKind::CallHook, 1, false, Left::Hook},
    // A rename that failed, then lookups that fail: the file was not
    // renamed back.
    {"RenameAndLookupsFail", CallKind::MoveFile, 1, true, Left::SwitchedOff},
    // The library could not be looked for (the first search is the look
    // for files in use, the second the run's).
    {"LibraryCannotBeLookedFor", CallKind::FindFile, 2, false, Left::SceneryLibrary},
};

class FailureScene : public ::testing::Test, protected testing_support::RunScene {
 protected:
  void SetUp() override {
    demo::Options options;
    options.hookLibrary = testing_support::hookLibraryPath();
    options.registryKey = key;
    in = demo::layOut(*system, folder / "install", options);
  }
  void TearDown() override {
    for (const char* subkey : {"\\Settings\\Display", "\\Settings", "\\Registration", ""}) {
      system->deleteKey(nullptr, key + subkey);
    }
  }

  struct Told {
    int status;
    core::LogState opened;
    core::RunRecord record;
  };
  Told run(platform::System& on) {
    core::RunSession session(on, core::uninstallStateFor(in.programPath, on.pathStyle()));
    Told told{0, session.open(), {}};
    if (told.opened == core::LogState::Ready) {
      session.filesInUse();
      testing_support::RecordingReporter reporter;
      told.record = session.run(reporter, nullptr);
    }
    told.status = session.status();
    return told;
  }

  const std::string key = testing_support::uniqueRegistryKey("My Airfield");
  demo::Installation in;
};

class FailureTold : public FailureScene, public ::testing::WithParamInterface<ToldRow> {};

TEST_P(FailureTold, TheItemStaysWithTheErrorAndTheLogForASecondRun) {
  const ToldRow& row = GetParam();
  testing_support::FaultSystem faults(*system);
  faults.failAt(row.kind, row.nth, ErrorKind::AccessDenied, row.andLater);
  const Told first = run(faults);
  ASSERT_FALSE(faults.injected().empty()) << "the run made no such call";
  const std::string injected = faults.injected().front();

  std::string item;
  bool there = false;
  switch (row.left) {
    case Left::ManualFile:
      item = in.manualFile;
      there = exists(item);
      break;
    case Left::RegistryKey:
      item = key;
      there = demo::registryKeyExists(key);
      break;
    case Left::Hook:
      item = testing_support::hookLibraryPath() + "@Record@My Airfield@@" + in.programFolder;
      there = true;  // the hook's work was not done
      break;
    case Left::SwitchedOff:
      item = in.switchedOff + ".off";
      there = exists(item);
      break;
    case Left::SceneryLibrary:
      item = in.sceneryLibrary;
      there = testing_support::readFile(item) == in.sceneryLibraryOriginal;
      break;
  }
  ASSERT_TRUE(there) << item;
  const std::vector<core::NotRemoved> stayed = first.record.notRemoved();
  EXPECT_TRUE(std::any_of(stayed.begin(), stayed.end(),
                          [&](const core::NotRemoved& told) {
                            return told.item == item &&
                                   told.reason.find(injected) != std::string::npos;
                          }))
      << item << " is not told with " << injected << ":\n"
      << core::describe(first.record, "\n");
  EXPECT_EQ(first.status, core::kExitSomethingStayed);
  EXPECT_TRUE(exists(in.logPath)) << "the log went, and with it the way to remove the rest";

  const Told second = run(*system);
  EXPECT_EQ(second.status, core::kExitRemoved) << core::describe(second.record, "\n");
  EXPECT_FALSE(exists(in.manualFile));
  EXPECT_FALSE(demo::registryKeyExists(key));
  EXPECT_EQ(testing_support::readFile(in.sceneryLibrary), in.sceneryLibraryExpected);
  EXPECT_EQ(testing_support::readFile(in.sceneryBackup), in.sceneryLibraryOriginal);
}

INSTANTIATE_TEST_SUITE_P(EachFailure, FailureTold, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ToldRow>& info) {
                           return std::string(info.param.name);
                         });

// A reading of the log that fails midway is a log that cannot be read:
// nothing is removed, the log stays, and the status says so. A run over the
// lists read before the failure would leave the others without a word, and
// then delete the log that names them.
TEST_F(FailureScene, AReadingThatFailsMidwayRemovesNothing) {
  testing_support::FaultSystem faults(*system);
  // The product's name, the run file, then the lists: the third list fails.
  faults.failAt(CallKind::ReaderEntryLines, 3, ErrorKind::IoError);
  const Told first = run(faults);
  ASSERT_EQ(faults.injected().size(), 1u);
  EXPECT_EQ(first.opened, core::LogState::Unreadable);
  EXPECT_EQ(first.status, core::kExitLogUnreadable);
  EXPECT_TRUE(exists(in.productFolder));
  EXPECT_TRUE(exists(in.manualFile));
  EXPECT_TRUE(exists(in.logPath));
  EXPECT_EQ(testing_support::readFile(in.sceneryLibrary), in.sceneryLibraryOriginal);
}

}  // namespace
