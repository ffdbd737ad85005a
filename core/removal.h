// The removal run: works through the uninstall log's lists in one fixed order
// and reports a status text and a progress position as it goes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/state.h"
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
  // The run begins step 0 to 14. A step skipped because shared parts are
  // still in use is not begun. The window has no use for it; the preview
  // tells by it which step each change belongs to.
  virtual void beginStep(int /*step*/) {}
};

// Raised inside a hook step when a hook routine raised an error or crashed.
class HookRaised : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Something the log lists that is still on the machine after its step, or
// that the run refused to touch, and why.
struct NotRemoved {
  std::string item;    // the path, registry key or scenery library, as the run named it
  std::string reason;  // the system's error, or the rule that refused the value
};

// What the run could not do, in the order it came upon it. Parts kept
// because another product still uses them, and entries that name nothing
// there is, are not in it.
struct RunRecord {
  std::vector<NotRemoved> notRemoved;
  // The log was there but could not be read, so the run did nothing at all:
  // it ends as a run without a log would.
  bool logUnreadable = false;
};

// Performs the whole removal on the calling thread. Each step contains its own
// errors, so none leaves the run; what stayed is in the record. The uninstall
// log is no exception: a log that cannot be deleted is recorded like any
// other item, and the run goes on to launch the run file.
RunRecord RemovalRun(platform::System& system, const UninstallState& state, Reporter& reporter,
                     platform::WindowHandle owner);

// The record as plain text, one item a line: the item, a tab, the reason.
std::string describe(const RunRecord& record, std::string_view lineEnd);

}  // namespace core
