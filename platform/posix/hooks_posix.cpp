// POSIX: library hooks. The routine runs on the calling thread; a crash inside
// it (a segmentation fault, bus error, illegal instruction or arithmetic
// fault) or a C++ exception thrown by it ends the call as "raised", and the
// library is released in every case.
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>

#include <array>
#include <memory>

#include "platform/posix/handles.h"
#include "platform/posix/posix_system.h"

namespace platform::posix {
namespace {

using HookRoutine = void (*)(const char*, const char*, const char*);

constexpr std::array<int, 4> kFaultSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// The jump target of the call in progress, per thread: a fault is delivered
// to the thread that caused it. Hooks run on the removal run's thread, one at
// a time; a fault on any other thread is not theirs.
thread_local sigjmp_buf* activeGuard = nullptr;

extern "C" void onHookFault(int signal) {
  if (activeGuard != nullptr) siglongjmp(*activeGuard, signal);
  // Not inside a hook: the fault is ours, and must end the process as usual.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Installs the fault handlers, with a stack of their own so that a hook that
// overflows its stack can be caught too, and puts the previous ones back.
class FaultGuard {
 public:
  FaultGuard() : stack_(std::make_unique<char[]>(kStackSize)) {
    stack_t alternate{};
    alternate.ss_sp = stack_.get();
    alternate.ss_size = kStackSize;
    haveStack_ = ::sigaltstack(&alternate, &previousStack_) == 0;
    struct sigaction action {};
    action.sa_handler = onHookFault;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
      ::sigaction(kFaultSignals[i], &action, &previous_[i]);
    }
  }
  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;
  ~FaultGuard() {
    for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
      ::sigaction(kFaultSignals[i], &previous_[i], nullptr);
    }
    if (haveStack_) ::sigaltstack(&previousStack_, nullptr);
  }

 private:
  static constexpr std::size_t kStackSize = 64 * 1024;
  std::unique_ptr<char[]> stack_;
  stack_t previousStack_{};
  bool haveStack_ = false;
  std::array<struct sigaction, kFaultSignals.size()> previous_{};
};

// Kept apart from callHook so that no object with a destructor lives in the
// frame that siglongjmp returns to.
HookOutcome guardedCall(HookRoutine routine, const char* a1, const char* a2, const char* a3) {
  sigjmp_buf jump;
  volatile HookOutcome outcome = HookOutcome::Raised;
  if (sigsetjmp(jump, 1) == 0) {
    activeGuard = &jump;
    try {
      routine(a1, a2, a3);
      outcome = HookOutcome::Called;
    } catch (...) {
      outcome = HookOutcome::Raised;
    }
  }
  activeGuard = nullptr;
  return outcome;
}

}  // namespace

HookOutcome PosixSystem::callHook(const std::string& library, const std::string& routine,
                                  const char* argument1, const char* argument2,
                                  const char* argument3) {
  // dlopen of an empty name would hand back the program itself.
  if (library.empty()) return HookOutcome::LibraryNotLoaded;
  ScopedLibrary handle(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return HookOutcome::LibraryNotLoaded;
  void* symbol = routine.empty() ? nullptr : ::dlsym(handle.get(), routine.c_str());
  if (symbol == nullptr) return HookOutcome::RoutineNotFound;
  const FaultGuard guard;
  return guardedCall(reinterpret_cast<HookRoutine>(symbol), argument1, argument2, argument3);
}

}  // namespace platform::posix
