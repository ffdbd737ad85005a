// The removal run on real temporary folders and the platform's registry.
// These tests run against every System the build has.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/removal.h"
#include "core/uninstall_log.h"
#include "demo/installation.h"
#include "platform/forwarding_system.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::isFolder;
using testing_support::readFile;
using testing_support::RecordingReporter;
using testing_support::RecordingSystem;
using testing_support::TempFolder;
using testing_support::writeFile;

using Events = std::vector<std::string>;

class RemovalRunTest : public ::testing::Test, protected testing_support::RunScene {
 protected:
  // The state the wizard would have for a program in `programFolder`.
  core::UninstallState stateFor(const std::string& programFolder,
                                const std::string& productName = "My Airfield") const {
    core::UninstallState state =
        core::uninstallStateFor(programFolder + "Uninstall.exe", system->pathStyle());
    state.ProductName = productName;
    return state;
  }

  // Writes the log into the test folder (RunScene::writeLog) and gives the
  // state of an uninstaller beside it.
  core::UninstallState withLog(std::string log, const std::string& productName = "My Airfield") {
    writeLog(std::move(log));
    return stateFor(folder.path(), productName);
  }

  Events run(const core::UninstallState& state) { return run(*system, state); }
  Events run(platform::System& with, const core::UninstallState& state) {
    RecordingReporter reporter;
    record = core::RemovalRun(with, state, reporter, nullptr);
    return reporter.events;
  }

  // The items of the last run's record, each "item|reason".
  std::vector<std::string> notRemoved() const {
    std::vector<std::string> items;
    for (const core::NotRemoved& item : record.notRemoved())
      items.push_back(item.item + "|" + item.reason);
    return items;
  }

  core::RunRecord record;

  std::string hookCalls() const { return exists(hookRecord) ? readFile(hookRecord) : ""; }
};

// The road of one uninstallation: every effect on disk and registry, and the
// exact sequence of status texts and progress positions.
TEST_F(RemovalRunTest, TheRoadOfOneUninstallation) {
  demo::Options options;
  options.hookLibrary = testing_support::hookLibraryPath();
  options.runFile = testing_support::runRecorderPath();
  options.registryKey = testing_support::uniqueRegistryKey("My Airfield");
  const demo::Installation in = demo::layOut(*system, folder / "install", options);
  const core::UninstallState state = stateFor(in.programFolder);

  const Events events = run(state);

  const std::string scenery = "status: Checking scenery.cfg...";
  EXPECT_EQ(events, (Events{"progress: 5",
                            scenery,
                            scenery,
                            "progress: 10",
                            scenery,
                            "progress: 15",
                            "status: " + in.registryKey,
                            "progress: 20",
                            "status: " + in.productFolder,
                            "progress: 40",
                            "status: " + in.sharedFolder,
                            "progress: 50",
                            "status: " + in.manualFile,
                            "progress: 60",
                            "status: " + in.shortcutFolder,
                            "progress: 80",
                            "status: " + in.switchedOff,
                            "progress: 90",
                            "status: " + in.switchedOffDex,
                            "progress: 95"}));

  EXPECT_EQ(hookCalls(), "Record|My Airfield|(null)|" + in.programFolder +
                             "\nRecord|Brenwick Shared|(null)|(null)\n");
  EXPECT_EQ(readFile(in.sceneryBackup), in.sceneryLibraryOriginal);
  EXPECT_EQ(readFile(in.sceneryLibrary), in.sceneryLibraryExpected);
  EXPECT_FALSE(demo::registryKeyExists(in.registryKey));
  EXPECT_TRUE(demo::registryKeyExists(in.registryKey.substr(0, in.registryKey.rfind('\\'))));
  EXPECT_FALSE(exists(in.productFolder));
  EXPECT_FALSE(exists(in.sharedFolder));
  EXPECT_FALSE(exists(in.manualFile));
  EXPECT_FALSE(exists(in.shortcutFolder));
  EXPECT_TRUE(isFolder(platform::folderPart(in.shortcutFolder, system->pathStyle())));
  EXPECT_TRUE(exists(in.otherFile));
  EXPECT_TRUE(exists(in.switchedOff + ".bgl"));
  EXPECT_FALSE(exists(in.switchedOff + ".off"));
  EXPECT_TRUE(exists(in.switchedOffDex + ".bgl"));
  EXPECT_FALSE(exists(in.switchedOffDex + ".bgl.off_dex"));
  EXPECT_FALSE(exists(in.logPath));
  EXPECT_TRUE(isFolder(in.programFolder));
  EXPECT_EQ(notRemoved(), std::vector<std::string>{}) << "everything went";
  ASSERT_TRUE(testing_support::waitForFile(runRecord)) << "the run file was not started";
  EXPECT_EQ(readFile(runRecord), in.programFolder + "\n");
}

// A shared-use marker keeps the shared parts: their steps are skipped and the
// progress jumps over their positions.
TEST_F(RemovalRunTest, ASharedUseMarkerKeepsTheSharedParts) {
  demo::Options options;
  options.hookLibrary = testing_support::hookLibraryPath();
  options.registryKey = testing_support::uniqueRegistryKey("My Airfield");
  options.sharedInUse = true;
  const demo::Installation in = demo::layOut(*system, folder / "install", options);

  const Events events = run(stateFor(in.programFolder));

  const std::string scenery = "status: Checking scenery.cfg...";
  EXPECT_EQ(events,
            (Events{"progress: 5", scenery, scenery, "progress: 10", "status: " + in.registryKey,
                    "progress: 20", "status: " + in.productFolder, "progress: 40",
                    "status: " + in.manualFile, "progress: 60", "status: " + in.shortcutFolder,
                    "progress: 80", "status: " + in.switchedOff, "progress: 90",
                    "status: " + in.switchedOffDex, "progress: 95"}));
  EXPECT_EQ(hookCalls(), "Record|My Airfield|(null)|" + in.programFolder + "\n");
  EXPECT_TRUE(isFolder(in.sharedFolder));
  EXPECT_FALSE(exists(in.productFolder));
  EXPECT_EQ(readFile(in.sceneryLibrary), in.sceneryLibraryExpected);
  EXPECT_EQ(notRemoved(), std::vector<std::string>{}) << "shared parts kept are no failure";
}

TEST_F(RemovalRunTest, AMarkerThatIsAFileIsNoMarker) {
  writeFile(folder / "marker", "a file, not a folder");
  testing_support::makeFolder(folder / "shared");
  const Events events = run(withLog(
      "[Shared-Folder-Option]\r\n1=<folder>marker\r\n[Shared-Folder]\r\n1=<folder>shared\r\n"));
  EXPECT_FALSE(exists(folder / "shared"));
  EXPECT_NE(std::find(events.begin(), events.end(), "progress: 50"), events.end());
}

// Hooks: arguments as the entry gives them, fresh slots for every entry, and
// a routine that crashes or throws ends its step but not the run.
TEST_F(RemovalRunTest, HookEntriesAndFailingHooks) {
  testing_support::makeFolder(folder / "product");
  const Events events =
      run(withLog("[DLL_RUN]\r\n"
                  "1=<hook>@Record@x@@z\r\n"
                  "2=<hook>@Record@only\r\n"
                  "3=<hook>@Record@a@b@c@d@e\r\n"
                  "4=<folder>missing-library@Record@x\r\n"
                  "5=<hook>@NoSuchRoutine@x\r\n"
                  "6=<hook>@Throw@t\r\n"
                  "7=<hook>@Record@never\r\n"
                  "[DLL_RUN_SHARED]\r\n"
                  "1=<hook>@Record@shared\r\n"
                  "2=<hook>@Crash@c\r\n"
                  "3=<hook>@Record@never either\r\n"
                  "[Path]\r\n1=<folder>product\r\n"));
  EXPECT_EQ(hookCalls(),
            "Record|x|(null)|z\n"
            "Record|only|(null)|(null)\n"
            "Record|a|b|c\n"
            "Throw|t|(null)|(null)\n"
            "Record|shared|(null)|(null)\n"
            "Crash|c|(null)|(null)\n");
  EXPECT_FALSE(exists(folder / "product")) << "the run went on after the failing hooks";
  EXPECT_EQ(events.back(), "progress: 95");
  EXPECT_FALSE(exists(folder / "Uninstall.log"));
  // The hook that raised and every one its step skipped are in the record.
  const std::vector<std::string> items = notRemoved();
  const std::string hook = testing_support::hookLibraryPath();
  ASSERT_EQ(items.size(), 4u) << ::testing::PrintToString(items);
  EXPECT_EQ(items[0], hook + "@Throw@t|the hook raised an error or crashed");
  EXPECT_EQ(items[1],
            hook + "@Record@never|not called: a hook before it in [DLL_RUN] raised an error");
  EXPECT_EQ(items[2], hook + "@Crash@c|the hook raised an error or crashed");
  EXPECT_EQ(items[3], hook +
                          "@Record@never either|not called: a hook before it in "
                          "[DLL_RUN_SHARED] raised an error");
}

// A lookup that fails for any reason but "nothing is there" (permission
// denied, an I/O error, a path too long) decides nothing: a shared-use marker
// counts as there, so the shared parts stay, and an item of any other list
// stays and is recorded with the system's error. Faults injected, so that
// they are the same on every layer and for every user.
TEST_F(RemovalRunTest, AnItemThatCannotBeLookedAtIsNeverTakenForAbsent) {
  const std::string s(1, sep());
  for (const char* name : {"marker", "shared", "product", "shortcuts"}) {
    testing_support::makeFolder(folder / name);
  }
  for (const char* name : {"file.txt", "ABC.off", "DEF.bgl.off_dex", "Scenery.cfg"}) {
    writeFile(folder / name, "[Area.001]\r\nTitle=My Airfield\r\n");
  }
  const std::string runFile = testing_support::runRecorderPath();
  // In the order of the steps that come upon them.
  const std::vector<std::string> unreachable = {
      folder / "marker",    folder / "Scenery.cfg", folder / "product",         folder / "file.txt",
      folder / "shortcuts", folder / "ABC.off",     folder / "DEF.bgl.off_dex", runFile};
  const core::UninstallState state =
      withLog("[Run]\r\nRun-File=" + runFile +
              "\r\n"
              "[Shared-Folder-Option]\r\n1=<folder>marker\r\n"
              "[Shared-Folder]\r\n1=<folder>shared\r\n"
              "[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n"
              "[Path]\r\n1=<folder>product\r\n[File]\r\n1=<folder>file.txt\r\n"
              "[ShortCut]\r\n1=<folder>shortcuts\r\n"
              "[Rename_File]\r\n1=<folder>ABC\r\n[Rename_File_DEX]\r\n1=<folder>DEF\r\n");
  RecordingSystem recorder(*system);
  recorder.fails = [&](const std::string& call) {
    return std::find(unreachable.begin(), unreachable.end(), call.substr(call.find(' ') + 1)) !=
               unreachable.end() &&
           call.starts_with("lookUp ");
  };
  run(recorder, state);

  EXPECT_TRUE(isFolder(folder / "shared")) << "an unknown marker keeps the shared parts";
  std::vector<std::string> expected;
  for (const std::string& item : unreachable) {
    expected.push_back(item + "|" +
                       (item == folder / "marker"
                            ? "whether this shared-use marker is there could not "
                              "be told, so the shared parts were kept: "
                            : "whether it is there could not be told: ") +
                       "Input/output error (injected)");
  }
  EXPECT_EQ(notRemoved(), expected);
  EXPECT_TRUE(recorder.callsStartingWith("deleteFolderTree").empty());
  EXPECT_TRUE(recorder.callsStartingWith("moveFile").empty());
  EXPECT_TRUE(recorder.callsStartingWith("copyFile").empty());
  EXPECT_TRUE(recorder.callsStartingWith("launch").empty());
  // What stayed could not be looked at: the log stays for a second run.
  EXPECT_TRUE(recorder.callsStartingWith("deleteFile").empty());
  EXPECT_TRUE(exists(folder / "Uninstall.log"));
  // The log itself, when it cannot be looked at, stays and is recorded too.
  writeLog("[General]\r\nName=P\r\n");
  recorder.fails = [&](const std::string& call) {
    return call == "lookUp " + folder / "Uninstall.log";
  };
  run(recorder, state);
  EXPECT_TRUE(exists(folder / "Uninstall.log"));
  EXPECT_EQ(notRemoved(),
            (std::vector<std::string>{
                folder / "Uninstall.log" +
                "|whether it is there could not be told: Input/output error (injected)"}));
}

// A registry key that could not be deleted and whose presence cannot be told
// either (a key on the way that cannot be read) is recorded, not passed over
// as if it were gone.
TEST_F(RemovalRunTest, AKeyThatCannotBeLookedAtIsRecorded) {
  const std::string key = testing_support::uniqueRegistryKey("Locked");
  demo::createRegistryKey(key);
  RecordingSystem recorder(*system);
  recorder.fails = [&](const std::string& call) {
    return call == "deleteKey " + key || call == "lookUpKey " + key;
  };
  run(recorder, withLog("[Registry]\r\n1=" + key + "\r\n"));
  EXPECT_EQ(notRemoved(),
            (std::vector<std::string>{
                key + "|whether it is there could not be told: Input/output error (injected)"}));
  EXPECT_TRUE(system->deleteKey(nullptr, key));
}

// The same on the real layer, with paths longer than the system takes (a
// name of 300 characters: longer than a POSIX name and a Windows path may
// be). Whether something is there cannot be told, so nothing is decided.
TEST_F(RemovalRunTest, APathTooLongIsRecordedWithTheSystemsError) {
  testing_support::makeFolder(folder / "shared");
  const std::string tooLong = folder / std::string(300, 'n');
  run(withLog("[Shared-Folder-Option]\r\n1=" + tooLong +
              "\r\n"
              "[Shared-Folder]\r\n1=<folder>shared\r\n"
              "[Path]\r\n1=" +
              tooLong + "\r\n[File]\r\n1=" + tooLong +
              "\r\n"
              "[Rename_File]\r\n1=" +
              tooLong + "\r\n"));
  EXPECT_TRUE(isFolder(folder / "shared")) << "an unknown marker keeps the shared parts";
  const std::vector<std::string> items = notRemoved();
  ASSERT_EQ(items.size(), 4u) << ::testing::PrintToString(items);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = i == 3 ? tooLong + ".off" : tooLong;
    EXPECT_EQ(items[i].rfind(item + "|", 0), 0u) << items[i];
    EXPECT_NE(items[i].find("could not be told"), std::string::npos) << items[i];
    EXPECT_FALSE(items[i].ends_with(": ")) << "with the system's error: " << items[i];
  }
}

// Running out of memory while the scenery library's backup is made leaves
// the library as it was, and says so.
TEST_F(RemovalRunTest, ABackupThatRanOutOfMemoryIsRecorded) {
  const std::string library = "[Area.001]\r\nTitle=My Airfield\r\n";
  writeFile(folder / "Scenery.cfg", library);
  testing_support::makeFolder(folder / "product");
  RecordingSystem recorder(*system);
  recorder.fails = [&](const std::string& call) {
    return call == "outOfMemory " + folder / "Scenery.cfg";
  };
  const Events events = run(recorder, withLog("[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n"
                                              "1=My Airfield\r\n[Path]\r\n1=<folder>product\r\n"));
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), library);
  EXPECT_EQ(notRemoved(), (std::vector<std::string>{folder / "Scenery.cfg" +
                                                    "|its backup could not be written, so "
                                                    "nothing in it was changed: out of memory"}));
  EXPECT_FALSE(exists(folder / "product")) << "the run goes on";
}

// A run file that is there but cannot be started (on Linux an executable
// without "#!", on Windows a ".exe" that is no program) is recorded.
TEST_F(RemovalRunTest, ARunFileThatCannotBeStartedIsRecorded) {
  const bool win32 = system->pathStyle() == platform::PathStyle::Windows;
  const std::string runFile = folder / (win32 ? "not-a-program.exe" : "not-a-program");
  writeFile(runFile, "echo this is no program\n");
  if (!win32) std::filesystem::permissions(runFile, std::filesystem::perms::owner_all);
  run(withLog("[Run]\r\nRun-File=" + runFile + "\r\n"));
  const std::vector<std::string> items = notRemoved();
  ASSERT_EQ(items.size(), 1u) << ::testing::PrintToString(items);
  EXPECT_EQ(items[0].rfind(runFile + "|the run file could not be started: ", 0), 0u) << items[0];
}

// A log that is there but cannot be read ends the run as a missing log does:
// nothing is removed and the log stays, and the record says why.
TEST_F(RemovalRunTest, ALogThatCannotBeReadRemovesNothingAndStays) {
  testing_support::makeFolder(folder / "product");
  const core::UninstallState state =
      withLog("[Run]\r\nRun-File=" + testing_support::runRecorderPath() +
              "\r\n"
              "[Path]\r\n1=<folder>product\r\n");
  RecordingSystem recorder(*system);
  recorder.fails = [&](const std::string& call) {
    return call == "openProfile " + folder / "Uninstall.log";
  };
  const Events events = run(recorder, state);
  EXPECT_TRUE(isFolder(folder / "product"));
  EXPECT_TRUE(exists(folder / "Uninstall.log"));
  EXPECT_EQ(events, Events{});
  EXPECT_EQ(recorder.callsStartingWith("openProfile"),
            Events{"openProfile " + folder / "Uninstall.log"});
  EXPECT_EQ(recorder.calls.size(), 1u) << "nothing else was touched";
  EXPECT_TRUE(record.logUnreadable);
  EXPECT_EQ(notRemoved(),
            (std::vector<std::string>{folder / "Uninstall.log" +
                                      "|the uninstall log could not be read, so "
                                      "nothing was removed: Input/output error (injected)"}));
}

// A hook library or run file named without its full path would be taken from
// the current folder, wherever the uninstaller was started: one planted there
// is never loaded or started, and the record says why.
TEST_F(RemovalRunTest, NothingIsLoadedOrStartedFromTheCurrentFolder) {
  const std::string library =
      std::filesystem::path(testing_support::hookLibraryPath()).filename().string();
  const std::string runFile =
      std::filesystem::path(testing_support::runRecorderPath()).filename().string();
  std::filesystem::copy_file(testing_support::hookLibraryPath(), folder / library);
  std::filesystem::copy_file(testing_support::runRecorderPath(), folder / runFile);
  const testing_support::ScopedCurrentFolder inFolder(folder.path());
  RecordingSystem recorder(*system);
  const std::string dotted = std::string(".") + sep() + library;
  run(recorder, withLog("[DLL_RUN]\r\n1=" + library + "@Record@planted\r\n2=" + dotted +
                        "@Record@planted too\r\n3=<hook>@Record@full path\r\n"
                        "[DLL_RUN_SHARED]\r\n1=" +
                        library +
                        "@Record@shared\r\n"
                        "[Run]\r\nRun-File=" +
                        runFile + "\r\n"));
  EXPECT_EQ(hookCalls(), "Record|full path|(null)|(null)\n");
  EXPECT_EQ(recorder.callsStartingWith("callHook").size(), 1u);
  EXPECT_TRUE(recorder.callsStartingWith("launch").empty());
  const std::string rule = "|not a full path: it would be taken from whatever folder is current";
  EXPECT_EQ(notRemoved(), (std::vector<std::string>{library + rule, dotted + rule, library + rule,
                                                    runFile + rule}));
}

// A damaged log must not wipe a disk: values naming a root are skipped.
TEST_F(RemovalRunTest, ARootIsNeverDeleted) {
  const bool win32 = system->pathStyle() == platform::PathStyle::Windows;
  const std::vector<std::string> roots =
      win32 ? std::vector<std::string>{"C:\\",
                                       "c:",
                                       "C:\\windows\\..",
                                       "\\",
                                       "Z:\\",
                                       "\\\\?\\C:\\",
                                       "\\\\?\\Unc\\server\\share\\",
                                       "\\\\?\\uNC\\server\\share",
                                       "\\\\.\\c:\\",
                                       "//?/unc/server/share/"}
            : std::vector<std::string>{"/", "//", "/tmp/..", "/./",
                                       "../../../../../../../../../../../../../../../.."};
  std::string log;
  for (const char* section : {"Path", "Shared-Folder", "ShortCut"}) {
    log += std::string("[") + section + "]\r\n";
    for (std::size_t i = 0; i < roots.size(); ++i) {
      log += std::to_string(i) + "=" + roots[i] + "\r\n";
    }
    log += "last=<folder>" + std::string(section) + "-folder\r\n";
    testing_support::makeFolder(folder / (std::string(section) + "-folder"));
  }
  RecordingSystem recorder(*system);
  run(recorder, withLog(log));
  EXPECT_EQ(recorder.callsStartingWith("deleteFolderTree"),
            (Events{"deleteFolderTree " + folder.path() + "Path-folder",
                    "deleteFolderTree " + folder.path() + "Shared-Folder-folder",
                    "deleteFolderTree " + folder.path() + "ShortCut-folder"}));
}

// A value that does not name one place by itself acts on whatever the
// current folder or drive happens to be (from a terminal: the user's home).
// Every list that deletes or renames skips it; its status still shows and the
// progress is as ever.
TEST_F(RemovalRunTest, RelativeValuesDeleteAndRenameNothing) {
  const std::string here = folder / "here";
  const std::string s(1, sep());
  for (const char* name : {"product", "shared", "shortcuts"}) {
    testing_support::makeFolder(here + s + name);
  }
  for (const char* name : {"file.txt", "ABC.off", "DEF.bgl.off_dex"}) {
    writeFile(here + s + name, "x");
  }
  testing_support::makeFolder(folder / "listed");
  testing_support::ScopedCurrentFolder current(here);
  std::vector<std::string> paths = {"product", ".", "..", "." + s + "product", "product" + s};
  if (system->pathStyle() == platform::PathStyle::Windows) {
    ASSERT_EQ(folder.path()[1], ':') << "the test folder lies on a drive";
    // On the current folder's drive: relative to its current folder, and
    // rooted at the drive that is current.
    paths.push_back(folder.path().substr(0, 2) + "product");
    paths.push_back(folder.path().substr(2) + "here\\product");
  }
  std::string log = "[Path]\r\n";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    log += std::to_string(i) + "=" + paths[i] + "\r\n";
  }
  log +=
      "last=<folder>listed\r\n"
      "[Shared-Folder]\r\n1=shared\r\n"
      "[File]\r\n1=file.txt\r\n"
      "[ShortCut]\r\n1=." +
      s +
      "shortcuts\r\n"
      "[Rename_File]\r\n1=ABC\r\n"
      "[Rename_File_DEX]\r\n1=DEF\r\n";
  const Events events = run(withLog(log));

  for (const char* name : {"product", "shared", "shortcuts"}) {
    EXPECT_TRUE(isFolder(here + s + name)) << name;
  }
  for (const char* name : {"file.txt", "ABC.off", "DEF.bgl.off_dex"}) {
    EXPECT_TRUE(exists(here + s + name)) << name;
  }
  EXPECT_FALSE(exists(here + s + "ABC.bgl"));
  EXPECT_FALSE(exists(here + s + "DEF.bgl"));
  EXPECT_FALSE(exists(folder / "listed")) << "the absolute value after them is deleted";
  Events expected = {"progress: 5", "progress: 10", "progress: 15", "progress: 20"};
  for (const std::string& path : paths) expected.push_back("status: " + path);
  for (const std::string& event :
       {"status: " + folder.path() + "listed", std::string("progress: 40"),
        std::string("status: shared"), std::string("progress: 50"), std::string("status: file.txt"),
        std::string("progress: 60"), "status: ." + s + "shortcuts", std::string("progress: 80"),
        std::string("status: ABC"), std::string("progress: 90"), std::string("status: DEF"),
        std::string("progress: 95")}) {
    expected.push_back(event);
  }
  EXPECT_EQ(events, expected);
}

// Before a "Path" entry has named an existing library, area entries change
// nothing, yet show their status.
TEST_F(RemovalRunTest, NoSceneryEditBeforeTheLibraryIsKnown) {
  const std::string library = "[Area.001]\r\nTitle=My Airfield\r\n";
  writeFile(folder / "Scenery.cfg", library);
  RecordingSystem recorder(*system);
  const Events events = run(recorder, withLog("[Scenery.cfg]\r\n"
                                              "1=My Airfield\r\n"
                                              "Path=<folder>missing" +
                                              std::string(1, sep()) +
                                              "Scenery.cfg\r\n"
                                              "path=<folder>Scenery.cfg\r\n"
                                              "2=My Airfield\r\n"));
  EXPECT_TRUE(recorder.callsStartingWith("eraseChosenSections").empty());
  EXPECT_TRUE(recorder.callsStartingWith("backUpProfile").empty())
      << "lower-case path is area text";
  EXPECT_EQ(recorder.callsStartingWith("openProfile"),
            (Events{"openProfile " + folder.path() + "Uninstall.log"}));
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), library);
  const std::string status = "status: Checking scenery.cfg...";
  EXPECT_EQ(Events(events.begin() + 1, events.begin() + 6),
            (Events{status, status, status, status, "progress: 10"}));
}

// A "Path" entry after an area entry: the earlier entry stays without effect,
// the later ones edit the library it names, and the backup holds the library
// as it was before any edit.
TEST_F(RemovalRunTest, TheLibraryIsKnownFromItsPathEntryOn) {
  const std::string library =
      "[General]\r\nTitle=World\r\n[Area.001]\r\nTitle=First\r\n[Area.002]\r\nTitle=Second\r\n";
  writeFile(folder / "Scenery.cfg", library);
  run(withLog("[Scenery.cfg]\r\n1=First\r\nPath=<folder>Scenery.cfg\r\n2=Second\r\n"));
  EXPECT_EQ(readFile(folder / "Scenery.cfg"),
            "[General]\r\nTitle=World\r\n[Area.001]\r\nTitle=First\r\n");
  // The backup's name follows a doubled separator, which the file system accepts.
  EXPECT_EQ(readFile(folder.path() + sep() + "Backup_of_scenery_cfg_(My Airfield).cfg"), library);
}

TEST_F(RemovalRunTest, TheBackupNameHoldsOnlyWhatAFileNameCan) {
  writeFile(folder / "Scenery.cfg", "[Area.001]\r\nTitle=Other\r\n[Area.002]\r\nTitle=Fly Pro\r\n");
  const std::string product = "AC/DC: <Fly> \"Pro\"";
  run(withLog("[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=Fly Pro\r\n", product));
  const std::string safe = system->pathStyle() == platform::PathStyle::Windows
                               ? "AC_DC_ _Fly_ _Pro_"
                               : "AC_DC: <Fly> \"Pro\"";
  EXPECT_TRUE(exists(folder / ("Backup_of_scenery_cfg_(" + safe + ").cfg")));
}

TEST_F(RemovalRunTest, AReadOnlyLibraryEndsTheSceneryStepAndStaysAsItWas) {
  const std::string library = "[Area.001]\r\nTitle=My Airfield\r\n";
  writeFile(folder / "Scenery.cfg", library);
  ASSERT_TRUE(system->setFileAttributes(folder / "Scenery.cfg", platform::kAttributeReadOnly));
  const Events events =
      run(withLog("[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n2=My Airfield\r\n"
                  "[Shared_Scenery.cfg]\r\n1=Nothing of ours\r\n"));
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), library);
  const std::string status = "status: Checking scenery.cfg...";
  // The step ends at the failing area entry: its status, the next entry and
  // progress 10 never come; the shared step runs on.
  EXPECT_EQ(Events(events.begin(), events.begin() + 4),
            (Events{"progress: 5", status, status, "progress: 15"}));
  EXPECT_EQ(events.back(), "progress: 95");
  ASSERT_EQ(record.notRemoved().size(), 1u);
  EXPECT_EQ(record.notRemoved()[0].item, folder / "Scenery.cfg");
  EXPECT_NE(record.notRemoved()[0].reason.find("areas could not be taken out"), std::string::npos);
}

// Whatever is still there after its step, and every value the run refused,
// is in the record with why; what names nothing there is, is not.
TEST_F(RemovalRunTest, WhatStaysIsRecordedWithWhy) {
  const std::string key = testing_support::uniqueRegistryKey("Recorded");
  demo::createRegistryKey(key);
  testing_support::makeFolder(folder / "gone");
  writeFile(folder / "read-only.txt", "x");
  ASSERT_TRUE(system->setFileAttributes(folder / "read-only.txt", platform::kAttributeReadOnly));
  writeFile(folder / "Taken.off", "switched off");
  writeFile(folder / "Taken.bgl", "already there");
  const std::string log = folder / "Uninstall.log";
  const Events events =
      run(withLog("[Registry]\r\n1=SOFTWARE\r\n2=" + key +
                  "\r\n3=\r\n"
                  "[Path]\r\n1=relative\\folder\r\n2=<folder>gone\r\n3=<folder>absent\r\n"
                  "[File]\r\n1=<folder>read-only.txt\r\n2=<folder>absent.txt\r\n"
                  "[Rename_File]\r\n1=<folder>Taken\r\n2=<folder>Absent\r\n"));
  const std::vector<std::string> items = notRemoved();
  ASSERT_EQ(items.size(), 4u) << ::testing::PrintToString(items);
  EXPECT_EQ(items[0].rfind("SOFTWARE|names HKEY_LOCAL_MACHINE", 0), 0u) << items[0];
  EXPECT_EQ(items[1].rfind("relative\\folder|not a full path", 0), 0u) << items[1];
  EXPECT_EQ(items[2].rfind(folder / "read-only.txt" + "|", 0), 0u) << items[2];
  EXPECT_NE(items[2], folder / "read-only.txt" + "|it is still there")
      << "the system's error is given";
  EXPECT_EQ(items[3], folder / "Taken.off" + "|it could not get its working name back: " +
                          (folder / "Taken.bgl") + " already exists");
  EXPECT_FALSE(demo::registryKeyExists(key));
  EXPECT_FALSE(exists(folder / "gone"));
  // The read-only file stayed by the system's refusal: the log stays for
  // a second run.
  EXPECT_TRUE(exists(log));
  system->setFileAttributes(folder / "read-only.txt", 0);
}

// A log that cannot be deleted ends nothing: the run goes on to launch its
// run file, and the log is in the record.
TEST_F(RemovalRunTest, ALogThatStaysIsRecordedAndTheRunGoesOn) {
  const core::UninstallState state =
      withLog("[Run]\r\nRun-File=" + testing_support::runRecorderPath() + "\r\n");
  ASSERT_TRUE(system->setFileAttributes(folder / "Uninstall.log", platform::kAttributeReadOnly));
  run(state);
  EXPECT_TRUE(exists(folder / "Uninstall.log"));
  ASSERT_EQ(record.notRemoved().size(), 1u);
  EXPECT_EQ(record.notRemoved()[0].item, folder / "Uninstall.log");
  EXPECT_TRUE(testing_support::waitForFile(runRecord)) << "the run file was not started";
  system->setFileAttributes(folder / "Uninstall.log", 0);
}

// The library is edited only once its backup is written: with a folder in
// the backup's place, the library stays as it is and the run says so.
TEST_F(RemovalRunTest, NoBackupNoEdit) {
  const std::string library = "[Area.001]\r\nTitle=My Airfield\r\n[Area.002]\r\nTitle=Other\r\n";
  writeFile(folder / "Scenery.cfg", library);
  testing_support::makeFolder(folder.path() + sep() + "Backup_of_scenery_cfg_(My Airfield).cfg");
  run(
      withLog("[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n"
              "[Shared_Scenery.cfg]\r\n1=My Airfield\r\n"));
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), library);
  ASSERT_EQ(record.notRemoved().size(), 1u) << ::testing::PrintToString(notRemoved());
  EXPECT_EQ(record.notRemoved()[0].item, folder / "Scenery.cfg");
  EXPECT_NE(record.notRemoved()[0].reason.find("backup could not be written"), std::string::npos);
}

TEST_F(RemovalRunTest, NoRunFileNoLaunch) {
  // Even a file named "Error" in the current folder is not launched.
  writeFile(folder / "Error", "not to be started");
  const testing_support::ScopedCurrentFolder inFolder(folder.path());
  RecordingSystem recorder(*system);
  run(recorder, withLog("[General]\r\nName=X\r\n"));
  EXPECT_TRUE(recorder.callsStartingWith("launch").empty());
  EXPECT_FALSE(exists(folder / "Uninstall.log")) << "the log goes even when every list is empty";
}

TEST_F(RemovalRunTest, RegistryKeysAreMatchedWithoutCaseAndHKLMIsNeverEmptied) {
  const std::string key = testing_support::uniqueRegistryKey("Product Key");
  demo::createRegistryKey(key + "\\Sub One\\Deeper");
  demo::createRegistryKey(key + "\\Sub Two");
  std::string shouted = key;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  RecordingSystem recorder(*system);
  run(recorder, withLog("[Registry]\r\n1=\r\n2=\\\r\n3=\\" + shouted + "\r\n"));
  EXPECT_FALSE(demo::registryKeyExists(key));
  // Deepest first, the highest subkey index first.
  const Events deleted = recorder.callsStartingWith("deleteKey");
  ASSERT_EQ(deleted.size(), 4u);
  EXPECT_EQ(deleted[0], "deleteKey Sub Two");
  EXPECT_EQ(deleted[1], "deleteKey Deeper");
  EXPECT_EQ(deleted[2], "deleteKey Sub One");
  EXPECT_EQ(deleted[3], "deleteKey " + shouted);
}

// HKEY_LOCAL_MACHINE itself and the keys right below it hold the keys of
// every program: no spelling of them is opened or deleted. Registry calls for
// any other key at HKEY_LOCAL_MACHINE's level than the product's are refused
// before they reach the registry, so that a failing run of this test cannot
// empty it.
TEST_F(RemovalRunTest, TheRegistrysRootAndItsTopKeysAreNeverDeleted) {
  const std::string product = testing_support::uniqueRegistryKey("Product");
  const std::string neighbour = product.substr(0, product.rfind('\\')) + "\\Neighbour";
  demo::createRegistryKey(product + "\\Settings");
  demo::createRegistryKey(neighbour);
  const std::vector<std::string> shared = {
      "/",           "//",         "\\\\",          "\\/",
      " / ",         "\\",         "\\\\\\",        "/\\/",
      "\\ \\",       "SOFTWARE",   "SYSTEM",        "\\SOFTWARE\\",
      "software//",  "/SOFTWARE/", "SOFTWARE\\.\\", "SOFTWARE\\Vendor\\..",
      "\\\\SOFTWARE"};
  std::string log = "[Registry]\r\n0=\r\n";
  for (std::size_t i = 0; i < shared.size(); ++i) {
    log += std::to_string(i + 1) + "=" + shared[i] + "\r\n";
  }
  log += "last=" + product + "\r\n";
  RecordingSystem recorder(*system);
  Events reached;
  recorder.fails = [&](const std::string& call) {
    const std::string subkey = call.substr(call.find(' ') + 1);
    if (subkey == product || !(call.starts_with("openKey ") || call.starts_with("deleteKey "))) {
      return false;
    }
    reached.push_back(subkey);
    return true;
  };
  const Events events = run(recorder, withLog(log));
  EXPECT_EQ(reached, Events{});
  EXPECT_FALSE(demo::registryKeyExists(product));
  EXPECT_TRUE(demo::registryKeyExists(neighbour));
  // Every entry still shows its status.
  const auto from = std::find(events.begin(), events.end(), "progress: 15");
  const auto to = std::find(events.begin(), events.end(), "progress: 20");
  ASSERT_LT(from, to);
  EXPECT_EQ(to - from - 1, static_cast<std::ptrdiff_t>(shared.size() + 2));
  EXPECT_EQ(*(to - 1), "status: " + product);
  system->deleteKey(nullptr, neighbour);
}

TEST_F(RemovalRunTest, EntriesOfTheWrongKindAreLeftAlone) {
  writeFile(folder / "a-file", "x");
  testing_support::makeFolder(folder / "a-folder");
  writeFile(folder / "read-only", "x");
  ASSERT_TRUE(system->setFileAttributes(folder / "read-only", platform::kAttributeReadOnly));
  writeFile(folder / "ABC.off", "switched off");
  writeFile(folder / "ABC.bgl", "already working");
  run(
      withLog("[Path]\r\n1=<folder>a-file\r\n"
              "[File]\r\n1=<folder>a-folder\r\n2=<folder>read-only\r\n"
              "[Rename_File]\r\n1=<folder>ABC\r\n"));
  EXPECT_TRUE(exists(folder / "a-file"));
  EXPECT_TRUE(isFolder(folder / "a-folder"));
  EXPECT_TRUE(exists(folder / "read-only"));
  EXPECT_EQ(readFile(folder / "ABC.off"), "switched off");
  EXPECT_EQ(readFile(folder / "ABC.bgl"), "already working");
}

// A reading of the log that fails midway removes nothing: a run over the
// lists read before the failure would leave the others without a word and
// delete the log that names them.
TEST_F(RemovalRunTest, AnErrorWhileReadingTheLogRemovesNothing) {
  writeFile(folder / "listed-file", "x");
  testing_support::makeFolder(folder / "shortcuts");
  RecordingSystem failing(*system);
  failing.fails = [](const std::string& call) { return call == "keyNames ShortCut"; };
  run(failing, withLog("[File]\r\n1=<folder>listed-file\r\n"
                       "[ShortCut]\r\n1=<folder>shortcuts\r\n"));
  EXPECT_TRUE(exists(folder / "listed-file"));
  EXPECT_TRUE(isFolder(folder / "shortcuts"));
  EXPECT_TRUE(exists(folder / "Uninstall.log"));
  EXPECT_TRUE(record.logUnreadable);
}

TEST_F(RemovalRunTest, LongListsAreReadWhole) {
  std::string log = "[File]\r\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "listed-file-with-a-long-name-" + std::to_string(i);
    writeFile(folder / name, "x");
    log += "key-number-" + std::to_string(i) + "=<folder>" + name + "\r\n";
  }
  run(withLog(log));
  EXPECT_FALSE(exists(folder / "listed-file-with-a-long-name-0"));
  EXPECT_FALSE(exists(folder / "listed-file-with-a-long-name-2999"));
}

}  // namespace

namespace {

// The file backed up is the file edited: Scenery.cfg in the folder of the
// file "Path" names, found without regard to case as Windows finds it. A
// "Path" that names another file says so in the record, and that file stays.
TEST_F(RemovalRunTest, TheLibraryBackedUpIsTheLibraryEdited) {
  const std::string library = "[Area.001]\r\nTitle=Other\r\n[Area.002]\r\nTitle=My Airfield\r\n";
  const std::string cleaned = "[Area.001]\r\nTitle=Other\r\n";
  const std::string backup = "Backup_of_scenery_cfg_(My Airfield).cfg";
  struct Row {
    const char* named;      // the file "Path" names
    const char* libraryAs;  // the name the library has on disk; empty: none
    bool recorded;          // the record tells of the other file
  };
  const Row rows[] = {
      {"Scenery.cfg", "Scenery.cfg", false},
      {"SCENERY.CFG", "SCENERY.CFG", false},
      {"fs9.cfg", "Scenery.cfg", true},
      {"fs9.cfg", "scenery.CFG", true},
      {"fs9.cfg", "", true},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.named) + " with the library as \"" + row.libraryAs + "\"");
    const std::string sub = folder.path() + "row" + std::to_string(++number) + sep();
    testing_support::makeFolder(sub);
    const std::string other = "[Area.001]\r\nTitle=My Airfield\r\n";
    if (std::string(row.named) != row.libraryAs) writeFile(sub + row.named, other);
    if (*row.libraryAs != '\0') writeFile(sub + row.libraryAs, library);
    run(withLog("[Scenery.cfg]\r\nPath=" + sub + row.named + "\r\n1=My Airfield\r\n"));
    if (*row.libraryAs != '\0') {
      EXPECT_EQ(readFile(sub + row.libraryAs), cleaned);
      EXPECT_EQ(readFile(sub + sep() + backup), library);
    } else {
      EXPECT_FALSE(exists(sub + sep() + backup));
    }
    if (std::string(row.named) != row.libraryAs) {
      EXPECT_EQ(readFile(sub + row.named), other);
    }
    ASSERT_EQ(record.notRemoved().size(), row.recorded ? 1u : 0u)
        << ::testing::PrintToString(notRemoved());
    if (row.recorded) {
      EXPECT_EQ(record.notRemoved()[0].item, sub + row.named);
      // Windows names the library as the run spells it; POSIX as the folder does.
      const bool windows = system->pathStyle() == platform::PathStyle::Windows;
      const std::string library =
          *row.libraryAs == '\0' ? "Scenery.cfg" : sub + (windows ? "Scenery.cfg" : row.libraryAs);
      EXPECT_NE(record.notRemoved()[0].reason.find(library), std::string::npos);
    }
  }
}

// The backup is made only when the run will take an area out, and an
// existing backup is never replaced by a library that holds none of the
// product's areas: a second run, after the first cleaned the library (or was
// stopped after cleaning it), keeps the backup of the original.
TEST_F(RemovalRunTest, ARerunNeverPutsTheCleanedLibraryInTheBackup) {
  const std::string library =
      "[Area.001]\r\nTitle=Other\r\n[Area.002]\r\nTitle=My Airfield\r\n[Area.003]\r\nTitle=My "
      "Shared\r\n";
  const std::string cleaned = "[Area.001]\r\nTitle=Other\r\n";
  const std::string backup = folder.path() + sep() + "Backup_of_scenery_cfg_(My Airfield).cfg";
  const std::string log =
      "[Scenery.cfg]\r\nPath=<folder>Scenery.cfg\r\n1=My Airfield\r\n[Shared_Scenery.cfg]\r\n1=My "
      "Shared\r\n";
  writeFile(folder / "Scenery.cfg", library);
  run(withLog(log));
  ASSERT_EQ(readFile(folder / "Scenery.cfg"), cleaned);
  ASSERT_EQ(readFile(backup), library);
  run(withLog(log));
  EXPECT_EQ(readFile(backup), library);
  EXPECT_TRUE(record.notRemoved().empty()) << ::testing::PrintToString(notRemoved());

  // A run stopped between its two erases left the shared area in: the
  // backup of the original, which holds both areas, stays.
  writeFile(folder / "Scenery.cfg", cleaned + "[Area.003]\r\nTitle=My Shared\r\n");
  run(withLog(log));
  EXPECT_EQ(readFile(backup), library);
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), cleaned);

  // Only the shared area left and no backup: that area is still one of the
  // product's, so the backup is made.
  ASSERT_TRUE(system->deleteFile(backup));
  writeFile(folder / "Scenery.cfg", cleaned + "[Area.003]\r\nTitle=My Shared\r\n");
  run(withLog(log));
  EXPECT_EQ(readFile(backup), cleaned + "[Area.003]\r\nTitle=My Shared\r\n");
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), cleaned);

  // A library with nothing of the product's gets no backup at all.
  ASSERT_TRUE(system->deleteFile(backup));
  run(withLog(log));
  EXPECT_FALSE(exists(backup));
  EXPECT_EQ(readFile(folder / "Scenery.cfg"), cleaned);
}

// What the run tells of every entry: one row per kind of item and what
// became of it, the entry named by its step and its place in the list.
TEST_F(RemovalRunTest, EveryEntryHasItsTypedOutcome) {
  using core::ItemKind;
  using core::Outcome;
  using core::Rule;
  using core::Step;
  const std::string s(1, sep());
  testing_support::makeFolder(folder / "product");
  testing_support::makeFolder(folder / "shortcuts");
  writeFile(folder / "manual.txt", "x");
  writeFile(folder / "AB.off", "x");
  writeFile(folder / "Sim" + s + "Scenery.cfg",
            "[Area.001]\r\nTitle=My Airfield\r\n[Area.002]\r\nTitle=Other\r\n");
  const std::string key = testing_support::uniqueRegistryKey("Told");
  demo::createRegistryKey(key);
  const std::string bad = folder / "nothing-here";
  const std::string library = folder / "Sim" + s + "Scenery.cfg";
  run(withLog("[Shared-Folder-Option]\r\n1=" + bad +
              "\r\n2=<folder>manual.txt\r\n"
              "[DLL_RUN]\r\n1=<hook>@Record@a@@\r\n2=" +
              bad +
              "@Record@@@\r\n3=hook.so@Record@@@\r\n"
              "[Scenery.cfg]\r\nPath=" +
              library +
              "\r\n1=My Airfield\r\n2=Nobody's\r\n"
              "[Registry]\r\n1=" +
              key + "\r\n2=" + key +
              "\\Gone\r\n3=SOFTWARE\r\n4=\r\n"
              "[Path]\r\n1=<folder>product\r\n2=" +
              bad +
              "\r\n3=<folder>manual.txt\r\n4=product\r\n"
              "5=" +
              (sep() == '/' ? std::string("/") : std::string("C:\\")) +
              "\r\n"
              "[File]\r\n1=<folder>manual.txt\r\n2=" +
              bad +
              "\r\n"
              "[ShortCut]\r\n1=<folder>shortcuts\r\n"
              "[Rename_File]\r\n1=<folder>AB\r\n2=" +
              bad +
              "\r\n"
              "[Run]\r\nRun-File=" +
              bad + "\r\n"));

  std::vector<std::string> told;
  for (const core::EntryOutcome& outcome : record.outcomes) {
    told.push_back(std::to_string(core::stepNumber(outcome.entry.step)) + "." +
                   std::to_string(outcome.entry.index) + " kind " +
                   std::to_string(static_cast<int>(outcome.kind)) + " outcome " +
                   std::to_string(static_cast<int>(outcome.outcome)) + " rule " +
                   std::to_string(static_cast<int>(outcome.rule)));
  }
  const auto row = [](Step step, std::size_t index, ItemKind kind, Outcome outcome,
                      Rule rule = Rule::None) {
    return std::to_string(core::stepNumber(step)) + "." + std::to_string(index) + " kind " +
           std::to_string(static_cast<int>(kind)) + " outcome " +
           std::to_string(static_cast<int>(outcome)) + " rule " +
           std::to_string(static_cast<int>(rule));
  };
  const std::vector<std::string> expected = {
      row(Step::Markers, 0, ItemKind::Marker, Outcome::Absent),
      row(Step::Markers, 1, ItemKind::Marker, Outcome::Absent, Rule::WrongKind),
      row(Step::Hooks, 0, ItemKind::Hook, Outcome::Done),
      row(Step::Hooks, 1, ItemKind::Hook, Outcome::Absent),
      row(Step::Hooks, 2, ItemKind::Hook, Outcome::Stayed, Rule::NotAFullPath),
      row(Step::Scenery, 0, ItemKind::SceneryLibrary, Outcome::Done),
      row(Step::Scenery, 1, ItemKind::SceneryAreas, Outcome::Done),
      row(Step::Scenery, 2, ItemKind::SceneryAreas, Outcome::Skipped, Rule::NothingToErase),
      row(Step::Registry, 0, ItemKind::RegistryKey, Outcome::Done),
      row(Step::Registry, 1, ItemKind::RegistryKey, Outcome::Absent),
      row(Step::Registry, 2, ItemKind::RegistryKey, Outcome::Stayed, Rule::RegistryTop),
      row(Step::Registry, 3, ItemKind::RegistryKey, Outcome::Skipped, Rule::Empty),
      row(Step::Folders, 0, ItemKind::Folder, Outcome::Done),
      row(Step::Folders, 1, ItemKind::Folder, Outcome::Absent),
      row(Step::Folders, 2, ItemKind::Folder, Outcome::Absent, Rule::WrongKind),
      row(Step::Folders, 3, ItemKind::Folder, Outcome::Stayed, Rule::NotAFullPath),
      row(Step::Folders, 4, ItemKind::Folder, Outcome::Stayed, Rule::Root),
      row(Step::Files, 0, ItemKind::File, Outcome::Done),
      row(Step::Files, 1, ItemKind::File, Outcome::Absent),
      row(Step::ShortcutFolders, 0, ItemKind::ShortcutFolder, Outcome::Done),
      row(Step::Renames, 0, ItemKind::RenamedFile, Outcome::Done),
      row(Step::Renames, 1, ItemKind::RenamedFile, Outcome::Absent),
      row(Step::UninstallLog, 0, ItemKind::UninstallLog, Outcome::Done),
      row(Step::RunFile, 0, ItemKind::RunFile, Outcome::Absent),
  };
  EXPECT_EQ(told, expected);
}

}  // namespace

namespace {

// Counts the lookups of each path, forwarding everything.
class CountingLookups final : public platform::ForwardingSystem {
 public:
  using ForwardingSystem::ForwardingSystem;
  platform::FileLookup lookUpRegularFile(const std::string& path) override {
    ++lookups[path];
    return ForwardingSystem::lookUpRegularFile(path);
  }
  std::map<std::string, int> lookups;
};

}  // namespace

// A file the look for files in use saw is deleted without a look of its
// own; what changed since the look is found out when the deletion fails,
// and told as it is now: a file gone since is absent (never "removed"), and
// a folder in its place is the wrong kind and stays.
TEST_F(RemovalRunTest, AFileTheLookSawIsDeletedOnItsWord) {
  const std::string there = folder / "there.dat";
  const std::string gone = folder / "gone.dat";
  const std::string nowFolder = folder / "folder.dat";
  const std::string unseen = folder / "unseen.dat";
  writeFile(there, "x");
  writeFile(unseen, "x");
  testing_support::makeFolder(nowFolder);
  const core::UninstallState state = withLog("[File]\r\n1=" + there + "\r\n2=" + gone +
                                             "\r\n3=" + nowFolder + "\r\n4=" + unseen + "\r\n");
  const core::SeenFiles seen = {{there, platform::kAttributeNormal},
                                {gone, platform::kAttributeNormal},
                                {nowFolder, platform::kAttributeNormal}};
  CountingLookups counting(*system);
  RecordingReporter reporter;
  record = core::RemovalRun(counting, state, core::readLogContained(counting, core::logPath(state)),
                            reporter, nullptr, core::RunFilePolicy::Skip, &seen);

  EXPECT_FALSE(exists(there));
  EXPECT_FALSE(exists(unseen));
  EXPECT_EQ(counting.lookups[there], 0) << "the look's sight is the step's look";
  EXPECT_EQ(counting.lookups[unseen], 1);
  std::map<std::string, std::string> told;
  for (const core::EntryOutcome& outcome : record.outcomes) {
    if (outcome.entry.step == core::Step::Files) {
      told[outcome.item] = std::string(core::outcomeWord(outcome.outcome)) + " " +
                           std::string(core::ruleWord(outcome.rule));
    }
  }
  EXPECT_EQ(told[there], "done ");
  EXPECT_EQ(told[gone], "absent ");
  EXPECT_EQ(told[nowFolder], "absent wrong-kind");
  EXPECT_EQ(told[unseen], "done ");
  EXPECT_TRUE(isFolder(nowFolder));
}
