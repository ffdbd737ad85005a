// What every check of an uninstall log works from: the machine, the log's
// text and lists, what the run would do, and where findings go.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/uninstall_log.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "tools/preview/log_text.h"
#include "tools/preview/preview_system.h"
#include "tools/preview/report.h"

namespace preview::checks {

class CheckContext {
 public:
  CheckContext(platform::System& system, const LogText& log, const core::LogContents& contents,
               std::string uninstallerFolder, const std::vector<StepReport>& steps,
               const std::vector<core::NotRemoved>& wouldStay, MachineLooks looks = {},
               platform::System* profiles = nullptr)
      : system(system),
        style(system.pathStyle()),
        log(log),
        contents(contents),
        uninstallerFolder(std::move(uninstallerFolder)),
        steps(steps),
        wouldStay(wouldStay),
        looks_(std::move(looks)),
        profiles_(profiles != nullptr ? *profiles : system) {}

  platform::System& system;
  const platform::PathStyle style;
  const LogText& log;
  const core::LogContents& contents;
  const std::string uninstallerFolder;
  const std::vector<StepReport>& steps;
  const std::vector<core::NotRemoved>& wouldStay;  // as the run records it

  // A profile file (a scenery library) as the run read it.
  std::unique_ptr<platform::ProfileReader> openProfile(const std::string& path) {
    return profiles_.openProfile(path);
  }

  // Records a finding of the tag, with the tag's severity.
  void warn(std::string_view code, const std::string& message, std::string section,
            std::string_view value, std::optional<int> line);

  // Records a finding of line `index` of a list, with the line as its
  // value and the form's words around `place` (a piece of that line) as its
  // message: without a copy of either where the line is the log's own text.
  void warnOfEntry(std::string_view code, const MessageForm& form, std::string section,
                   core::LogList list, std::size_t index, std::string_view place,
                   std::optional<int> line);

  // The line of a place in the log's bytes; none in a UTF-16 log. Lines
  // end at CR LF, LF or CR, as an editor counts them.
  std::optional<int> lineAt(const char* where) const;

  // The line of the entry that a key of a section reads (the first of its
  // name in the first section of its name). The run file's line for [Run].
  std::optional<int> lineOf(std::string_view section, std::string_view key) const;
  // The same for a line of one of the log's lists (its key, "=", its value).
  std::optional<int> lineOfEntry(std::string_view section, std::string_view line) const;

  // The simulator's folders: the folder of each scenery library the log's
  // "Path" names, and each folder at or above a path the log lists that
  // holds a scenery library (Scenery.cfg, in any case). Found once.
  struct SimulatorFolder {
    std::string folder;   // ending with a separator
    std::string library;  // the scenery library in it
    bool named = false;   // by the log's "Path"
  };
  const std::vector<SimulatorFolder>& simulatorFolders() const;

  // What the machine has at the place entry `index` of a list that names
  // places names (its value's place): looked up once for all the checks
  // that ask, or taken from the run's own look where it made one.
  using Look = MachineLook;
  Look machineLook(core::LogList list, std::size_t index) const;

  Findings takeWarnings() { return std::move(warnings_); }

  // The paths the log names whose text may show what a check of path texts
  // tells of (paths.cpp), each with a bit for each such check: found in one
  // pass over a log's many thousand paths for all of those checks, and
  // kept only for the paths where one of them may find something, in the
  // order the log names them. Filled by the first of those checks.
  struct PathText {
    std::string section;
    std::string key;
    std::string value;
    std::string entry;       // the entry's whole value, where the path is one field of it
    std::uint8_t root = 0;   // how the path is checked for naming a root
    std::uint8_t flags = 0;  // the checks that may find something in it
  };
  std::optional<std::vector<PathText>> pathTexts;

 private:
  // A section's keys: the folded hash of each name with its entry's index,
  // in order of hash, then entry.
  struct KeyIndex {
    const platform::profile::Section* section = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> names;
  };

  // The line of the entry of the name in the section the index is of.
  std::optional<int> lineIn(const KeyIndex& index, std::string_view key) const;

  // The tag of the code, from the table.
  const Tag* tagOf(std::string_view code) const;

  Findings warnings_;
  mutable const Tag* lastTag_ = nullptr;
  mutable MachineLooks looks_;
  platform::System& profiles_;
  mutable std::vector<std::size_t> lineStarts_;
  mutable std::size_t lastLine_ = 0;  // the index in lineStarts_ of the line found last
  mutable std::map<std::string, KeyIndex> keyLines_;  // by folded section name
  // The section last asked of, and its index (which the map keeps in place).
  mutable std::string lastSection_;
  mutable const KeyIndex* lastIndex_ = nullptr;
  mutable std::optional<std::vector<SimulatorFolder>> simulatorFolders_;
};

// --- what the checks share ----------------------------------------------------

inline bool isSeparator(char c, platform::PathStyle style) {
  return c == '/' || (style == platform::PathStyle::Windows && c == '\\');
}

// Whether the comparable path `p` (platform::comparablePath) is the
// comparable folder `f` or lies below it. Checks that compare one path with
// many make it comparable once.
bool withinComparable(const std::string& p, const std::string& f, platform::PathStyle style);

// True when `path` is `folder` or lies below it, both read by their text
// (dots resolved), Windows paths without regard to case or separator kind.
bool within(const std::string& path, const std::string& folder, platform::PathStyle style);

// Names as the profile service matches them: without regard to ASCII case.
std::string foldedName(std::string_view name);

// The folder of an area's scenery as the simulator finds it: a relative
// Local line below the scenery library's folder, its "\" separators read
// as separators on every system (the simulator writes them so).
std::string areaFolder(std::string local, const std::string& libraryFolder,
                       platform::PathStyle style);

// "a, b, c and 2 more": at most three names of a list.
std::string someNames(const std::vector<std::string>& names);

}  // namespace preview::checks
