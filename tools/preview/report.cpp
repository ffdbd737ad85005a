// The preview, the checks and the audit after a removal.
#include "tools/preview/report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "core/functions.h"
#include "core/rules.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "platform/profile_format.h"
#include "tools/preview/machine.h"

namespace preview {
namespace {

using core::LogList;
using platform::PathStyle;
using platform::profile::equalsIgnoringCase;

// --- reading the log ----------------------------------------------------------

std::string readLogBytes(platform::System& system, const std::string& path) {
  if (!system.isRegularFile(path)) {
    const std::uint32_t attributes = system.fileAttributes(path);
    if (attributes != platform::kInvalidAttributes &&
        (attributes & platform::kAttributeDirectory) != 0) {
      throw BadLog(path + ": is a folder, not an uninstall log");
    }
    throw BadLog(path + ": no such file");
  }
  std::string problem;
  const OwnedFile file = openRegularFile(path, problem);
  if (!file) throw BadLog(path + ": " + problem);
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (bytes.size() > kLargestLog) {
      throw BadLog(path + ": larger than " + std::to_string(kLargestLog / (1024 * 1024)) +
                   " MB; an uninstall log holds tens to hundreds of entries");
    }
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) throw BadLog(path + ": cannot be read: " + std::strerror(errno));
  return bytes;
}

std::vector<std::string> knownSections() {
  std::vector<std::string> names{"General", "Run"};
  for (std::size_t i = 0; i < core::kLogListCount; ++i) {
    names.emplace_back(core::sectionName(static_cast<LogList>(i)));
  }
  return names;
}

// The log as the checks see it: its bytes, parsed by the parser the
// uninstaller's profile reading uses.
struct LogText {
  std::string path;
  std::unique_ptr<platform::profile::Document> document;
};

LogText openLog(platform::System& system, const std::string& path) {
  LogText log{path, std::make_unique<platform::profile::Document>(readLogBytes(system, path))};
  const std::vector<std::string> known = knownSections();
  for (const std::string& name : log.document->sectionNames()) {
    for (const std::string& section : known) {
      if (equalsIgnoringCase(name, section)) return log;
    }
  }
  throw BadLog(path +
               ": no uninstall log: it holds none of the sections an uninstall log has "
               "([General], [Run], [Path], [File], ...)");
}

core::UninstallState stateFor(platform::System& system, const std::string& logPath) {
  core::UninstallState state;
  state.ProgramFolder = platform::folderPart(logPath, system.pathStyle());
  state.LogFileName = platform::fileNamePart(logPath, system.pathStyle());
  state.ProductName = core::readProductName(system, logPath);
  return state;
}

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

std::vector<std::string> components(std::string_view path, PathStyle style) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (isSeparator(c, style)) {
      parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(std::move(part));
  return parts;
}

bool holdsDots(std::string_view path, PathStyle style) {
  for (const std::string& part : components(path, style)) {
    if (part == "." || part == "..") return true;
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

 private:
  void warn(std::string code, std::string message, std::string section, std::string value,
            std::optional<int> line) {
    warnings_.push_back(
        {std::move(code), std::move(message), std::move(section), std::move(value), line});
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

  void checkPath(std::string_view section, const std::string& key, const std::string& value,
                 bool mayNameRoot);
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
    std::set<std::string> keys;
    for (const platform::profile::Entry& entry : section.entries) {
      if (!entry.hasValue) continue;
      const std::string key(entry.name);
      if (key.empty()) {
        warn("no-name",
             "a line without a name (\"=" + std::string(entry.value) +
                 "\"); give every entry a name of its own",
             name, "=" + std::string(entry.value), lineAt(entry.name.data()));
        continue;
      }
      if (!keys.insert(foldedName(key)).second && exact != known.end()) {
        warn("repeated-key",
             "the key \"" + key + "\" appears again in [" + name +
                 "]; every entry of that name "
                 "reads the first one's value, so this line's value is never used",
             name, key + "=" + std::string(entry.value), lineAt(entry.name.data()));
      }
    }
  }
}

void Checks::checkPath(std::string_view section, const std::string& key, const std::string& value,
                       bool mayNameRoot) {
  const std::string where(section);
  const std::optional<int> line =
      section == "Run" ? lineOf("Run", "Run-File") : lineOf(section, key);
  const std::string shown = key + "=" + value;
  if (!platform::isAbsolutePath(value, style_)) {
    warn("relative",
         "\"" + value +
             "\" is not an absolute path; its place would depend on the folder the "
             "uninstaller is started from, so the uninstaller never acts on it",
         where, shown, line);
  } else if (mayNameRoot && (platform::isRootPath(value, style_) ||
                             system_.namesRoot(platform::resolveDots(value, style_)))) {
    warn("root",
         "\"" + value +
             "\" names the root of a disk, a share or a mounted file system; the "
             "uninstaller never deletes it",
         where, shown, line);
  }
  if (holdsDots(value, style_)) {
    warn("dots", "\"" + value + "\" holds a \".\" or \"..\" component; write the place itself",
         where, shown, line);
  }
  if (holdsBadCharacters(value, style_)) {
    warn("bad-characters", "\"" + value + "\" holds characters a path cannot hold", where, shown,
         line);
  }
}

void Checks::checkKey(const std::string& key, const std::string& value) {
  const std::optional<int> line = lineOf("Registry", key);
  const std::string shown = key + "=" + value;
  if (platform::registryKeyDepth(value, style_) < 2) {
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
      checkPath(core::sectionName(list), key, value, !renames);
      if (folders && platform::isAbsolutePath(value, style_) && within(folder, value, style_)) {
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
      checkPath(core::sectionName(list), key, library[0], false);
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
      checkPath("Scenery.cfg", key, value, true);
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
    checkPath("Run", "Run-File", *contents_.runFile, false);
    if (platform::isAbsolutePath(*contents_.runFile, style_) &&
        !system_.isRegularFile(platform::resolveDots(*contents_.runFile, style_))) {
      warn("run-file-missing",
           "the run file \"" + *contents_.runFile + "\" does not exist; nothing is launched", "Run",
           "Run-File=" + *contents_.runFile, lineOf("Run", "Run-File"));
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
                return platform::isAbsolutePath(f, style_) && within(local, f, style_);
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

// --- the preview --------------------------------------------------------------------

// Why nothing is done with an entry, from what the run told of it.
std::string noteFor(const core::EntryOutcome& told) {
  using core::ItemKind;
  using core::Outcome;
  using core::Rule;
  switch (told.outcome) {
    case Outcome::Done:
      return told.kind == ItemKind::Marker ? "exists: the shared parts are kept" : std::string();
    case Outcome::Absent:
      switch (told.kind) {
        case ItemKind::Marker:
          return told.rule == Rule::WrongKind ? "a file, not a folder: no marker" : "absent";
        case ItemKind::Folder:
        case ItemKind::ShortcutFolder:
          return told.rule == Rule::WrongKind ? "a file, not a folder: nothing is deleted"
                                              : "absent: nothing to delete";
        case ItemKind::File:
          return "no file there: nothing to delete";
        case ItemKind::RenamedFile:
          return "no switched-off file " + told.item + ": nothing to rename";
        case ItemKind::SceneryLibrary:
          return "no scenery library there: no backup, and area texts act on none until a "
                 "\"Path\" entry names one that exists";
        case ItemKind::RegistryKey:
          return "absent: nothing to delete";
        default:
          return "absent";
      }
    case Outcome::Skipped:
      switch (told.rule) {
        case Rule::SharedInUse:
          return "skipped: a shared-use marker exists";
        case Rule::EndedEarly:
          return "not reached: the step ended before this entry";
        case Rule::NoLibrary:
          return "no scenery library known at this point: nothing is erased";
        case Rule::NothingToErase:
          return told.kind == ItemKind::SceneryLibrary
                     ? "the library holds none of the product's areas: no backup"
                     : "erases no area";
        case Rule::NoBackup:
          return "no backup of the library: nothing is erased";
        case Rule::Empty:
          return "empty: nothing to act on";
        default:
          return "skipped: " + told.reason();
      }
    case Outcome::Stayed:
      switch (told.rule) {
        case Rule::Root:
          return "a root: never deleted";
        case Rule::NotAFullPath:
          return "not an absolute path: never acted on";
        case Rule::RegistryTop:
          return "HKEY_LOCAL_MACHINE or a key directly below it: never deleted";
        default:
          return "stays: " + told.reason();
      }
    case Outcome::ScheduledForRestart:
      return "removed at the next restart";
  }
  return {};
}

std::vector<StepReport> buildSteps(const Journal& journal, const JournalReporter& told,
                                   const core::LogContents& contents) {
  const std::vector<int>& begun = told.stepsBegun();
  std::vector<StepReport> steps;
  for (const core::StepInfo& info : core::kSteps) {
    if (info.step == core::Step::ReadLog) continue;
    StepReport step;
    step.step = info.step;
    step.number = core::stepNumber(info.step);
    step.title = std::string(info.title);
    if (info.list) step.section = std::string(core::sectionName(*info.list));
    step.begun = std::find(begun.begin(), begun.end(), step.number) != begun.end();
    if (info.list) {
      const std::vector<std::string>& lines = contents[*info.list];
      for (std::size_t i = 0; i < lines.size(); ++i) {
        step.entries.push_back({core::entryKey(lines[i]), core::EntryValue(lines[i]), {}, {}, {}});
      }
    }
    // The step's changes, each to the entry the run was at when it made it;
    // a key goes with its subkeys: one action for the whole tree.
    std::vector<std::vector<Event>> keys(step.entries.size());
    for (const Event& event : journal) {
      if (event.step != step.number) continue;
      if (event.kind == EventKind::Progress) {
        step.progress = event.progress;
        continue;
      }
      if (!event.isChange()) continue;
      if (!info.list || !event.entry || *event.entry >= step.entries.size()) {
        step.actions.push_back(event);
      } else if (event.kind == EventKind::DeleteKey) {
        keys[*event.entry].push_back(event);
      } else {
        step.entries[*event.entry].actions.push_back(event);
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].empty()) continue;
      Event tree = keys[i].back();
      for (std::size_t k = 0; k + 1 < keys[i].size(); ++k) {
        if (keys[i][k].exists) tree.subkeys.push_back(keys[i][k].path);
      }
      step.entries[i].actions.push_back(std::move(tree));
    }
    for (const core::EntryOutcome& outcome : told.outcomes()) {
      if (outcome.entry.step != info.step || outcome.entry.index >= step.entries.size()) continue;
      step.entries[outcome.entry.index].outcomes.push_back(outcome);
    }
    for (EntryReport& entry : step.entries) {
      if (!entry.actions.empty()) continue;
      for (const core::EntryOutcome& outcome : entry.outcomes) {
        entry.note = noteFor(outcome);
        if (!entry.note.empty()) break;
      }
      if (entry.outcomes.empty()) entry.note = "not reached: the step ended before this entry";
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

const StepReport& stepReport(const std::vector<StepReport>& steps, core::Step which) {
  for (const StepReport& step : steps) {
    if (step.step == which) return step;
  }
  throw std::logic_error("no such step in the report");
}

}  // namespace

std::size_t Report::actionCount() const {
  std::size_t count = 0;
  for (const StepReport& step : steps) {
    count += step.actions.size();
    for (const EntryReport& entry : step.entries) count += entry.actions.size();
  }
  return count;
}

Report previewLog(platform::System& system, const std::string& path) {
  const std::string logPath = absolutePath(path);
  // The log is read once: the run and the checks read these bytes.
  const LogText log = openLog(system, logPath);
  Journal journal;
  JournalReporter reporter(journal);
  PreviewSystem previewSystem(system, journal, &reporter);
  previewSystem.serve(logPath, log.document->bytes());
  const core::UninstallState state = stateFor(previewSystem, logPath);
  core::LogContents contents;
  core::readLog(previewSystem, logPath, contents);

  const core::RunRecord record = core::RemovalRun(previewSystem, state, reporter, nullptr);

  Report report;
  report.logPath = logPath;
  report.uninstallerFolder = state.ProgramFolder;
  report.product = state.ProductName;
  report.runFile = contents.runFile;
  report.wouldStay = record.notRemoved();
  report.steps = buildSteps(journal, reporter, contents);
  report.sharedInUse = !stepReport(report.steps, core::Step::SharedHooks).begun;
  for (const EntryReport& marker : stepReport(report.steps, core::Step::Markers).entries) {
    for (const core::EntryOutcome& outcome : marker.outcomes) {
      if (outcome.outcome == core::Outcome::Done) report.markersFound.push_back(marker.value);
    }
  }
  Checks checks(system, log, contents, report.warnings);
  checks.structure();
  checks.values(state.ProgramFolder);
  checks.areas(report.steps);
  std::stable_sort(report.warnings.begin(), report.warnings.end(),
                   [](const Warning& a, const Warning& b) {
                     return a.line.value_or(1 << 30) < b.line.value_or(1 << 30);
                   });
  return report;
}

Report auditAfter(platform::System& system, const std::string& path) {
  const std::string logPath = absolutePath(path);
  // The log is read once; what it names is looked up on the machine.
  const LogText log = openLog(system, logPath);
  Journal unused;
  PreviewSystem once(system, unused, nullptr);
  once.serve(logPath, log.document->bytes());
  const core::UninstallState state = stateFor(once, logPath);
  core::LogContents contents;
  core::readLog(once, logPath, contents);
  const PathStyle style = system.pathStyle();

  Report report;
  report.after = true;
  report.logPath = logPath;
  report.uninstallerFolder = state.ProgramFolder;
  report.product = state.ProductName;
  for (const std::string& line : contents[LogList::SharedFolderOption]) {
    const std::string marker = core::EntryValue(line);
    if (core::FolderExists(system, core::placeOf(marker, style))) {
      report.sharedInUse = true;
      report.markersFound.push_back(marker);
    }
  }
  // Each value read as the run reads it: only a value that names one place,
  // at the place it names.
  const auto place = [&](const std::string& value) -> std::optional<std::string> {
    if (!core::namesOnePlace(value, style)) return std::nullopt;
    return core::placeOf(value, style);
  };
  for (const core::Step step :
       {core::Step::Folders, core::Step::SharedFolders, core::Step::ShortcutFolders}) {
    const LogList list = *core::stepInfo(step).list;
    for (const std::string& line : contents[list]) {
      const std::string value = core::EntryValue(line);
      const std::optional<std::string> folder = place(value);
      if (!folder || system.namesRoot(*folder) || !core::FolderExists(system, *folder)) continue;
      report.leftovers.push_back({"folder", std::string(core::sectionName(list)), value,
                                  std::nullopt, measureFolder(*folder),
                                  core::stepInfo(step).shared});
    }
  }
  for (const std::string& line : contents[LogList::File]) {
    const std::string value = core::EntryValue(line);
    if (const std::optional<std::string> file = place(value); file && system.isRegularFile(*file)) {
      report.leftovers.push_back({"file", "File", value, std::nullopt, {}, false});
    }
  }
  for (const std::string& line : contents[LogList::Registry]) {
    const std::string value = core::EntryValue(line);
    const std::optional<std::string> key = core::registryKeyToDelete(value, style);
    if (key && system.openKey(nullptr, *key)) {
      report.leftovers.push_back({"key", "Registry", value, std::nullopt, {}, false});
    }
  }
  // Areas: what the scenery cleanup itself would still choose, in every
  // library the log names.
  std::vector<std::pair<std::string, bool>> texts;
  std::vector<std::string> libraries;
  for (const std::string& line : contents[LogList::SceneryCfg]) {
    if (core::namesSceneryLibrary(core::entryKey(line))) {
      libraries.push_back(core::EntryValue(line));
    } else {
      texts.emplace_back(core::EntryValue(line), false);
    }
  }
  for (const std::string& line : contents[LogList::SharedSceneryCfg])
    texts.emplace_back(core::EntryValue(line), true);
  std::set<std::pair<std::string, std::string>> listed;
  for (const std::string& value : libraries) {
    const std::optional<std::string> named = place(value);
    if (!named || !system.isRegularFile(*named)) continue;
    // The library is Scenery.cfg in the folder of the file "Path" names.
    const std::string library =
        system.findFile(platform::folderPart(*named, style) + "Scenery.cfg");
    if (library.empty()) continue;
    for (const auto& [text, shared] : texts) {
      Journal journal;
      PreviewSystem previewSystem(system, journal, nullptr);
      core::RemoveSceneryAreas(previewSystem, library, text);
      for (const Event& event : journal) {
        for (const Area& area : event.areas) {
          if (!listed.insert({library, area.section}).second) continue;
          report.leftovers.push_back(
              {"area", shared ? "Shared_Scenery.cfg" : "Scenery.cfg", library, area, {}, shared});
        }
      }
    }
  }
  for (const core::Step step : {core::Step::Renames, core::Step::RenamesDex}) {
    const LogList list = *core::stepInfo(step).list;
    for (const std::string& line : contents[list]) {
      const std::string entry = core::EntryValue(line);
      const std::string value = entry + std::string(core::switchedOffSuffix(step));
      // The run refuses the entry's value as written, before the suffix.
      if (!core::namesOnePlace(entry, style)) continue;
      if (const std::optional<std::string> file = place(value);
          file && system.isRegularFile(*file)) {
        report.leftovers.push_back({"switched-off file",
                                    std::string(core::sectionName(list)),
                                    value,
                                    std::nullopt,
                                    {},
                                    false});
      }
    }
  }
  return report;
}

}  // namespace preview
