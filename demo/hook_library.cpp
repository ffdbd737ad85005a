// A library of hook routines for demonstrations and tests. Record appends the
// routine's three arguments to the file named by $UNINSTALLER_HOOK_RECORD, one
// line per call, "(null)" standing for a null pointer; Crash dereferences a
// null pointer; Throw throws a C++ exception; on Windows, Raise raises a
// structured exception with RaiseException, Divide divides an integer by
// zero, Abort calls abort(), Box asks with a message box of its own and
// records once it is answered, and Recover throws an exception and catches it
// itself before it records. On Windows the library carries its own copy of
// the C++ runtime, as a hook from another vendor's build would.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "demo/hook_export.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

namespace {

const char* shown(const char* text) { return text != nullptr ? text : "(null)"; }

void record(const char* routine, const char* a, const char* b, const char* c) {
  const char* path = std::getenv("UNINSTALLER_HOOK_RECORD");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s|%s|%s|%s\n", routine, shown(a), shown(b), shown(c));
    std::fclose(file);
  }
}

}  // namespace

HOOK_EXPORT void HOOK_CALL Record(const char* a, const char* b, const char* c) {
  record("Record", a, b, c);
}

HOOK_EXPORT void HOOK_CALL Crash(const char* a, const char* b, const char* c) {
  record("Crash", a, b, c);
  // The pointer itself is volatile: the compiler cannot know it is null, so no
  // build type turns the store into nothing (or into anything but a store).
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

HOOK_EXPORT void HOOK_CALL Throw(const char* a, const char* b, const char* c) {
  record("Throw", a, b, c);
  throw std::runtime_error("hook routine failed");
}

#ifdef _WIN32
HOOK_EXPORT void HOOK_CALL Raise(const char* a, const char* b, const char* c) {
  record("Raise", a, b, c);
  // An application-defined code, as a routine of another compiler's runtime
  // would raise for its own errors.
  ::RaiseException(0xE0000001u, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

HOOK_EXPORT void HOOK_CALL Box(const char* a, const char* b, const char* c) {
  ::MessageBoxA(nullptr, "A hook asks", "Hook", MB_OK);
  record("Box", a, b, c);
}

HOOK_EXPORT void HOOK_CALL Divide(const char* a, const char* b, const char* c) {
  record("Divide", a, b, c);
  // Both operands unknown to the compiler, so that the processor divides:
  // 1 / x it computes without dividing.
  volatile int dividend = 1;
  volatile int divisor = 0;
  volatile int quotient = dividend / divisor;
  static_cast<void>(quotient);
}

// What a failed assertion does, and what the C++ runtime does with an
// exception that no handler takes.
HOOK_EXPORT void HOOK_CALL Abort(const char* a, const char* b, const char* c) {
  record("Abort", a, b, c);
  std::abort();
}

// On 64-bit Windows a C++ exception travels as a structured exception: a guard
// around the call must leave one that the routine handles to the routine.
HOOK_EXPORT void HOOK_CALL Recover(const char* a, const char* b, const char* c) {
  try {
    throw std::runtime_error("handled inside");
  } catch (const std::exception&) {
    record("Recover", a, b, c);
  }
}
#endif
