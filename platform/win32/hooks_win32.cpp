// Win32 implementation only; its Linux twin is platform/linux/hooks_linux.cpp.
// Library hooks. The routine is called through a small guard that
// carries a frame-based structured exception handler, so that an exception
// the routine does not handle itself (an access violation, a division by
// zero, RaiseException, a C++ exception that travels as a structured
// exception) ends the call as "raised" instead of the process. Handlers
// inside the routine still see their own exceptions first, as with
// __try/__except, and the routine's frames are unwound.
//
// A routine's C runtime may also end the process through abort(): a failed
// assertion, or a C++ exception that its unwinder cannot take past the guard.
// 32-bit MinGW code unwinds with DWARF tables, which know nothing of the
// guard's frame, so an exception that leaves such a routine finds no handler
// and ends in std::terminate and abort() inside the routine's own runtime.
// msvcrt's abort() raises SIGABRT first; while a routine runs, SIGABRT raises
// a structured exception of our own, which the guard contains like any
// other. The routine's frames between the throw and the guard are then left
// without running their destructors.
//
// MinGW-w64 has no __try, so the guard is written in assembly: on x86_64 a
// function whose unwind data names our handler; on i386 a registration record
// pushed on the FS:[0] chain around the call.
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

#include <csignal>

namespace {

// Log hooks follow the standard Windows calling convention: arguments pushed
// right to left, removed by the callee. (x86_64 has one convention only.)
using HookRoutine = void(__stdcall*)(const char*, const char*, const char*);

void raiseAbortInsideHook(int) {
  ::RaiseException(platform::win32::kHookAbortException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// Turns SIGABRT into the structured exception for the length of one call and
// puts the previous handler back. msvcrt resets a SIGABRT handler to the
// default before it calls it, so the handler is installed anew every call.
class AbortRaises {
 public:
  AbortRaises() : previous_(std::signal(SIGABRT, raiseAbortInsideHook)) {}
  AbortRaises(const AbortRaises&) = delete;
  AbortRaises& operator=(const AbortRaises&) = delete;
  ~AbortRaises() {
    if (previous_ != SIG_ERR) std::signal(SIGABRT, previous_);
  }

 private:
  using Handler = void (*)(int);
  Handler previous_;
};

}  // namespace

extern "C" {
// Calls the routine with the three texts; 1 when it returned, 0 when an
// exception left it.
int uninstallerHookGuardCall(HookRoutine routine, const char* argument1, const char* argument2,
                             const char* argument3);
EXCEPTION_DISPOSITION uninstallerHookGuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                  CONTEXT* context, void* dispatcher);
}

#if defined(__x86_64__)

// The handler is reached only by an exception that no frame inside the
// routine took. It unwinds those frames (running their cleanups) and resumes
// the guard at its epilogue with 0 in RAX.
asm(R"(
    .text
    .p2align 4
    .globl uninstallerHookGuardCall
    .def uninstallerHookGuardCall; .scl 2; .type 32; .endef
    .seh_proc uninstallerHookGuardCall
uninstallerHookGuardCall:
    .seh_handler uninstallerHookGuardHandler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    movq %r8, %rdx
    movq %r9, %r8
    callq *%rax
    movl $1, %eax
    .globl uninstallerHookGuardResume
uninstallerHookGuardResume:
    addq $40, %rsp
    retq
    .seh_endproc
)");

extern "C" void uninstallerHookGuardResume();

extern "C" EXCEPTION_DISPOSITION uninstallerHookGuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                             CONTEXT*, void* dispatcher) {
  if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
  const auto* context = static_cast<DISPATCHER_CONTEXT*>(dispatcher);
  ::RtlUnwindEx(frame, reinterpret_cast<void*>(&uninstallerHookGuardResume), record, nullptr,
                context->ContextRecord, context->HistoryTable);
  return ExceptionContinueSearch;  // RtlUnwindEx does not return
}

#elif defined(__i386__)

// The registration record lies 20 bytes below the guard's frame pointer
// (below the saved EBX, ESI and EDI). The handler unwinds the records the
// routine left on the chain with RtlUnwind, which may clobber EBX, ESI and
// EDI, then resumes the guard with 0 in EAX; the guard takes its record off
// the chain on either way out. Both handler and guard are written here as
// the compiler must not add a prologue of its own to either.
asm(R"(
    .text
    .p2align 4
    .globl _uninstallerHookGuardCall
    .def _uninstallerHookGuardCall; .scl 2; .type 32; .endef
_uninstallerHookGuardCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl $_uninstallerHookGuardHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    movl $1, %eax
Luninstaller_hook_guard_resume:
    leal -20(%ebp), %esp
    popl %fs:0
    addl $4, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _uninstallerHookGuardHandler
    .def _uninstallerHookGuardHandler; .scl 2; .type 32; .endef
_uninstallerHookGuardHandler:
    movl 4(%esp), %ecx
    testl $6, 4(%ecx)
    jz 1f
    movl $1, %eax
    ret
1:
    movl 8(%esp), %eax
    pushl %eax
    pushl $0
    pushl %ecx
    pushl $2f
    pushl %eax
    call _RtlUnwind@16
2:
    popl %eax
    leal 20(%eax), %ebp
    xorl %eax, %eax
    jmp Luninstaller_hook_guard_resume
)");

#else
#error "the hook guard knows x86_64 and i386 only"
#endif

namespace platform::win32 {

namespace {

// LoadLibraryA and FreeLibrary run the library's DllMain, which can fail as
// a routine can: both go through the guard too, as routines of our own that
// take their request in the first text.
struct LibraryRequest {
  const char* path = nullptr;
  HMODULE module = nullptr;
};

void __stdcall loadLibrary(const char* request, const char*, const char*) {
  auto* library = reinterpret_cast<LibraryRequest*>(const_cast<char*>(request));
  library->module = ::LoadLibraryA(library->path);
}

void __stdcall freeLibrary(const char* request, const char*, const char*) {
  ::FreeLibrary(reinterpret_cast<const LibraryRequest*>(request)->module);
}

bool guarded(HookRoutine routine, LibraryRequest& request) {
  return uninstallerHookGuardCall(routine, reinterpret_cast<const char*>(&request), nullptr,
                                  nullptr) != 0;
}

}  // namespace

HookOutcome Win32System::callHook(const std::string& library, const std::string& routine,
                                  const char* argument1, const char* argument2,
                                  const char* argument3) {
  const AbortRaises abortRaises;
  LibraryRequest request;
  request.path = library.c_str();
  if (!guarded(&loadLibrary, request)) return HookOutcome::Raised;
  if (request.module == nullptr) return HookOutcome::LibraryNotLoaded;
  HookOutcome outcome = HookOutcome::RoutineNotFound;
  if (const FARPROC symbol = ::GetProcAddress(request.module, routine.c_str())) {
    const auto hook = reinterpret_cast<HookRoutine>(reinterpret_cast<void*>(symbol));
    outcome = uninstallerHookGuardCall(hook, argument1, argument2, argument3) != 0
                  ? HookOutcome::Called
                  : HookOutcome::Raised;
  }
  // Released in every case; a library that fails while it is released has
  // failed its call.
  if (!guarded(&freeLibrary, request)) outcome = HookOutcome::Raised;
  return outcome;
}

}  // namespace platform::win32
