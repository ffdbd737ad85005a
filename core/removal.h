// The removal run: works through the uninstall log's lists in one fixed order
// and reports a status text and a progress position as it goes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "core/run_record.h"
#include "core/state.h"
#include "core/uninstall_log.h"
#include "platform/system.h"

namespace core {

// How the run reports to the window.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Puts the text into the status line. The window may show only the latest
  // of texts that come within one display frame; every step's last text is
  // shown before its progress position.
  virtual void showStatus(const std::string& text) = 0;
  // Moves the progress bar to a position between 0 and 100.
  virtual void setProgress(int position) = 0;
  // The run begins step 0 to 14 (core/steps.h). A step skipped because
  // shared parts are still in use is not begun.
  virtual void beginStep(int /*step*/) {}
  // The run begins an entry of the step's list (steps 13 and 14: their one
  // item); what it changes until the next entry belongs to it.
  virtual void beginEntry(const EntryRef& /*entry*/) {}
  // What became of an entry. An entry may have more than one (a "Path" of
  // the scenery library that names another file, and the library's backup);
  // the entries of a skipped step have theirs too.
  virtual void outcome(const EntryOutcome& /*outcome*/) {}
};

// Raised inside a hook step when a hook routine raised an error or crashed.
class HookRaised : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Performs the whole removal on the calling thread. Each step contains its own
// errors, so none leaves the run; what stayed is in the record. The uninstall
// log is no exception: a log that cannot be deleted is recorded like any
// other item, and the run goes on to launch the run file.
// How the run treats the run file the log names.
enum class RunFilePolicy {
  Launch,        // as the shell's default action: a program started, a document opened
  ProgramsOnly,  // only a program is started: a document is not opened where no one is there
  Skip,          // not started at all: the caller asked for none
};

// What the look for files in use saw there (platform::InUseLook::seen):
// files, with their attributes.
using SeenFiles = std::vector<std::pair<std::string, std::uint32_t>>;

// `log` is the uninstall log as the session read it; the run reads nothing
// of it again. With `seen`, a "File" entry the look saw is deleted without a
// look of its own: a file that is gone since makes the deletion fail, and
// only then is it looked at again.
RunRecord RemovalRun(platform::System& system, const UninstallState& state, const LogContents& log,
                     Reporter& reporter, platform::WindowHandle owner,
                     RunFilePolicy runFile = RunFilePolicy::Launch,
                     const SeenFiles* seen = nullptr);
// The same run, reading the log first (for tools and tests that run without a
// session): a log that is there but cannot be read removes nothing, and the
// record says so.
RunRecord RemovalRun(platform::System& system, const UninstallState& state, Reporter& reporter,
                     platform::WindowHandle owner);

}  // namespace core
