// What the look before a removal gathers: the files the run would delete,
// rename or edit, by the run's own rules, and nothing else.
#include "core/in_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/uninstall_log.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::makeFolder;
using testing_support::writeFile;

class Gathering : public ::testing::Test {
 protected:
  // The path below the scene's folder, with the system's separator.
  std::string at(std::string relative) const {
    std::replace(relative.begin(), relative.end(), '/', scene.sep());
    return scene.folder / relative;
  }
  std::vector<std::string> gathered() {
    testing_support::RecordingSystem system(*scene.system);
    system.programPathOverride = at("Addon/Uninstall.exe");
    const core::UninstallState state =
        core::uninstallStateFor(system.programPath(), system.pathStyle());
    std::vector<std::string> files = core::filesTheRunChanges(system, state);
    std::sort(files.begin(), files.end());
    return files;
  }
  static std::vector<std::string> sorted(std::vector<std::string> files) {
    std::sort(files.begin(), files.end());
    return files;
  }
  void writeLog(std::string log) {
    for (std::size_t found; (found = log.find("<folder>")) != std::string::npos;) {
      log.replace(found, 8, scene.folder.path());
    }
    std::replace(log.begin(), log.end(), '/', scene.sep());
    writeFile(at("Addon/Uninstall.log"), log);
  }

  testing_support::RunScene scene;
};

// Every list the run changes files by, with the entries it refuses or finds
// nothing at; a marker that is there keeps the shared folder out.
TEST_F(Gathering, TheFilesOfEveryListTheRunChanges) {
  writeFile(at("Addon/Uninstall.exe"), "the program itself");
  writeFile(at("Addon/readme.txt"), "x");
  writeFile(at("Addon/data/area.bgl"), "x");
  writeFile(at("shared/common.dll"), "x");
  writeFile(at("Start Menu/Product/Product.lnk"), "x");
  writeFile(at("loose.txt"), "x");
  writeFile(at("sim/fs.exe"), "x");
  writeFile(at("sim/Scenery.cfg"), "[General]\r\n");
  writeFile(at("sim/other.cfg"), "x");
  writeFile(at("scenery/ABC.off"), "x");
  writeFile(at("scenery/DEF.bgl.off_dex"), "x");
  writeFile(at("scenery/GHI.bgl"), "a switched-on file is not renamed");
  makeFolder(at("marker"));
  const std::string log =
      "[Shared-Folder-Option]\r\n1=<folder>marker-absent\r\n"
      "[Scenery.cfg]\r\nPath=<folder>sim/fs.exe\r\n1=Product area\r\n"
      "[Path]\r\n1=<folder>Addon\r\n2=relative/folder\r\n3=<folder>missing\r\n"
      "[Shared-Folder]\r\n1=<folder>shared\r\n"
      "[File]\r\n1=<folder>loose.txt\r\n2=<folder>Addon/readme.txt\r\n3=loose.txt\r\n"
      "4=<folder>gone.txt\r\n"
      "[ShortCut]\r\n1=<folder>Start Menu/Product\r\n"
      "[Rename_File]\r\n1=<folder>scenery/ABC\r\n2=<folder>scenery/GHI\r\n"
      "[Rename_File_DEX]\r\n1=<folder>scenery/DEF\r\n";
  const std::vector<std::string> always = {
      at("Addon/Uninstall.log"), at("Addon/readme.txt"),
      at("Addon/data/area.bgl"), at("Start Menu/Product/Product.lnk"),
      at("loose.txt"),           at("sim/Scenery.cfg"),
      at("scenery/ABC.off"),     at("scenery/DEF.bgl.off_dex"),
  };

  // No marker of that name: the shared folder goes too.
  writeLog(log);
  std::vector<std::string> expected = always;
  expected.push_back(at("shared/common.dll"));
  EXPECT_EQ(gathered(), sorted(expected));

  writeLog(std::string(log).replace(log.find("marker-absent"), 13, "marker"));
  EXPECT_EQ(gathered(), sorted(always));
}

TEST_F(Gathering, AValueTheRunRefusesGathersNothing) {
  writeFile(at("Addon/Uninstall.exe"), "x");
  // The root of the file system, a relative value and one that names the
  // registry's folder would each gather a whole machine, or the wrong one.
  writeLog(std::string("[Path]\r\n1=") + (scene.sep() == '/' ? "/" : "C:\\") +
           "\r\n2=.\r\n[File]\r\n1=Uninstall.exe\r\n");
  EXPECT_TRUE(gathered().empty());
}

TEST_F(Gathering, AnUnreadableLogGathersNothing) {
  writeFile(at("Addon/readme.txt"), "x");
  writeLog("[File]\r\n1=<folder>Addon/readme.txt\r\n");
  testing_support::RecordingSystem system(*scene.system);
  system.programPathOverride = at("Addon/Uninstall.exe");
  system.fails = [&](const std::string& call) {
    return call == "openProfile " + at("Addon/Uninstall.log");
  };
  const core::UninstallState state =
      core::uninstallStateFor(system.programPath(), system.pathStyle());
  EXPECT_TRUE(core::filesTheRunChanges(system, state).empty());
}

#ifndef _WIN32
// The run deletes a link as a link and never walks through it, nor into
// another mounted file system: what lies behind is not gathered.
TEST_F(Gathering, NeverThroughALink) {
  namespace fs = std::filesystem;
  writeFile(at("elsewhere/theirs.bgl"), "x");
  writeFile(at("elsewhere/folder/theirs.dll"), "x");
  writeFile(at("Addon/ours.bgl"), "x");
  fs::create_symlink(at("elsewhere/theirs.bgl"), at("Addon/link.bgl"));
  fs::create_directory_symlink(at("elsewhere/folder"), at("Addon/linked"));
  fs::create_directory_symlink(at("elsewhere/folder"), at("folderlink"));
  writeLog(
      "[Path]\r\n1=<folder>Addon\r\n2=<folder>folderlink\r\n3=<folder>Addon/linked/..\r\n"
      "[File]\r\n1=<folder>Addon/link.bgl\r\n");
  const std::vector<std::string> files = gathered();
  for (const std::string& file : files) {
    EXPECT_EQ(file.find("elsewhere"), std::string::npos) << file;
    EXPECT_EQ(file.find("linked"), std::string::npos) << file;
  }
  EXPECT_NE(std::find(files.begin(), files.end(), at("Addon/ours.bgl")), files.end());
}
#endif

}  // namespace
