// The preview: the removal run over the preview's layer, and its report,
// step by step, from what the run told of each entry.
#include "tools/preview/report.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <stdexcept>

#include "core/session.h"
#include "core/uninstall_log.h"
#include "tools/preview/checks.h"
#include "tools/preview/log_text.h"

namespace preview {

Warning::Warning(std::string_view code, Severity severity, std::string_view message,
                 std::string section, std::string_view value, std::optional<int> line)
    : code(code), line(line), section(std::move(section)), severity(severity) {
  if (message.size() > UINT32_MAX) message = message.substr(0, UINT32_MAX);
  messageSize_ = static_cast<std::uint32_t>(message.size());
  text_.reserve(message.size() + value.size());
  text_.append(message).append(value);
}

Warning::Warning(std::string_view code, Severity severity, const MessageForm& form,
                 std::string section, std::string_view entry, std::string_view place,
                 std::shared_ptr<const std::string> text, std::optional<int> line)
    : code(code),
      line(line),
      section(std::move(section)),
      severity(severity),
      form_(&form),
      entry_(entry),
      placeAt_(static_cast<std::uint32_t>(place.data() - entry.data())),
      placeSize_(static_cast<std::uint32_t>(place.size())),
      keep_(std::move(text)) {}

std::array<std::string_view, 3> Warning::messagePieces() const {
  if (form_ == nullptr) return {std::string_view(text_).substr(0, messageSize_), {}, {}};
  return {form_->before, entry_.substr(placeAt_, placeSize_), form_->after};
}

std::string Warning::message() const {
  const std::array<std::string_view, 3> pieces = messagePieces();
  std::string message;
  message.reserve(pieces[0].size() + pieces[1].size() + pieces[2].size());
  for (const std::string_view piece : pieces) message.append(piece);
  return message;
}

Told::Told(core::EntryOutcome told)
    : kind(told.kind),
      outcome(told.outcome),
      rule(told.rule),
      step_(told.entry.step),
      index_(told.entry.index) {
  if (!told.item.empty() || !told.entry.value.empty() || !told.detail.empty() ||
      !told.error.empty() || !told.inside.empty()) {
    whole_ = std::make_unique<const core::EntryOutcome>(std::move(told));
  }
}

std::string Told::reason() const {
  // Without words or an error of its own, an outcome's reason is its rule's.
  return whole_ ? whole_->reason() : std::string(core::ruleText(rule));
}

namespace {

// --- the preview --------------------------------------------------------------------

// Why nothing is done with an entry, from what the run told of it; `item`
// is the place acted on. One of the report's own texts, or one made in
// `made`.
std::string_view noteFor(const Told& told, std::string_view item, std::string& made) {
  using core::ItemKind;
  using core::Outcome;
  using core::Rule;
  switch (told.outcome) {
    case Outcome::Done:
      return told.kind == ItemKind::Marker ? "exists: the shared parts are kept"
                                           : std::string_view();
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
          return made = "no switched-off file " + std::string(item) + ": nothing to rename";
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
          return made = "skipped: " + told.reason();
      }
    case Outcome::Stayed:
      switch (told.rule) {
        case Rule::Root:
          return "a root: never deleted";
        case Rule::NotAFullPath:
          // The uninstaller refuses a hook library or run file it would have
          // to look for in whatever folder is current.
          if (told.kind == ItemKind::Hook)
            return "refused: not an absolute path, the library is never loaded";
          if (told.kind == ItemKind::RunFile)
            return "refused: not an absolute path, the file is never started";
          return "not an absolute path: never acted on";
        case Rule::RegistryTop:
          return "HKEY_LOCAL_MACHINE or a key directly below it: never deleted";
        default:
          return made = "stays: " + told.reason();
      }
    case Outcome::ScheduledForRestart:
      return "removed at the next restart";
  }
  return {};
}

// Where an outcome goes in the report: its step, then its entry.
std::pair<int, std::size_t> placeOf(const core::EntryOutcome& told) {
  return {core::stepNumber(told.entry.step), told.entry.index};
}
std::pair<int, std::size_t> placeOf(const Told& told) {
  return {core::stepNumber(told.step()), told.index()};
}

// The journal's events are moved into the steps, each to the one it belongs
// to, and let go from the journal as they go: a log of many thousand files
// has an event for each, held once. `told` holds every outcome of the run
// in the order of the steps and their entries; the steps' entries are views
// into it and into `lists`.
std::vector<StepReport> buildSteps(Journal journal, const JournalReporter& reporter,
                                   const core::LogContents& lists, const std::vector<Told>& told) {
  const std::vector<int>& begun = reporter.stepsBegun();
  std::vector<StepReport> steps;
  std::vector<const core::StepInfo*> infos;
  for (const core::StepInfo& info : core::kSteps) {
    if (info.step == core::Step::ReadLog) continue;
    StepReport step;
    step.step = info.step;
    step.number = core::stepNumber(info.step);
    step.title = std::string(info.title);
    if (info.list) step.section = std::string(core::sectionName(*info.list));
    step.begun = std::find(begun.begin(), begun.end(), step.number) != begun.end();
    if (info.list) {
      const platform::EntryLines& lines = lists[*info.list];
      step.entries.resize(lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i) step.entries[i].line = lines[i];
    }
    steps.push_back(std::move(step));
    infos.push_back(&info);
  }
  // Each change goes to the entry the run was at when it made it; a key
  // goes with its subkeys: one action for the whole tree.
  std::vector<std::map<std::size_t, std::vector<Event>>> keys(steps.size());
  for (; !journal.empty(); journal.pop_front()) {
    Event& event = journal.front();
    const auto at = std::find_if(steps.begin(), steps.end(),
                                 [&](const StepReport& s) { return s.number == event.step; });
    if (at == steps.end()) continue;
    StepReport& step = *at;
    if (event.pathIsEntryValue) {
      // Its entry's value, as the run was given it (the line's own text).
      const std::optional<core::LogList> list =
          infos[static_cast<std::size_t>(at - steps.begin())]->list;
      if (list && event.entry && *event.entry < lists[*list].size())
        event.path.assign(core::entryParts(lists[*list][*event.entry]).value);
      event.pathIsEntryValue = false;
    }
    if (event.kind == EventKind::Progress) {
      step.progress = event.progress;
      continue;
    }
    if (!event.isChange()) continue;
    if (!infos[static_cast<std::size_t>(at - steps.begin())]->list || !event.entry ||
        *event.entry >= step.entries.size()) {
      step.actions.push_back(std::move(event));
    } else if (event.kind == EventKind::DeleteKey) {
      keys[static_cast<std::size_t>(at - steps.begin())][*event.entry].push_back(std::move(event));
    } else {
      step.entries[*event.entry].actions.push_back(std::move(event));
    }
  }
  for (std::size_t s = 0; s < steps.size(); ++s) {
    StepReport& step = steps[s];
    for (auto& [entry, events] : keys[s]) {
      // An absent key is no change, as an absent folder is none: the entry's
      // note says so.
      if (!events.back().exists) continue;
      Event tree = std::move(events.back());
      for (std::size_t k = 0; k + 1 < events.size(); ++k) {
        if (events[k].exists) tree.detail().subkeys.push_back(events[k].path);
      }
      step.entries[entry].actions.push_back(std::move(tree));
    }
    const auto first = std::partition_point(
        told.begin(), told.end(), [&](const Told& o) { return placeOf(o).first < step.number; });
    const auto last = std::partition_point(
        first, told.end(), [&](const Told& o) { return placeOf(o).first == step.number; });
    if (!infos[s]->list) {
      step.outcomes = {first, last};
    } else {
      for (auto at = first; at != last;) {
        const std::size_t index = at->index();
        auto end = at;
        while (end != last && end->index() == index) ++end;
        if (index < step.entries.size()) step.entries[index].outcomes = {at, end};
        at = end;
      }
    }
  }
  return steps;
}

const StepReport& stepReport(const std::vector<StepReport>& steps, core::Step which) {
  for (const StepReport& step : steps) {
    if (step.step == which) return step;
  }
  throw std::logic_error("no such step in the report");
}

// "*" in the pattern stands for any text, "" included.
bool matchesPattern(std::string_view text, std::string_view pattern) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return text == pattern;
  if (!text.starts_with(pattern.substr(0, star))) return false;
  text.remove_prefix(star);
  pattern.remove_prefix(star + 1);
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (matchesPattern(text.substr(at), pattern)) return true;
  }
  return false;
}

bool overrides(const Override& rule, const Warning& warning) {
  if (rule.code != warning.code) return false;
  if (rule.entry.empty()) return true;
  const std::string_view value = warning.value();
  const std::size_t equals = value.find('=');
  return matchesPattern(value, rule.entry) ||
         (equals != std::string::npos && matchesPattern(value.substr(equals + 1), rule.entry));
}

// The text with every byte outside printable ASCII written as \xNN, so
// that a message shows what a file holds.
std::string visible(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      constexpr std::string_view kHex = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::vector<Override> readOverrides(const std::string& text, const std::string& fileName) {
  std::vector<Override> rules;
  std::size_t begin = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (int number = 1; begin < text.size(); ++number) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(std::string_view(text).substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || line.front() == '#') continue;
    Override rule;
    rule.line = number;
    rule.file = fileName;
    if (const std::size_t hash = line.find(" #"); hash != std::string::npos) {
      rule.reason = trimmed(std::string_view(line).substr(hash + 2));
      line = trimmed(std::string_view(line).substr(0, hash));
    }
    const std::size_t blank = line.find_first_of(" \t");
    rule.code = line.substr(0, blank);
    if (blank != std::string::npos) rule.entry = trimmed(std::string_view(line).substr(blank));
    if (!findTag(rule.code)) {
      throw BadLog(fileName + ":" + std::to_string(number) + ": no finding has the tag '" +
                   visible(rule.code) + "'");
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

void applyOverrides(Findings& warnings, const std::vector<Override>& rules) {
  std::vector<bool> used(rules.size(), false);
  const auto apply = [&](Warning& warning) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (!overrides(rules[i], warning)) continue;
      used[i] = true;
      warning.overridden = true;
      warning.overrideReason = rules[i].reason;
      break;
    }
  };
  for (Warning& warning : warnings) apply(warning);
  const std::size_t checked = warnings.size();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (used[i] || rules[i].code == "unused-override") continue;
    const Override& rule = rules[i];
    const std::string text = rule.code + (rule.entry.empty() ? "" : " " + rule.entry);
    warnings.emplace_back("unused-override", Severity::Info,
                          "the override \"" + text + "\" (" + rule.file + ":" +
                              std::to_string(rule.line) +
                              ") matches no finding of this log: remove it, or correct its tag "
                              "or entry",
                          "", text, std::nullopt);
  }
  // An override of "unused-override" itself silences those.
  for (std::size_t i = checked; i < warnings.size(); ++i) apply(warnings[i]);
}

std::string EntryReport::key() const { return core::entryKey(line); }

std::string EntryReport::value() const { return core::EntryValue(line); }

std::string_view EntryReport::item(const Told& told) const {
  if (!told.item().empty()) return told.item();
  if (!told.entryValue().empty()) return told.entryValue();
  return core::entryParts(line).value;
}

std::string_view EntryReport::note(std::string& made) const {
  if (!actions.empty()) return {};
  if (outcomes.empty()) return "not reached: the step ended before this entry";
  for (const Told& outcome : outcomes) {
    const std::string_view note = noteFor(outcome, item(outcome), made);
    if (!note.empty()) return note;
  }
  return {};
}

std::string EntryReport::note() const {
  std::string made;
  return std::string(note(made));
}

std::string_view leftoverKindText(core::ItemKind kind) {
  switch (kind) {
    case core::ItemKind::Folder:
    case core::ItemKind::ShortcutFolder:
      return "folder";
    case core::ItemKind::RegistryKey:
      return "key";
    case core::ItemKind::SceneryAreas:
    case core::ItemKind::SceneryLibrary:
      return "area";
    case core::ItemKind::RenamedFile:
      return "switched-off file";
    default:
      return "file";
  }
}

int Report::exitStatus(Severity failOn) const {
  const bool fails = std::any_of(warnings.begin(), warnings.end(), [&](const Warning& warning) {
    return !warning.overridden && warning.severity <= failOn;
  });
  const bool left = std::any_of(leftovers.begin(), leftovers.end(), [&](const Leftover& left) {
    return !(left.shared && sharedInUse);
  });
  return fails || left ? kFound : kNothingFound;
}

std::size_t Report::findingCount() const {
  return static_cast<std::size_t>(
      std::count_if(warnings.begin(), warnings.end(),
                    [](const Warning& warning) { return !warning.overridden; }));
}

std::size_t Report::overriddenCount() const { return warnings.size() - findingCount(); }

std::size_t Report::actionCount() const { return distinctActions(*this).size(); }

std::vector<const Event*> distinctActions(const Report& report) {
  std::vector<const Event*> actions;
  for (const StepReport& step : report.steps) {
    for (const EntryReport& entry : step.entries) {
      for (const Event& action : entry.actions) actions.push_back(&action);
    }
    for (const Event& action : step.actions) actions.push_back(&action);
  }
  // A deletion or a move the run makes again is no further change: only
  // the first of each stays. Found by sorting the places, not by copying
  // them: a log can list many thousand.
  const auto repeatable = [](const Event& action) {
    return action.kind == EventKind::DeleteFolder || action.kind == EventKind::DeleteFile ||
           action.kind == EventKind::DeleteKey || action.kind == EventKind::MoveFile;
  };
  const auto place = [](const Event* action) {
    return std::tie(action->kind, action->path, action->target());
  };
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (repeatable(*actions[i])) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return place(actions[a]) < place(actions[b]);
  });
  std::vector<bool> again(actions.size(), false);
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (place(actions[order[k]]) == place(actions[order[k - 1]])) again[order[k]] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (!again[i]) actions[kept++] = actions[i];
  }
  actions.resize(kept);
  return actions;
}

Report previewLog(platform::System& system, const std::string& path) {
  const std::string logPath = absolutePath(path);
  // The log is read once: the run and the checks read these bytes.
  const LogText log = openLog(system, logPath);
  Journal journal;
  JournalReporter reporter(journal);
  PreviewSystem previewSystem(system, journal, &reporter);
  reporter.whenStepBegins([&previewSystem] { previewSystem.forgetProfiles(); });
  previewSystem.serve(logPath, *log.document);
  core::RunSession session(previewSystem, stateFor(previewSystem, logPath));
  if (session.open() != core::LogState::Ready) {
    throw BadLog("cannot read " + logPath + ": " + session.unreadableReason());
  }
  const core::UninstallState state = session.state();
  previewSystem.setProgramFolder(state.ProgramFolder);
  const core::LogContents& contents = session.log();
  session.run(reporter, nullptr);

  Report report;
  report.logPath = logPath;
  report.uninstallerFolder = state.ProgramFolder;
  report.product = state.ProductName;
  report.runFile = contents.runFile;
  {
    core::RunRecord record = session.takeRecord();
    report.wouldStay = record.notRemoved();
    report.sharedInUse = record.sharedInUse();
    // The run tells of its steps in order and of a step's entries in order;
    // should it ever not, the report puts them so.
    const auto before = [](const core::EntryOutcome& a, const core::EntryOutcome& b) {
      return placeOf(a) < placeOf(b);
    };
    if (!std::is_sorted(record.outcomes.begin(), record.outcomes.end(), before))
      std::stable_sort(record.outcomes.begin(), record.outcomes.end(), before);
    // An entry's outcome names the entry's value, and mostly its item is
    // that value too: the entry's line says both, so for a log of many
    // thousand entries the copies are let go (EntryReport::item reads them).
    const core::LogContents& lists = session.log();
    for (core::EntryOutcome& told : record.outcomes) {
      const std::optional<core::LogList> list = core::stepInfo(told.entry.step).list;
      if (!list || told.entry.index >= lists[*list].size()) continue;
      const std::string_view value = core::entryParts(lists[*list][told.entry.index]).value;
      if (told.entry.value != value) continue;
      std::string().swap(told.entry.value);
      if (told.item == value) std::string().swap(told.item);
    }
    // The report keeps each outcome in the few bytes most need, and lets
    // the run's list go.
    std::vector<Told> told;
    told.reserve(record.outcomes.size());
    for (core::EntryOutcome& outcome : record.outcomes) told.emplace_back(std::move(outcome));
    std::vector<core::EntryOutcome>().swap(record.outcomes);
    report.told = std::make_shared<const std::vector<Told>>(std::move(told));
  }
  report.lists = std::make_shared<const core::LogContents>(session.takeLog());
  report.steps = buildSteps(std::move(journal), reporter, *report.lists, *report.told);
  for (const EntryReport& marker : stepReport(report.steps, core::Step::Markers).entries) {
    for (const Told& outcome : marker.outcomes) {
      if (outcome.outcome == core::Outcome::Done) report.markersFound.push_back(marker.value());
    }
  }
  report.warnings = checkLog(system, log, *report.lists, state.ProgramFolder, report.steps,
                             report.wouldStay, previewSystem.takeLooks(), &previewSystem);
  return report;
}

}  // namespace preview
