// The unattended removal: its command line, its log and its run.
#include "app/unattended.h"

#include <exception>

#include "core/functions.h"
#include "core/in_use.h"
#include "platform/profile_format.h"
#include "core/removal.h"
#include "core/steps.h"
#include "core/uninstall_log.h"

namespace app {
namespace {

// Windows' switches are words without regard to case, behind "/" or "-".
bool windowsSwitch(std::string_view argument, std::string_view& word) {
  if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
  word = argument.substr(1);
  return true;
}

bool sameWord(std::string_view a, std::string_view b) {
  return platform::profile::equalsIgnoringCase(a, b);
}

Invocation wrong(std::string problem) {
  Invocation invocation;
  invocation.mode = Invocation::Mode::Wrong;
  invocation.problem = std::move(problem);
  return invocation;
}

Invocation parseWindows(const std::vector<std::string>& arguments) {
  Invocation invocation;
  bool silent = false;
  bool logGiven = false;
  for (const std::string& argument : arguments) {
    std::string_view word;
    if (!windowsSwitch(argument, word)) return wrong("not a switch: " + argument);
    if (sameWord(word, "S") || sameWord(word, "SILENT") || sameWord(word, "QUIET")) {
      silent = true;
    } else if (word.size() >= 4 && sameWord(word.substr(0, 4), "LOG=")) {
      if (word.size() == 4) return wrong("no file named after " + argument);
      invocation.logFile = std::string(word.substr(4));
      logGiven = true;
    } else if (word == "?" && arguments.size() == 1) {
      invocation.mode = Invocation::Mode::Help;
      return invocation;
    } else {
      return wrong("unknown switch: " + argument);
    }
  }
  if (logGiven && !silent) return wrong("a log of the run is written by an unattended run only");
  if (silent) invocation.mode = Invocation::Mode::Unattended;
  return invocation;
}

Invocation parsePosix(const std::vector<std::string>& arguments) {
  Invocation invocation;
  bool silent = false;
  bool logGiven = false;
  for (const std::string& argument : arguments) {
    if (argument == "--silent" || argument == "-S") {
      silent = true;
    } else if (argument.starts_with("--log=")) {
      if (argument.size() == 6) return wrong("no file named after --log=");
      invocation.logFile = argument.substr(6);
      logGiven = true;
    } else if (argument == "--help" && arguments.size() == 1) {
      invocation.mode = Invocation::Mode::Help;
      return invocation;
    } else {
      return wrong("unknown argument '" + argument + "'");
    }
  }
  if (logGiven && !silent) return wrong("--log is for an unattended run (--silent) only");
  if (silent) invocation.mode = Invocation::Mode::Unattended;
  return invocation;
}

// Tells the log each step the run begins and what became of each entry, as
// it happens.
class LogReporter final : public core::Reporter {
 public:
  explicit LogReporter(RunLog* log) : log_(log) {}
  void showStatus(const std::string&) override {}
  void setProgress(int) override {}
  void beginStep(int step) override {
    if (log_ == nullptr || step < 0 || static_cast<std::size_t>(step) >= core::kSteps.size())
      return;
    log_->line("step " + std::to_string(step) + ": " +
               std::string(core::kSteps[static_cast<std::size_t>(step)].title));
  }
  void outcome(const core::EntryOutcome& outcome) override {
    if (log_ != nullptr) log_->line(core::outcomeLine(outcome));
  }

 private:
  RunLog* log_;
};

}  // namespace

Invocation parseArguments(const std::vector<std::string>& arguments, platform::PathStyle style) {
  return style == platform::PathStyle::Windows ? parseWindows(arguments) : parsePosix(arguments);
}

std::string usageText(platform::PathStyle style) {
  if (style == platform::PathStyle::Windows) {
    return "Uninstall.exe [/S] [/LOG=<file>]\r\n\r\n"
           "Without a switch the uninstaller's window opens.\r\n"
           "/S, /SILENT, /QUIET\tremove the product without a window and without asking\r\n"
           "/LOG=<file>\twith /S: write what the run does to the file\r\n"
           "/?\tshow this text\r\n\r\n"
           "Exit status: 0 removed, 1 something stayed, 2 wrong command line, 3 no uninstall "
           "log, 4 another run on the same log is in progress, 5 removed but a restart "
           "completes the removal.";
  }
  return "Usage: Uninstall.run [--silent [--log=FILE]]\n"
         "Without arguments the uninstaller's window opens.\n"
         "  -S, --silent    remove the product without a window and without asking\n"
         "  --log=FILE      with --silent: write what the run does to FILE\n"
         "  --help          show this text\n"
         "Exit status: 0 removed, 1 something stayed, 2 wrong command line, 3 no uninstall\n"
         "log, 4 another run on the same log is in progress, 5 removed but a restart\n"
         "completes the removal.\n";
}

std::unique_ptr<RunLog> RunLog::create(const std::string& path, platform::PathStyle style) {
  // Close-on-exec where the C library knows the flag: no hook's child and no
  // run file holds the log open.
  const char* mode = style == platform::PathStyle::Windows ? "wb" : "wbe";
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return nullptr;
  return std::unique_ptr<RunLog>(
      new RunLog(file, style == platform::PathStyle::Windows ? "\r\n" : "\n"));
}

void RunLog::line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file_.get());
  std::fwrite(lineEnd_.data(), 1, lineEnd_.size(), file_.get());
  std::fflush(file_.get());
}

int removeUnattended(platform::System& system, RunLog* log) {
  const auto say = [&](const std::string& text) {
    if (log != nullptr) log->line(text);
  };
  const auto end = [&](int status) {
    say("exit status " + std::to_string(status));
    return status;
  };
  core::UninstallState state = core::uninstallStateFor(system.programPath(), system.pathStyle());
  const std::string logPath = core::logPath(state);
  // A log that cannot be read is no log: read as empty, it would remove
  // nothing, be deleted and end in success.
  const auto readable = core::openReadableLog(system, state);
  if (!readable) {
    say("no uninstall log: " + logPath);
    return end(kExitNoLog);
  }
  state.ProductName = readable->valueOr("General", "Name", "Product");
  say("removing " + state.ProductName + " as " + logPath + " lists it");

  // No one to ask: the run goes on as after Ignore, and the log names what
  // was in use before the steps begin.
  if (log != nullptr) {
    for (const platform::FileInUse& file : core::filesInUse(system, state)) {
      say("in use: " + core::describeInUse(file));
    }
  }

  LogReporter reporter(log);
  const core::RunRecord record = core::RemovalRun(system, state, reporter, nullptr);
  if (record.logUnreadable) {
    // Found so only when the run began: nothing was removed, and the
    // uninstaller stays for another try.
    say("no uninstall log: " + logPath);
    return end(kExitNoLog);
  }
  state.RemovalDone = true;
  int status = kExitRemoved;
  if (!record.notRemoved().empty()) {
    status = kExitSomethingStayed;
    const std::string list = core::SaveRecord(system, state, record);
    if (!list.empty()) say("the list of what stayed: " + list);
  } else if (record.waitingForRestart() > 0) {
    status = kExitRestartNeeded;
  }
  if (const std::size_t waiting = record.waitingForRestart(); waiting > 0) {
    say("a restart completes the removal: " + std::to_string(waiting) + " waiting");
  }
  end(status);
  // As "Finish" does: the program file and, when empty, its folder go once
  // the process has ended.
  try {
    core::RemoveSelf(system, status);
  } catch (const core::SelfRemovalFailed& failed) {
    say(std::string("the uninstaller stays: ") + failed.what());
    end(status);
  }
  return status;
}

}  // namespace app
