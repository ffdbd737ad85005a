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
           "completes the removal, 6 the uninstall log cannot be read, 7 removed but the log "
           "of the run could not be written to its end.";
  }
  return "Usage: Uninstall.run [--silent [--log=FILE]]\n"
         "Without arguments the uninstaller's window opens.\n"
         "  -S, --silent    remove the product without a window and without asking\n"
         "  --log=FILE      with --silent: write what the run does to FILE\n"
         "  --help          show this text\n"
         "Exit status: 0 removed, 1 something stayed, 2 wrong command line, 3 no uninstall\n"
         "log, 4 another run on the same log is in progress, 5 removed but a restart\n"
         "completes the removal, 6 the uninstall log cannot be read, 7 removed but the\n"
         "log of the run could not be written to its end.\n";
}

std::unique_ptr<RunLog> RunLog::open(platform::System& system, const std::string& path,
                                     platform::OwnLog how, std::string& problem) {
  std::unique_ptr<platform::OutputFile> file = system.openOwnLog(path, how, problem);
  if (!file) return nullptr;
  return std::unique_ptr<RunLog>(new RunLog(
      std::move(file), system.pathStyle() == platform::PathStyle::Windows ? "\r\n" : "\n"));
}

void RunLog::line(std::string_view text) {
  // One write a line, so that a line is never split between two runs that
  // append to one file; after a failed write nothing more is tried.
  if (!error_.empty()) return;
  std::string whole(text);
  whole += lineEnd_;
  if (!file_->write(whole, error_) && error_.empty()) error_ = "the file could not be written";
}

namespace {

template <typename Say, typename End>
int removeAndTell(platform::System& system, core::RunSession& session, core::LogState opened,
                  const Say& say, const Tell& tell, const End& end, RunLog* log) {
  switch (opened) {
    case core::LogState::Missing:
      say("no uninstall log: " + session.logPath());
      tell("no uninstall log: " + session.logPath());
      return end();
    case core::LogState::Unreadable:
      say("the uninstall log cannot be read: " + session.logPath() + ": " +
          session.unreadableReason());
      tell("the uninstall log cannot be read: " + session.logPath() + ": " +
           session.unreadableReason());
      return end();
    case core::LogState::Ready:
      break;
  }
  say("removing " + session.state().ProductName + " as " + session.logPath() + " lists it");

  // No one to ask: the run goes on as after Ignore, and the log names what
  // was in use before the steps begin.
  if (log != nullptr) {
    for (const platform::FileInUse& file : session.filesInUse()) {
      say("in use: " + core::describeInUse(file));
    }
  }

  LogReporter reporter(log);
  const core::RunRecord& record = session.run(reporter, nullptr);
  if (!session.listOfWhatStayed().empty()) {
    say("the list of what stayed: " + session.listOfWhatStayed());
  }
  if (const std::size_t waiting = record.waitingForRestart(); waiting > 0) {
    say("a restart completes the removal: " + std::to_string(waiting) + " waiting");
  }
  // As "Finish" does: the program file and, when empty, its folder go once
  // the process has ended.
  if (std::string why; !session.startSelfRemoval(why)) {
    say("stayed: " + system.programPath() + ": the uninstaller could not remove itself: " + why);
  }
  return end();
}

}  // namespace

int runUnattended(platform::System& system, const Invocation& invocation,
                  const MakeClaim& makeClaim, const Tell& tell) {
  core::RunSession session(system);
  const std::string& runLogPath = invocation.logFile;
  const auto refuse = [&](const std::string& why) {
    tell("cannot write the log of the run to " + runLogPath + ": " + why);
    session.refuseCommandLine();
    return session.status();
  };
  // The uninstall log and the program are never the run log, not even for
  // the one line a refused start appends.
  if (!runLogPath.empty()) {
    if (const std::string conflict = session.ownFileConflict(runLogPath); !conflict.empty()) {
      return refuse(conflict);
    }
  }
  if (!session.claim(makeClaim(session.logPath()))) {
    // A retry with the same command line names the running run's log: it
    // is only ever appended to. A file of its own gets the status as well.
    if (!runLogPath.empty()) {
      const bool own = system.lookUpRegularFile(runLogPath).presence == platform::Presence::Absent;
      std::string problem;
      if (const auto log = RunLog::open(system, runLogPath, platform::OwnLog::Append, problem)) {
        log->line("another run on " + session.logPath() +
                  " is in progress: this start changed nothing");
        if (own) log->line("exit status " + std::to_string(session.status()));
      }
    }
    tell("another run on " + session.logPath() + " is in progress");
    return session.status();
  }
  const core::LogState opened = session.open();
  std::unique_ptr<RunLog> log;
  if (!runLogPath.empty()) {
    if (const std::string conflict = session.ownFileConflict(runLogPath); !conflict.empty()) {
      return refuse(conflict);
    }
    std::string problem;
    log = RunLog::open(system, runLogPath, platform::OwnLog::Replace, problem);
    if (!log) return refuse(problem);
  }
  const auto say = [&](const std::string& text) {
    if (log) log->line(text);
  };
  // The last line, once, and always the status the process ends with.
  const auto end = [&]() {
    if (log) {
      log->line("exit status " + std::to_string(session.status()));
      if (!log->complete()) {
        tell("the log of the run could not be written to its end: " + log->error());
        session.runLogIncomplete();
      }
    }
    return session.status();
  };
  try {
    return removeAndTell(system, session, opened, say, tell, end, log.get());
  } catch (const std::exception& error) {
    // Beyond what each step contains (out of memory, say): the caller
    // learns it, and never as a success.
    say(std::string("error: ") + error.what());
    tell(std::string("error: ") + error.what());
    session.interrupted();
    return end();
  }
}

}  // namespace app
