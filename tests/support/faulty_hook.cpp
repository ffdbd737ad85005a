// A hook library that fails outside its routine, built once for each way
// (HOOK_FAULT): "load-crash" and "unload-crash" crash in the library's
// constructor or destructor (on Windows: in DllMain), "load-throw" throws from its constructor,
// "load-abort" aborts there, "load-hang" never returns from it. Its routine Record works; Exit
// calls exit() and Abort calls abort(), as a hook must not.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "demo/hook_export.h"

namespace {

[[gnu::noinline]] void fail(const char* when) {
  if (std::strcmp(HOOK_FAULT, when) == 0) {
    // The pointer itself is volatile: the compiler cannot know it is null, so no
    // build type turns the store into nothing (or into anything but a store).
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
}

struct Library {
  Library() {
    fail("load-crash");
    if (std::strcmp(HOOK_FAULT, "load-throw") == 0) throw std::runtime_error("no load");
    if (std::strcmp(HOOK_FAULT, "load-abort") == 0) std::abort();
    while (std::strcmp(HOOK_FAULT, "load-hang") == 0)
      std::this_thread::sleep_for(std::chrono::hours(1));
  }
  ~Library() { fail("unload-crash"); }
} library;

}  // namespace

HOOK_EXPORT void HOOK_CALL Record(const char*, const char*, const char*) {}
HOOK_EXPORT void HOOK_CALL Exit(const char*, const char*, const char*) { std::exit(0); }
HOOK_EXPORT void HOOK_CALL Abort(const char*, const char*, const char*) { std::abort(); }
