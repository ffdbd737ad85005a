// The look before a removal: which of the files the run is about to delete,
// rename or edit another program is using now. Asked after the user has
// confirmed and before the first change, so that the user can close the
// simulator and look again instead of being left with half an add-on.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"
#include "core/uninstall_log.h"
#include "platform/system.h"

namespace core {

// The files the run would delete, rename or edit, each once, by the same
// rules the run decides by: the "File" entries that are files; the files
// inside the folders of "Path", "Shared-Folder" and "ShortCut" (the shared
// folders only while no shared-use marker is there), never through a link,
// nor for a value the run refuses (not a full path, a root, the registry's
// folder); the scenery library of every "Path" of the scenery list; the
// switched-off files that are there. The uninstaller's own program file is
// left out: it goes by itself after the run. Nothing when the log cannot be
// read. `log` is the uninstall log as the session read it.
std::vector<std::string> filesTheRunChanges(platform::System& system, const LogContents& log);

// Of those files, the ones another program is using now, and whether the
// look saw everything (`incomplete`: it was left behind at its bound, and a
// file it does not name may be in use all the same).
platform::InUseLook filesInUse(platform::System& system, const LogContents& log);

// The same, reading the log of the state first (for tools and tests that
// look without a session).
std::vector<std::string> filesTheRunChanges(platform::System& system, const UninstallState& state);
platform::InUseLook filesInUse(platform::System& system, const UninstallState& state);

// A file in use as the box and the unattended log name it: its path, and
// the programs in brackets where they are known.
std::string describeInUse(const platform::FileInUse& file);

}  // namespace core
