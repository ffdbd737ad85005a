// The unattended removal: the same removal run as the wizard's after its
// "OK", started by a switch on the command line, with no window and no box,
// a log of the run for the caller and an exit status a caller can act on.
// Without arguments the program is the wizard, as it has always been.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "platform/system.h"

namespace app {

// The exit statuses are the session's (core/session.h).
using core::kExitAnotherRun;
using core::kExitLogUnreadable;
using core::kExitNoLog;
using core::kExitRemoved;
using core::kExitRestartNeeded;
using core::kExitRunLogIncomplete;
using core::kExitSomethingStayed;
using core::kExitWrongCommandLine;

// With "/EXITCODES=WINDOWS": the numbers Windows package managers know
// without being told, Windows Installer's "restart required" and "another
// installation in progress".
inline constexpr int kWindowsRestartNeeded = 3010;
inline constexpr int kWindowsAnotherRun = 1618;

// What the command line asks for.
struct Invocation {
  enum class Mode {
    Wizard,      // no arguments: the window, as ever
    Unattended,  // a silent switch: the removal without a window
    Help,        // the switches, and nothing else
    Wrong,       // anything else: nothing is removed and no window opens
  };
  Mode mode = Mode::Wizard;
  std::vector<std::string> arguments;  // as given, for the log of the run
  std::string logFile;                 // Unattended: the log of the run, as given; empty for none
  bool runFile = true;  // false: the run file is not started ("/NORUNFILE", "--no-run-file")
  // Windows' "/EXITCODES=WINDOWS": "restart needed" as 3010 and "another
  // run in progress" as 1618, the numbers Windows package managers know.
  bool windowsExitCodes = false;
  std::string problem;  // Wrong: what is wrong, for a message where one is shown
};

// Reads the arguments (without the program's name) by the platform's
// conventions. Windows: "/S", "/SILENT" or "/QUIET", "/LOG=<file>" and "/?",
// in any case, "-" for "/" accepted. POSIX: "--silent" or "-S",
// "--log=<file>" and "--help". A log file without a silent switch is a wrong
// command line: the wizard would wait for a person, which a caller asking
// for a log does not expect.
Invocation parseArguments(const std::vector<std::string>& arguments, platform::PathStyle style);

// The switches, as "--help" prints them and "/?" shows them.
std::string usageText(platform::PathStyle style);

// The log of an unattended run: plain text, one line an event, each line
// written through to the file as it happens, so that a run ended midway
// leaves what it did.
class RunLog {
 public:
  // Opens the file as the program's own log (System::openOwnLog: a new or
  // regular file, never through a link, never waiting); null with the
  // reason in `problem` when it cannot be.
  static std::unique_ptr<RunLog> open(platform::System& system, const std::string& path,
                                      platform::OwnLog how, std::string& problem);

  void line(std::string_view text);
  // Whether every line reached the file; the first error when not.
  bool complete() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  RunLog(std::unique_ptr<platform::OutputFile> file, std::string_view lineEnd)
      : file_(std::move(file)), lineEnd_(lineEnd) {}
  std::unique_ptr<platform::OutputFile> file_;
  std::string_view lineEnd_;
  std::string error_;
};

// The time now as the log of a run writes it before each line: ISO 8601 with
// milliseconds and the offset from UTC ("2026-12-13T09:40:12.345+01:00").
std::string timeStamp();
// The last line of the log of a run: "exit status N: <what it means>".
std::string exitLine(int code);
// The status as the process ends with it: the session's, or with
// "/EXITCODES=WINDOWS" the numbers Windows package managers know.
int exitCodeFor(int status, const Invocation& invocation);

// Makes the toolkit's claim on the run of the log at the path.
using MakeClaim = std::function<std::unique_ptr<core::RunClaim>(const std::string& logPath)>;
// Tells the caller what no log holds (Linux: standard error; Windows:
// nothing, since no one is there to see it).
using Tell = std::function<void(const std::string& text)>;

// The removal without a window, as the session sequences it: the claim, the
// uninstall log read once, the run log checked and opened, the files in use
// logged, the removal, the list of what stayed, the self-removal started.
// Writes each event to the run log when the command line asks for one.
// Returns the exit status, which the process ends with; the self-removal's
// script waits for that.
int runUnattended(platform::System& system, const Invocation& invocation,
                  const MakeClaim& makeClaim, const Tell& tell);

}  // namespace app
