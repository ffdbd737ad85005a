// The peer the POSIX deletion benchmarks are measured against: `rm -rf` of
// the same tree, run as its own process as a user would run it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bench {

// True when `rm -rf path` ran and succeeded.
inline bool rmRf(const std::string& path) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::execlp("rm", "rm", "-rf", path.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
