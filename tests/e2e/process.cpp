// Programs the end-to-end tests start and watch.
#include "tests/e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/test_support.h"

// Declared here so the constructor can copy every variable of this process into the child's
// environment.
extern char** environ;

namespace e2e {

// The file is read in binary so that a CR stays in the line. It is then stripped, so CR LF and LF
// files give the same lines, and each line passes through plainRunLogLine before the tests compare
// it.
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream text(path, std::ios::binary);
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(testing_support::plainRunLogLine(line));
  }
  return lines;
}

// For each step 0 to 14, a step counts as begun when any line starts with "step N: ". The colon
// and blank keep "step 1: " from matching a "step 10: " line, so a log with only step 10 still
// reports step 1 as missing.
std::vector<int> stepsNotBegun(const std::vector<std::string>& lines) {
  std::vector<int> missing;
  for (int step = 0; step <= 14; ++step) {
    const std::string begun = "step " + std::to_string(step) + ": ";
    if (std::none_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(begun); })) {
      missing.push_back(step);
    }
  }
  return missing;
}

void sleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ChildProcess::ChildProcess(std::vector<std::string> arguments,
                           const std::vector<std::string>& extraEnvironment,
                           const std::string& output) {
  // The extra variables are placed ahead of the inherited ones in the child's environment.
  std::vector<std::string> variables(extraEnvironment);
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  // envp and argv point into the strings held by variables and arguments. Those must stay alive
  // and unchanged until posix_spawn has copied them, which holds because they live to the end of
  // the constructor.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    // File descriptor 1 is opened on the file for appending, then duplicated onto 2, so standard
    // output and error share one file and one offset.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // On a failed spawn, pid_ is set to -1, so started() is false and kill() and the destructor send
  // no signal.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::kill() {
  if (pid_ > 0 && !ended()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) {
      // A death by signal is reported as 128 plus its number, as a shell does, so SIGKILL gives
      // 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
}

std::optional<int> ChildProcess::waitForExit(int milliseconds) {
  // waitUntil polls ended() every 20 ms. exitCode_ stays empty if the program has not ended within
  // the time.
  waitUntil([&] { return ended(); }, milliseconds);
  return exitCode_;
}

bool ChildProcess::ended() {
  // The cached code must answer once the child is reaped, since a second waitpid on that pid would
  // find no child.
  if (exitCode_) return true;
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exitCode_.has_value();
}

}  // namespace e2e
