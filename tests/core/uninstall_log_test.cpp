// The uninstall log: where it is looked for, and how its sections are read.
#include <gtest/gtest.h>

#include "core/uninstall_log.h"
#include "tests/support/test_support.h"

namespace {

using platform::PathStyle;
using testing_support::TempFolder;

// The log name is the program's file name with its last extension replaced by "log".
// "my.remove.exe" gives "my.log", and a name without a dot, such as "remover", gives just "log",
// even under a folder with a dot like "/opt/a.b/". The folder keeps its trailing separator, down
// to a drive root or "/".
TEST(LocateLog, FolderAndNameFromTheProgramPath) {
  struct Row {
    PathStyle style;
    const char* program;
    const char* folder;
    const char* log;
  };
  const Row rows[] = {
      {PathStyle::Windows, "D:\\Sim\\Addon\\Uninstall.exe", "D:\\Sim\\Addon\\", "Uninstall.log"},
      {PathStyle::Windows, "D:\\Sim\\Addon\\my.remove.exe", "D:\\Sim\\Addon\\", "my.log"},
      {PathStyle::Windows, "D:\\Sim\\Addon\\remover", "D:\\Sim\\Addon\\", "log"},
      {PathStyle::Windows, "C:\\Uninstall.exe", "C:\\", "Uninstall.log"},
      {PathStyle::Posix, "/opt/sim/addon/Uninstall.run", "/opt/sim/addon/", "Uninstall.log"},
      {PathStyle::Posix, "/Uninstall.run", "/", "Uninstall.log"},
      {PathStyle::Posix, "/opt/a.b/remover", "/opt/a.b/", "log"},
  };
  for (const Row& row : rows) {
    const core::UninstallState state = core::uninstallStateFor(row.program, row.style);
    EXPECT_EQ(state.ProgramFolder, row.folder) << row.program;
    EXPECT_EQ(state.LogFileName, row.log) << row.program;
    // The product name is left empty here; it comes from the log only through readProductName.
    EXPECT_EQ(state.ProductName, "") << row.program;
  }
}

// The split is at the first "=", so a value may itself hold "=" (a path like C:\A=B). An empty
// value still gives its key.
TEST(EntryLine, ValueAndKeySplitAtTheFirstEquals) {
  EXPECT_EQ(core::EntryValue("1=C:\\A=B"), "C:\\A=B");
  EXPECT_EQ(core::entryKey("1=C:\\A=B"), "1");
  EXPECT_EQ(core::EntryValue("7="), "");
  EXPECT_EQ(core::entryKey("7="), "7");
}

class LogReading : public ::testing::Test {
 protected:
  std::string writeLog(const std::string& bytes) {
    const std::string path = folder / "Uninstall.log";
    testing_support::writeFile(path, bytes);
    return path;
  }
  TempFolder folder;
  std::unique_ptr<platform::System> system = platform::makeSystem();
};

// logPresent looks in ProgramFolder for LogFileName and needs a regular file there. A missing
// entry and a folder of that name both give false.
TEST_F(LogReading, PresentOnlyWhenAFileLiesThere) {
  core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.exe", system->pathStyle());
  EXPECT_FALSE(core::logPresent(*system, state));
  testing_support::makeFolder(folder / "Uninstall.log");
  EXPECT_FALSE(core::logPresent(*system, state)) << "a folder of that name is no log";
  state.LogFileName = "my.log";
  testing_support::writeFile(folder / "my.log", "");
  EXPECT_TRUE(core::logPresent(*system, state));
}

// "Product" is the fallback both when the log has no [General] Name and when the log file does not
// exist at all.
TEST_F(LogReading, ProductNameAndItsDefault) {
  EXPECT_EQ(core::readProductName(*system, writeLog("[General]\r\nName=My Airfield\r\n")),
            "My Airfield");
  EXPECT_EQ(core::readProductName(*system, writeLog("[Path]\r\n1=x\r\n")), "Product");
  EXPECT_EQ(core::readProductName(*system, folder / "missing.log"), "Product");
}

// Each list keeps whole lines, key and value, in the order they stand in the file, so "2=" comes
// before "1=". The Run section's Run-File goes to runFile rather than a list, and [Scenery.cfg]
// keeps its Path= line among the numbered ones.
TEST_F(LogReading, AllListsInOnePassInFileOrder) {
  const std::string path = writeLog(
      "[General]\r\nName=P\r\n"
      "[Run]\r\nRun-File=C:\\P\\readme.exe\r\n"
      "[Path]\r\n2=C:\\B\r\n1=C:\\A=B\r\n7=\r\n"
      "[DLL_RUN]\r\n1=C:\\P\\hook.dll@Cleanup@x@@z\r\n"
      "[Scenery.cfg]\r\nPath=D:\\Sim\\Scenery.cfg\r\n1=My Airfield\r\n");
  core::LogContents contents;
  core::readLog(*system, path, contents);
  EXPECT_EQ(contents.runFile, "C:\\P\\readme.exe");
  EXPECT_EQ(contents[core::LogList::Path],
            (std::vector<std::string>{"2=C:\\B", "1=C:\\A=B", "7="}));
  EXPECT_EQ(contents[core::LogList::DllRun],
            (std::vector<std::string>{"1=C:\\P\\hook.dll@Cleanup@x@@z"}));
  EXPECT_EQ(contents[core::LogList::SceneryCfg],
            (std::vector<std::string>{"Path=D:\\Sim\\Scenery.cfg", "1=My Airfield"}));
  // A list whose section is absent from the log stays empty rather than failing the read.
  EXPECT_TRUE(contents[core::LogList::File].empty());
}

TEST_F(LogReading, NoRunSectionMeansNoRunFile) {
  core::LogContents contents;
  core::readLog(*system, writeLog("[Path]\r\n1=x\r\n"), contents);
  EXPECT_FALSE(contents.runFile.has_value());
}

TEST_F(LogReading, AMissingLogGivesEmptyLists) {
  core::LogContents contents;
  core::readLog(*system, folder / "missing.log", contents);
  EXPECT_FALSE(contents.runFile.has_value());
  for (const auto& list : contents.lists) EXPECT_TRUE(list.empty());
}

// RecordingSystem passes calls to the real system, but fails the keyNames call for the ShortCut
// section only. Since contents is filled section by section, Path and File, read before the
// failure, keep their lines when the exception leaves readLog.
TEST_F(LogReading, AnErrorMidwayKeepsWhatWasRead) {
  const std::string path = writeLog("[Path]\r\n1=a\r\n[File]\r\n1=b\r\n[ShortCut]\r\n1=c\r\n");
  testing_support::RecordingSystem failing(*system);
  failing.fails = [](const std::string& call) { return call == "keyNames ShortCut"; };
  core::LogContents contents;
  EXPECT_THROW(core::readLog(failing, path, contents), std::runtime_error);
  EXPECT_EQ(contents[core::LogList::Path], (std::vector<std::string>{"1=a"}));
  EXPECT_EQ(contents[core::LogList::File], (std::vector<std::string>{"1=b"}));
  EXPECT_TRUE(contents[core::LogList::ShortCut].empty());
}

}  // namespace
