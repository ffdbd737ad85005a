// Cleanup of the simulator's scenery library, a profile file with one section
// per scenery area, each carrying a "Title".
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system.h"

namespace core {

// Raised when the scenery library could not be rewritten; the file is then
// as it was.
class SceneryEditFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when the library has more than one name (hard links): it is left as
// it is, since a new file in its place would part the names and the others
// would keep the product's areas.
class SceneryLibraryHasSeveralNames : public SceneryEditFailed {
 public:
  using SceneryEditFailed::SceneryEditFailed;
};

// The area sections whose "Title" occurs, case-sensitively, as a substring of
// one of the match texts. Sections without a title, or with an empty one,
// are never chosen; a repeated section name is chosen once, for its first
// section.
platform::SectionChooser areasMatching(std::vector<std::string> matchTexts);

// Erases every area section whose "Title" occurs in the match text, from one
// reading of the file, under the lock other runs respect. A missing file is
// left alone. Nothing else in the file changes. True when an area was
// erased.
bool RemoveSceneryAreas(platform::System& system, const std::string& sceneryPath,
                        const std::string& matchText);

// Writes the backup of the library, a copy of exactly the bytes read, when
// the library holds at least one area the match texts will take out; a
// library that holds none is not copied, so an existing backup stays. An
// existing backup that holds every one of those areas and more (the library
// was partly cleaned by a run that was stopped) stays too, and counts as
// written.
platform::ProfileEdit BackUpSceneryLibrary(platform::System& system, const std::string& sceneryPath,
                                           const std::string& backupPath,
                                           std::vector<std::string> matchTexts);

}  // namespace core
