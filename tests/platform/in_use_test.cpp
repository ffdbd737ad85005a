// The bound of the look for files in use, which both platform layers run
// their look under: a look that does not end is left behind at the bound,
// and the answer says it is incomplete.
#include "platform/in_use.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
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

// Looks at many files a few at once: each file is looked at once, by more
// than one thread; an abandoned look stops taking files; a look that throws
// leaves the answer incomplete.
TEST(InUseLookAtEach, EachFileIsLookedAtOnceBySeveralThreads) {
  constexpr std::size_t count = 1000;
  std::vector<std::atomic<int>> looks(count);
  std::mutex mutex;
  std::condition_variable met;
  std::set<std::thread::id> threads;
  const std::vector<std::string> files(count, "f");
  const platform::InUseLook look = platform::lookWithin(files, 30s, [&](InUseFindings& findings) {
    platform::lookAtEach(findings, count, 4, [&](std::size_t index) {
      ++looks[index];
      if (index % 2 == 0) findings.mark(index, "");
      std::unique_lock lock(mutex);
      // Each thread's first look waits (a while at most) for a second
      // thread to arrive, as on a slow open, so none takes every file alone.
      if (!threads.insert(std::this_thread::get_id()).second) return;
      met.notify_all();
      met.wait_for(lock, 5s, [&] { return threads.size() >= 2; });
    });
  });
  EXPECT_FALSE(look.incomplete);
  EXPECT_GE(threads.size(), 2u);
  EXPECT_LE(threads.size(), 4u);
  EXPECT_EQ(look.files.size(), count / 2);
  for (std::size_t index = 0; index < count; ++index) {
    ASSERT_EQ(looks[index].load(), 1) << "file " << index;
  }
}

TEST(InUseLookAtEach, AnAbandonedLookStopsTakingFiles) {
  constexpr std::size_t count = 10000;
  const auto looked = std::make_shared<std::atomic<std::size_t>>(0);
  const auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  const platform::InUseLook look = platform::lookWithin(
      std::vector<std::string>(count, "f"), 200ms, [looked, ended](InUseFindings& findings) {
        // 10,000 looks of 10 ms: about 25 s on four threads if it went on.
        platform::lookAtEach(findings, count, 4, [&](std::size_t) {
          ++*looked;
          std::this_thread::sleep_for(10ms);
        });
        ended->set_value();
      });
  EXPECT_TRUE(look.incomplete);
  ASSERT_EQ(end.wait_for(10s), std::future_status::ready) << "the look went on";
  EXPECT_LT(looked->load(), count);
}

TEST(InUseLookAtEach, ALookThatThrowsOnAnyThreadLeavesTheAnswerIncomplete) {
  constexpr std::size_t count = 500;
  const platform::InUseLook look =
      platform::lookWithin(std::vector<std::string>(count, "f"), 10s, [](InUseFindings& findings) {
        platform::lookAtEach(findings, count, 4, [&](std::size_t index) {
          if (index == 0) findings.mark(0, "sim");
          if (index == 300) throw std::runtime_error("no memory");
        });
      });
  EXPECT_TRUE(look.incomplete);
  EXPECT_EQ(answered(look), (std::vector<std::string>{"f sim"}));
}

}  // namespace
