// A hook library that loads only where the loader finds the library it
// depends on (hook_dependency.cpp). Its routine Record does nothing more
// than call into that library.
#include "demo/hook_export.h"

extern "C" int DependencyAnswer();

namespace {
volatile int answer = 0;
}

HOOK_EXPORT void HOOK_CALL Record(const char*, const char*, const char*) {
  answer = DependencyAnswer();
}
