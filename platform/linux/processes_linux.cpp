// Linux implementation only; its Win32 twin is platform/win32/processes_win32.cpp.
// Processes: programs started detached, the self-removal script saved and
// started without a terminal, and the end of the process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"

extern char** environ;

namespace platform::linux_os {

// Starts the program detached: a short-lived child starts it in a session of
// its own and exits at once, so the program belongs to init and never becomes
// a zombie of ours; only async-signal-safe calls happen after fork. Whether
// the program could be executed comes back through a pipe that closes on
// exec: it brings an error number, or nothing once the program runs.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  ScopedFd reading(report[0]);
  ScopedFd writing(report[1]);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // No terminal: the program reads nothing from ours and writes nothing
      // to it.
      const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // A copy onto itself keeps the flag that would close it.
        if (devNull <= STDERR_FILENO) ::fcntl(devNull, F_SETFD, 0);
      }
      // Nothing else of ours reaches the program, which may outlive the
      // uninstaller: not the run's claim, not a descriptor some library
      // opened without marking it close-on-exec. The report pipe stays open
      // up to the exec, which closes it, so that a program that cannot be
      // executed is told.
      const auto reportFd = static_cast<unsigned>(report[1]);
      if (reportFd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, reportFd - 1, 0);
      ::close_range(std::max<unsigned>(reportFd + 1, STDERR_FILENO + 1), ~0U, 0);
      ::execve(program.c_str(), argv.data(), environ);
      const int error = errno;
      [[maybe_unused]] const ssize_t sent = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      [[maybe_unused]] const ssize_t sent = ::write(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  writing.reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(reading.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    reading.reset();
    errno = error;
    return false;
  }
  return true;
}

bool LinuxSystem::writeOwnFile(const std::string& path, const std::string& contents) {
  // Created exclusively and never through a link, so a file someone else
  // placed in the shared temporary folder is neither replaced nor run.
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return false;
  if (!writeAll(fd.get(), contents) || ::close(fd.take()) != 0) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

void LinuxSystem::startHidden(const std::string& scriptPath) {
  startDetached("/bin/sh", {scriptPath});
}

void LinuxSystem::exitProcess(int code) { ::_exit(code); }

}  // namespace platform::linux_os
