// One run of the uninstaller, whatever shows it: the claim on the run, the
// uninstall log read once, the look for files in use, the removal, the list
// of what stayed, the exit status and the start of the self-removal, in that
// order and nowhere else. The wizard, the unattended run and the preview each
// start a session and render what it tells; none of them orders the steps,
// reads the log again or decides a status.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/removal.h"
#include "core/run_record.h"
#include "core/state.h"
#include "core/uninstall_log.h"
#include "platform/system.h"

namespace core {

// Exit statuses of the uninstaller, the same on both platforms. Chosen once:
// callers (installers of a product's next version, deployment tools, package
// managers) keep them in their own files.
inline constexpr int kExitRemoved = 0;           // everything the log lists is gone
inline constexpr int kExitSomethingStayed = 1;   // the run finished; its record names what stayed
inline constexpr int kExitWrongCommandLine = 2;  // nothing was removed
inline constexpr int kExitNoLog = 3;             // no uninstall log beside the program
inline constexpr int kExitAnotherRun = 4;        // another run on the same log is in progress
// Nothing stayed, but files other programs had in use go when the machine
// next starts (installers' manifests know this as 3010, "restart
// required"). When something stayed as well, the status is
// kExitSomethingStayed: what stayed needs the caller's attention either way.
inline constexpr int kExitRestartNeeded = 5;
// The uninstall log is there but cannot be read: nothing was removed, and
// the product may well be installed still (never "already removed").
inline constexpr int kExitLogUnreadable = 6;
// The run finished and nothing stayed, but the log of the run the caller
// asked for could not be written to its end (a full disk, an I/O error):
// what the run did is not all on record. Never a quiet success.
inline constexpr int kExitRunLogIncomplete = 7;

// A front end's claim on the run of one log: one run per log at a time. Each
// toolkit makes its own (how a second start finds the first differs); the
// session keeps it for as long as it lives.
class RunClaim {
 public:
  virtual ~RunClaim() = default;
  // False when another run holds the log.
  virtual bool held() const = 0;
};

enum class LogState {
  Ready,       // read: the run may begin
  Missing,     // no file at the log's path: the system says nothing is there
  Unreadable,  // a file is there but cannot be read, or whether one is there cannot be told
};

class RunSession {
 public:
  // `state`: the folder and log name the program start found; derived from
  // the program's path when it has no folder.
  explicit RunSession(platform::System& system, UninstallState state = {});

  // The state, derived from the program's path on first use when the
  // program start gave none.
  const UninstallState& state();
  std::string logPath() { return core::logPath(state()); }

  // The front end's claim, made before anything is read or written. False
  // when another run holds the log: the status is kExitAnotherRun, and the
  // session does nothing more.
  bool claim(std::unique_ptr<RunClaim> claim);

  // Reads and parses the uninstall log, once: the product's name, the run
  // file and every list, which the look for files in use and the run both
  // work from. Later calls answer what the first found.
  LogState open();
  // The system's words when the log is there but cannot be read.
  const std::string& unreadableReason() const { return unreadable_; }
  const LogContents& log() const { return log_; }

  // Why a file the program itself would write (the log of an unattended
  // run) must not be at the path: it is the uninstall log, the program, or a
  // file or folder the log names (or lies in one), by whatever spelling,
  // link or hard link it is reached. Before open() only the uninstall log
  // and the program are known. Empty when nothing is in the way.
  std::string ownFileConflict(const std::string& path);
  // The front end refused its command line: nothing is done, and the
  // status is kExitWrongCommandLine.
  void refuseCommandLine();
  // Something beyond what the steps contain ended the run midway (out of
  // memory, say): the status is kExitSomethingStayed.
  void interrupted();
  // The log of the run the caller asked for could not be written to its
  // end: a status of success becomes kExitRunLogIncomplete.
  void runLogIncomplete();

  // Of the files the run would delete, rename or edit, those other programs
  // are using now. Needs open().
  platform::InUseLook filesInUse();

  // Performs the removal, once, on the calling thread; then keeps the list
  // of what stayed where the user finds it when something did. Needs a log
  // that open() read.
  const RunRecord& run(Reporter& reporter, platform::WindowHandle owner,
                       RunFilePolicy runFile = RunFilePolicy::Launch);
  bool ran() const { return ran_; }
  const RunRecord& record() const { return record_; }
  // The record and the log's lists moved out, for a caller that keeps them
  // beyond the session (the preview's report); the session holds neither
  // afterwards and says nothing more of the run.
  RunRecord takeRecord() { return std::move(record_); }
  LogContents takeLog() { return std::move(log_); }
  // Where the list of what stayed was kept; empty when nothing stayed or it
  // could not be written anywhere.
  const std::string& listOfWhatStayed() const { return list_; }

  // After the run: starts the script that deletes the program file and, when
  // empty, its folder once the process has ended. When it cannot start, the
  // uninstaller stays: `why` says so, and the status becomes
  // kExitSomethingStayed (the program is something of the product's that
  // stayed). False then.
  bool startSelfRemoval(std::string& why);

  // The exit status as things stand: decided here, at each stage, and only
  // here.
  int status() const { return status_; }

 private:
  void decideAfterRun();

  platform::System& system_;
  UninstallState state_;
  std::unique_ptr<RunClaim> claim_;
  std::optional<LogState> opened_;
  std::string unreadable_;
  LogContents log_;
  RunRecord record_;
  SeenFiles seen_;  // what the look for files in use saw there, for the run
  bool ran_ = false;
  std::string list_;
  bool runLogIncomplete_ = false;
  int status_ = kExitRemoved;
};

}  // namespace core
