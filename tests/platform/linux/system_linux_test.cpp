// Semantics of the Linux layer that have no Windows twin to share a table
// with: links, permissions, the registry's folder tree, detached launches and
// the crash guard of hooks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "app/gtk/run_claim.h"
#include "core/scenery.h"
#include "platform/inspect.h"
#include "platform/linux/handles_linux.h"
#include "core/removal.h"
#include "core/uninstall_log.h"
#include "platform/linux/system_linux.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::isFolder;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

using ScopedFdForTest = platform::linux_os::ScopedFd;

class LinuxLayer : public ::testing::Test {
 protected:
  TempFolder folder;
  platform::linux_os::LinuxSystem system{folder / "registry"};
};

TEST_F(LinuxLayer, FolderDeletionRemovesLinksWithoutFollowingThem) {
  writeFile(folder / "outside/keep.txt", "must stay");
  writeFile(folder / "tree/a/b/file.bin", "x");
  writeFile(folder / "tree/read-only.txt", "x");
  ::chmod((folder / "tree/read-only.txt").c_str(), 0444);
  ::mkdir((folder / "tree/locked").c_str(), 0700);
  writeFile(folder / "tree/locked/inside.txt", "x");
  ::chmod((folder / "tree/locked").c_str(), 0);
  fs::create_directory_symlink(folder / "outside", folder / "tree/a/link-to-outside");
  fs::create_symlink(folder / "outside/keep.txt", folder / "tree/file-link");

  EXPECT_TRUE(system.deleteFolderTree(folder / "tree"));
  EXPECT_FALSE(exists(folder / "tree"));
  EXPECT_EQ(readFile(folder / "outside/keep.txt"), "must stay");
}

TEST_F(LinuxLayer, FolderDeletionOfALinkRemovesOnlyTheLink) {
  writeFile(folder / "target/keep.txt", "must stay");
  fs::create_directory_symlink(folder / "target", folder / "link");
  EXPECT_TRUE(system.deleteFolderTree(folder / "link/"));
  EXPECT_FALSE(exists(folder / "link"));
  EXPECT_EQ(readFile(folder / "target/keep.txt"), "must stay");
}

// Runs `body` in a child process and returns what it wrote: the child's
// findings, empty when everything held. A child that does not end normally is
// a finding too.
std::string inChild(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const std::string findings = body();
    const ssize_t written = ::write(channel[1], findings.data(), findings.size());
    ::_exit(written == static_cast<ssize_t>(findings.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string findings;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    findings.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status))
    findings += "the child died of signal " + std::to_string(WTERMSIG(status));
  return findings;
}

constexpr std::string_view kSkip = "skip: ";

// A mount point is a root: never deleted, never emptied, and a deletion never
// crosses into a file system mounted inside the tree, a bind mount of a
// folder of the same file system included. The mounts are made in a mount
// namespace of the child's own, so they vanish with it whatever happens.
TEST_F(LinuxLayer, FolderDeletionStaysOnItsOwnFileSystem) {
  writeFile(folder / "tree/a/file.txt", "x");
  testing_support::makeFolder(folder / "tree/mnt");
  testing_support::makeFolder(folder / "tree/b/bound");
  writeFile(folder / "elsewhere/keep.txt", "keep");
  testing_support::makeFolder(folder / "mounted");
  const std::string findings = inChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("test", (folder / "tree/mnt").c_str(), "tmpfs", 0, nullptr) != 0 ||
        ::mount("test", (folder / "mounted").c_str(), "tmpfs", 0, nullptr) != 0 ||
        ::mount((folder / "elsewhere").c_str(), (folder / "tree/b/bound").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
      return std::string(kSkip) + "mounting is not permitted here: " + std::strerror(errno);
    }
    writeFile(folder / "tree/mnt/inner/data.txt", "on another file system");
    writeFile(folder / "mounted/data.txt", "on another file system");
    std::string found;
    auto expect = [&](bool held, const std::string& what) {
      if (!held) found += what + "\n";
    };
    expect(system.namesRoot(folder / "mounted"), "a mount point is a root");
    expect(system.namesRoot(folder / "mounted/"), "a mount point spelt with \"/\" is a root");
    expect(system.namesRoot(folder / "tree/b/bound"), "a bind mount is a root");
    expect(!system.namesRoot(folder / "tree"), "a folder holding a mount is no root");
    expect(!system.namesRoot(folder / "tree/mnt/inner"), "a folder in a mount is no root");
    expect(!system.deleteFolderTree(folder / "mounted"), "deleting a mount point fails");
    expect(exists(folder / "mounted/data.txt"), "the mounted file system stays whole");
    expect(!system.deleteFolderTree(folder / "tree"), "a tree with mounts is not deleted whole");
    expect(!exists(folder / "tree/a"), "the tree's own folders go");
    expect(exists(folder / "tree/mnt/inner/data.txt"), "a mount in the tree is left alone");
    expect(exists(folder / "elsewhere/keep.txt"), "a bind mount in the tree is left alone");
    expect(isFolder(folder / "tree/b/bound"), "a bind mount's folder stays");
    // What stays is named, each with why: here the mounts.
    std::vector<std::string> left;
    for (const platform::TreeRemnant& remnant : system.deleteTreeRemnants(folder / "tree")) {
      left.push_back(remnant.path + ": " + remnant.error);
    }
    std::sort(left.begin(), left.end());
    expect(
        left ==
            std::vector<std::string>{folder / "tree/b/bound: another file system is mounted there",
                                     folder / "tree/mnt: another file system is mounted there"},
        "the mounts are what stays");
    return found;
  });
  if (findings.starts_with(kSkip)) GTEST_SKIP() << findings.substr(kSkip.size());
  EXPECT_EQ(findings, "");
  EXPECT_EQ(readFile(folder / "elsewhere/keep.txt"), "keep");
}

// A folder's names are read in one pass (for the preview of many absent
// files) only on a file system known to find names byte for byte as it
// lists them; on any other (here ramfs, which the list does not name) and
// for a folder larger than asked, the caller looks at each file instead.
TEST_F(LinuxLayer, AFolderIsListedOnlyWhereItsNamesAreFoundAsListed) {
  testing_support::makeFolder(folder / "listed");
  testing_support::makeFolder(folder / "unknown");
  const std::string findings = inChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("test", (folder / "listed").c_str(), "tmpfs", 0, nullptr) != 0 ||
        ::mount("test", (folder / "unknown").c_str(), "ramfs", 0, nullptr) != 0) {
      return std::string(kSkip) + "mounting is not permitted here: " + std::strerror(errno);
    }
    for (const char* name : {"b.dat", "A.dat", "a.dat", ".hidden"}) {
      writeFile(folder / "listed/" + name, "x");
      writeFile(folder / "unknown/" + name, "x");
    }
    testing_support::makeFolder(folder / "listed/sub");
    std::string found;
    const auto names = platform::inspect::folderNames(folder / "listed", 100);
    if (names != std::vector<std::string>{".hidden", "A.dat", "a.dat", "b.dat", "sub"})
      found += "the names of a tmpfs folder, sorted, without \".\" and \"..\"\n";
    if (platform::inspect::folderNames(folder / "listed", 2))
      found += "a folder of more entries than asked is not read\n";
    if (platform::inspect::folderNames(folder / "unknown", 100))
      found += "a folder of a file system not known to find names as listed is not read\n";
    if (platform::inspect::folderNames(folder / "missing", 100) ||
        platform::inspect::folderNames(folder / "listed/b.dat", 100))
      found += "no names for a folder that is not there or is a file\n";
    return found;
  });
  if (findings.starts_with(kSkip)) GTEST_SKIP() << findings.substr(kSkip.size());
  EXPECT_EQ(findings, "");
}

// What a tree's deletion could not delete is named, deepest first, each with
// the error of the call that failed on it: a file in a folder of another
// owner (EACCES), and a file in someone else's sticky folder, which unlink
// refuses with EPERM as it refuses folders, and which is no folder for all
// that. What could go went.
TEST_F(LinuxLayer, WhatATreeLeavesIsNamedWithItsOwnError) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to make files of another owner";
  const std::string tree = folder / "tree";
  writeFile(tree + "/free.txt", "x");
  writeFile(tree + "/open/x.txt", "x");
  writeFile(tree + "/locked/a.dat", "a");
  writeFile(tree + "/sticky/s.txt", "s");
  for (const char* path : {"", "/free.txt", "/open", "/open/x.txt"}) {
    ASSERT_EQ(::chown((tree + path).c_str(), 65534, 65534), 0) << path;
  }
  ::chmod(folder.path().c_str(), 0755);
  ::chmod((tree + "/sticky").c_str(), 01777);
  const std::string findings = inChild([&]() -> std::string {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string(kSkip) + "setuid failed";
    if (system.deleteFolderTree(tree)) return "the tree was deleted whole";
    std::string found;
    for (const platform::TreeRemnant& remnant : system.deleteTreeRemnants(tree)) {
      found += remnant.path + ": " + remnant.error + "\n";
    }
    return found;
  });
  if (findings.starts_with(kSkip)) GTEST_SKIP() << findings.substr(kSkip.size());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < findings.size();) {
    const std::size_t end = findings.find('\n', at);
    lines.push_back(findings.substr(at, end - at));
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{tree + "/locked/a.dat: Permission denied (EACCES)",
                                      tree + "/sticky/s.txt: Operation not permitted (EPERM)"}));
  EXPECT_FALSE(exists(tree + "/free.txt"));
  EXPECT_FALSE(exists(tree + "/open"));
  EXPECT_EQ(readFile(tree + "/locked/a.dat"), "a");
}

// Folders the deletion made writable to empty them that stay, because a
// file system mounted inside them does (the one thing root cannot delete
// here), get their own modes back, whatever their kind; owner, group and
// ACL are as they were, and what could go went. The mount is made in a
// mount namespace of the child's own.
TEST_F(LinuxLayer, AFolderThatStaysKeepsItsMode) {
  struct Row {
    const char* folder;  // below the tree; "" is the tree itself
    mode_t mode;
  };
  const Row rows[] = {
      {"", 0555},                // the top, read-only
      {"setgid", 02550},         // set-group-id, no write for anyone
      {"setgid/sticky", 01755},  // sticky, nested
      {"private", 0700},         // writable already: nothing to give back
      {"private/a", 0555},       // nested three deep, each of its own kind
      {"private/a/b", 02750},    //
      {"private/a/b/c", 0500},   //
      {"locked", 0},             // not even its owner may open it
      {"acl", 0550},             // with an ACL, whose mask the mode holds
  };
  const std::string tree = folder / "tree";
  // Each leaf holds a mount; every folder above one stays.
  const char* const mounts[] = {"setgid/sticky/mnt", "private/a/b/c/mnt", "locked/mnt", "acl/mnt"};
  for (const char* mount : mounts) testing_support::makeFolder(tree + "/" + mount);
  writeFile(tree + "/goes/file.txt", "x");
  writeFile(tree + "/setgid/file.txt", "x");
  ::chmod((tree + "/goes").c_str(), 0555);
  ASSERT_EQ(::chown((tree + "/setgid").c_str(), 65534, 65534), 0);

  const std::string findings = inChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string(kSkip) + "mounting is not permitted here: " + std::strerror(errno);
    }
    for (const char* mount : mounts) {
      if (::mount("test", (tree + "/" + mount).c_str(), "tmpfs", 0, nullptr) != 0) {
        return std::string(kSkip) + "mounting is not permitted here: " + std::strerror(errno);
      }
    }
    // user::r-x user:65534:r-x group::r-x mask::r-x other::---, mode 0550
    const unsigned char acl[] = {2,    0,    0,    0,    1,    0,    5,    0,    0xFF, 0xFF, 0xFF,
                                 0xFF, 2,    0,    5,    0,    0xFE, 0xFF, 0,    0,    4,    0,
                                 5,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0,    5,    0,    0xFF,
                                 0xFF, 0xFF, 0xFF, 0x20, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF};
    const std::string aclFolder = tree + "/acl";
    const bool withAcl =
        ::setxattr(aclFolder.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    auto aclOf = [&] {
      std::string bytes(256, '\0');
      const ssize_t got =
          ::getxattr(aclFolder.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
      bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
      return bytes;
    };
    const std::string aclBefore = aclOf();
    struct stat ownerBefore {};
    ::stat((tree + "/setgid").c_str(), &ownerBefore);
    // Deepest first: a folder without write or search is still made by root.
    for (auto row = std::rbegin(rows); row != std::rend(rows); ++row) {
      if (row->folder != std::string("acl") || !withAcl) {
        ::chmod((tree + (*row->folder ? "/" : "") + row->folder).c_str(), row->mode);
      }
    }
    const bool deleted = system.deleteFolderTree(tree);
    std::string found;
    if (deleted) found += "the deletion of a tree with mounts reported success\n";
    if (exists(tree + "/goes") || exists(tree + "/setgid/file.txt")) {
      found += "what could go stayed\n";
    }
    for (const Row& row : rows) {
      struct stat st {};
      const std::string path = tree + (*row.folder ? "/" : "") + row.folder;
      if (::stat(path.c_str(), &st) != 0) {
        found += std::string("[") + row.folder + "] is gone\n";
        continue;
      }
      if ((st.st_mode & 07777) != row.mode) {
        char text[64];
        std::snprintf(text, sizeof text, "%04o, not %04o", st.st_mode & 07777, row.mode);
        found += std::string("[") + row.folder + "] has the mode " + text + "\n";
      }
    }
    struct stat ownerAfter {};
    ::stat((tree + "/setgid").c_str(), &ownerAfter);
    if (ownerAfter.st_uid != ownerBefore.st_uid || ownerAfter.st_gid != ownerBefore.st_gid) {
      found += "the owner changed\n";
    }
    if (withAcl && aclOf() != aclBefore) found += "the ACL changed\n";
    // The modes as they were made, for the folder's own clean-up.
    for (const Row& row : rows) {
      ::chmod((tree + (*row.folder ? "/" : "") + row.folder).c_str(), 0700);
    }
    return found;
  });
  if (findings.starts_with(kSkip)) GTEST_SKIP() << findings.substr(kSkip.size());
  EXPECT_EQ(findings, "");
}

// A tree of 10,000 levels is deleted whole under a limit of 256 open files and
// a stack of 1 MB, as "rm -rf" deletes it: the walk's descriptors and stack
// do not grow with the depth.
TEST_F(LinuxLayer, AVeryDeepTreeIsDeletedUnderSmallLimits) {
  constexpr int kDepth = 10000;
  const std::string top = folder / "deep";
  testing_support::makeFolder(top);
  {
    // Made level by level through descriptors: the whole path is far longer
    // than any path the kernel takes.
    platform::linux_os::ScopedFd level(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; depth < kDepth && level; ++depth) {
      if (depth % 1000 == 0) {
        platform::linux_os::ScopedFd file(
            ::openat(level.get(), "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
      }
      ASSERT_EQ(::mkdirat(level.get(), "d", 0700), 0) << "at depth " << depth;
      level.reset(::openat(level.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_TRUE(level);
  }
  const std::string findings = inChild([&]() -> std::string {
    const struct rlimit files { 256, 256 };
    const struct rlimit stack { 1024 * 1024, 1024 * 1024 };
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || ::setrlimit(RLIMIT_STACK, &stack) != 0) {
      return "the limits could not be set";
    }
    return system.deleteFolderTree(top) ? "" : "the deletion reported failure";
  });
  EXPECT_EQ(findings, "");
  EXPECT_FALSE(exists(top));
  // A failed deletion leaves a tree too deep for the folder's own clean-up.
  if (exists(top)) {
    EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
  }
}

TEST_F(LinuxLayer, FileOperationsKeepWindowsSemantics) {
  writeFile(folder / "ro", "x");
  ASSERT_TRUE(system.setFileAttributes(folder / "ro", platform::kAttributeReadOnly));
  EXPECT_EQ(system.fileAttributes(folder / "ro"), platform::kAttributeReadOnly);
  EXPECT_FALSE(system.deleteFile(folder / "ro")) << "a read-only file is not deleted";
  ASSERT_TRUE(system.setFileAttributes(folder / "ro", 0));
  EXPECT_EQ(system.fileAttributes(folder / "ro"), platform::kAttributeNormal);
  EXPECT_TRUE(system.deleteFile(folder / "ro"));

  writeFile(folder / "a.off", "a");
  writeFile(folder / "a.bgl", "b");
  EXPECT_FALSE(system.moveFile(folder / "a.off", folder / "a.bgl")) << "never replaces";
  EXPECT_EQ(readFile(folder / "a.bgl"), "b");
  EXPECT_TRUE(system.moveFile(folder / "a.off", folder / "c.bgl"));

  EXPECT_TRUE(system.copyFile(folder / "c.bgl", folder / "a.bgl")) << "copy replaces";
  EXPECT_EQ(readFile(folder / "a.bgl"), "a");

  testing_support::makeFolder(folder / "dir");
  EXPECT_FALSE(system.isRegularFile(folder / "dir"));
  EXPECT_FALSE(system.deleteFile(folder / "dir"));
  EXPECT_EQ(system.fileAttributes(folder / "dir") & platform::kAttributeDirectory,
            platform::kAttributeDirectory);
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  EXPECT_TRUE(system.isRegularFile(folder / "dangling"));
  EXPECT_EQ(system.fileAttributes(folder / "missing"), platform::kInvalidAttributes);
}

TEST_F(LinuxLayer, AnEditOfALinkedLibraryKeepsTheLink) {
  writeFile(folder / "real/Scenery.cfg", "[A]\r\n[B]\r\n");
  fs::create_symlink(folder / "real/Scenery.cfg", folder / "Scenery.cfg");
  EXPECT_TRUE(system.eraseProfileSections(folder / "Scenery.cfg", {"A"}));
  EXPECT_TRUE(fs::is_symlink(folder / "Scenery.cfg"));
  EXPECT_EQ(readFile(folder / "real/Scenery.cfg"), "[B]\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), fs::directory_iterator()), 1)
      << "no temporary file is left beside the library";
}

TEST_F(LinuxLayer, RootsAreRecognisedThroughTheFileSystemToo) {
  EXPECT_TRUE(system.namesRoot("/"));
  fs::create_directory_symlink("/", folder / "to-root");
  EXPECT_TRUE(system.namesRoot(folder / "to-root"));
  EXPECT_FALSE(system.namesRoot(folder.path()));
}

TEST_F(LinuxLayer, TheRegistryIsAFolderTreeMatchedWithoutCase) {
  for (const char* key :
       {"Software/Vendor/Beta", "Software/Vendor/alpha", "Software/Vendor/Gamma/x"}) {
    fs::create_directories(fs::path(folder / "registry") / key);
  }
  writeFile(folder / "registry/Software/Vendor/alpha/value", "data");
  std::unique_ptr<platform::RegistryKey> vendor = system.openKey(nullptr, "\\SOFTWARE\\vendor");
  ASSERT_NE(vendor, nullptr);
  EXPECT_EQ(system.openKey(nullptr, "SOFTWARE\\nobody"), nullptr);
  EXPECT_EQ(system.openKey(vendor.get(), ".."), nullptr) << "no way out of the tree";

  const std::optional<platform::RegistryKeyInfo> info = system.queryKeyInfo(*vendor);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->subkeyCount, 3u);
  EXPECT_EQ(info->maxSubkeyNameLength, 5u);
  EXPECT_EQ(system.enumKey(*vendor, 0, 6), "alpha") << "sorted without regard to case";
  EXPECT_EQ(system.enumKey(*vendor, 2, 6), "Gamma");
  EXPECT_EQ(system.enumKey(*vendor, 2, 5), std::nullopt) << "the capacity counts the NUL";
  EXPECT_EQ(system.enumKey(*vendor, 3, 6), std::nullopt);

  EXPECT_FALSE(system.deleteKey(vendor.get(), "GAMMA")) << "a key with subkeys stays";
  EXPECT_TRUE(system.deleteKey(vendor.get(), "ALPHA")) << "its values go with it";
  EXPECT_FALSE(isFolder(folder / "registry/Software/Vendor/alpha"));
  EXPECT_EQ(system.enumKey(*vendor, 0, 6), "Beta") << "the enumeration goes on without it";
  EXPECT_EQ(system.enumKey(*vendor, 2, 6), std::nullopt);
  EXPECT_FALSE(system.deleteKey(nullptr, "")) << "the root itself is never deleted";
  EXPECT_FALSE(system.deleteKey(nullptr, "\\"));
  EXPECT_TRUE(isFolder(folder / "registry"));
}

TEST_F(LinuxLayer, LaunchStartsAProgramDetachedAndLeavesNoZombie) {
  const std::string record = folder / "run-record.txt";
  testing_support::ScopedEnvironment recordEnv("UNINSTALLER_RUN_RECORD", record);
  EXPECT_TRUE(system.launch(nullptr, testing_support::runRecorderPath(), "/opt/My Sim/Addon/"));
  ASSERT_TRUE(testing_support::waitForFile(record));
  EXPECT_EQ(readFile(record), "/opt/My Sim/Addon/\n");
  // The short-lived intermediate process was reaped; nothing else is ours.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(LinuxLayer, LaunchOpensADocumentWithTheDesktopsOpener) {
  // A stand-in for xdg-open records what it was asked to open.
  const std::string opener = folder / "bin/xdg-open";
  writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + folder.path() +
                        "opened.part\"\n"
                        "/bin/mv \"" +
                        folder.path() + "opened.part\" \"" + folder.path() + "opened\"\n");
  ::chmod(opener.c_str(), 0755);
  testing_support::ScopedEnvironment path("PATH", folder / "bin");
  writeFile(folder / "readme.txt", "read me");
  EXPECT_TRUE(system.launch(nullptr, folder / "readme.txt", folder.path()));
  ASSERT_TRUE(testing_support::waitForFile(folder / "opened"));
  EXPECT_EQ(readFile(folder / "opened"), folder / "readme.txt\n");
}

// A file that cannot be executed is not started, and the launch says why:
// an executable without "#!" is no program to the kernel (ENOEXEC).
TEST_F(LinuxLayer, ALaunchThatCannotStartTellsWhy) {
  writeFile(folder / "no-interpreter", "echo no #! line\n");
  ::chmod((folder / "no-interpreter").c_str(), 0755);
  struct Row {
    std::string file;
    std::string error;
  };
  for (const Row& row : {Row{folder / "no-interpreter", "Exec format error (ENOEXEC)"},
                         Row{folder / "missing", "No such file or directory (ENOENT)"},
                         Row{folder.path(), "Is a directory (EISDIR)"}}) {
    errno = 0;
    EXPECT_FALSE(system.launch(nullptr, row.file, folder.path())) << row.file;
    EXPECT_EQ(system.lastError(), row.error) << row.file;
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child is left behind";
}

// Only "no such file or folder" is absent. What a user cannot reach (a
// folder on the way that is not theirs), or a name longer than the system
// takes, is unknown, with the error. Run as an unprivileged user in a child,
// as root reaches everything.
TEST_F(LinuxLayer, LookupsTellAbsentFromUnknown) {
  writeFile(folder / "open/file.txt", "x");
  writeFile(folder / "closed/file.txt", "x");
  testing_support::makeFolder(folder / "closed/folder");
  ::chmod(folder.path().c_str(), 0755);
  ::chmod((folder / "open").c_str(), 0755);
  ::chmod((folder / "closed").c_str(), 0700);
  // And a registry key below a key folder that is not the user's.
  testing_support::makeFolder(folder / "registry/SOFTWARE/Closed/Inner");
  ::chmod((folder / "registry").c_str(), 0755);
  ::chmod((folder / "registry/SOFTWARE").c_str(), 0755);
  ::chmod((folder / "registry/SOFTWARE/Closed").c_str(), 0700);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    using platform::Presence;
    auto is = [&](const platform::FileLookup& found, Presence presence, const char* error) {
      return found.presence == presence && found.error == error;
    };
    const std::string tooLong = folder / std::string(300, 'n');
    const bool ok =
        is(system.lookUpRegularFile(folder / "open/file.txt"), Presence::Present, "") &&
        is(system.lookUpRegularFile(folder / "open/missing"), Presence::Absent, "") &&
        is(system.lookUpRegularFile(folder / "open/file.txt/below"), Presence::Absent, "") &&
        is(system.lookUpRegularFile(folder / "closed/file.txt"), Presence::Unknown,
           "Permission denied (EACCES)") &&
        is(system.lookUpAttributes(folder / "closed/folder"), Presence::Unknown,
           "Permission denied (EACCES)") &&
        is(system.lookUpAttributes(folder / "closed/missing"), Presence::Unknown,
           "Permission denied (EACCES)") &&
        is(system.lookUpAttributes(tooLong), Presence::Unknown,
           "File name too long (ENAMETOOLONG)") &&
        is(system.lookUpRegularFile(tooLong), Presence::Unknown,
           "File name too long (ENAMETOOLONG)") &&
        !system.isRegularFile(folder / "closed/file.txt") &&
        system.fileAttributes(folder / "closed/folder") == platform::kInvalidAttributes &&
        // A log there that cannot be read is no missing log.
        system.openProfile(folder / "closed/file.txt")->readFailure() ==
            "Permission denied (EACCES)" &&
        !system.openProfile(folder / "open/missing")->readFailure() &&
        !system.openProfile(folder / "open/file.txt")->readFailure() &&
        is(system.lookUpKey("software"), Presence::Present, "") &&
        is(system.lookUpKey("SOFTWARE\\Missing"), Presence::Absent, "") &&
        is(system.lookUpKey("SOFTWARE\\Closed\\Inner"), Presence::Unknown,
           "Permission denied (EACCES)");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << (WEXITSTATUS(status) == 2 ? "could not drop root" : "a lookup answered wrongly");
}

// A FIFO at a log's place is there but is no file to read.
TEST_F(LinuxLayer, AFifoIsAProfileThatCannotBeRead) {
  ASSERT_EQ(::mkfifo((folder / "Uninstall.log").c_str(), 0600), 0);
  EXPECT_EQ(system.openProfile(folder / "Uninstall.log")->readFailure(),
            "Invalid argument (EINVAL)");
  EXPECT_EQ(system.openProfile(folder.path())->readFailure(), "Is a directory (EISDIR)");
}

// The folder that holds the registry, and every folder above it, however it
// is spelt; not a key in it, not a folder beside it, not a link to it (a
// link is removed as a link).
TEST_F(LinuxLayer, TheRegistrysFolderAndTheFoldersAboveItAreKnown) {
  platform::linux_os::LinuxSystem deep{folder / "var/lib/keys"};
  testing_support::makeFolder(folder / "var/lib/keys/SOFTWARE");
  testing_support::makeFolder(folder / "var/lib/other");
  fs::create_directory_symlink(folder / "var/lib", folder / "link-to-lib");
  for (const std::string& path :
       {folder / "var/lib/keys", folder / "var/lib/keys/", folder / "var/lib", folder / "var",
        folder.path(), folder / "var/lib/other/..", std::string("/"),
        folder / "link-to-lib/keys"}) {
    EXPECT_TRUE(deep.namesRegistry(path)) << path;
  }
  for (const std::string& path : {folder / "var/lib/keys/SOFTWARE", folder / "var/lib/other",
                                  folder / "link-to-lib", folder / "missing", std::string()}) {
    EXPECT_FALSE(deep.namesRegistry(path)) << path;
  }
}

// A key folder exchanged for a link to another folder while its key is
// deleted (someone else can write in the key's parent): nothing in the other
// folder goes, however the exchanges fall. A thread swaps the folder and a
// link to the other folder, each in one step, for as long as the run takes,
// so that the key's name always leads to one of them.
TEST_F(LinuxLayer, AKeyFolderExchangedForALinkNeverLeadsTheDeletionElsewhere) {
  testing_support::IsolatedRegistry registry(folder);
  const std::string key = folder / "registry-HKLM/SOFTWARE/Vendor/Product";
  const std::string link = key + ".link";
  const std::string outside = folder / "outside";
  constexpr int kValues = 2000;
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& where : {key, outside}) {
      testing_support::makeFolder(where);
      for (int i = 0; i < kValues; ++i) {
        ScopedFdForTest file(::open((where + "/value-" + std::to_string(i)).c_str(),
                                    O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      }
    }
    fs::create_directory_symlink(outside, link);
    writeFile(folder / "Uninstall.log", "[Registry]\r\n1=SOFTWARE\\Vendor\\Product\r\n");
    const std::unique_ptr<platform::System> native = platform::makeSystem();
    std::atomic<bool> done{false};
    std::thread racer([&] {
      while (!done) {
        ::renameat2(AT_FDCWD, key.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
      }
    });
    testing_support::RecordingReporter reporter;
    core::RemovalRun(*native,
                     core::uninstallStateFor(folder / "Uninstall.run", native->pathStyle()),
                     reporter, nullptr);
    done = true;
    racer.join();
    int kept = 0;
    for (int i = 0; i < kValues; ++i)
      kept += exists(outside + "/value-" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(kept, kValues) << "round " << round << ": files outside the registry were deleted";
    fs::remove_all(key);
    fs::remove_all(link);
    fs::remove_all(outside);
  }
}

TEST_F(LinuxLayer, HooksThatCrashOrThrowAreContained) {
  const std::string library = testing_support::hookLibraryPath();
  auto besideIt = [&](const std::string& name) {
    return (fs::path(library).parent_path() / name).string();
  };
  struct sigaction segvBefore {
  }, abortBefore{};
  ::sigaction(SIGSEGV, nullptr, &segvBefore);
  ::sigaction(SIGABRT, nullptr, &abortBefore);
  using platform::HookOutcome;
  struct Row {
    std::string library, routine;
    HookOutcome outcome;
  };
  const Row rows[] = {
      {library, "Record", HookOutcome::Called},
      {library, "Crash", HookOutcome::Raised},
      {library, "Throw", HookOutcome::Raised},
      {library, "Crash", HookOutcome::Raised},  // a second crash is caught as well
      {library, "Missing", HookOutcome::RoutineNotFound},
      {folder / "none.so", "Record", HookOutcome::LibraryNotLoaded},
      {"", "main", HookOutcome::LibraryNotLoaded},  // an empty name is not the program itself
      // Failures outside the routine, and a routine that ends the process.
      {besideIt("faulty_hook_load-crash.so"), "Record", HookOutcome::Raised},
      {besideIt("faulty_hook_unload-crash.so"), "Record", HookOutcome::Raised},
      {besideIt("faulty_hook_load-throw.so"), "Record", HookOutcome::Raised},
      {besideIt("faulty_hook_load-abort.so"), "Record", HookOutcome::Raised},
      {besideIt("faulty_hook_unload-crash.so"), "Exit", HookOutcome::Raised},
      {besideIt("faulty_hook_unload-crash.so"), "Abort", HookOutcome::Raised},
      {library, "Record", HookOutcome::Called},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(system.callHook(row.library, row.routine, "a", nullptr, "c"), row.outcome)
        << row.library << " " << row.routine;
  }
  // The process's own handlers are as they were.
  struct sigaction segvAfter {
  }, abortAfter{};
  ::sigaction(SIGSEGV, nullptr, &segvAfter);
  ::sigaction(SIGABRT, nullptr, &abortAfter);
  EXPECT_EQ(segvAfter.sa_handler, segvBefore.sa_handler);
  EXPECT_EQ(abortAfter.sa_handler, abortBefore.sa_handler);
}

// A hook that starts a helper and returns ends its call then, not when the
// helper ends, and the helper holds nothing of the uninstaller's: the run's
// claim is free again once the run is over, while the helper still sleeps.
TEST_F(LinuxLayer, AHooksHelperHoldsNeitherTheCallNorTheClaim) {
  const std::string claims = folder / "claims";
  ASSERT_EQ(::mkdir(claims.c_str(), 0700), 0);
  const std::string key = "helper-" + testing_support::randomSuffix();
  std::optional<app::gtk::RunClaim> claim(std::in_place, key, claims);
  ASSERT_TRUE(claim->held());
  const std::string pidFile = folder / "helper.pid";
  EXPECT_EQ(system.callHook(testing_support::besideTestProgram("helper_hook.so"), "StartHelper",
                            pidFile.c_str(), nullptr, nullptr),
            platform::HookOutcome::Called);
  ASSERT_TRUE(exists(pidFile));
  const pid_t helper = std::stoi(readFile(pidFile));
  EXPECT_FALSE(exists(pidFile + ".ended")) << "the call waited for the helper to end";
  // Should the uninstaller be killed, a descriptor of its claim the helper
  // held would keep the claim: the helper holds none but the standard
  // streams and the end of the pipe its hook reported through.
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(helper) + "/fd")) {
    const std::string target = fs::read_symlink(entry.path()).string();
    if (std::stoi(entry.path().filename().string()) > 2 && !target.starts_with("pipe:")) {
      held.push_back(target);
    }
  }
  EXPECT_EQ(held, std::vector<std::string>{});
  claim.reset();
  EXPECT_TRUE(app::gtk::RunClaim(key, claims).held()) << "the hook's helper keeps the claim";
  ::kill(helper, SIGKILL);
}

// A FIFO named as the hook library is never loaded: loading it would wait
// for a writer forever.
TEST_F(LinuxLayer, AFifoIsNoHookLibrary) {
  const std::string fifo = folder / "hook.so";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    ::_exit(system.callHook(fifo, "Record", nullptr, nullptr, nullptr) ==
                    platform::HookOutcome::LibraryNotLoaded
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the load waited for a writer";
}

TEST_F(LinuxLayer, TempFilesAreNewAndNamedLikeWindowsOnes) {
  const std::string first = system.createTempFile(folder.path(), "uis");
  const std::string second = system.createTempFile(folder.path(), "uis");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(folder / "uis", 0), 0u);
  EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  EXPECT_TRUE(system.isRegularFile(first));
  EXPECT_EQ(system.tempFolder().back(), '/');
}

}  // namespace

// A FIFO in the place of a log or a scenery library has no writer; opening it
// to read would wait for one forever. It reads as no file at all and is never
// edited. Run in a child with an alarm, so that a wait fails the test instead
// of holding the whole suite.
TEST_F(LinuxLayer, AFifoIsNeverOpenedToWaitForAWriter) {
  const std::string fifo = folder / "Scenery.cfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    const bool empty = system.openProfile(fifo)->sectionNames().empty();
    const bool refused = !system.eraseProfileSections(fifo, {"Area.001"});
    ::_exit(empty && refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "the read waited for a writer" : "the FIFO was read as a file");
}

// A copy replaces whatever stands at its name: a link there is replaced by
// the new file, and what it pointed to stays as it was.
TEST_F(LinuxLayer, ACopyReplacesALinkAtItsNameInsteadOfWritingThroughIt) {
  writeFile(folder / "Scenery.cfg", "[Area.001]\r\nTitle=A\r\n");
  writeFile(folder / "elsewhere.txt", "someone else's file");
  fs::create_symlink(folder / "elsewhere.txt", folder / "backup.cfg");
  ASSERT_TRUE(system.copyFile(folder / "Scenery.cfg", folder / "backup.cfg"));
  EXPECT_FALSE(fs::is_symlink(folder / "backup.cfg"));
  EXPECT_EQ(readFile(folder / "backup.cfg"), "[Area.001]\r\nTitle=A\r\n");
  EXPECT_EQ(readFile(folder / "elsewhere.txt"), "someone else's file");
}

namespace {

// A POSIX access list as the kernel stores it in system.posix_acl_access:
// the owner rw-, one more user r--, the owning group r--, the mask r--, and
// nothing for others.
std::string accessList(uid_t reader) {
  std::string acl;
  auto put32 = [&](std::uint32_t value) { acl.append(reinterpret_cast<const char*>(&value), 4); };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);                     // the format's version
  entry(0x01, 6, 0xFFFFFFFFu);  // the owner
  entry(0x02, 4, reader);       // one more user
  entry(0x04, 4, 0xFFFFFFFFu);  // the owning group
  entry(0x10, 4, 0xFFFFFFFFu);  // the mask
  entry(0x20, 0, 0xFFFFFFFFu);  // others
  return acl;
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (got < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

const std::string kSharedLibrary =
    "[Area.001]\r\nTitle=Other\r\n[Area.002]\r\nTitle=My Airfield\r\n";

// What a rewrite keeps: the library's owner and group (when root makes it),
// its permissions, its access list and its other extended attributes; the
// backup takes the same, so that whoever could read the library can read
// the backup (a user's 0600 library gets a backup the user owns).
TEST_F(LinuxLayer, TheRewriteAndTheBackupKeepOwnerGroupModeAccessListAndAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  struct Row {
    mode_t mode;
    bool withAccessList;
  };
  for (const Row& row : {Row{0600, false}, Row{0640, true}}) {
    SCOPED_TRACE("mode " + std::to_string(row.mode));
    TempFolder here;
    const std::string library = here / "Scenery.cfg";
    const std::string backup = here / "Backup.cfg";
    writeFile(library, kSharedLibrary);
    ASSERT_EQ(::chown(library.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(library.c_str(), row.mode), 0);
    if (::setxattr(library.c_str(), "user.origin", "installer", 9, 0) != 0) {
      GTEST_SKIP() << "the file system keeps no user attributes: " << std::strerror(errno);
    }
    const std::string acl = accessList(4323);
    if (row.withAccessList &&
        ::setxattr(library.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(::stat(library.c_str(), &before), 0);
    const std::optional<std::string> aclBefore = attribute(library, "system.posix_acl_access");

    ASSERT_EQ(core::BackUpSceneryLibrary(system, library, backup, {"My Airfield"}),
              platform::ProfileEdit::Done);
    core::RemoveSceneryAreas(system, library, "My Airfield");
    EXPECT_EQ(readFile(library), "[Area.001]\r\nTitle=Other\r\n");
    for (const std::string& path : {library, backup}) {
      SCOPED_TRACE(path);
      struct stat after {};
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
      EXPECT_EQ(attribute(path, "user.origin"), std::optional<std::string>("installer"));
      EXPECT_EQ(attribute(path, "system.posix_acl_access"), aclBefore);
    }
  }
}

// Run by the library's owner without root, the rewrite still keeps the
// library's group: one of the owner's groups, though not the primary one
// that a new file would get.
TEST_F(LinuxLayer, WithoutRootTheRewriteKeepsTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root to begin with";
  TempFolder here;
  const std::string library = here / "Scenery.cfg";
  writeFile(library, kSharedLibrary);
  ASSERT_EQ(::chown(here.path().c_str(), 4321, 4399), 0);
  ASSERT_EQ(::chown(library.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(library.c_str(), 0664), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t groups[] = {4322};
    if (::setgroups(1, groups) != 0 || ::setgid(4399) != 0 || ::setuid(4321) != 0) ::_exit(2);
    platform::linux_os::LinuxSystem asOwner{here / "registry"};
    try {
      core::RemoveSceneryAreas(asOwner, library, "My Airfield");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(readFile(library), "[Area.001]\r\nTitle=Other\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(library.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4322u);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
}

// A library with a second name (a hard link) is left as it is: a new file in
// its place would part the names, and the other would keep the areas.
TEST_F(LinuxLayer, ALibraryWithSeveralNamesIsLeftAsItIs) {
  const std::string library = folder / "Scenery.cfg";
  writeFile(library, kSharedLibrary);
  ASSERT_EQ(::link(library.c_str(), (folder / "Scenery-link.cfg").c_str()), 0);
  EXPECT_EQ(core::BackUpSceneryLibrary(system, library, folder / "Backup.cfg", {"My Airfield"}),
            platform::ProfileEdit::SeveralNames);
  EXPECT_THROW(core::RemoveSceneryAreas(system, library, "My Airfield"),
               core::SceneryLibraryHasSeveralNames);
  EXPECT_FALSE(exists(folder / "Backup.cfg"));
  struct stat one {
  }, other{};
  ASSERT_EQ(::stat(library.c_str(), &one), 0);
  ASSERT_EQ(::stat((folder / "Scenery-link.cfg").c_str(), &other), 0);
  EXPECT_EQ(one.st_ino, other.st_ino);
  EXPECT_EQ(readFile(library), kSharedLibrary);
}

}  // namespace
