// The POSIX self-removal script, run for real by the shell.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/functions.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::TempFolder;
using testing_support::writeFile;

// Runs the script with /bin/sh in a forked child and returns the raw waitpid status, so callers
// must decode it with WIFEXITED and WEXITSTATUS. If exec fails, the child leaves through _exit
// with 127. This skips the exit handlers and test framework state it copied from the parent, which
// a plain exit would run a second time.
int runScript(const std::string& script) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", script.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// One program folder to set up. When otherFileStays is true, a readme is put beside the program,
// and the folder must then survive because it is not empty.
struct Case {
  const char* folderName;
  bool otherFileStays;
};

TEST(SelfRemovalScript, DeletesTheProgramThenItsEmptyFolderThenItself) {
  // Names with blanks, quotes, dollar signs and 8-bit bytes reach the shell
  // whole.
  const Case cases[] = {
      {"Addon", false},
      {"My 'Quoted' $HOME Fl\xFCgh\xE4"
       "fen",
       false},
      {"Addon with other files", true},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    // The trailing slash lets the program path be built by appending the file name, and it is the
    // form the script is given for the folder.
    const std::string programFolder = folder / c.folderName + "/";
    const std::string program = programFolder + "Uninstall.run";
    writeFile(program, "program");
    if (c.otherFileStays) writeFile(programFolder + "readme.txt", "another file");
    const std::string script = folder / "uis1234.sh";
    writeFile(script,
              core::selfRemovalScript(platform::PathStyle::Posix, program, programFolder, script));
    const int status = runScript(script);
    // A script that ran to its end leaves with status 0. A signal or a failed exec (127) fails
    // here, before the file checks tell what was left behind.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.folderName;
    EXPECT_FALSE(exists(program)) << c.folderName;
    EXPECT_EQ(exists(programFolder), c.otherFileStays) << c.folderName;
    EXPECT_FALSE(exists(script)) << c.folderName;
  }
}

// writeOwnFile must create a fresh file. It returns false for a symlink, leaving the target's
// bytes alone, and for a file it wrote before, keeping the first contents.
TEST(SelfRemovalScript, ScriptsAreNeverWrittenThroughSomethingAlreadyThere) {
  TempFolder folder;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  writeFile(folder / "target", "someone else's");
  ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "uis1.sh").c_str()), 0);
  EXPECT_FALSE(system->writeOwnFile(folder / "uis1.sh", "rm -rf /\n"));
  EXPECT_EQ(testing_support::readFile(folder / "target"), "someone else's");
  EXPECT_TRUE(system->writeOwnFile(folder / "uis2.sh", "exit 0\n"));
  EXPECT_FALSE(system->writeOwnFile(folder / "uis2.sh", "exit 1\n"));
  EXPECT_EQ(testing_support::readFile(folder / "uis2.sh"), "exit 0\n");
}

}  // namespace
