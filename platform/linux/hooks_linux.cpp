// Linux implementation only; its Win32 twin is platform/win32/hooks_win32.cpp.
// Library hooks. Each call runs in a child process of its own, forked for it
// from the thread that runs the removal: the child loads the library, looks
// the routine up, calls it with the three texts and unloads the library, then
// tells the parent through a pipe how far it got. Whatever a hook does wrong
// there (a crash in its routine or in its library's constructors or
// destructors, a C++ exception, abort(), exit(), a crash in a thread of its
// own) ends the child, never the uninstaller, and leaves the parent's loader,
// heap and signal handlers as they were. What a hook changes on the machine, files and the
// registry's folder tree, it changes all the same. The call ends when the child does: a helper
// program the hook starts and leaves running holds neither the call nor anything of the
// uninstaller's (the child keeps no descriptor of ours but the report pipe, which the parent does
// not wait on).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"

namespace platform::linux_os {
namespace {

using HookRoutine = void (*)(const char*, const char*, const char*);

// What the child writes to the pipe, one byte each.
constexpr char kNotLoaded = 'N';
constexpr char kNotFound = 'R';
constexpr char kReturned = 'C';

void report(int fd, char what) {
  while (::write(fd, &what, 1) < 0 && errno == EINTR) {
  }
}

// In the child: never returns.
[[noreturn]] void callInChild(int fd, const std::string& library, const std::string& routine,
                              const char* argument1, const char* argument2, const char* argument3) {
  // Nothing of the uninstaller's reaches the hook or what it starts: not the
  // run's claim, not the window's connection. Only the standard streams and
  // the report pipe stay open.
  if (fd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(fd) - 1, 0);
  ::close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    report(fd, kNotLoaded);
    ::_exit(0);
  }
  void* symbol = routine.empty() ? nullptr : ::dlsym(handle, routine.c_str());
  if (symbol == nullptr) {
    report(fd, kNotFound);
    ::_exit(0);
  }
  try {
    reinterpret_cast<HookRoutine>(symbol)(argument1, argument2, argument3);
  } catch (...) {
    ::_exit(1);
  }
  // The library's destructors run here; a crash in them is the hook's too.
  if (::dlclose(handle) != 0) ::_exit(1);
  report(fd, kReturned);
  ::_exit(0);
}

}  // namespace

HookOutcome LinuxSystem::callHook(const std::string& library, const std::string& routine,
                                  const char* argument1, const char* argument2,
                                  const char* argument3) {
  // Only a regular file is loaded: an empty name would hand back the program
  // itself, and loading a FIFO would wait for a writer forever.
  struct stat st {};
  if (library.empty() || ::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return HookOutcome::LibraryNotLoaded;
  }
  // Non-blocking: the report is read once the child has ended, and a helper
  // the hook started may still hold the pipe open then.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return HookOutcome::LibraryNotLoaded;
  ScopedFd readEnd(ends[0]);
  ScopedFd writeEnd(ends[1]);
  const pid_t child = ::fork();
  if (child < 0) return HookOutcome::LibraryNotLoaded;
  if (child == 0) {
    readEnd.reset();
    callInChild(writeEnd.get(), library, routine, argument1, argument2, argument3);
  }
  writeEnd.reset();

  // The call lasts as long as the child, not as long as its pipe is open.
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  const bool exitedCleanly = waited != child || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char last = 0;
  for (;;) {
    char got = 0;
    const ssize_t count = ::read(readEnd.get(), &got, 1);
    if (count == 1) {
      last = got;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    break;  // all the child wrote has been read
  }
  switch (last) {
    case kNotLoaded:
      return HookOutcome::LibraryNotLoaded;
    case kNotFound:
      return HookOutcome::RoutineNotFound;
    case kReturned:
      return exitedCleanly ? HookOutcome::Called : HookOutcome::Raised;
    default:
      return HookOutcome::Raised;
  }
}

}  // namespace platform::linux_os
