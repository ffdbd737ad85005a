// The Linux claim of a run: one holder per key, a second start's request
// reaching the holder, and the claim gone with the holder, not kept by a
// program the run started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/gtk/run_claim.h"

namespace {

using app::gtk::RunClaim;

// Keys of this process alone, so that test programs running at once never
// meet.
std::string freshKey() {
  static int counter = 0;
  return "test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

TEST(RunClaimPosix, OneHolderPerKeyWhichASecondStartAsksToComeToTheFront) {
  const std::string key = freshKey();
  std::optional<RunClaim> first(std::in_place, key);
  ASSERT_TRUE(first->held());
  ASSERT_GE(first->requests(), 0);
  EXPECT_FALSE(first->takeRequests()) << "a request before any second start";

  {
    const RunClaim second(key);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.requests(), -1);
  }
  EXPECT_TRUE(first->takeRequests()) << "the second start's request did not arrive";
  EXPECT_FALSE(first->takeRequests()) << "one request taken twice";

  EXPECT_TRUE(RunClaim(freshKey()).held()) << "another log's run was refused";

  first.reset();
  EXPECT_TRUE(RunClaim(key).held()) << "the claim outlived its holder";
}

// The run file is started detached and may run on long after the
// uninstaller; it must not keep the log claimed.
TEST(RunClaimPosix, AProgramTheRunStartsDoesNotKeepTheClaim) {
  const std::string key = freshKey();
  std::optional<RunClaim> claim(std::in_place, key);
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
    if (FILE* comm = std::fopen(path.c_str(), "r")) {
      const bool replaced = std::fgets(name, sizeof name, comm) != nullptr &&
                            std::string(name).rfind("sleep", 0) == 0;
      std::fclose(comm);
      if (replaced) break;
    }
    ::usleep(10000);
  }
  claim.reset();
  EXPECT_TRUE(RunClaim(key).held()) << "the started program keeps the claim";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
