// A window's worker: the work runs beside the window's loop, reaches the
// window only through calls run on the window's thread, and errors cross back
// to the thread they belong to.
#include "app/window_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A message loop without a window: the pump waits until it is woken.
class Loop {
 public:
  void wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    wakeUp_.notify_one();
  }
  void pumpOnce() {
    std::unique_lock lock(mutex_);
    wakeUp_.wait(lock, [this] { return woken_; });
    woken_ = false;
    ++turns;
  }
  int turns = 0;

 private:
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  bool woken_ = false;
};

class Worker : public testing::Test {
 protected:
  void run(const std::function<void()>& work) {
    worker.run(work, [this] { loop.pumpOnce(); });
  }
  Loop loop;
  app::WindowWorker worker{[this] { loop.wake(); }};
  const std::thread::id windowThread = std::this_thread::get_id();
};

TEST_F(Worker, TheWorkRunsBesideTheLoopAndItsCallsRunOnTheWindowThreadInTurn) {
  std::thread::id workThread;
  std::vector<std::string> order;  // written by both threads, one at a time
  bool offWindowThread = false;
  run([&] {
    workThread = std::this_thread::get_id();
    for (int i = 1; i <= 3; ++i) {
      order.push_back("work " + std::to_string(i));
      worker.call([&, i] {
        offWindowThread |= std::this_thread::get_id() != windowThread;
        order.push_back("call " + std::to_string(i));
      });
    }
  });
  EXPECT_NE(workThread, windowThread);
  EXPECT_FALSE(offWindowThread);
  // Each call has run before the work goes on.
  EXPECT_EQ(order,
            (std::vector<std::string>{"work 1", "call 1", "work 2", "call 2", "work 3", "call 3"}));
  EXPECT_GE(loop.turns, 1) << "the loop waited for the work";
}

TEST_F(Worker, ErrorsCrossBackToTheThreadTheyBelongTo) {
  // Escaping the work: on the window's thread, out of run().
  try {
    run([] { throw std::runtime_error("cannot delete the log"); });
    ADD_FAILURE() << "the work's error was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot delete the log");
  }
  // Escaping a call: inside the work, which may catch it; the worker serves
  // the next run as the first.
  std::string caught;
  run([&] {
    try {
      worker.call([] { throw std::logic_error("no such control"); });
    } catch (const std::logic_error& error) {
      caught = error.what();
    }
  });
  EXPECT_EQ(caught, "no such control");
}

TEST_F(Worker, OnTheWindowThreadACallRunsAtOnce) {
  bool ran = false;
  worker.call([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(loop.turns, 0);
}

}  // namespace
