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
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "platform/inspect.h"
#include "platform/profile_format.h"

namespace preview {
namespace {

using core::LogList;
using platform::PathStyle;
using platform::withoutTrailingSeparators;
using platform::profile::equalsIgnoringCase;

// --- paths ----------------------------------------------------------------------

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

// Whether the comparable path `p` (platform::comparablePath) is the
// comparable folder `f` or lies below it. Checks that compare one path with
// many make it comparable once.
bool withinComparable(const std::string& p, const std::string& f, PathStyle style) {
  if (f.empty()) return false;
  if (p == f) return true;
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 &&
         (isSeparator(p[f.size()], style) || isSeparator(f.back(), style));
}

// True when `path` is `folder` or lies below it, both read by their text
// (dots resolved), Windows paths without regard to case or separator kind.
bool within(const std::string& path, const std::string& folder, PathStyle style) {
  return withinComparable(platform::comparablePath(path, style),
                          platform::comparablePath(folder, style), style);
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
    return static_cast<std::size_t>(platform::profile::fnv1a(name, true));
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
  void absent();
  void othersData();
  void sharedKeys();
  void simulatorKeys();
  void hooks(const std::vector<StepReport>& steps);

 private:
  void warn(std::string code, std::string message, std::string section, std::string value,
            std::optional<int> line) {
    const Tag* tag = findTag(code);
    const Severity severity = tag ? tag->severity : Severity::Warning;
    warnings_.push_back({std::move(code),
                         severity,
                         std::move(message),
                         std::move(section),
                         std::move(value),
                         line,
                         false,
                         {}});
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
  void hints(std::string_view section, const std::string& key, const std::string& value);
  // Whether every file below the folder is listed in [File]: the folder is
  // the product's, however the log names its files.
  bool filesAllListed(const std::string& folder) const;

  platform::System& system_;
  PathStyle style_;
  const LogText& log_;
  const core::LogContents& contents_;
  std::vector<Warning>& warnings_;
  mutable std::vector<std::size_t> lineStarts_;
  mutable std::map<std::string, std::map<std::string, std::optional<int>>> keyLines_;
};

// The sections whose entries delete something: a folder, a file, a key, or
// areas of the scenery library.
constexpr std::array<std::string_view, 7> kDeletingSections{
    "Path", "Shared-Folder", "File", "ShortCut", "Registry", "Scenery.cfg", "Shared_Scenery.cfg"};

// The short names of the registry's top keys, as other tools write them.
constexpr std::array<std::string_view, 5> kHiveAbbreviations{"HKLM", "HKCU", "HKCR", "HKU", "HKCC"};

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
  // The lines before the first section begin after a UTF-8 byte-order mark,
  // which the reading skips.
  const std::size_t start = !document.isUtf16() && bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (const platform::profile::Section& section : document.sections()) {
    const bool preamble = first && section.name.empty() && section.begin <= start;
    first = false;
    if (preamble) continue;
    const std::string name(section.name);
    const std::optional<int> line = lineAt(bytes.data() + section.begin);
    const auto exact = std::find(known.begin(), known.end(), name);
    const auto near = std::find_if(known.begin(), known.end(), [&](const std::string& k) {
      return lowerWithUnderscores(k) == lowerWithUnderscores(name);
    });
    if (exact == known.end()) {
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
      if (key.front() == '#' && near != known.end() && equalsIgnoringCase(*near, name)) {
        // Only ";" starts a comment: "# 3=..." is an entry whose key is "# 3".
        const bool deletes = std::any_of(
            kDeletingSections.begin(), kDeletingSections.end(),
            [&](std::string_view deleting) { return equalsIgnoringCase(deleting, name); });
        warn(deletes ? "hash-comment-deletes" : "hash-comment",
             "the line \"" + std::string(key) + "=" + std::string(entry.value) +
                 "\" looks like a comment but is an entry: only \";\" starts a comment" +
                 (deletes ? std::string(", so the uninstaller acts on this line as on any other")
                          : std::string()),
             name, std::string(key) + "=" + std::string(entry.value), lineAt(entry.name.data()));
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
  // "HKEY_LOCAL_MACHINE\" or "HKLM\" in front: the value is read as a key of
  // that name below HKEY_LOCAL_MACHINE, which no system has.
  std::string_view first = value;
  if (first.starts_with('\\') || first.starts_with('/')) first.remove_prefix(1);
  first = first.substr(0, first.find_first_of("\\/"));
  if (first.size() < value.size() &&
      (equalsIgnoringCase(first.substr(0, 5), "HKEY_") ||
       std::any_of(kHiveAbbreviations.begin(), kHiveAbbreviations.end(),
                   [&](std::string_view hive) { return equalsIgnoringCase(first, hive); }))) {
    warn("hive-prefix",
         "\"" + value + "\" starts with \"" + std::string(first) +
             "\": a Registry value is a key below HKEY_LOCAL_MACHINE, written without it "
             "(SOFTWARE\\Maker\\Product); as written it names a key \"" +
             std::string(first) + "\" below HKEY_LOCAL_MACHINE and silently matches nothing",
         "Registry", shown, line);
  }
  // Windows takes "/" as part of a key's name; read so, a key of "/"
  // separated names lies directly below HKEY_LOCAL_MACHINE.
  const bool slashes = value.find('/') != std::string::npos &&
                       platform::registryKeyDepth(value, PathStyle::Posix) >= 2 &&
                       platform::registryKeyDepth(value, PathStyle::Windows) < 2;
  if (slashes) {
    warn("key-slash",
         "\"" + value +
             "\" separates its key names with \"/\", which Windows takes as part of a name: "
             "there it is one key directly below HKEY_LOCAL_MACHINE, never deleted. Write \"\\\"",
         "Registry", shown, line);
  } else if (!core::registryKeyToDelete(value, style_)) {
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
      hints(core::sectionName(list), key, value);
      // A root is never deleted ("root" says so), so it takes no uninstaller
      // with it.
      if (folders && core::namesOnePlace(value, style_) && within(folder, value, style_) &&
          !platform::isRootPath(value, style_) &&
          !system_.namesRoot(core::placeOf(value, style_))) {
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
      hints(core::sectionName(list), key, library[0]);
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
      hints("Scenery.cfg", key, value);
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
    hints("Run", "Run-File", *contents_.runFile);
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
                   "; the uninstaller passes the hook over",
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

// Hints of what the uninstaller never does to a value: expand "~", "$NAME" or
// "%NAME%", or read doubled separators as one (Windows does, but the value
// is then not what the installer meant to write).
void Checks::hints(std::string_view section, const std::string& key, const std::string& value) {
  const std::string where(section);
  const std::optional<int> line =
      section == "Run" ? lineOf("Run", "Run-File") : lineOf(section, key);
  const std::string shown = key + "=" + value;
  const auto nameChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::string unexpanded;
  if (value.starts_with('~')) unexpanded = "~";
  for (std::size_t i = 0; unexpanded.empty() && i + 1 < value.size(); ++i) {
    const char next = value[i + 1];
    if (value[i] == '$' &&
        (next == '{' || next == '_' || (nameChar(next) && !(next >= '0' && next <= '9')))) {
      std::size_t end = i + 1;
      while (end < value.size() && (nameChar(value[end]) || value[end] == '{' || value[end] == '}'))
        ++end;
      unexpanded = value.substr(i, end - i);
    } else if (value[i] == '%' && nameChar(next)) {
      std::size_t end = i + 1;
      while (end < value.size() && (nameChar(value[end]) || value[end] == '(' || value[end] == ')'))
        ++end;
      if (end < value.size() && value[end] == '%') unexpanded = value.substr(i, end - i + 1);
    }
  }
  if (!unexpanded.empty()) {
    warn("unexpanded",
         "\"" + value + "\" holds \"" + unexpanded +
             "\", which the uninstaller never expands: it is taken as the name it is",
         where, shown, line);
  }
  // A share's "\\server" or a "\\?\" path starts with two separators.
  const std::size_t from = style_ == PathStyle::Windows ? 2 : 1;
  for (std::size_t i = from; i + 1 < value.size(); ++i) {
    if (isSeparator(value[i], style_) && isSeparator(value[i + 1], style_)) {
      warn("doubled-separator", "\"" + value + "\" holds doubled separators; write each one once",
           where, shown, line);
      break;
    }
  }
}

bool Checks::filesAllListed(const std::string& folder) const {
  const std::optional<std::vector<std::string>> files = filesBelow(folder, 100000);
  if (!files || files->empty()) return false;
  std::vector<std::string> listed;
  for (const std::string& line : contents_[LogList::File]) {
    const std::string value = core::EntryValue(line);
    if (core::namesOnePlace(value, style_)) listed.push_back(core::placeOf(value, style_));
  }
  return std::all_of(files->begin(), files->end(), [&](const std::string& file) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& l) { return within(file, l, style_); });
  });
}

// On a machine the product was just installed on, every entry that deletes
// or renames names something there; one that names nothing is most likely
// a typo, and the removal will leave the real thing behind.
void Checks::absent() {
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::File, LogList::ShortCut,
                       LogList::RenameFile, LogList::RenameFileDex}) {
    const core::Step step = core::stepOf(list).step;
    const bool renames = list == LogList::RenameFile || list == LogList::RenameFileDex;
    const std::string section(core::sectionName(list));
    for (const std::string& line : contents_[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, style_) || platform::isRootPath(value, style_)) continue;
      const std::string named =
          renames ? value + std::string(core::switchedOffSuffix(step)) : value;
      // A root is always there, so it is never absent.
      const std::string place = core::placeOf(named, style_);
      if (system_.lookUpAttributes(place).presence != platform::Presence::Absent) continue;
      warn("absent",
           "absent: " + std::string(renames ? "the switched-off file " : "") + named +
               " is not on this machine; a typo? The uninstaller finds nothing there to " +
               (renames ? "rename" : "delete"),
           section, key + "=" + value, lineOf(section, key));
    }
  }
  for (const std::string& line : contents_[LogList::Registry]) {
    const std::string key = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    const std::optional<std::string> registryKey = core::registryKeyToDelete(value, style_);
    if (!registryKey || system_.lookUpKey(*registryKey).presence != platform::Presence::Absent)
      continue;
    warn("absent",
         "absent: the key " + value +
             " is not in the registry; a typo? The uninstaller finds nothing there to delete",
         "Registry", key + "=" + value, lineOf("Registry", key));
  }
  for (LogList list : {LogList::DllRun, LogList::DllRunShared}) {
    const std::string section(core::sectionName(list));
    for (const std::string& line : contents_[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      std::array<std::string, 1> library;
      core::SplitFields(value, "@", library);
      if (!core::namesOnePlace(library[0], style_) ||
          system_.lookUpAttributes(core::placeOf(library[0], style_)).presence !=
              platform::Presence::Absent) {
        continue;
      }
      warn("absent",
           "absent: the hook library " + library[0] +
               " is not on this machine; a typo? The uninstaller cannot load it",
           section, key + "=" + value, lineOf(section, key));
    }
  }
  for (const std::string& line : contents_[LogList::SceneryCfg]) {
    const std::string key = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    if (!core::namesSceneryLibrary(key) || !core::namesOnePlace(value, style_) ||
        system_.lookUpAttributes(core::placeOf(value, style_)).presence !=
            platform::Presence::Absent) {
      continue;
    }
    warn("absent",
         "absent: " + value +
             " is not on this machine; a typo? The area texts act on no scenery library",
         "Scenery.cfg", line, lineOf("Scenery.cfg", key));
  }
}

// Folders whose deletion takes what is not the product's: the user's and
// the system's well-known folders, the simulator's own folder (the folder
// of the scenery library the log names), and a folder holding the scenery
// of areas the log does not take out (the shared add-on scenery folder).
void Checks::othersData() {
  std::vector<std::pair<std::string, std::string>> wellKnown;  // as named, comparable
  for (const std::string& known : wellKnownFolders())
    wellKnown.emplace_back(known, platform::comparablePath(known, style_));
  struct Library {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> otherAreas;  // title, comparable Local
  };
  std::vector<Library> libraries;
  std::vector<std::string> texts;
  for (LogList list : {LogList::SceneryCfg, LogList::SharedSceneryCfg}) {
    for (const std::string& line : contents_[list]) {
      if (list == LogList::SharedSceneryCfg || !core::namesSceneryLibrary(core::entryKey(line)))
        texts.push_back(core::EntryValue(line));
    }
  }
  for (const std::string& line : contents_[LogList::SceneryCfg]) {
    const std::string value = core::EntryValue(line);
    if (!core::namesSceneryLibrary(core::entryKey(line)) || !core::namesOnePlace(value, style_))
      continue;
    Library library{platform::folderPart(core::placeOf(value, style_), style_), {}};
    if (const std::string file = system_.findFile(library.folder + "Scenery.cfg"); !file.empty()) {
      const std::unique_ptr<platform::ProfileReader> reader = system_.openProfile(file);
      const std::vector<std::string> ours = core::areasMatching(texts)(*reader);
      for (const std::string& section : reader->sectionNames()) {
        if (std::any_of(ours.begin(), ours.end(),
                        [&](const std::string& o) { return equalsIgnoringCase(o, section); }))
          continue;
        std::string local = reader->value(section, "Local").value_or("");
        if (local.empty()) continue;
        if (!platform::isAbsolutePath(local, style_)) local = library.folder + local;
        library.otherAreas.emplace_back(
            "[" + section + "] \"" + reader->value(section, "Title").value_or("") + "\"",
            platform::comparablePath(local, style_));
      }
    }
    libraries.push_back(std::move(library));
  }
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::ShortCut}) {
    const std::string section(core::sectionName(list));
    for (const std::string& line : contents_[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, style_) || platform::isRootPath(value, style_)) continue;
      const std::string shown = key + "=" + value;
      const std::string place = platform::comparablePath(value, style_);
      // A root holds everything but is never deleted ("root" says so); asked
      // only of a folder that would raise a finding.
      std::optional<bool> root;
      const auto isRoot = [&] {
        if (!root) root = system_.namesRoot(core::placeOf(value, style_));
        return *root;
      };
      for (const auto& [known, comparableKnown] : wellKnown) {
        if (!withinComparable(comparableKnown, place, style_) || isRoot()) continue;
        warn("well-known-folder",
             "\"" + value + "\" is or holds " + known +
                 ", a folder of the user or the system: the removal deletes what others keep "
                 "there",
             section, shown, lineOf(section, key));
        break;
      }
      for (const Library& library : libraries) {
        if (within(library.folder, value, style_)) {
          if (isRoot()) continue;
          warn("simulator-folder",
               "\"" + value + "\" is or holds the simulator's own folder " + library.folder +
                   " (the folder of the scenery library the log names): the removal deletes "
                   "the simulator",
               section, shown, lineOf(section, key));
          continue;
        }
        std::vector<std::string> held;
        for (const auto& [area, local] : library.otherAreas) {
          if (withinComparable(local, place, style_)) held.push_back(area);
        }
        if (held.empty() || isRoot()) continue;
        std::string names;
        for (std::size_t i = 0; i < held.size() && i < 3; ++i) names += (i ? ", " : "") + held[i];
        if (held.size() > 3) names += " and " + std::to_string(held.size() - 3) + " more";
        warn("shared-scenery-folder",
             "\"" + value + "\" holds the scenery of " + std::to_string(held.size()) + " area" +
                 (held.size() == 1 ? "" : "s") + " the log does not take out (" + names +
                 "): most likely the add-on scenery folder that other products share",
             section, shown, lineOf(section, key));
      }
    }
  }
}

// A key to delete that holds the product's own key beside keys the log does
// not name is the maker's key, shared by several products: deleting it
// takes the others' keys. The product's key is the one named as the
// product is ([General] Name) or one the log names itself.
void Checks::sharedKeys() {
  const std::string product = log_.document->value("General", "Name").value_or("");
  std::vector<std::string> named;
  for (const std::string& line : contents_[LogList::Registry]) {
    if (const auto key = core::registryKeyToDelete(core::EntryValue(line), style_))
      named.push_back(foldedName(*key));
  }
  for (const std::string& line : contents_[LogList::Registry]) {
    const std::string entryKey = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    const std::optional<std::string> key = core::registryKeyToDelete(value, style_);
    if (!key) continue;
    const std::unique_ptr<platform::RegistryKey> opened = system_.openKey(nullptr, *key);
    if (!opened) continue;
    const std::optional<platform::RegistryKeyInfo> info = system_.queryKeyInfo(*opened);
    if (!info) continue;
    std::string prefix = platform::withoutTrailingSeparators(foldedName(*key), PathStyle::Windows);
    prefix += '\\';
    bool holdsProduct = false;
    std::vector<std::string> others;
    for (std::uint32_t i = 0; i < info->subkeyCount; ++i) {
      const std::optional<std::string> subkey =
          system_.enumKey(*opened, i, info->maxSubkeyNameLength + 1);
      if (!subkey) continue;
      const std::string below = prefix + foldedName(*subkey);
      const bool ours = (!product.empty() && equalsIgnoringCase(*subkey, product)) ||
                        std::any_of(named.begin(), named.end(), [&](const std::string& n) {
                          return n == below || n.starts_with(below + "\\");
                        });
      if (ours) {
        holdsProduct = true;
      } else {
        others.push_back(*subkey);
      }
    }
    if (!holdsProduct || others.empty()) continue;
    std::string names;
    for (std::size_t i = 0; i < others.size() && i < 3; ++i) names += (i ? ", " : "") + others[i];
    if (others.size() > 3) names += " and " + std::to_string(others.size() - 3) + " more";
    warn("shared-key",
         "the key " + value + " holds the product's own key and " + std::to_string(others.size()) +
             " the log does not name (" + names +
             "): most likely the maker's key, shared by several products; name the product's "
             "key instead",
         "Registry", entryKey + "=" + value, lineOf("Registry", entryKey));
  }
}

// The simulator's own key: one that records where the simulator is (a value
// naming its folder or its scenery library, the folder and file the log's
// "Path" names) and nothing of the product (no value naming a place in a
// folder or file the log removes, as a product's key records where the
// product is). Keys are read with their subkeys.
void Checks::simulatorKeys() {
  std::vector<std::string> simulator;
  for (const std::string& line : contents_[LogList::SceneryCfg]) {
    const std::string value = core::EntryValue(line);
    if (!core::namesSceneryLibrary(core::entryKey(line)) || !core::namesOnePlace(value, style_))
      continue;
    simulator.push_back(core::placeOf(value, style_));
    simulator.push_back(platform::folderPart(simulator.back(), style_));
  }
  if (simulator.empty()) return;
  std::vector<std::string> removed;
  for (LogList list : {LogList::Path, LogList::SharedFolder, LogList::File, LogList::ShortCut}) {
    for (const std::string& line : contents_[list]) {
      const std::string value = core::EntryValue(line);
      if (core::namesOnePlace(value, style_) && !platform::isRootPath(value, style_))
        removed.push_back(core::placeOf(value, style_));
    }
  }
  const auto samePlace = [&](const std::string& a, const std::string& b) {
    return within(a, b, style_) && within(b, a, style_);
  };
  for (const std::string& line : contents_[LogList::Registry]) {
    const std::string entryKey = core::entryKey(line);
    const std::string value = core::EntryValue(line);
    const std::optional<std::string> key = core::registryKeyToDelete(value, style_);
    if (!key) continue;
    const std::vector<std::string> texts = registryTexts(*key, 10000);
    const auto named = std::find_if(texts.begin(), texts.end(), [&](const std::string& text) {
      return core::namesOnePlace(text, style_) &&
             std::any_of(simulator.begin(), simulator.end(),
                         [&](const std::string& place) { return samePlace(text, place); });
    });
    if (named == texts.end()) continue;
    const bool product = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      return core::namesOnePlace(text, style_) &&
             std::any_of(removed.begin(), removed.end(),
                         [&](const std::string& place) { return within(text, place, style_); });
    });
    if (product) continue;
    warn("simulator-key",
         "the key " + value + " records where the simulator is (" + *named +
             ") and nothing of the product: most likely the simulator's own key",
         "Registry", entryKey + "=" + value, lineOf("Registry", entryKey));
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
          // Inside a folder the log removes, or a folder whose files the
          // log lists one by one.
          const bool inside =
              !local.empty() && (std::any_of(removed.begin(), removed.end(),
                                             [&](const std::string& f) {
                                               return core::namesOnePlace(f, style_) &&
                                                      within(local, f, style_);
                                             }) ||
                                 filesAllListed(local));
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
  checks.absent();
  checks.othersData();
  checks.sharedKeys();
  checks.simulatorKeys();
  checks.hooks(steps);
  std::stable_sort(warnings.begin(), warnings.end(), [](const Warning& a, const Warning& b) {
    return a.line.value_or(1 << 30) < b.line.value_or(1 << 30);
  });
  return warnings;
}

}  // namespace preview
