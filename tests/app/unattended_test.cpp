// The unattended removal: its command line on both platforms' conventions,
// its exit statuses and its log, over the test platform.
#include "app/unattended.h"

#include <gtest/gtest.h>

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
      {PathStyle::Windows, {"/VERYSILENT"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"S"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"/"}, Mode::Wrong, ""},
      {PathStyle::Windows, {"--silent"}, Mode::Wrong, ""},
      {PathStyle::Windows, {""}, Mode::Wrong, ""},
      {PathStyle::Posix, {}, Mode::Wizard, ""},
      {PathStyle::Posix, {"--silent"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"-S"}, Mode::Unattended, ""},
      {PathStyle::Posix, {"--silent", "--log=/var/log/u.txt"}, Mode::Unattended, "/var/log/u.txt"},
      {PathStyle::Posix, {"--log=run.txt", "-S"}, Mode::Unattended, "run.txt"},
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
  for (const std::string word : {"/S", "/SILENT", "/QUIET", "/LOG=", "/?"}) {
    EXPECT_NE(app::usageText(PathStyle::Windows).find(word), std::string::npos) << word;
  }
  for (const std::string word : {"--silent", "-S", "--log=", "--help"}) {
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
  // Runs the removal; the status it returned or, when it ended in
  // self-removal, the status the process ended with.
  int run(app::RunLog* log) {
    try {
      return app::removeUnattended(recorder, log);
    } catch (const testing_support::ProcessExit& exit) {
      endedInSelfRemoval = true;
      return exit.code;
    }
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    const std::string text = readFile(logFile);
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      std::string line = text.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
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
};

TEST_F(Unattended, EverythingRemovedIsStatusZeroAndTheProgramRemovesItself) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=My Airfield\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
  ASSERT_TRUE(log);
  EXPECT_EQ(run(log.get()), app::kExitRemoved);
  EXPECT_TRUE(endedInSelfRemoval);
  EXPECT_FALSE(exists(folder / "product"));
  EXPECT_FALSE(exists(addon("Uninstall.log")));
  EXPECT_EQ(recorder.callsStartingWith("startHidden").size(), 1u);
  EXPECT_EQ(recorder.calls.back(), "exitProcess 0");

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
  const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
  EXPECT_EQ(run(log.get()), app::kExitSomethingStayed);
  EXPECT_TRUE(endedInSelfRemoval);
  EXPECT_EQ(recorder.calls.back(), "exitProcess 1");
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

// Where the list cannot be written beside the uninstaller's folder, it goes
// to the temporary folder.
TEST_F(Unattended, TheListOfWhatStayedFallsBackToTheTemporaryFolder) {
  writeFile(folder / "kept.txt", "x");
  ASSERT_TRUE(real->setFileAttributes(folder / "kept.txt", platform::kAttributeReadOnly));
  writeFile(addon("Uninstall.log"), "[File]\r\n1=" + folder.path() + "kept.txt\r\n");
  recorder.fails = [](const std::string& call) {
    return call.starts_with("writeOwnFile") && call.ends_with("items not removed.txt");
  };
  const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
  EXPECT_EQ(run(log.get()), app::kExitSomethingStayed);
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
    const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
    const int status = run(log.get());
    EXPECT_EQ(status, alsoStays ? app::kExitSomethingStayed : app::kExitRestartNeeded);
    EXPECT_TRUE(endedInSelfRemoval);
    EXPECT_EQ(recorder.calls.back(), "exitProcess " + std::to_string(status));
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
  const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
  EXPECT_EQ(run(log.get()), app::kExitNoLog);
  EXPECT_FALSE(endedInSelfRemoval) << "the program stays where there was nothing to remove";
  EXPECT_TRUE(recorder.callsStartingWith("delete").empty());
  EXPECT_TRUE(recorder.callsStartingWith("startHidden").empty());
  EXPECT_EQ(logLines().back(), "exit status 3");
}

// A log that is there but cannot be read is no log: status three, nothing
// removed, the log and the program stay. Found before the run (the log is
// looked at once) or only on a later look, when the run reads it.
TEST_F(Unattended, ALogThatCannotBeReadIsStatusThreeAndChangesNothing) {
  for (const int failingRead : {1, 2}) {
    testing_support::makeFolder(folder / "product");
    writeFile(addon("Uninstall.log"),
              "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
    int reads = 0;
    recorder.fails = [&](const std::string& call) {
      return call == "openProfile " + addon("Uninstall.log") && ++reads >= failingRead;
    };
    const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
    EXPECT_EQ(run(log.get()), app::kExitNoLog) << failingRead;
    EXPECT_FALSE(endedInSelfRemoval) << failingRead;
    EXPECT_TRUE(testing_support::isFolder(folder / "product")) << failingRead;
    EXPECT_TRUE(exists(addon("Uninstall.log"))) << failingRead;
    EXPECT_TRUE(recorder.callsStartingWith("startHidden").empty()) << failingRead;
    EXPECT_EQ(logLines().back(), "exit status 3") << failingRead;
  }
}

TEST_F(Unattended, ASelfRemovalThatFailsKeepsTheStatus) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=P\r\n");
  recorder.fails = [](const std::string& call) { return call.starts_with("writeOwnFile"); };
  const std::unique_ptr<app::RunLog> log = app::RunLog::create(logFile, real->pathStyle());
  EXPECT_EQ(run(log.get()), app::kExitRemoved);
  EXPECT_FALSE(endedInSelfRemoval);
  const std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("the uninstaller stays: "))
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "exit status 0");
}

TEST_F(Unattended, ALogThatCannotBeCreatedIsRefused) {
  EXPECT_FALSE(
      app::RunLog::create(folder / "no-such-folder" + std::string(1, real->separator()) + "log.txt",
                          real->pathStyle()));
  EXPECT_FALSE(app::RunLog::create(folder.path(), real->pathStyle())) << "a folder";
}

}  // namespace
