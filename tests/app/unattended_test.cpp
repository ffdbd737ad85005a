// The unattended removal: its command line on both platforms' conventions,
// its exit statuses and its log, over the test platform.
#include "app/unattended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using app::Invocation;
using platform::PathStyle;
using testing_support::exists;
using testing_support::readFile;
using testing_support::RecordingSystem;
using testing_support::TempFolder;
using testing_support::writeFile;
using Mode = Invocation::Mode;

TEST(UnattendedCommandLine, EachPlatformsSwitches) {
  const struct {
    PathStyle style;
    std::vector<std::string> arguments;
    Mode mode;
    std::string logFile;
  } rows[] = {
      {PathStyle::Windows, {}, Mode::Wizard, ""},
      {PathStyle::Windows, {"/S"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/s"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"-S"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/SILENT"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/Quiet"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/S", "/LOG=C:\\logs\\run.txt"}, Mode::Unattended, "C:\\logs\\run.txt"},
      {PathStyle::Windows, {"/log=run log.txt", "-silent"}, Mode::Unattended, "run log.txt"},
      {PathStyle::Windows, {"/?"}, Mode::Help, ""},
      {PathStyle::Windows, {"/?", "/S"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/S", "/?"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/LOG=run.txt"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/S", "/LOG="}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/VERYSILENT"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/qn"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/S", "/NORESTART"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"-verysilent", "/suppressmsgboxes"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/QUIET", "/norestart", "/NoRunFile"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/S", "/EXITCODES=WINDOWS"}, Mode::Unattended, ""},
      {PathStyle::Windows, {"/NORESTART"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/SUPPRESSMSGBOXES"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/S", "/EXITCODES=LINUX"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/S", "/qb"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"S"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"--silent"}, Mode::Wrong, ""},
      {PathStyle::Windows, {""}, Mode::Wrong, ""},
      {PathStyle::Posix, {}, Mode::Wizard, ""},
      {PathStyle::Posix, {"--silent"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"-S"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"--silent", "--log=/var/log/u.txt"}, Mode::Unattended, "/var/log/u.txt"},
      {PathStyle::Posix, {"--log=run.txt", "-S"}, Mode::Unattended, "run.txt"},
      {PathStyle::Posix, {"--quiet"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"-q", "--no-restart"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"--silent", "--no-run-file"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"--no-restart"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"--silent", "/NORESTART"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"--help"}, Mode::Help, ""},
      {PathStyle::Posix, {"--help", "--silent"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"--log=run.txt"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"--silent", "--log="}, Mode::Wrong, ""},
      {PathStyle::Posix, {"--log", "run.txt", "--silent"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"-s"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"--SILENT"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"/S"}, Mode::Wrong, ""},
      {PathStyle::Posix, {"-h"}, Mode::Wrong, ""},
  };
  for (const auto& row : rows) {
    std::string shown = row.style == PathStyle::Windows ? "windows:" : "posix:";
    for (const std::string& argument : row.arguments) shown += " [" + argument + "]";
    const Invocation invocation = app::parseArguments(row.arguments, row.style);
    EXPECT_EQ(invocation.mode, row.mode) << shown;
    EXPECT_EQ(invocation.logFile, row.logFile) << shown;
    EXPECT_EQ(invocation.mode == Mode::Wrong, !invocation.problem.empty()) << shown;
  }
}

// The usage names every switch the parser takes.
TEST(UnattendedCommandLine, TheHelpNamesEverySwitch) {
  for (const std::string word :
       {"/S", "/SILENT", "/QUIET", "/VERYSILENT", "/qn", "/LOG=", "/NORESTART", "/SUPPRESSMSGBOXES",
        "/NORUNFILE", "/EXITCODES=WINDOWS", "/?"}) {
    EXPECT_NE(app::usageText(PathStyle::Windows).find(word), std::string::npos) << word;
  }
  for (const std::string word :
       {"--silent", "-S", "--quiet", "-q", "--log=", "--no-restart", "--no-run-file", "--help"}) {
    EXPECT_NE(app::usageText(PathStyle::Posix).find(word), std::string::npos) << word;
  }
}

class Unattended : public ::testing::Test {
 protected:
  Unattended() : tmp("TMPDIR", folder / "temp"), winTmp("TMP", folder / "temp") {
    testing_support::makeFolder(folder / "temp");
    testing_support::makeFolder(folder / "Addon");
    recorder.programPathOverride = addon("Uninstall.exe");
  }
  std::string addon(const std::string& name) const {
    return folder / "Addon" + std::string(1, real->separator()) + name;
  }
  // Runs the unattended removal as the program does, with a run log unless
  // told otherwise and a claim that `claimHeld` answers; the status it ends
  // with. Whether it started its self-removal is kept.
  int run(const std::string& runLog = "") {
    Invocation invocation;
    invocation.mode = Mode::Unattended;
    invocation.logFile = runLog.empty() ? logFile : runLog;
    if (runLog == "-") invocation.logFile.clear();
    const int status = app::runUnattended(
        recorder, invocation,
        [&](const std::string& logPath) -> std::unique_ptr<core::RunClaim> {
          claimedFor = logPath;
          return std::make_unique<FakeClaim>(claimHeld);
        },
        [&](const std::string& text) { told.push_back(text); });
    endedInSelfRemoval = !recorder.callsStartingWith("startHidden").empty();
    return status;
  }
  struct FakeClaim final : core::RunClaim {
    explicit FakeClaim(bool held) : held_(held) {}
    bool held() const override { return held_; }
    bool held_;
  };
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    const std::string text = readFile(logFile);
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      std::string line = text.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(testing_support::plainRunLogLine(line));
    }
    return lines;
  }

  TempFolder folder;
  testing_support::ScopedCurrentFolder here{folder.path()};
  testing_support::IsolatedRegistry registry{folder};
  testing_support::ScopedEnvironment tmp, winTmp;
  std::unique_ptr<platform::System> real = platform::makeSystem();
  RecordingSystem recorder{*real};
  const std::string logFile = folder / "run-log.txt";
  bool endedInSelfRemoval = false;
  bool claimHeld = true;
  std::string claimedFor;
  std::vector<std::string> told;
};

TEST_F(Unattended, EverythingRemovedIsStatusZeroAndTheProgramRemovesItself) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=My Airfield\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  EXPECT_EQ(run(), app::kExitRemoved);
  EXPECT_TRUE(endedInSelfRemoval);
  EXPECT_FALSE(exists(folder / "product"));
  EXPECT_FALSE(exists(addon("Uninstall.log")));
  EXPECT_EQ(recorder.callsStartingWith("startHidden").size(), 1u);
  EXPECT_TRUE(recorder.calls.back().starts_with("startHidden")) << "the self-removal starts last";

  const std::vector<std::string> lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit status 0");
  for (const std::string step :
       {"step 0: ", "step 1: ", "step 7: Folders", "step 13: ", "step 14: "}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(step);
    })) << step;
  }
}

TEST_F(Unattended, SomethingThatStaysIsStatusOneAndNamedInTheLog) {
  writeFile(folder / "kept.txt", "x");
  ASSERT_TRUE(real->setFileAttributes(folder / "kept.txt", platform::kAttributeReadOnly));
  writeFile(addon("Uninstall.log"), "[File]\r\n1=" + folder.path() + "kept.txt\r\n");
  EXPECT_EQ(run(), app::kExitSomethingStayed);
  EXPECT_TRUE(endedInSelfRemoval);
  EXPECT_TRUE(recorder.calls.back().starts_with("startHidden")) << "the self-removal starts last";
  const std::vector<std::string> lines = logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("stayed: " + folder.path() + "kept.txt");
  }));
  EXPECT_EQ(lines.back(), "exit status 1");
  // The list of what stayed, beside the uninstaller's folder.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line == "the list of what stayed: " + folder / "Product - items not removed.txt";
  }));
  real->setFileAttributes(folder / "kept.txt", 0);
}

// A folder that stays is followed by what in it could not be deleted, each
// with its own error: the first 20, then how many more, in the run log and
// in the list of what stayed alike.
TEST_F(Unattended, AFolderThatStaysNamesWhatInItCouldNotBeDeleted) {
  const std::string product = folder / "product";
  const std::string separator = recorder.pathStyle() == platform::PathStyle::Windows ? "\\" : "/";
  std::vector<std::string> expected;
  for (int index = 0; index < 23; ++index) {
    const std::string file =
        product + separator + (index < 10 ? "f0" : "f") + std::to_string(index) + ".dat";
    writeFile(file, "x");
    if (index < 20) {
      expected.push_back("    could not delete: " + file + ": " + RecordingSystem::kInjectedError);
    }
  }
  expected.push_back("    and 3 more");
  recorder.fails = [&](const std::string& call) { return call == "deleteFolderTree " + product; };
  writeFile(addon("Uninstall.log"), "[Path]\r\n1=" + product + "\r\n");

  EXPECT_EQ(run(), app::kExitSomethingStayed);

  const std::vector<std::string> lines = logLines();
  const auto stayed = std::find(
      lines.begin(), lines.end(),
      "stayed: " + product +
          ": some of its contents could not be deleted: " + RecordingSystem::kInjectedError);
  ASSERT_NE(stayed, lines.end()) << readFile(logFile);
  ASSERT_GE(lines.end() - stayed, 22);
  EXPECT_EQ(std::vector<std::string>(stayed + 1, stayed + 22), expected);
  const std::string list = readFile(folder / "Product - items not removed.txt");
  for (const std::string& line : expected) EXPECT_NE(list.find(line), std::string::npos) << line;
}

// Where the list cannot be written beside the uninstaller's folder, it goes
// to the temporary folder.
TEST_F(Unattended, TheListOfWhatStayedFallsBackToTheTemporaryFolder) {
  writeFile(folder / "kept.txt", "x");
  ASSERT_TRUE(real->setFileAttributes(folder / "kept.txt", platform::kAttributeReadOnly));
  writeFile(addon("Uninstall.log"), "[File]\r\n1=" + folder.path() + "kept.txt\r\n");
  recorder.fails = [](const std::string& call) {
    return call.starts_with("writeOwnFile") && call.ends_with("items not removed.txt");
  };
  EXPECT_EQ(run(), app::kExitSomethingStayed);
  const std::string told = "the list of what stayed: " + real->tempFolder() + "uis";
  const std::vector<std::string> lines = logLines();
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
    return text.starts_with(told) && text.ends_with(".txt");
  });
  ASSERT_NE(line, lines.end()) << ::testing::PrintToString(lines);
  const std::string list = line->substr(std::string("the list of what stayed: ").size());
  EXPECT_NE(readFile(list).find(folder.path() + "kept.txt\t"), std::string::npos);
  real->setFileAttributes(folder / "kept.txt", 0);
}

// A file another program holds goes at the next restart: status five, the
// log names it so; when something stayed as well, status one wins.
TEST_F(Unattended, AFileInUseIsStatusFiveUnlessSomethingStayed) {
  for (const bool alsoStays : {false, true}) {
    writeFile(folder / "held.dll", "x");
    writeFile(folder / "kept.txt", "x");
    writeFile(addon("Uninstall.log"),
              "[File]\r\n1=" + folder.path() + "held.dll\r\n2=" + folder.path() + "kept.txt\r\n");
    recorder.fails = [&](const std::string& call) {
      return call == "inUse " + folder / "held.dll" ||
             (alsoStays && call == "deleteFile " + folder / "kept.txt");
    };
    const int status = run();
    EXPECT_EQ(status, alsoStays ? app::kExitSomethingStayed : app::kExitRestartNeeded);
    EXPECT_TRUE(endedInSelfRemoval);
    EXPECT_TRUE(recorder.calls.back().starts_with("startHidden")) << "the self-removal starts last";
    const std::vector<std::string> lines = logLines();
    for (const std::string& expected : {"removed at the next restart: " + folder / "held.dll",
                                        std::string("a restart completes the removal: 1 waiting"),
                                        "exit status " + std::to_string(status)}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
          << expected << "\n"
          << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(lines.back(), "exit status " + std::to_string(status));
  }
}

TEST_F(Unattended, NoLogIsStatusThreeAndChangesNothing) {
  EXPECT_EQ(run(), app::kExitNoLog);
  EXPECT_FALSE(endedInSelfRemoval) << "the program stays where there was nothing to remove";
  EXPECT_TRUE(recorder.callsStartingWith("delete").empty());
  EXPECT_TRUE(recorder.callsStartingWith("startHidden").empty());
  EXPECT_EQ(logLines().back(), "exit status 3");
}

// A log that is there but cannot be read is no log: status three, nothing
// removed, the log and the program stay. Found before the run (the log is
// looked at once) or only on a later look, when the run reads it.
// Unreadable is not missing: the product is still there, and a caller must
// never take the status for "already removed". The log is read once.
TEST_F(Unattended, ALogThatCannotBeReadIsStatusSixAndChangesNothing) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  int reads = 0;
  recorder.fails = [&](const std::string& call) {
    if (call == "openProfile " + addon("Uninstall.log")) ++reads;
    return call == "openProfile " + addon("Uninstall.log");
  };
  EXPECT_EQ(run(), app::kExitLogUnreadable);
  EXPECT_EQ(reads, 1) << "the uninstall log is read once";
  EXPECT_FALSE(endedInSelfRemoval);
  EXPECT_TRUE(testing_support::isFolder(folder / "product"));
  EXPECT_TRUE(exists(addon("Uninstall.log")));
  const std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 2u);
  const std::string& why = lines[lines.size() - 2];
  EXPECT_TRUE(why.starts_with("the uninstall log cannot be read: " + addon("Uninstall.log")))
      << why;
  EXPECT_NE(why.find(RecordingSystem::kInjectedError), std::string::npos) << why;
  EXPECT_EQ(lines.back(), "exit status 6");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot be read"), std::string::npos) << told[0];
}

// A log that cannot even be looked at may be there: that is no "already
// removed" either.
TEST_F(Unattended, ALogThatCannotBeLookedAtIsStatusSix) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=P\r\n");
  recorder.fails = [&](const std::string& call) {
    return call == "lookUp " + addon("Uninstall.log");
  };
  EXPECT_EQ(run(), app::kExitLogUnreadable);
  EXPECT_TRUE(exists(addon("Uninstall.log")));
  EXPECT_FALSE(endedInSelfRemoval);
}

// A run that removed everything but could not start its self-removal says
// so once, and its status says that something (the uninstaller) stayed.
TEST_F(Unattended, ASelfRemovalThatFailsIsToldOnceAndIsStatusOne) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=P\r\n");
  recorder.fails = [](const std::string& call) { return call.starts_with("writeOwnFile"); };
  EXPECT_EQ(run(), app::kExitSomethingStayed);
  EXPECT_FALSE(endedInSelfRemoval);
  const std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("stayed: " + addon("Uninstall.exe")))
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "exit status 1");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("exit status"); }),
            1);
}

// Whatever names the uninstall log, the program or something the run acts
// on is no place for the run's log: refused before anything is written or
// removed, with the reason.
TEST_F(Unattended, ARunLogWhereTheRunActsIsAWrongCommandLine) {
  const char sep = real->separator();
  testing_support::makeFolder(folder / "product");
  testing_support::makeFolder(folder / "product" + std::string(1, sep) + "sub");
  writeFile(folder / "product" + std::string(1, sep) + "data.bin", "product data");
  writeFile(folder / "manual.txt", "manual");
  const std::string log = "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() +
                          "product\r\n[File]\r\n1=" + folder.path() + "manual.txt\r\n";
  writeFile(addon("Uninstall.log"), log);
  std::filesystem::create_hard_link(addon("Uninstall.log"), folder / "hard-link.log");
  const bool windows = real->pathStyle() == platform::PathStyle::Windows;
  struct Row {
    std::string runLog;
    std::string why;
  };
  std::vector<Row> rows = {
      {addon("Uninstall.log"), "the uninstall log"},
      {"Addon" + std::string(1, sep) + "Uninstall.log", "by a relative path"},
      {addon("..") + sep + "Addon" + sep + "Uninstall.log", "through .."},
      {folder / "hard-link.log", "a hard link"},
      {addon("Uninstall.exe"), "the program"},
      {folder / "manual.txt", "a file the run deletes"},
      {folder / "product" + std::string(1, sep) + "run.log", "in a folder the run deletes"},
      {folder / "product" + std::string(1, sep) + "sub" + sep + "run.log", "deeper in it"},
      {folder / "product" + std::string(1, sep) + "data.bin", "a file in it"},
  };
  if (windows) {
    rows.push_back({addon("UNINSTALL.LOG"), "another case"});
  } else {
    std::filesystem::create_symlink(folder / "Addon", folder / "link-to-addon");
    rows.push_back({folder / "link-to-addon/Uninstall.log", "through a link"});
  }
  for (const Row& row : rows) {
    told.clear();
    EXPECT_EQ(run(row.runLog), app::kExitWrongCommandLine) << row.why;
    EXPECT_EQ(testing_support::readFile(addon("Uninstall.log")), log) << row.why;
    EXPECT_TRUE(exists(folder / "manual.txt")) << row.why;
    EXPECT_EQ(testing_support::readFile(folder / "product" + std::string(1, sep) + "data.bin"),
              "product data")
        << row.why;
    EXPECT_FALSE(exists(folder / "product" + std::string(1, sep) + "run.log")) << row.why;
    EXPECT_FALSE(endedInSelfRemoval) << row.why;
    ASSERT_EQ(told.size(), 1u) << row.why;
    EXPECT_NE(told[0].find("cannot write the log of the run"), std::string::npos) << told[0];
  }
  EXPECT_TRUE(recorder.callsStartingWith("delete").empty());
}

// A second start refused because another run holds the log writes nothing
// but one appended line: a retry with the running run's command line never
// damages that run's log.
TEST_F(Unattended, ARefusedStartOnlyAppendsToAnExistingRunLog) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  const std::string running = "removing P\nstep 0: Reading the uninstall log\n";
  writeFile(logFile, running);
  claimHeld = false;
  EXPECT_EQ(run(), app::kExitAnotherRun);
  EXPECT_EQ(claimedFor, addon("Uninstall.log"));
  const std::string after = readFile(logFile);
  ASSERT_TRUE(after.starts_with(running)) << after;
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 3u) << after;
  EXPECT_NE(lines[2].find("is in progress"), std::string::npos) << lines[2];
  EXPECT_TRUE(testing_support::isFolder(folder / "product"));
  EXPECT_FALSE(endedInSelfRemoval);

  // A log of its own gets the status too.
  const std::string own = folder / "own.log";
  EXPECT_EQ(run(own), app::kExitAnotherRun);
  const std::string text = readFile(own);
  EXPECT_NE(text.find("is in progress"), std::string::npos) << text;
  const std::string lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ(testing_support::plainRunLogLine(lastLine.substr(0, lastLine.find_first_of("\r\n"))),
            "exit status 4")
      << text;
}

TEST_F(Unattended, ARunLogThatCannotBeCreatedIsAWrongCommandLine) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  for (const std::string& place :
       {folder / "no-such-folder" + std::string(1, real->separator()) + "log.txt", folder.path()}) {
    told.clear();
    EXPECT_EQ(run(place), app::kExitWrongCommandLine) << place;
    EXPECT_TRUE(testing_support::isFolder(folder / "product")) << place;
    EXPECT_EQ(told.size(), 1u) << place;
  }
}

// No one is there in an unattended run: the run file is started only when
// it is a program, a document is not opened, and the command line may ask
// for none at all. Neither, nor a program that cannot start, makes the
// status say that something of the product stayed.
TEST_F(Unattended, TheRunFileInASilentRunIsAProgramOrNothing) {
  const std::string document = folder / "Readme.txt";
  writeFile(document, "thanks for flying");
  // The program started writes its record here; it is waited for, so that
  // no program of the test's still runs in the test's folder when it goes.
  const std::string started = folder / "run-record.txt";
  const testing_support::ScopedEnvironment record("UNINSTALLER_RUN_RECORD", started);
  // A program started inherits the current folder, and on Windows a folder
  // some process is in cannot be deleted: the run is made from outside the
  // test's folder, so that the program's last moments never keep it.
  const std::string program = testing_support::runRecorderPath();
  const testing_support::ScopedCurrentFolder outside(
      platform::folderPart(program, real->pathStyle()));
  const struct {
    const char* why;
    std::string runFile;
    bool noRunFile;
    bool launchFails;
    std::string line;  // the run file's line in the log
    bool listed;       // in the list of what stayed, as a note
  } rows[] = {
      {"a program", program, false, false, "started: " + program, false},
      {"a document", document, false, false,
       "run file not opened in an unattended run: " + document, true},
      {"no run file asked for", program, true, false, "skipped: " + program, false},
      {"a program that cannot start", program, false, true, "stayed: " + program, true},
  };
  for (const auto& row : rows) {
    writeFile(addon("Uninstall.log"),
              "[General]\r\nName=P\r\n[Run]\r\nRun-File=" + row.runFile + "\r\n");
    std::vector<std::string> launched;
    recorder.fails = [&](const std::string& call) {
      if (call.starts_with("launch ")) launched.push_back(call);
      return row.launchFails && call.starts_with("launch ");
    };
    recorder.calls.clear();
    Invocation invocation;
    invocation.mode = Mode::Unattended;
    invocation.logFile = logFile;
    invocation.runFile = !row.noRunFile;
    const int status = app::runUnattended(
        recorder, invocation, [](const std::string&) { return nullptr; },
        [](const std::string&) {});
    EXPECT_EQ(status, app::kExitRemoved) << row.why;
    if (row.line.starts_with("started")) {
      EXPECT_TRUE(testing_support::waitForFile(started)) << row.why;
      std::filesystem::remove(started);
    }
    const std::vector<std::string> lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(row.line); }))
        << row.why << "\n"
        << ::testing::PrintToString(lines);
    EXPECT_EQ(launched.size(), row.line.starts_with("started") || row.launchFails ? 1u : 0u)
        << row.why;
    const std::string list = folder / "P - items not removed.txt";
    EXPECT_EQ(exists(list), row.listed) << row.why;
    if (row.listed) {
      EXPECT_NE(readFile(list).find(row.runFile + "\t"), std::string::npos) << row.why;
    }
    std::filesystem::remove(list);
  }
}

// The log of a run tells an administrator who ran what, where and when:
// every line begins with a time stamp, a header comes first, and the last
// line gives the status with its meaning.
TEST_F(Unattended, TheLogHasAHeaderTimeStampsAndTheStatusInWords) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=My Airfield\r\n");
  Invocation invocation = app::parseArguments(
      {real->pathStyle() == platform::PathStyle::Windows ? "/S" : "--silent",
       (real->pathStyle() == platform::PathStyle::Windows ? "/LOG=" : "--log=") + logFile},
      real->pathStyle());
  ASSERT_EQ(invocation.mode, Mode::Unattended);
  EXPECT_EQ(app::runUnattended(
                recorder, invocation, [](const std::string&) { return nullptr; },
                [](const std::string&) {}),
            app::kExitRemoved);
  std::vector<std::string> raw;
  const std::string text = readFile(logFile);
  for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    raw.push_back(line);
  }
  ASSERT_GE(raw.size(), 8u);
  for (const std::string& line : raw) {
    EXPECT_NE(testing_support::plainRunLogLine(line), line) << "no time stamp: " << line;
    // "2026-12-13T09:40:12.345+01:00 ": digits where digits belong.
    for (const std::size_t at : {0u,  1u,  2u,  3u,  5u,  6u,  8u,  9u,  11u, 12u, 14u,
                                 15u, 17u, 18u, 20u, 21u, 22u, 24u, 25u, 27u, 28u}) {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[at]))) << line;
    }
  }
  const std::vector<std::string> lines = logLines();
  EXPECT_TRUE(lines[0].starts_with("uninstaller ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("command line: " + addon("Uninstall.exe"))) << lines[1];
  EXPECT_NE(lines[1].find(invocation.arguments[1]), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "uninstall log: " + addon("Uninstall.log"));
  EXPECT_EQ(lines[3], "product: My Airfield");
  EXPECT_TRUE(lines[4].starts_with("user: " + platform::userName() + " on ")) << lines[4];
  EXPECT_TRUE(lines[5].starts_with("started: 2")) << lines[5];
  EXPECT_EQ(raw.back().substr(30), "exit status 0: everything the log lists is gone");
}

// With /EXITCODES=WINDOWS a restart needed is 3010, the number Windows
// package managers know, in the log's last line and the process's status.
TEST_F(Unattended, WindowsExitCodesOnRequest) {
  writeFile(folder / "held.dll", "x");
  writeFile(addon("Uninstall.log"), "[File]\r\n1=" + folder / "held.dll" + "\r\n");
  recorder.fails = [&](const std::string& call) { return call == "inUse " + folder / "held.dll"; };
  Invocation invocation = app::parseArguments({"/S", "/LOG=" + logFile, "/EXITCODES=WINDOWS"},
                                              platform::PathStyle::Windows);
  ASSERT_EQ(invocation.mode, Mode::Unattended);
  EXPECT_EQ(app::runUnattended(
                recorder, invocation, [](const std::string&) { return nullptr; },
                [](const std::string&) {}),
            app::kWindowsRestartNeeded);
  EXPECT_EQ(logLines().back(), "exit status 3010");
  claimHeld = false;
  EXPECT_EQ(app::exitCodeFor(app::kExitAnotherRun, invocation), app::kWindowsAnotherRun);
  EXPECT_EQ(app::exitCodeFor(app::kExitSomethingStayed, invocation), app::kExitSomethingStayed);
}

}  // namespace
