// Support routines of the uninstaller, written over the platform services.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace core {

// True when the path names an existing folder.
bool FolderExists(platform::System& system, const std::string& path);

// Whether a folder is at the path: present for a folder, absent when nothing
// or something else is there, unknown (with the system's error) when it
// cannot be told.
platform::FileLookup lookUpFolder(platform::System& system, const std::string& path);

// Deletes the folder with its whole contents, without asking. Returns true on
// success; the removal run ignores the result.
bool DeleteFolder(platform::System& system, const std::string& path);

// Splits the text at every occurrence of the delimiter into the slots, in
// order: "a@b@@d" gives a, b, an empty part and d; an empty text gives one
// empty part. Parts beyond the last slot are dropped. Returns the number of
// parts stored.
std::size_t SplitFields(std::string_view text, std::string_view delimiter,
                        std::span<std::string> slots);

// The user's temporary folder, ending with the separator.
std::string GetTempFolder(platform::System& system);

// A fresh name in the temporary folder, "uis" + a hexadecimal number + the
// extension. The operating system creates an empty ".tmp" file to make the
// number unique; that file stays until the caller deletes it (the name with
// ".tmp" for its extension). Raises when no name could be had.
std::string MakeTempFileName(platform::System& system, const std::string& extension);

// Raised when self-removal fails before its script has started.
class SelfRemovalFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The script that deletes the program file once the process has let go of
// it, then the program's folder when nothing else is left in it, then itself.
// Paths are given as the command interpreter will read them.
std::string selfRemovalScript(platform::PathStyle style, const std::string& programPath,
                              const std::string& programFolder, const std::string& scriptPath);

// Writes the self-removal script to the temporary folder and starts it
// hidden; it waits for the process to end. Raises SelfRemovalFailed when
// the script cannot be saved or the current folder cannot be changed.
void StartSelfRemoval(platform::System& system);

// Starts the self-removal as above and ends the process with the exit code, leaving nothing in the
// temporary folder but the script, which deletes itself. Does not return when it succeeds; raises
// SelfRemovalFailed when the script cannot be saved or the current folder cannot be changed.
void RemoveSelf(platform::System& system, int exitCode = 0);

}  // namespace core
