// The worker thread of a window and the calls it sends back.
#include "app/window_worker.h"

#include <system_error>
#include <utility>

namespace app {

WindowWorker::WindowWorker(std::function<void()> wake)
    : wake_(std::move(wake)), windowThread_(std::this_thread::get_id()) {}

void WindowWorker::run(const std::function<void()>& work, const std::function<void()>& pumpOnce) {
  {
    const std::lock_guard lock(mutex_);
    finished_ = false;
    abandoned_ = false;
  }
  std::exception_ptr workError;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work();
      } catch (...) {
        workError = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex_);
        finished_ = true;
      }
      wake_();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the work holds the window as it always could.
    work();
    return;
  }

  try {
    for (;;) {
      runPending();
      {
        // The work's calls wait for their answer, so once it has finished
        // none is left.
        const std::lock_guard lock(mutex_);
        if (finished_) break;
      }
      pumpOnce();
    }
  } catch (...) {
    // The worker must not wait for an answer that will never come.
    {
      const std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    called_.notify_all();
    worker.join();
    throw;
  }
  worker.join();
  runPending();  // what the work posted last
  if (workError) std::rethrow_exception(workError);
}

void WindowWorker::call(const std::function<void()>& what) {
  if (std::this_thread::get_id() == windowThread_) {
    what();
    return;
  }
  Call call{&what, false, nullptr};
  {
    std::unique_lock lock(mutex_);
    if (abandoned_) return;
    pending_.push_back(&call);
    wake_();
    called_.wait(lock, [&] { return call.done || abandoned_; });
    if (!call.done) {
      // Taken back: the window's thread will not look at it again.
      std::erase(pending_, &call);
      return;
    }
  }
  if (call.error) std::rethrow_exception(call.error);
}

void WindowWorker::post(std::function<void()> what) {
  if (std::this_thread::get_id() == windowThread_) {
    what();
    return;
  }
  bool first = false;
  {
    const std::lock_guard lock(mutex_);
    if (abandoned_) return;
    first = posted_.empty();
    posted_.push_back(std::move(what));
  }
  // One wake for a batch: the window's thread takes all that waits.
  if (first) wake_();
}

void WindowWorker::runPending() {
  std::deque<Call*> calls;
  std::deque<std::function<void()>> posted;
  {
    const std::lock_guard lock(mutex_);
    calls.swap(pending_);
    posted.swap(posted_);
  }
  for (const std::function<void()>& what : posted) what();
  if (calls.empty()) return;
  for (Call* call : calls) {
    try {
      (*call->what)();
    } catch (...) {
      call->error = std::current_exception();
    }
  }
  {
    const std::lock_guard lock(mutex_);
    for (Call* call : calls) call->done = true;
  }
  called_.notify_all();
}

}  // namespace app
