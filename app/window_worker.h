// Long work done off a window's thread, so that the window keeps taking its
// messages meanwhile: the work runs on a worker thread, and the window's
// thread keeps its message loop going until the work has ended. Whatever the
// work does to the window goes back to the window's thread through call().
// Toolkit-free: each window brings the two things that differ, how its loop
// waits for and handles one message, and how another thread wakes it.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

class WindowWorker {
 public:
  // `wake` makes the window thread's wait for its next message return; it is
  // called from the worker, and a wake given before the wait must not be lost
  // (a posted message, an event that stays set).
  explicit WindowWorker(std::function<void()> wake);
  WindowWorker(const WindowWorker&) = delete;
  WindowWorker& operator=(const WindowWorker&) = delete;

  // On the window's thread: runs `work` on a worker thread. Meanwhile it calls
  // `pumpOnce`, which waits for the window thread's next message (or a wake)
  // and handles it, and runs the calls the work sends. Returns once the work
  // has ended; an error escaping the work leaves here, on the window's thread.
  void run(const std::function<void()>& work, const std::function<void()>& pumpOnce);

  // Runs `what` on the window's thread and returns once it has run; an error
  // escaping it leaves here. Called on the window's thread itself, it runs at
  // once.
  void call(const std::function<void()>& what);

  // Hands `what` to the window's thread without waiting for it; it runs
  // there before run() returns. Called on the window's thread itself, it runs
  // at once.
  void post(std::function<void()> what);

 private:
  struct Call {
    const std::function<void()>* what;
    bool done = false;
    std::exception_ptr error;
  };
  void runPending();

  std::function<void()> wake_;
  std::thread::id windowThread_;
  std::mutex mutex_;
  std::condition_variable called_;
  std::deque<Call*> pending_;
  std::deque<std::function<void()>> posted_;
  bool finished_ = false;
  bool abandoned_ = false;  // the window's thread left run() early
};

}  // namespace app
