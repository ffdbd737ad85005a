// The removal run: works through the uninstall log's lists in one fixed order
// and reports a status text and a progress position as it goes.
#pragma once

#include <stdexcept>
#include <string>

#include "core/state.h"
#include "platform/system.h"

namespace core {

// How the run reports to the window.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Puts the text into the status line and repaints it at once.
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

// Performs the whole removal on the calling thread. Each step contains its own
// errors; only a failure to delete the log itself travels out.
void RemovalRun(platform::System& system, const UninstallState& state, Reporter& reporter,
                platform::WindowHandle owner);

}  // namespace core
