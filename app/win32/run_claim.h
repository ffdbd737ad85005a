// One run per log at a time on Windows. The claim is a named mutex, named
// after the run's key, which exists for as long as the process holding it
// lives: Windows closes it when the process ends, however it ends. The
// wizard window of the run carries a window property named after the key, by
// which a second start finds it, brings it to the front and ends.
#pragma once

#include <string>

#include "app/win32/handles.h"

namespace app::win32 {

// The key of the log's run. Windows compares paths without regard to case,
// also for the letters of the system's code page beyond ASCII, so the path
// is folded as Windows folds it first.
std::string runKeyOfLog(const std::string& logPath);

struct KernelObjectTraits {
  using Handle = HANDLE;
  static HANDLE invalid() { return nullptr; }
  static void close(HANDLE object) { ::CloseHandle(object); }
};
using ScopedKernelObject = platform::ScopedHandle<KernelObjectTraits>;

class RunClaim {
 public:
  explicit RunClaim(const std::string& key);

  // True when this process may run: it holds the claim, or no claim could be
  // made at all (problem() says why), which is no reason to refuse.
  bool held() const { return held_; }
  // Why no claim could be made, for the user; empty when one was made or
  // another run holds it.
  const std::string& problem() const { return problem_; }

 private:
  ScopedKernelObject mutex_;
  bool held_ = true;
  std::string problem_;
};

// Marks the window as the wizard of the run of the key, for as long as the
// object lives.
class RunMark {
 public:
  RunMark(HWND window, const std::string& key);
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;
  ~RunMark();

 private:
  HWND window_;
  std::string property_;
};

// Brings the window of the class that carries the key's mark to the front:
// restored where it or its owner is minimised, and activated, or the box it
// shows when it shows one. The holder may not have made its window yet, so it
// is waited for, at most `milliseconds`. False when none was found.
bool presentRun(const std::string& key, const char* windowClass, DWORD milliseconds);

}  // namespace app::win32
