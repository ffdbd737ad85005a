// The unattended removal: the same removal run as the wizard's after its
// "OK", started by a switch on the command line, with no window and no box,
// a log of the run for the caller and an exit status a caller can act on.
// Without arguments the program is the wizard, as it has always been.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace app {

// Exit statuses of the uninstaller, the same on both platforms. Chosen once:
// callers (installers of a product's next version, deployment tools, package
// managers) keep them in their own files.
inline constexpr int kExitRemoved = 0;           // everything the log lists is gone
inline constexpr int kExitSomethingStayed = 1;   // the run finished; its record names what stayed
inline constexpr int kExitWrongCommandLine = 2;  // nothing was removed
inline constexpr int kExitNoLog = 3;       // no uninstall log beside the program, or unreadable
inline constexpr int kExitAnotherRun = 4;  // another run on the same log is in progress
// Nothing stayed, but files other programs had in use go when the machine
// next starts (installers' manifests know this as 3010, "restart
// required"). When something stayed as well, the status is
// kExitSomethingStayed: what stayed needs the caller's attention either way.
inline constexpr int kExitRestartNeeded = 5;

// What the command line asks for.
struct Invocation {
  enum class Mode {
    Wizard,      // no arguments: the window, as ever
    Unattended,  // a silent switch: the removal without a window
    Help,        // the switches, and nothing else
    Wrong,       // anything else: nothing is removed and no window opens
  };
  Mode mode = Mode::Wizard;
  std::string logFile;  // Unattended: the log of the run, as given; empty for none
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
  // Creates the file or empties it; nothing when it cannot be created.
  static std::unique_ptr<RunLog> create(const std::string& path, platform::PathStyle style);

  void line(std::string_view text);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  RunLog(std::FILE* file, std::string_view lineEnd) : file_(file), lineEnd_(lineEnd) {}
  std::unique_ptr<std::FILE, Closer> file_;
  std::string_view lineEnd_;
};

// The removal without a window: finds the log beside the program, performs
// the removal run, keeps the list of what stayed as the wizard does, and
// removes the program as "Finish" does. Writes each event to the log when
// there is one. Returns the exit status when self-removal could not start
// (or the log is missing); otherwise the process ends with it in
// self-removal.
int removeUnattended(platform::System& system, RunLog* log);

}  // namespace app
