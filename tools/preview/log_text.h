// The uninstall log as the preview reads it: once, as bytes, parsed by the
// parser the uninstaller's profile reading uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/profile_format.h"
#include "platform/system.h"

namespace preview {

// The log as the checks see it: its bytes, parsed by the parser the
// uninstaller's profile reading uses.
struct LogText {
  std::string path;
  std::unique_ptr<platform::profile::Document> document;
};

// Reads the log at the path, a regular file only. Raises BadLog when it
// cannot be read or holds none of the sections an uninstall log has.
LogText openLog(platform::System& system, const std::string& path);

// The sections an uninstall log has, as installers spell them.
std::vector<std::string> knownSections();

// The uninstaller's state for the log, as if it lay beside it.
core::UninstallState stateFor(platform::System& system, const std::string& logPath);

}  // namespace preview
