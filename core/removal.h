// The removal run: works through the uninstall log's lists in one fixed order
// and reports a status text and a progress position as it goes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/outcome.h"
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

// Something the log lists that is still on the machine after its step, or
// that the run refused to touch, and why.
struct NotRemoved {
  std::string item;    // the path, registry key or scenery library, as the run named it
  std::string reason;  // the system's error, or the rule that refused the value
  ItemKind kind = ItemKind::File;
};

// What the run did with every entry, in the order it came upon them.
struct RunRecord {
  std::vector<EntryOutcome> outcomes;
  // The log was there but could not be read: nothing was removed.
  bool logUnreadable = false;

  // What stayed: the outcomes that are Outcome::Stayed. Parts kept because
  // another product still uses them, and entries that name nothing there
  // is, are not in it.
  std::vector<NotRemoved> notRemoved() const;
  // How many items go when the machine next starts (Outcome::
  // ScheduledForRestart): files and folders other programs had in use, each
  // counted, and switched-off files renamed back then. None of them is in
  // notRemoved().
  std::size_t waitingForRestart() const;
};

// Performs the whole removal on the calling thread. Each step contains its own
// errors, so none leaves the run; what stayed is in the record. The uninstall
// log is no exception: a log that cannot be deleted is recorded like any
// other item, and the run goes on to launch the run file.
RunRecord RemovalRun(platform::System& system, const UninstallState& state, Reporter& reporter,
                     platform::WindowHandle owner);

// The record as plain text, one item a line: the item, a tab, the reason.
std::string describe(const RunRecord& record, std::string_view lineEnd);

// What a user can do about an item that stayed, by its kind: a folder or a
// file can be deleted by hand, but the scenery library must never be; its
// backup's name is given (the library's folder and the product's name make
// it).
std::string adviceFor(const NotRemoved& item, const UninstallState& state,
                      platform::PathStyle style);

// Keeps the list of what stayed where the user finds it after a restart too:
// a text file "<product> - items not removed.txt" in the folder that holds
// the uninstaller's folder, else a new file in the temporary folder. One item
// a line: the item, a tab, the reason, a tab, what to do. Returns its path;
// empty when it could not be written anywhere.
std::string SaveRecord(platform::System& system, const UninstallState& state,
                       const RunRecord& record);

}  // namespace core
