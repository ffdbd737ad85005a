// The removal run where POSIX links make a difference. Every path the run
// deletes, renames or tests has its "." and ".." resolved by the text first,
// as Windows resolves them, so a value never reaches through a link to the
// link's target or the target's parent.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/removal.h"
#include "core/uninstall_log.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::isFolder;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

TEST(RemovalThroughLinks, DotsAfterALinkNeverReachItsTarget) {
  TempFolder folder;
  testing_support::IsolatedRegistry registry(folder);
  // What the links point to, and what must stay of it.
  writeFile(folder / "elsewhere/target/keep.txt", "keep");
  writeFile(folder / "elsewhere/file.txt", "keep");
  writeFile(folder / "elsewhere/ABC.off", "keep");
  writeFile(folder / "elsewhere/DEF.bgl.off_dex", "keep");
  testing_support::makeFolder(folder / "elsewhere/marker");
  writeFile(folder / "far/keep.txt", "keep");
  testing_support::makeFolder(folder / "far/target");
  // Each link lies in a folder of its own, beside what its value names.
  for (const char* holder : {"dot", "dotdot", "files"}) {
    testing_support::makeFolder(folder / holder);
    const std::string target = std::string(holder) == "dotdot" ? "far/target" : "elsewhere/target";
    fs::create_directory_symlink(folder / target, folder / (std::string(holder) + "/link"));
  }
  writeFile(folder / "files/file.txt", "ours");
  writeFile(folder / "files/ABC.off", "ours");
  writeFile(folder / "files/DEF.bgl.off_dex", "ours");
  testing_support::makeFolder(folder / "shared");
  writeFile(folder / "Uninstall.log",
            "[Shared-Folder-Option]\r\n1=<folder>files/link/../marker\r\n"
            "[Shared-Folder]\r\n1=<folder>shared\r\n"
            "[Path]\r\n1=<folder>dot/link/.\r\n2=<folder>dotdot/link/..\r\n"
            "[File]\r\n1=<folder>files/link/../file.txt\r\n"
            "[Rename_File]\r\n1=<folder>files/link/../ABC\r\n"
            "[Rename_File_DEX]\r\n1=<folder>files/link/../DEF\r\n");
  std::string log = readFile(folder / "Uninstall.log");
  for (std::size_t at; (at = log.find("<folder>")) != std::string::npos;) {
    log.replace(at, 8, folder.path());
  }
  writeFile(folder / "Uninstall.log", log);

  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.run", system->pathStyle());
  testing_support::RecordingReporter reporter;
  core::RemovalRun(*system, state, reporter, nullptr);

  for (const char* kept : {"elsewhere/target/keep.txt", "far/keep.txt", "elsewhere/file.txt",
                           "elsewhere/ABC.off", "elsewhere/DEF.bgl.off_dex"}) {
    EXPECT_TRUE(exists(folder / kept) && readFile(folder / kept) == "keep") << kept;
  }
  EXPECT_FALSE(exists(folder / "elsewhere/ABC.bgl"));
  EXPECT_FALSE(exists(folder / "elsewhere/DEF.bgl"));
  // "<link>/." is the link; "<link>/.." the folder holding it.
  EXPECT_FALSE(exists(folder / "dot/link"));
  EXPECT_TRUE(isFolder(folder / "dot"));
  EXPECT_FALSE(exists(folder / "dotdot"));
  // "<link>/../name" is beside the link.
  EXPECT_FALSE(exists(folder / "files/file.txt"));
  EXPECT_TRUE(exists(folder / "files/ABC.bgl"));
  EXPECT_TRUE(exists(folder / "files/DEF.bgl"));
  // The marker beside the link does not exist, so the shared folder goes.
  EXPECT_FALSE(exists(folder / "shared"));
}

// The folder that stands for HKEY_LOCAL_MACHINE holds every program's keys;
// no list deletes or renames it, or a folder above it, however it is spelt,
// as "[Registry]" refuses HKEY_LOCAL_MACHINE itself. The product's own
// folder beside it goes.
TEST(RemovalThroughLinks, TheRegistrysFolderAndTheFoldersAboveItAreNeverDeleted) {
  TempFolder folder;
  const std::string root = folder / "var/lib/keys.off";
  testing_support::ScopedEnvironment registry("UNINSTALLER_REGISTRY_ROOT", root);
  writeFile(root + "/SOFTWARE/Other/value", "another program's");
  testing_support::makeFolder(folder / "var/product");
  fs::create_directory_symlink(folder / "var/lib", folder / "lib-link");
  // In the order of the steps that come upon them.
  const std::vector<std::string> refused = {
      folder / "var/lib",          folder / "var/lib/keys.off/", folder / "var",
      folder / "var/lib/keys.off", folder / "lib-link/keys.off", folder / "var/product/../lib",
      folder / "var/lib/keys"};
  writeFile(folder / "Uninstall.log",
            "[Path]\r\n1=" + refused[0] + "\r\n2=" + refused[1] +
                "\r\n3=" + folder / "var/product" + "\r\n[Shared-Folder]\r\n1=" + refused[2] +
                "\r\n[File]\r\n1=" + refused[3] + "\r\n[ShortCut]\r\n1=" + refused[4] +
                "\r\n2=" + refused[5] + "\r\n[Rename_File]\r\n1=" + refused[6] + "\r\n");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  testing_support::RecordingReporter reporter;
  const core::RunRecord record = core::RemovalRun(
      *system, core::uninstallStateFor(folder / "Uninstall.run", system->pathStyle()), reporter,
      nullptr);
  EXPECT_EQ(readFile(root + "/SOFTWARE/Other/value"), "another program's");
  EXPECT_FALSE(exists(folder / "var/product"));
  std::vector<std::string> expected;
  for (const std::string& value : refused) {
    expected.push_back(value + "|holds the registry, the keys of every program");
  }
  std::vector<std::string> items;
  for (const core::NotRemoved& item : record.notRemoved())
    items.push_back(item.item + "|" + item.reason);
  EXPECT_EQ(items, expected);
}

}  // namespace
