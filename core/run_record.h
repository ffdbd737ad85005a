// The record of a removal run: what became of every entry, what stayed and
// why, what waits for the next restart, and the list of what stayed that is
// kept for the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "core/state.h"
#include "platform/system.h"

namespace core {

// Something the log lists that is still on the machine after its step, or
// that the run refused to touch, and why.
struct NotRemoved {
  std::string item;    // the path, registry key or scenery library, as the run named it
  std::string reason;  // the system's error, or the rule that refused the value
  ItemKind kind = ItemKind::File;
  std::vector<InsideItem> inside;  // a folder's: what in it could not be deleted
};

// What the run did with every entry, in the order it came upon them.
struct RunRecord {
  std::vector<EntryOutcome> outcomes;
  // The log was there but could not be read: nothing was removed.
  bool logUnreadable = false;

  // A shared-use marker is there, or could not be looked at: the shared
  // parts were kept.
  bool sharedInUse() const;
  // Whether an item of the log stayed. The run file is no item the log
  // removes: one that could not be started stays in notRemoved() and the
  // list of what stayed, as a note, but is not this.
  bool itemStayed() const;
  // What the list of what stayed holds: notRemoved(), and a run file that
  // was not opened because no one is there to see it.
  std::vector<NotRemoved> listed() const;

  // What stayed: the outcomes that are Outcome::Stayed. Parts kept because
  // another product still uses them, and entries that name nothing there
  // is, are not in it.
  std::vector<NotRemoved> notRemoved() const;
  // How many items go when the machine next starts (Outcome::
  // ScheduledForRestart): files and folders other programs had in use, each
  // counted, and switched-off files renamed back then. None of them is in
  // notRemoved().
  std::size_t waitingForRestart() const;
  // Of those, the folders: each holds a file in use and goes with it.
  std::size_t foldersWaiting() const;
};

// The record as plain text, one item a line: the item, a tab, the reason; a
// folder's inside items follow it on lines of their own, indented.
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
