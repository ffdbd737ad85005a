// The removal run when things go wrong underneath it: values longer than any
// buffer, a disk that fills up, a process killed at any moment. POSIX only:
// these faults are made with setrlimit, fork and SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/removal.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "demo/installation.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::isFolder;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

// A value cut at 2,047 characters could name another, existing folder, which
// would then be deleted. Values are read whole.
TEST(RemovalFaults, ALongValueIsNeverCutIntoAnotherPath) {
  TempFolder folder;
  testing_support::IsolatedRegistry registry(folder);
  // A folder whose path is exactly 2,047 characters long...
  std::string existing = folder.path();
  while (existing.size() < 2047 - 101) existing += std::string(100, 'd') + "/";
  existing += std::string(2047 - existing.size(), 'e');
  ASSERT_EQ(existing.size(), 2047u);
  fs::create_directories(existing);
  // ...and a listed folder whose path begins with it.
  const std::string listed = existing + "-the-real-product-folder";
  writeFile(folder / "Uninstall.log", "[Path]\r\n1=" + listed + "\r\n");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.run", system->pathStyle());
  testing_support::RecordingReporter reporter;
  core::RemovalRun(*system, state, reporter, nullptr);
  EXPECT_NE(std::find(reporter.events.begin(), reporter.events.end(), "status: " + listed),
            reporter.events.end())
      << "the status shows the whole value";
  EXPECT_TRUE(isFolder(existing));
}

// A full disk (a file-size limit stands in for it) while the library is
// rewritten: the library on disk stays exactly as it was, and nothing is left
// beside it.
TEST(RemovalFaults, AFullDiskLeavesTheLibraryAsItWas) {
  TempFolder folder;
  std::string library = "[General]\r\nTitle=World\r\n";
  for (int i = 1; i <= 2000; ++i) {
    library += "[Area." + std::to_string(i) + "]\r\nTitle=Area " + std::to_string(i) +
               "\r\nLocal=Scenery\\Area" + std::to_string(i) + "\r\n";
  }
  library += "[Area.2001]\r\nTitle=My Airfield\r\n";
  const std::string path = folder / "Scenery.cfg";
  writeFile(path, library);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file-size limit's signal keeps its default action (the end of the
    // process): the uninstaller must turn it into a failed write itself.
    ::signal(SIGXFSZ, SIG_DFL);
    const struct rlimit limit { 16 * 1024, 16 * 1024 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::unique_ptr<platform::System> system = platform::makeSystem();
    int outcome = 1;
    try {
      core::RemoveSceneryAreas(*system, path, "My Airfield");
    } catch (const core::SceneryEditFailed&) {
      outcome = 0;
    }
    ::_exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed rewrite must raise";
  EXPECT_EQ(readFile(path), library);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Killed at any moment, the uninstaller never leaves the scenery library
// half-written, and a second run completes the removal.
class KilledRun : public ::testing::Test {
 protected:
  KilledRun() : registry(folder) {}

  demo::Installation layOut(const std::string& name, int extraAreas) {
    demo::Options options;
    const std::unique_ptr<platform::System> system = platform::makeSystem();
    demo::Installation in = demo::layOut(*system, folder / name, options);
    if (extraAreas > 0) {
      // A big library, so that a kill can land inside its rewrite.
      std::string more;
      for (int i = 0; i < extraAreas; ++i) {
        more += "[Area.x" + std::to_string(i) + "]\r\nTitle=Other product " + std::to_string(i) +
                "\r\nLocal=Addon Scenery\\Other " + std::to_string(i) + "\r\nLayer=9\r\n";
      }
      in.sceneryLibraryOriginal += more;
      in.sceneryLibraryExpected += more;
      writeFile(in.sceneryLibrary, in.sceneryLibraryOriginal);
    }
    return in;
  }

  pid_t start(const demo::Installation& in, long killAtEvent) {
    const std::string driver =
        fs::path(testing_support::runRecorderPath()).parent_path() / "removal_driver";
    const std::string kill = std::to_string(killAtEvent);
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("UNINSTALLER_KILL_AT_EVENT", kill.c_str(), 1);
      ::execl(driver.c_str(), driver.c_str(), in.programFolder.c_str(), nullptr);
      ::_exit(127);
    }
    return child;
  }

  static int wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  // The library is whole: as laid out, or with one or both of the product's
  // areas taken out, never anything in between.
  static void expectLibraryWhole(const demo::Installation& in, const std::string& when) {
    const std::string now = readFile(in.sceneryLibrary);
    const std::string withoutProduct = [&] {
      std::string text = in.sceneryLibraryOriginal;
      const std::size_t begin = text.find("[Area.002]");
      text.erase(begin, text.find("[Area.003]") - begin);
      return text;
    }();
    EXPECT_TRUE(now == in.sceneryLibraryOriginal || now == withoutProduct ||
                now == in.sceneryLibraryExpected)
        << when << ": the library is " << now.size() << " bytes of something else";
    for (const auto& entry : fs::directory_iterator(fs::path(in.sceneryLibrary).parent_path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "Scenery.cfg" || name.rfind("Backup_of_scenery_cfg_", 0) == 0 ||
                  entry.is_directory())
          << when << ": " << name << " was left beside the library";
    }
  }

  static void expectRemovalComplete(const demo::Installation& in, const std::string& when) {
    EXPECT_EQ(readFile(in.sceneryLibrary), in.sceneryLibraryExpected) << when;
    // The second run found a library the first had (partly) cleaned: the
    // backup is still the library as it was before either run.
    EXPECT_EQ(readFile(in.sceneryBackup), in.sceneryLibraryOriginal) << when;
    EXPECT_FALSE(exists(in.productFolder)) << when;
    EXPECT_FALSE(exists(in.sharedFolder)) << when;
    EXPECT_FALSE(exists(in.manualFile)) << when;
    EXPECT_FALSE(exists(in.shortcutFolder)) << when;
    EXPECT_FALSE(demo::registryKeyExists(in.registryKey)) << when;
    EXPECT_TRUE(exists(in.switchedOff + ".bgl")) << when;
    EXPECT_TRUE(exists(in.switchedOffDex + ".bgl")) << when;
    EXPECT_TRUE(exists(in.otherFile)) << when;
    EXPECT_FALSE(exists(in.logPath)) << when;
  }

  TempFolder folder;
  testing_support::IsolatedRegistry registry;
};

TEST_F(KilledRun, AtEveryReportedStepASecondRunCompletesTheRemoval) {
  // A kill at report N stops the run just before it, for every N until a
  // run ends by itself before its N-th report.
  long killed = 0;
  for (long killAt = 1; killAt < 1000; ++killAt) {
    const std::string when = "killed at report " + std::to_string(killAt);
    const demo::Installation in = layOut("at-" + std::to_string(killAt), 0);
    const int status = wait(start(in, killAt));
    if (WIFEXITED(status)) {
      expectRemovalComplete(in, "a run with fewer reports than " + std::to_string(killAt));
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << when;
    ++killed;
    expectLibraryWhole(in, when);
    ASSERT_TRUE(WIFEXITED(wait(start(in, 0)))) << when;
    expectRemovalComplete(in, when);
  }
  // Every step of the demo installation reports: its status texts and its
  // progress positions.
  EXPECT_GE(killed, 15) << "the run reported less than its steps do";
}

TEST_F(KilledRun, InTheMiddleOfRewritingTheLibrary) {
  // With 20,000 other areas the rewrite takes a while; kills land before,
  // inside and after it.
  for (int delayMs = 0; delayMs < 40; delayMs += 2) {
    const std::string when = "killed after " + std::to_string(delayMs) + " ms";
    const demo::Installation in = layOut("after-" + std::to_string(delayMs), 20000);
    const pid_t child = start(in, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(child, SIGKILL);
    wait(child);
    expectLibraryWhole(in, when);
    ASSERT_TRUE(WIFEXITED(wait(start(in, 0)))) << when;
    expectRemovalComplete(in, when);
  }
}

// Several products removed at the same time, each by a process of its own,
// from one scenery library: every product's areas go, every other area
// stays, and each product's backup holds its areas.
TEST(RemovalFaults, ConcurrentRemovalsFromOneLibraryLoseNoEdit) {
  constexpr int kProducts = 8;
  const std::string driver =
      fs::path(testing_support::runRecorderPath()).parent_path() / "removal_driver";
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder folder;
    testing_support::IsolatedRegistry registry(folder);
    testing_support::makeFolder(folder / "Sim");
    const std::string library = folder / "Sim/Scenery.cfg";
    std::string original = "[General]\r\nTitle=World\r\n";
    std::string expected = original;
    for (int i = 0; i < 3000; ++i) {
      const std::string other = "[Area.o" + std::to_string(i) + "]\r\nTitle=Other area " +
                                std::to_string(i) + "\r\nLayer=9\r\n";
      original += other;
      expected += other;
      if (i % 150 == 7) {
        const char product = static_cast<char>('A' + (i / 150) % kProducts);
        original += "[Area.p" + std::to_string(i) + "]\r\nTitle=Product " + product +
                    ((i / 150 / kProducts) % 2 == 0 ? " Airfield" : " Shared") + "\r\n";
      }
    }
    writeFile(library, original);
    std::vector<pid_t> children;
    for (int p = 0; p < kProducts; ++p) {
      const std::string product = std::string("Product ") + static_cast<char>('A' + p);
      const std::string addon = folder / ("addon-" + std::to_string(p) + "/");
      testing_support::makeFolder(addon);
      writeFile(addon + "Uninstall.log",
                "[General]\r\nName=" + product + "\r\n[Scenery.cfg]\r\nPath=" + library + "\r\n1=" +
                    product + " Airfield\r\n[Shared_Scenery.cfg]\r\n1=" + product + " Shared\r\n");
      const pid_t child = ::fork();
      if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(driver.c_str(), driver.c_str(), addon.c_str(), nullptr);
        ::_exit(127);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readFile(library), expected);
    for (int p = 0; p < kProducts; ++p) {
      const std::string product = std::string("Product ") + static_cast<char>('A' + p);
      const std::string backup = folder / ("Sim//Backup_of_scenery_cfg_(" + product + ").cfg");
      ASSERT_TRUE(exists(backup)) << product;
      EXPECT_NE(readFile(backup).find("Title=" + product + " Airfield"), std::string::npos)
          << product;
    }
  }
}

TEST(RemovalFaults, UnreadableFoldersAndMissingFilesDoNotStopTheRun) {
  TempFolder folder;
  testing_support::IsolatedRegistry registry(folder);
  testing_support::makeFolder(folder / "product/locked/deeper");
  ::chmod((folder / "product/locked").c_str(), 0);
  writeFile(folder / "Uninstall.log", "[Run]\r\nRun-File=" + folder.path() +
                                          "missing-run-file\r\n"
                                          "[Path]\r\n1=" +
                                          folder.path() + "product\r\n2=" + folder.path() +
                                          "missing\r\n"
                                          "[File]\r\n1=" +
                                          folder.path() + "missing.txt\r\n");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.run", system->pathStyle());
  testing_support::RecordingReporter reporter;
  core::RemovalRun(*system, state, reporter, nullptr);
  EXPECT_EQ(reporter.events.back(), "progress: 95");
  EXPECT_FALSE(exists(folder / "Uninstall.log"));
}

}  // namespace
