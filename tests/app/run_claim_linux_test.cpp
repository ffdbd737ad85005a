// The Linux claim of a run: one holder per key, a second start's request
// reaching the holder, the claim gone with the holder and not kept by a
// program the run started, a claim no other user can take first, and a
// word whenever no claim could be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/gtk/run_claim.h"
#include "platform/linux/handles_linux.h"
#include "tests/support/test_support.h"

namespace {

using app::gtk::RunClaim;
using platform::linux_os::ScopedFd;
namespace fs = std::filesystem;

// Keys of this process alone, so that test programs running at once never
// meet.
std::string freshKey() {
  static int counter = 0;
  return "test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

constexpr uid_t kOtherUser = 65534;  // "nobody"

class RunClaimPosix : public ::testing::Test {
 protected:
  RunClaimPosix() {
    ::chmod(scratch.path().c_str(), 0755);
    ::mkdir(claims.c_str(), 0700);
  }
  bool claimsEmpty() const { return fs::is_empty(claims); }

  testing_support::TempFolder scratch;
  const std::string claims = scratch / "claims";
};

TEST_F(RunClaimPosix, OneHolderPerKeyWhichASecondStartAsksToComeToTheFront) {
  const std::string key = freshKey();
  std::optional<RunClaim> first(std::in_place, key, claims);
  ASSERT_TRUE(first->held());
  EXPECT_EQ(first->problem(), "");
  ASSERT_GE(first->requests(), 0);
  EXPECT_FALSE(first->takeRequests()) << "a request before any second start";

  {
    const RunClaim second(key, claims);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.problem(), "") << "the holder was asked to come to the front";
    EXPECT_EQ(second.requests(), -1);
  }
  EXPECT_TRUE(first->takeRequests()) << "the second start's request did not arrive";
  EXPECT_FALSE(first->takeRequests()) << "one request taken twice";

  EXPECT_TRUE(RunClaim(freshKey(), claims).held()) << "another log's run was refused";

  first.reset();
  EXPECT_TRUE(claimsEmpty()) << "the holder left its names behind";
  EXPECT_TRUE(RunClaim(key, claims).held()) << "the claim outlived its holder";
}

// A holder killed outright leaves its names; the next run takes them over.
TEST_F(RunClaimPosix, AKilledHoldersClaimGoesWithIt) {
  const std::string key = freshKey();
  const pid_t holder = ::fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    const RunClaim claim(key, claims);
    ::pause();
    ::_exit(0);
  }
  ASSERT_TRUE(testing_support::waitForFile(claims + "/uninstaller-run-" + key + ".sock"));
  EXPECT_FALSE(RunClaim(key, claims).held());
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  const RunClaim next(key, claims);
  EXPECT_TRUE(next.held());
  EXPECT_EQ(next.problem(), "");
  EXPECT_GE(next.requests(), 0);
}

// The run file is started detached and may run on long after the
// uninstaller; it must not keep the log claimed.
TEST_F(RunClaimPosix, AProgramTheRunStartsDoesNotKeepTheClaim) {
  const std::string key = freshKey();
  std::optional<RunClaim> claim(std::in_place, key, claims);
  ASSERT_TRUE(claim->held());
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The program runs once the child has replaced itself with it.
  for (int i = 0; i < 200; ++i) {
    char name[16] = {};
    const std::string path = "/proc/" + std::to_string(child) + "/comm";
    if (FILE* comm = std::fopen(path.c_str(), "re")) {
      const bool replaced = std::fgets(name, sizeof name, comm) != nullptr &&
                            std::string(name).rfind("sleep", 0) == 0;
      std::fclose(comm);
      if (replaced) break;
    }
    ::usleep(10000);
  }
  claim.reset();
  EXPECT_TRUE(RunClaim(key, claims).held()) << "the started program keeps the claim";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A run that holds the claim but cannot be asked to come to the front (it
// never listens) is not passed over in silence.
TEST_F(RunClaimPosix, AHolderThatCannotBeReachedIsSaidSo) {
  const std::string key = freshKey();
  const ScopedFd lock(::open((claims + "/uninstaller-run-" + key + ".lock").c_str(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(lock);
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  const RunClaim second(key, claims);
  EXPECT_FALSE(second.held());
  EXPECT_NE(second.problem().find("could not be brought to the front"), std::string::npos)
      << second.problem();
}

// Another user who takes every name the claim could have first stops
// nothing: the names lie in a folder that user cannot write to.
TEST_F(RunClaimPosix, AnotherUserCannotTakeTheClaimFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string key = freshKey();
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  const pid_t other = ::fork();
  ASSERT_NE(other, -1);
  if (other == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(100);
    int taken = 0;
    const std::string base = claims + "/uninstaller-run-" + key;
    // The lock file, and the socket, at the claim's names.
    if (::open((base + ".lock").c_str(), O_RDWR | O_CREAT, 0666) >= 0) ++taken;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (base + ".sock").copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 1) == 0) {
      ++taken;
    }
    // The machine-wide name the claim once had.
    const int abstract = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un machineWide{};
    machineWide.sun_family = AF_UNIX;
    const std::string name = "uninstaller-run-" + key;
    name.copy(machineWide.sun_path + 1, name.size());
    [[maybe_unused]] const int bound =
        ::bind(abstract, reinterpret_cast<const sockaddr*>(&machineWide),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    ::listen(abstract, 1);
    // Its own claim of the key, held while the user's run starts.
    const RunClaim own(key, app::gtk::claimFolder());
    const char done = 1;
    if (::write(ready[1], &done, 1) != 1) ::_exit(101);
    char wait = 0;
    [[maybe_unused]] const ssize_t got = ::read(go[0], &wait, 1);
    ::_exit(taken);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  {
    const RunClaim mine(key, claims);
    EXPECT_TRUE(mine.held());
    EXPECT_EQ(mine.problem(), "");
    EXPECT_GE(mine.requests(), 0);
  }
  ::close(go[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user took a name in the user's claim folder";
}

// A folder someone else could write to, or that is someone else's, holds no
// claim: the run goes on without one, and says why.
TEST_F(RunClaimPosix, AFolderOthersCouldUseHoldsNoClaimAndThatIsSaid) {
  const std::string open = scratch / "open";
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 0777);
  const std::string shared = scratch / "shared";
  ::mkdir(shared.c_str(), 0700);
  ::chmod(shared.c_str(), 0770);
  const std::string link = scratch / "link";
  ASSERT_EQ(::symlink(claims.c_str(), link.c_str()), 0);
  std::vector<std::string> folders = {open, shared, link, scratch / "missing"};
  if (::geteuid() == 0) {
    const std::string others = scratch / "others";
    ::mkdir(others.c_str(), 0700);
    ASSERT_EQ(::chown(others.c_str(), kOtherUser, kOtherUser), 0);
    folders.push_back(others);
  }
  for (const std::string& folder : folders) {
    const RunClaim claim(freshKey(), folder);
    EXPECT_TRUE(claim.held()) << folder;
    EXPECT_NE(claim.problem().find(folder), std::string::npos) << folder << ": " << claim.problem();
    EXPECT_EQ(claim.requests(), -1) << folder;
    if (fs::is_directory(fs::symlink_status(folder))) {
      EXPECT_TRUE(fs::is_empty(folder)) << folder;
    }
  }
  EXPECT_TRUE(claimsEmpty()) << "a claim was made through the link";
}

TEST_F(RunClaimPosix, TheClaimFolderIsTheUsersPrivateOne) {
  {
    const testing_support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", claims);
    EXPECT_EQ(app::gtk::claimFolder(), claims);
  }
  const std::string open = scratch / "open";
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 0777);
  const testing_support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", open);
  const std::string fallback = app::gtk::claimFolder();
  EXPECT_EQ(fallback, "/tmp/uninstaller-" + std::to_string(::geteuid()));
  struct stat st {};
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

}  // namespace
