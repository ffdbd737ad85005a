// A hook library that fails outside its routine, built once for each way
// (HOOK_FAULT): "load-crash" and "unload-crash" crash in the library's
// constructor or destructor (on Windows: in DllMain), "load-throw" throws from its constructor,
// "load-abort" aborts there. Its routine Record works; Exit calls exit() and
// Abort calls abort(), as a hook must not.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "demo/hook_export.h"

namespace {

[[gnu::noinline]] void fail(const char* when) {
  if (std::strcmp(HOOK_FAULT, when) == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
}

struct Library {
  Library() {
    fail("load-crash");
    if (std::strcmp(HOOK_FAULT, "load-throw") == 0) throw std::runtime_error("no load");
    if (std::strcmp(HOOK_FAULT, "load-abort") == 0) std::abort();
  }
  ~Library() { fail("unload-crash"); }
} library;

}  // namespace

HOOK_EXPORT void HOOK_CALL Record(const char*, const char*, const char*) {}
HOOK_EXPORT void HOOK_CALL Exit(const char*, const char*, const char*) { std::exit(0); }
HOOK_EXPORT void HOOK_CALL Abort(const char*, const char*, const char*) { std::abort(); }
