// The checks of an uninstall log: what is almost always a mistake in it.
#include "tools/preview/checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>

#include "core/functions.h"
#include "core/rules.h"
#include "core/uninstall_log.h"
#include "platform/profile_format.h"
#include "tools/preview/machine.h"

namespace preview {
namespace {

using core::LogList;
using platform::PathStyle;
using platform::profile::equalsIgnoringCase;

// --- paths ----------------------------------------------------------------------

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

std::string withoutTrailingSeparators(std::string path, PathStyle style) {
  while (path.size() > 1 && isSeparator(path.back(), style)) path.pop_back();
  return path;
}

// True when `path` is `folder` or lies below it, both read by their text
// (dots resolved), Windows paths without regard to case or separator kind.
bool within(const std::string& path, const std::string& folder, PathStyle style) {
  std::string p = withoutTrailingSeparators(platform::resolveDots(path, style), style);
  std::string f = withoutTrailingSeparators(platform::resolveDots(folder, style), style);
  if (f.empty()) return false;
  if (style == PathStyle::Windows) {
    for (std::string* text : {&p, &f}) {
      for (char& c : *text) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
  }
  if (p == f) return true;
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 &&
         (isSeparator(p[f.size()], style) || isSeparator(f.back(), style));
}

bool holdsDots(std::string_view path, PathStyle style) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i], style)) continue;
    const std::string_view part = path.substr(start, i - start);
    if (part == "." || part == "..") return true;
    start = i + 1;
  }
  return false;
}

// Characters no file or folder name can hold: on Windows control characters
// and * ? " < > | anywhere, ":" beyond a drive's; on POSIX control
// characters, which the file system takes but no installer means.
bool holdsBadCharacters(std::string_view path, PathStyle style) {
  std::size_t start = 0;
  if (style == PathStyle::Windows) {
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) start = 4;
    if (path.size() >= start + 2 && path[start + 1] == ':') start += 2;
  }
  for (std::size_t i = start; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20) return true;
    if (style == PathStyle::Windows &&
        std::string_view(":*?\"<>|").find(path[i]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// --- the checks -------------------------------------------------------------------

// Names as the profile service matches them: without regard to ASCII case.
std::string foldedName(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct FoldedHash {
  std::size_t operator()(std::string_view name) const {
    // FNV-1a over the lowered bytes, cut to the machine's size_t.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
  }
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const { return equalsIgnoringCase(a, b); }
};

class Checks {
 public:
  Checks(platform::System& system, const LogText& log, const core::LogContents& contents,
         std::vector<Warning>& warnings)
      : system_(system),
        style_(system.pathStyle()),
        log_(log),
        contents_(contents),
        warnings_(warnings) {}

  void structure();
  void values(const std::string& uninstallerFolder);
  void areas(const std::vector<StepReport>& steps);
  void hooks(const std::vector<StepReport>& steps);

 private:
  void warn(std::string code, std::string message, std::string section, std::string value,
            std::optional<int> line) {
    const Tag* tag = findTag(code);
    const Severity severity = tag ? tag->severity : Severity::Warning;
    warnings_.push_back({std::move(code), severity, std::move(message), std::move(section),
                         std::move(value), line});
  }

  // Lines end at CR LF, LF or CR, as an editor counts them.
  std::optional<int> lineAt(const char* where) const {
    const std::string& bytes = log_.document->bytes();
    if (log_.document->isUtf16() || where < bytes.data() || where > bytes.data() + bytes.size()) {
      return std::nullopt;
    }
    if (lineStarts_.empty()) {
      lineStarts_.push_back(0);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
          lineStarts_.push_back(i + 1);
        }
      }
    }
    const auto offset = static_cast<std::size_t>(where - bytes.data());
    return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                            lineStarts_.begin());
  }

  // The line of the entry that a key of a section reads (the first of its
  // name in the first section of its name).
  std::optional<int> lineOf(std::string_view section, std::string_view key) const {
    const std::string folded = foldedName(section);
    auto lines = keyLines_.find(folded);
    if (lines == keyLines_.end()) {
      lines = keyLines_.emplace(folded, std::map<std::string, std::optional<int>>()).first;
      for (const platform::profile::Section& s : log_.document->sections()) {
        if (!equalsIgnoringCase(s.name, section)) continue;
        for (const platform::profile::Entry& entry : s.entries) {
          if (entry.hasValue)
            lines->second.emplace(foldedName(entry.name), lineAt(entry.name.data()));
        }
        break;
      }
    }
    const auto line = lines->second.find(foldedName(key));
    return line == lines->second.end() ? std::nullopt : line->second;
  }

  // How a value is checked for naming a root: not at all (a rename, a hook
  // library, the run file), by its text (a file: the file step never takes a
  // folder, so a mount point named there is no danger, and a log of many
  // thousand files is not asked of the machine twice), or also on the
  // machine, as the folder steps ask.
  enum class RootCheck { None, ByText, OnTheMachine };
  void checkPath(std::string_view section, const std::string& key, const std::string& value,
                 RootCheck mayNameRoot);
  void checkKey(const std::string& key, const std::string& value);

  platform::System& system_;
  PathStyle style_;
  const LogText& log_;
  const core::LogContents& contents_;
  std::vector<Warning>& warnings_;
  mutable std::vector<std::size_t> lineStarts_;
  mutable std::map<std::string, std::map<std::string, std::optional<int>>> keyLines_;
};

std::string lowerWithUnderscores(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-') c = '_';
    folded += c;
  }
  return folded;
}

void Checks::structure() {
  const platform::profile::Document& document = *log_.document;
  const std::string& bytes = document.bytes();
  if (document.isUtf16()) {
    warn("utf16",
         "the log is UTF-16 text; installers write it as 8-bit text in the system's code "
         "page, which every reader of a profile file takes",
         "", "", 1);
  } else if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
    warn("nul-byte", "the log holds a NUL byte; the name or value it stands in ends there", "", "",
         lineAt(bytes.data() + nul));
  }
  const std::vector<std::string> known = knownSections();
  std::set<std::string> seen;
  bool first = true;
  for (const platform::profile::Section& section : document.sections()) {
    const bool preamble = first && section.name.empty() && section.begin == 0;
    first = false;
    if (preamble) continue;
    const std::string name(section.name);
    const std::optional<int> line = lineAt(bytes.data() + section.begin);
    const auto exact = std::find(known.begin(), known.end(), name);
    if (exact == known.end()) {
      const auto near = std::find_if(known.begin(), known.end(), [&](const std::string& k) {
        return lowerWithUnderscores(k) == lowerWithUnderscores(name);
      });
      if (near != known.end() && equalsIgnoringCase(*near, name)) {
        warn("misspelt-section",
             "section [" + name + "] differs from [" + *near +
                 "] only by case; the uninstaller "
                 "reads it as [" +
                 *near + "], but write it as the format spells it",
             name, name, line);
      } else if (near != known.end()) {
        warn("misspelt-section",
             "section [" + name + "] differs from [" + *near +
                 "] only by hyphen, underscore or "
                 "case; the uninstaller never reads it",
             name, name, line);
      } else {
        warn("unknown-section",
             "section [" + name +
                 "] is no section of an uninstall log; the uninstaller never reads it",
             name, name, line);
      }
    }
    if (!seen.insert(foldedName(name)).second && exact != known.end()) {
      warn("repeated-section",
           "a second section [" + name + "]; the uninstaller reads only the first of that name",
           name, name, line);
    }
    // The names as the document holds them, compared as the profile service
    // matches them: no copy of each for a log of many thousand entries.
    std::unordered_set<std::string_view, FoldedHash, FoldedEqual> keys;
    keys.reserve(section.entries.size());
    for (const platform::profile::Entry& entry : section.entries) {
      if (!entry.hasValue) continue;
      const std::string_view key = entry.name;
      if (key.empty()) {
        warn("no-name",
             "a line without a name (\"=" + std::string(entry.value) +
                 "\"); give every entry a name of its own",
             name, "=" + std::string(entry.value), lineAt(entry.name.data()));
        continue;
      }
      if (!keys.insert(key).second && exact != known.end()) {
        warn("repeated-key",
             "the key \"" + std::string(key) + "\" appears again in [" + name +
                 "]; every entry of that name "
                 "reads the first one's value, so this line's value is never used",
             name, std::string(key) + "=" + std::string(entry.value), lineAt(entry.name.data()));
      }
    }
  }
}

void Checks::checkPath(std::string_view section, const std::string& key, const std::string& value,
                       RootCheck mayNameRoot) {
  // Where and what a finding names, made only for a finding: a log of many
  // thousand entries has few.
  const std::string where(section);
  const auto line = [&] {
    return section == "Run" ? lineOf("Run", "Run-File") : lineOf(section, key);
  };
  const auto shown = [&] { return key + "=" + value; };
  if (!core::namesOnePlace(value, style_)) {
    warn("relative",
         "\"" + value +
             "\" is not an absolute path; its place would depend on the folder the "
             "uninstaller is started from, so the uninstaller never acts on it",
         where, shown(), line());
  } else if (mayNameRoot != RootCheck::None &&
             (platform::isRootPath(value, style_) ||
              (mayNameRoot == RootCheck::OnTheMachine &&
               system_.namesRoot(core::placeOf(value, style_))))) {
    warn("root",
         "\"" + value +
             "\" names the root of a disk, a share or a mounted file system; the "
             "uninstaller never deletes it",
         where, shown(), line());
  }
  if (holdsDots(value, style_)) {
    warn("dots", "\"" + value + "\" holds a \".\" or \"..\" component; write the place itself",
         where, shown(), line());
  }
  if (holdsBadCharacters(value, style_)) {
    warn("bad-characters", "\"" + value + "\" holds characters a path cannot hold", where, shown(),
         line());
  }
}

void Checks::checkKey(const std::string& key, const std::string& value) {
  const std::optional<int> line = lineOf("Registry", key);
  const std::string shown = key + "=" + value;
  if (!core::registryKeyToDelete(value, style_)) {
    warn("root",
         "\"" + value +
             "\" is HKEY_LOCAL_MACHINE itself or a key directly below it; the "
             "uninstaller never deletes it",
         "Registry", shown, line);
  }
  if (holdsDots(value, PathStyle::Windows)) {
    warn("dots", "\"" + value + "\" holds a \".\" or \"..\" component; write the key itself",
         "Registry", shown, line);
  }
}

void Checks::values(const std::string& uninstallerFolder) {
  const std::string folder = withoutTrailingSeparators(uninstallerFolder, style_);
  for (LogList list :
       {LogList::SharedFolderOption, LogList::Path, LogList::SharedFolder, LogList::File,
        LogList::ShortCut, LogList::RenameFile, LogList::RenameFileDex}) {
    const bool folders =
        list == LogList::Path || list == LogList::SharedFolder || list == LogList::ShortCut;
    const bool renames = list == LogList::RenameFile || list == LogList::RenameFileDex;
    for (const std::string& line : contents_[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      checkPath(core::sectionName(list), key, value,
                renames                 ? RootCheck::None
                : list == LogList::File ? RootCheck::ByText
                                        : RootCheck::OnTheMachine);
      if (folders && core::namesOnePlace(value, style_) && within(folder, value, style_)) {
        warn("uninstaller-folder",
             "\"" + value + "\" is or holds the uninstaller's own folder " + uninstallerFolder +
                 ": the run deletes it with the log and everything else in it. The uninstaller's "
                 "program file goes with it where a running program's file can be deleted (Linux); "
                 "on Windows it stays in use until Finish, when the self-removal script deletes it "
                 "and then the folder, if nothing else is left in it",
             std::string(core::sectionName(list)), key + "=" + value,
             lineOf(core::sectionName(list), key));
      }
    }
  }
  for (const std::string& line : contents_[LogList::Registry]) {
    checkKey(core::entryKey(line), core::EntryValue(line));
  }
  for (LogList list : {LogList::DllRun, LogList::DllRunShared}) {
    for (const std::string& line : contents_[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      const std::size_t fields =
          static_cast<std::size_t>(std::count(value.begin(), value.end(), '@')) + 1;
      if (fields != 5) {
        warn("hook-fields",
             "a hook entry with " + std::to_string(fields) + " field" + (fields == 1 ? "" : "s") +
                 " where five belong: library@routine@first@second@third",
             std::string(core::sectionName(list)), key + "=" + value,
             lineOf(core::sectionName(list), key));
      }
      std::array<std::string, 1> library;
      core::SplitFields(value, "@", library);
      checkPath(core::sectionName(list), key, library[0], RootCheck::None);
    }
  }
  // The scenery library's "Path" must come first: an area text before it
  // acts on no library at all.
  bool pathSeen = false;
  for (const std::string& line : contents_[LogList::SceneryCfg]) {
    const std::string key = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    if (core::namesSceneryLibrary(key)) {
      pathSeen = true;
      checkPath("Scenery.cfg", key, value, RootCheck::OnTheMachine);
      if (const std::string named = platform::fileNamePart(value, style_);
          !named.empty() && !equalsIgnoringCase(named, "Scenery.cfg")) {
        warn("path-not-library",
             "\"Path\" names " + named +
                 ", but the scenery library the uninstaller backs up "
                 "and edits is Scenery.cfg in that folder; " +
                 named + " itself stays as it is",
             "Scenery.cfg", line, lineOf("Scenery.cfg", key));
      }
      continue;
    }
    if (equalsIgnoringCase(key, "Path")) {
      warn("path-key-case",
           "the key \"" + key +
               "\" is not \"Path\": the uninstaller takes its value for an area "
               "text and erases every area whose title occurs in it",
           "Scenery.cfg", line, lineOf("Scenery.cfg", key));
    }
    const bool anyPath = std::any_of(
        contents_[LogList::SceneryCfg].begin(), contents_[LogList::SceneryCfg].end(),
        [](const std::string& l) { return core::namesSceneryLibrary(core::entryKey(l)); });
    if (!pathSeen) {
      warn(anyPath ? "area-before-path" : "no-scenery-path",
           anyPath ? "an area text before the \"Path\" entry of [Scenery.cfg]: no scenery library "
                     "is known yet when the uninstaller reaches it, so it erases nothing"
                   : "an area text, but [Scenery.cfg] has no \"Path\" entry naming the scenery "
                     "library: it erases nothing",
           "Scenery.cfg", line, lineOf("Scenery.cfg", key));
    }
  }
  if (!pathSeen) {
    for (const std::string& line : contents_[LogList::SharedSceneryCfg]) {
      warn("no-scenery-path",
           "a shared area text, but [Scenery.cfg] has no \"Path\" entry naming the scenery "
           "library: it erases nothing",
           "Shared_Scenery.cfg", line, lineOf("Shared_Scenery.cfg", core::entryKey(line)));
    }
  }
  if (contents_.runFile) {
    checkPath("Run", "Run-File", *contents_.runFile, RootCheck::None);
    if (core::namesOnePlace(*contents_.runFile, style_) &&
        !system_.isRegularFile(core::placeOf(*contents_.runFile, style_))) {
      warn("run-file-missing",
           "the run file \"" + *contents_.runFile + "\" does not exist; nothing is launched", "Run",
           "Run-File=" + *contents_.runFile, lineOf("Run", "Run-File"));
    } else if (core::namesOnePlace(*contents_.runFile, style_) &&
               !startsAsProgram(core::placeOf(*contents_.runFile, style_))) {
      std::string message =
          style_ == PathStyle::Windows
              ? "the run file \"" + *contents_.runFile +
                    "\" is no program (.exe, .com, .bat, .cmd): the uninstaller has Windows open "
                    "it with the program associated with its type, which may not take the "
                    "parameter (the uninstaller's folder)"
              : "the run file \"" + *contents_.runFile +
                    "\" is not an executable program: the uninstaller opens it with xdg-open, in "
                    "the desktop's application for its type, without the parameter (the "
                    "uninstaller's folder)";
      if (!documentOpenerFound()) message += "; this machine has no xdg-open: nothing is opened";
      warn("run-file-not-program", std::move(message), "Run", "Run-File=" + *contents_.runFile,
           lineOf("Run", "Run-File"));
    }
  }
}

// From what the run would call: hooks whose library would not load, or
// lacks the routine, as the probe found them. A library that is not there
// at all is left to the check of entries that name nothing.
void Checks::hooks(const std::vector<StepReport>& steps) {
  for (const StepReport& step : steps) {
    if (step.step != core::Step::Hooks && step.step != core::Step::SharedHooks) continue;
    for (const EntryReport& entry : step.entries) {
      for (const Event& action : entry.actions) {
        if (action.kind != EventKind::CallHook) continue;
        const HookProbe& probe = action.probe;
        const std::string shown = entry.key + "=" + entry.value;
        const std::optional<int> line = lineOf(step.section, entry.key);
        if (!probe.libraryLoads) {
          if (system_.fileAttributes(action.path) == platform::kInvalidAttributes) continue;
          warn("hook-library-fails",
               "the hook library " + action.path + " does not load: " + probe.problem +
                   (probe.failsWhileLoading
                        ? "; the uninstaller records the hook as failed and calls no hook after "
                          "it in [" +
                              step.section + "]"
                        : "; the uninstaller passes the hook over"),
               step.section, shown, line);
        } else if (!probe.routineFound) {
          warn("hook-routine-missing",
               "the hook library " + action.path + " loads but exports no routine \"" +
                   action.routine + "\"; the uninstaller passes the hook over",
               step.section, shown, line);
        }
      }
    }
  }
}

// From what the run would erase: area texts that erase nothing, and areas
// whose scenery lies outside every folder the log removes, most likely
// another product's area whose title happens to occur in the text.
void Checks::areas(const std::vector<StepReport>& steps) {
  std::vector<std::string> removed;
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::ShortCut}) {
    for (const std::string& line : contents_[list]) removed.push_back(core::EntryValue(line));
  }
  for (const StepReport& step : steps) {
    if (step.step != core::Step::Scenery && step.step != core::Step::SharedScenery) continue;
    for (const EntryReport& entry : step.entries) {
      if (step.step == core::Step::Scenery && core::namesSceneryLibrary(entry.key)) continue;
      const std::optional<int> line = lineOf(step.section, entry.key);
      const std::string shown = entry.key + "=" + entry.value;
      bool erases = false;
      for (const Event& action : entry.actions) {
        if (action.kind != EventKind::EraseAreas) continue;
        erases = true;
        const std::string libraryFolder = platform::folderPart(action.path, style_);
        for (const Area& area : action.areas) {
          std::string local = area.local.value_or("");
          if (!local.empty() && !platform::isAbsolutePath(local, style_))
            local = libraryFolder + local;
          const bool inside =
              !local.empty() &&
              std::any_of(removed.begin(), removed.end(), [&](const std::string& f) {
                return core::namesOnePlace(f, style_) && within(local, f, style_);
              });
          if (!inside) {
            warn("area-outside",
                 "the area text \"" + entry.value + "\" erases the area [" + area.section + "] \"" +
                     area.title + "\", whose scenery (" +
                     (area.local ? "Local=" + *area.local : "no Local entry") +
                     ") lies outside every folder the log removes: most likely another "
                     "product's area whose title occurs in the text",
                 step.section, shown, line);
          }
        }
      }
      const bool erasesNone = std::any_of(entry.outcomes.begin(), entry.outcomes.end(),
                                          [](const core::EntryOutcome& outcome) {
                                            return outcome.rule == core::Rule::NothingToErase;
                                          });
      if (!erases && erasesNone) {
        warn("area-erases-nothing",
             "the area text \"" + entry.value + "\" erases no area of the scenery library",
             step.section, shown, line);
      }
    }
  }
}

}  // namespace

std::vector<Warning> checkLog(platform::System& system, const LogText& log,
                              const core::LogContents& contents,
                              const std::string& uninstallerFolder,
                              const std::vector<StepReport>& steps) {
  std::vector<Warning> warnings;
  Checks checks(system, log, contents, warnings);
  checks.structure();
  checks.values(uninstallerFolder);
  checks.areas(steps);
  checks.hooks(steps);
  std::stable_sort(warnings.begin(), warnings.end(), [](const Warning& a, const Warning& b) {
    return a.line.value_or(1 << 30) < b.line.value_or(1 << 30);
  });
  return warnings;
}

}  // namespace preview
