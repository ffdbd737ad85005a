// The unattended removal: its command line, its log and its run.
#include "app/unattended.h"

#include <chrono>
#include <cstdio>
#include <ctime>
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

// A switch that only changes how an unattended run goes is for an
// unattended run: with the wizard it would wait for a person, which a caller
// giving it does not expect.
Invocation unattendedOnly(Invocation invocation, bool silent, const std::string& modifier) {
  if (!silent && !modifier.empty()) return wrong(modifier + " is for an unattended run only");
  if (silent) invocation.mode = Invocation::Mode::Unattended;
  return invocation;
}

Invocation parseWindows(const std::vector<std::string>& arguments) {
  Invocation invocation;
  bool silent = false;
  std::string modifier;  // the first switch that is for an unattended run only
  const auto modifies = [&](const std::string& argument) {
    if (modifier.empty()) modifier = argument;
  };
  for (const std::string& argument : arguments) {
    std::string_view word;
    if (!windowsSwitch(argument, word)) return wrong("not a switch: " + argument);
    if (sameWord(word, "S") || sameWord(word, "SILENT") || sameWord(word, "QUIET") ||
        sameWord(word, "VERYSILENT") || sameWord(word, "qn")) {
      silent = true;
    } else if (word.size() >= 4 && sameWord(word.substr(0, 4), "LOG=")) {
      if (word.size() == 4) return wrong("no file named after " + argument);
      invocation.logFile = std::string(word.substr(4));
      modifies(argument);
    } else if (sameWord(word, "SUPPRESSMSGBOXES") || sameWord(word, "NORESTART")) {
      // An unattended run shows no box and never restarts the machine:
      // these ask for what it does anyway.
      modifies(argument);
    } else if (sameWord(word, "NORUNFILE")) {
      invocation.runFile = false;
      modifies(argument);
    } else if (sameWord(word, "EXITCODES=WINDOWS")) {
      invocation.windowsExitCodes = true;
      modifies(argument);
    } else if (word == "?" && arguments.size() == 1) {
      invocation.mode = Invocation::Mode::Help;
      return invocation;
    } else {
      return wrong("unknown switch: " + argument);
    }
  }
  return unattendedOnly(std::move(invocation), silent, modifier);
}

Invocation parsePosix(const std::vector<std::string>& arguments) {
  Invocation invocation;
  bool silent = false;
  std::string modifier;
  const auto modifies = [&](const std::string& argument) {
    if (modifier.empty()) modifier = argument;
  };
  for (const std::string& argument : arguments) {
    if (argument == "--silent" || argument == "-S" || argument == "--quiet" || argument == "-q") {
      silent = true;
    } else if (argument.starts_with("--log=")) {
      if (argument.size() == 6) return wrong("no file named after --log=");
      invocation.logFile = argument.substr(6);
      modifies("--log");
    } else if (argument == "--no-restart") {
      modifies(argument);  // the uninstaller never restarts the machine
    } else if (argument == "--no-run-file") {
      invocation.runFile = false;
      modifies(argument);
    } else if (argument == "--help" && arguments.size() == 1) {
      invocation.mode = Invocation::Mode::Help;
      return invocation;
    } else {
      return wrong("unknown argument '" + argument + "'");
    }
  }
  return unattendedOnly(std::move(invocation), silent, modifier);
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
    if (log_ == nullptr) return;
    log_->line(core::outcomeLine(outcome));
    for (const std::string& line : core::insideLines(outcome.inside)) log_->line("    " + line);
  }

 private:
  RunLog* log_;
};

}  // namespace

Invocation parseArguments(const std::vector<std::string>& arguments, platform::PathStyle style) {
  Invocation invocation =
      style == platform::PathStyle::Windows ? parseWindows(arguments) : parsePosix(arguments);
  invocation.arguments = arguments;
  return invocation;
}

std::string usageText(platform::PathStyle style) {
  if (style == platform::PathStyle::Windows) {
    return "Uninstall.exe [/S] [/LOG=<file>] [/NORUNFILE] [/EXITCODES=WINDOWS]\r\n\r\n"
           "Without a switch the uninstaller's window opens.\r\n"
           "/S, /SILENT, /QUIET, /VERYSILENT, /qn\tremove the product without a window and "
           "without asking\r\n"
           "/LOG=<file>\twith /S: write what the run does to the file\r\n"
           "/NORUNFILE\twith /S: do not start the product's follow-up program\r\n"
           "/EXITCODES=WINDOWS\twith /S: 3010 for a restart needed, 1618 for another run\r\n"
           "/NORESTART, /SUPPRESSMSGBOXES\taccepted with /S; an unattended run never restarts "
           "the computer and shows no box\r\n"
           "/?\tshow this text\r\n\r\n"
           "Exit status: 0 removed, 1 something stayed, 2 wrong command line, 3 no uninstall "
           "log, 4 another run on the same log is in progress, 5 removed but a restart "
           "completes the removal, 6 the uninstall log cannot be read, 7 removed but the log "
           "of the run could not be written to its end.";
  }
  return "Usage: Uninstall.run [--silent [--log=FILE] [--no-run-file]]\n"
         "Without arguments the uninstaller's window opens.\n"
         "  -S, --silent, -q, --quiet\n"
         "                  remove the product without a window and without asking\n"
         "  --log=FILE      with --silent: write what the run does to FILE\n"
         "  --no-run-file   with --silent: do not start the product's follow-up program\n"
         "  --no-restart    accepted with --silent; the uninstaller never restarts the machine\n"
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

std::string timeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The C library's "%z" is no offset on every system: it is worked out from
  // the local and the universal reading of the same moment.
  std::tm local = *std::localtime(&seconds);
  std::tm universal = *std::gmtime(&seconds);
  universal.tm_isdst = local.tm_isdst;
  const long offset = static_cast<long>(std::difftime(seconds, std::mktime(&universal)));
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::snprintf(text + length, sizeof text - length, ".%03d%c%02ld:%02ld",
                static_cast<int>(milliseconds), offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::string exitLine(int code) {
  std::string meaning;
  switch (code) {
    case kExitRemoved:
      meaning = "everything the log lists is gone";
      break;
    case kExitSomethingStayed:
      meaning = "something stayed: the lines above and the list of what stayed name it";
      break;
    case kExitWrongCommandLine:
      meaning = "wrong command line: nothing was removed";
      break;
    case kExitNoLog:
      meaning = "no uninstall log: nothing was removed";
      break;
    case kExitAnotherRun:
    case kWindowsAnotherRun:
      meaning = "another run on the same log is in progress: nothing was changed";
      break;
    case kExitRestartNeeded:
    case kWindowsRestartNeeded:
      meaning = "removed; a restart completes the removal";
      break;
    case kExitLogUnreadable:
      meaning = "the uninstall log cannot be read: nothing was removed";
      break;
    case kExitRunLogIncomplete:
      meaning = "removed, but this log could not be written to its end";
      break;
    default:
      break;
  }
  return "exit status " + std::to_string(code) + (meaning.empty() ? "" : ": " + meaning);
}

int exitCodeFor(int status, const Invocation& invocation) {
  if (!invocation.windowsExitCodes) return status;
  if (status == kExitRestartNeeded) return kWindowsRestartNeeded;
  if (status == kExitAnotherRun) return kWindowsAnotherRun;
  return status;
}

void RunLog::line(std::string_view text) {
  // One write a line, so that a line is never split between two runs that
  // append to one file; after a failed write nothing more is tried.
  if (!error_.empty()) return;
  std::string whole = timeStamp() + " ";
  whole += text;
  whole += lineEnd_;
  if (!file_->write(whole, error_) && error_.empty()) error_ = "the file could not be written";
}

namespace {

template <typename Say, typename End>
int removeAndTell(platform::System& system, core::RunSession& session, core::LogState opened,
                  const Say& say, const Tell& tell, const End& end, RunLog* log,
                  core::RunFilePolicy runFile) {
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
    const platform::InUseLook look = session.filesInUse();
    for (const platform::FileInUse& file : look.files) {
      say("in use: " + core::describeInUse(file));
    }
    if (look.incomplete) {
      say("the look for files in use did not finish in time: other files may be in use too");
    }
  }

  LogReporter reporter(log);
  const core::RunRecord& record = session.run(reporter, nullptr, runFile);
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
        if (own) log->line(exitLine(exitCodeFor(session.status(), invocation)));
      }
    }
    tell("another run on " + session.logPath() + " is in progress");
    return exitCodeFor(session.status(), invocation);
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
    // Who ran what, where and when, for an administrator reading the log on
    // another machine.
    std::string commandLine = system.programPath();
    for (const std::string& argument : invocation.arguments) {
      commandLine += argument.find_first_of(" \t\"") == std::string::npos ? " " + argument
                                                                          : " \"" + argument + "\"";
    }
    log->line("uninstaller " UNINSTALLER_VERSION);
    log->line("command line: " + commandLine);
    log->line("uninstall log: " + session.logPath());
    log->line("product: " + (opened == core::LogState::Ready ? session.state().ProductName
                                                             : std::string("(not read)")));
    log->line("user: " + platform::userName() + " on " + platform::machineName());
    log->line("started: " + timeStamp());
  }
  const auto say = [&](const std::string& text) {
    if (log) log->line(text);
  };
  // The last line, once, and always the status the process ends with.
  const auto end = [&]() {
    if (log) {
      log->line(exitLine(exitCodeFor(session.status(), invocation)));
      if (!log->complete()) {
        tell("the log of the run could not be written to its end: " + log->error());
        session.runLogIncomplete();
      }
    }
    return exitCodeFor(session.status(), invocation);
  };
  try {
    return removeAndTell(
        system, session, opened, say, tell, end, log.get(),
        invocation.runFile ? core::RunFilePolicy::ProgramsOnly : core::RunFilePolicy::Skip);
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
