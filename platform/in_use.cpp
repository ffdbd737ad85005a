// The look for files in use on a thread the run can leave behind.
#include "platform/in_use.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace platform {

// Indexes beyond the files asked about are ignored; the attributes kept here come back in the
// answer's `seen` list unless they remain kInvalidAttributes.
void InUseFindings::saw(std::size_t index, std::uint32_t attributes) {
  const std::lock_guard lock(mutex_);
  if (index < seen_.size()) seen_[index] = attributes;
}

// Clears the program names too, so a file marked and then unmarked leaves nothing in the answer.
void InUseFindings::unmark(std::size_t index) {
  const std::lock_guard lock(mutex_);
  if (index >= used_.size()) return;
  used_[index] = false;
  programs_[index].clear();
}

// An empty program name marks the file without naming anyone, and a name already recorded for the
// file is not added twice.
void InUseFindings::mark(std::size_t index, const std::string& program) {
  const std::lock_guard lock(mutex_);
  if (index >= used_.size()) return;
  used_[index] = true;
  std::vector<std::string>& names = programs_[index];
  if (!program.empty() && std::find(names.begin(), names.end(), program) == names.end()) {
    names.push_back(program);
  }
}

InUseLook lookWithin(const std::vector<std::string>& files, std::chrono::milliseconds bound,
                     std::function<void(InUseFindings&)> look) {
  // Shared, not owned by this frame: a thread left behind may still be
  // adding to it when this function has long returned.
  const auto findings = std::make_shared<InUseFindings>(files.size());
  std::thread worker;
  try {
    // The lambda holds its own copy of the shared pointer, so a detached worker keeps the findings
    // alive after this function returns.
    worker = std::thread([findings, look = std::move(look)] {
      bool failed = false;
      try {
        look(*findings);
      } catch (...) {
        failed = true;
      }
      {
        // done_ and failed_ are set under the mutex before the notify, so the waiter's predicate
        // cannot miss them.
        const std::lock_guard lock(findings->mutex_);
        findings->done_ = true;
        findings->failed_ = failed;
      }
      findings->finished_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread could start: nothing found, marked incomplete.
    return {{}, true, {}};
  }

  InUseLook answer;
  bool done = false;
  {
    std::unique_lock lock(findings->mutex_);
    // wait_for with a predicate returns false only when the bound passed and done_ is still false.
    done = findings->finished_.wait_for(lock, bound, [&] { return findings->done_; });
    if (!done) findings->abandoned_.store(true, std::memory_order_relaxed);
    answer.incomplete = !done || findings->failed_;
    // The copy is made under the lock because an abandoned worker may still be calling mark or
    // saw.
    for (std::size_t index = 0; index < files.size(); ++index) {
      if (findings->seen_[index] != kInvalidAttributes) {
        answer.seen.emplace_back(files[index], findings->seen_[index]);
      }
      if (!findings->used_[index]) continue;
      answer.files.push_back({files[index], findings->programs_[index]});
    }
  }
  if (done) {
    worker.join();
  } else {
    worker.detach();
  }
  return answer;
}

void lookAtEach(InUseFindings& findings, std::size_t count, unsigned threads,
                const std::function<void(std::size_t)>& look) {
  // Below this many files for each, a thread costs more than it saves.
  constexpr std::size_t kFilesPerThread = 32;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr first;
  const auto work = [&] {
    try {
      for (std::size_t index = next++; index < count; index = next++) {
        if (findings.abandoned() || failed.load(std::memory_order_relaxed)) return;
        look(index);
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!first) first = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  };
  // For example, threads 8 and count 100 give min(7, 100 / 32 = 3) = 3 helpers, four threads in
  // all; count 20 gives none.
  const std::size_t wanted =
      std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count / kFilesPerThread);
  std::vector<std::thread> helpers;
  helpers.reserve(wanted);
  for (std::size_t started = 0; started < wanted; ++started) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are share the files
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  // Rethrown only after every helper has joined, so no thread still uses this frame's locals.
  if (first) std::rethrow_exception(first);
}

}  // namespace platform
