// The bound of the look for files in use, which both platform layers run
// their look under: a look that does not end is left behind at the bound,
// and the answer says it is incomplete.
#include "platform/in_use.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::FileInUse;
using platform::InUseFindings;

std::vector<std::string> answered(const platform::InUseLook& look) {
  std::vector<std::string> lines;
  for (const FileInUse& file : look) {
    std::string line = file.path;
    for (const std::string& program : file.programs) line += " " + program;
    lines.push_back(line);
  }
  return lines;
}

TEST(InUseLookBound, ALookThatEndsIsCompleteInTheOrderAsked) {
  const platform::InUseLook look =
      platform::lookWithin({"a", "b", "c"}, 10s, [](InUseFindings& findings) {
        findings.mark(2, "sim");
        findings.mark(0, "");
        findings.mark(2, "editor");
        findings.mark(2, "sim");
      });
  EXPECT_FALSE(look.incomplete);
  EXPECT_EQ(answered(look), (std::vector<std::string>{"a", "c sim editor"}));
}

// The look holds on (as one waiting on a file system that stopped
// answering would) until long after its bound: the answer comes at the
// bound with what had been found, and the look is told it was abandoned.
TEST(InUseLookBound, ALookThatDoesNotEndIsLeftBehindAtTheBound) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  // The look's own: it may still be ending when the test has.
  const auto toldAbandoned = std::make_shared<std::promise<bool>>();
  std::future<bool> abandoned = toldAbandoned->get_future();
  // Ends the look's wait once the answer has come, and in any case after
  // 15 s, so that a look that is waited for whole fails the test by its
  // time instead of holding it.
  std::promise<void> answer;
  std::thread releaser([&release, came = answer.get_future()] {
    came.wait_for(15s);
    release.set_value();
  });

  const auto start = std::chrono::steady_clock::now();
  const platform::InUseLook look =
      platform::lookWithin({"a", "b"}, 1s, [released, toldAbandoned](InUseFindings& findings) {
        findings.mark(1, "sim");
        released.wait();
        findings.mark(0, "late");
        toldAbandoned->set_value(findings.abandoned());
      });
  const auto took = std::chrono::steady_clock::now() - start;
  answer.set_value();

  EXPECT_LT(took, 10s) << "the look was waited for past its bound";
  EXPECT_TRUE(look.incomplete);
  EXPECT_EQ(answered(look), (std::vector<std::string>{"b sim"}));
  releaser.join();
  EXPECT_TRUE(abandoned.get());
}

TEST(InUseLookBound, ALookThatFailsIsIncomplete) {
  const platform::InUseLook look = platform::lookWithin({"a"}, 10s, [](InUseFindings& findings) {
    findings.mark(0, "sim");
    throw std::runtime_error("no memory");
  });
  EXPECT_TRUE(look.incomplete);
  EXPECT_EQ(answered(look), (std::vector<std::string>{"a sim"}));
}

}  // namespace
