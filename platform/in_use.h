// The look for files in use, written once for both platform layers: each
// supplies the look itself, and it runs here on a thread of its own that the
// run can leave behind. Whatever the look meets (a file system that stops
// answering, a process whose state the system is slow to tell), the run goes
// on at the bound, told that the look is incomplete.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {

// What a look has found so far. The look's thread adds to it while the
// caller may stop waiting at any moment; the two share it.
class InUseFindings {
 public:
  explicit InUseFindings(std::size_t files)
      : used_(files, false), programs_(files), seen_(files, kInvalidAttributes) {}

  // The file at the index (of the files asked about) is in use, by the
  // named program where it is known (an empty name when not).
  void mark(std::size_t index, const std::string& program);
  // The file at the index is not in use after all (it was marked on a
  // refusal that the look itself caused, opening it by another name).
  void unmark(std::size_t index);
  // The file at the index is there, a file with these attributes.
  void saw(std::size_t index, std::uint32_t attributes);
  // True once the caller has stopped waiting: the look should end.
  bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

 private:
  friend InUseLook lookWithin(const std::vector<std::string>& files,
                              std::chrono::milliseconds bound,
                              std::function<void(InUseFindings&)> look);

  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  bool failed_ = false;
  std::atomic<bool> abandoned_{false};
  std::vector<bool> used_;
  std::vector<std::vector<std::string>> programs_;
  std::vector<std::uint32_t> seen_;
};

// Runs the look over the files on a thread of its own and waits for it up
// to the bound. Past the bound the thread is left to end by itself (it
// holds nothing of the caller's: give the look copies of what it needs) and
// the answer is what it had found, marked incomplete; so is the answer when
// no thread could be started or the look threw.
InUseLook lookWithin(const std::vector<std::string>& files, std::chrono::milliseconds bound,
                     std::function<void(InUseFindings&)> look);

// Calls look(index) once for each index below count, on up to `threads`
// threads at once (the calling one among them), each taking the next index
// no thread has taken, until every index is taken or the findings are
// abandoned. Where the look at a file is a call that waits on the system
// (an open that is a round trip to a file server, or to Wine's server),
// several at once take a fraction of the time one after another takes. A
// look that throws ends the others; the first exception is thrown here once
// every thread has ended. Fewer threads are used where they cannot be
// started, and none besides the caller's for a few files.
void lookAtEach(InUseFindings& findings, std::size_t count, unsigned threads,
                const std::function<void(std::size_t)>& look);

}  // namespace platform
