// Programs the end-to-end tests start and watch, and waiting for what they do.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

void sleepMs(int milliseconds);

// The lines of a text file, without their ends (CR LF or LF).
std::vector<std::string> linesOf(const std::string& path);

// The steps, 0 to 14, that the log of an unattended run (its lines) does not
// say were begun ("step N: ...").
std::vector<int> stepsNotBegun(const std::vector<std::string>& lines);

// Polls the condition every 20 ms; false when it did not hold in time.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = 10000) {
  for (int waited = 0;; waited += 20) {
    if (condition()) return true;
    if (waited >= milliseconds) return false;
    sleepMs(20);
  }
}

// A started program, killed at the end of the test if it still runs.
class ChildProcess {
 public:
  // Starts arguments[0] with this process's environment plus the extra
  // variables; with `output`, its standard output and error are appended
  // to that file.
  ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment,
               const std::string& output = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool started() const { return pid_ > 0; }
  // The exit code once the program has ended within the time.
  std::optional<int> waitForExit(int milliseconds);
  bool ended();
  // Ends the program at once (SIGKILL) and waits for it.
  void kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace e2e
