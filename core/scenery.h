// Cleanup of the simulator's scenery library, a profile file with one section
// per scenery area, each carrying a "Title".
#pragma once

#include <stdexcept>
#include <string>

#include "platform/system.h"

namespace core {

// Raised when the scenery library could not be rewritten; the file is then
// as it was.
class SceneryEditFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Erases every area section whose "Title" occurs, case-sensitively, as a
// substring of the match text. Sections without a title, or with an empty
// one, are never chosen. A missing file is left alone. Nothing else in the
// file changes.
void RemoveSceneryAreas(platform::System& system, const std::string& sceneryPath,
                        const std::string& matchText);

}  // namespace core
