// The vendor's preview of an uninstall log: what the removal run would do on
// this machine now, the warnings about what is almost always a mistake in
// the log, and, after a removal, what the log names that is still there.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/removal.h"
#include "core/steps.h"
#include "platform/system.h"
#include "tools/preview/command.h"
#include "tools/preview/preview_system.h"
#include "tools/preview/tags.h"

namespace preview {

// The log cannot be read, or is no uninstall log at all.
class BadLog : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the run told of an entry, or of the item of a step without entries,
// as the report keeps it. A log of many thousand entries has one for each,
// and mostly it names the entry's own value and says nothing more: such an
// outcome holds no text at all, and only the others keep the run's whole.
class Told {
 public:
  // `told` without the entry's value and item where they are the entry's
  // line's (the report reads them there).
  explicit Told(core::EntryOutcome told);

  core::ItemKind kind = core::ItemKind::File;
  core::Outcome outcome = core::Outcome::Done;
  core::Rule rule = core::Rule::None;

  core::Step step() const { return step_; }
  std::size_t index() const { return index_; }
  // The place acted on, where the run named another than the entry's value.
  std::string_view item() const { return whole_ ? std::string_view(whole_->item) : ""; }
  // The entry's value as the run took it, where the line does not give it.
  std::string_view entryValue() const {
    return whole_ ? std::string_view(whole_->entry.value) : "";
  }
  // The run's words (or the rule's) and the system's error.
  std::string reason() const;

 private:
  core::Step step_ = core::Step::ReadLog;
  std::size_t index_ = 0;
  std::unique_ptr<const core::EntryOutcome> whole_;  // none where it says no more
};

// One entry of a list section and what the run would do with it. A log
// can hold many thousand entries, so an entry keeps no text of its own: its
// line and what the run told of it are views into what the report holds.
struct EntryReport {
  std::string_view line;           // as the log's list holds it
  std::vector<Event> actions;      // the changes recorded for this entry
  std::span<const Told> outcomes;  // what the run told of it

  std::string key() const;
  std::string value() const;
  // The place an outcome of the entry names: its item, or else the entry's
  // value.
  std::string_view item(const Told& told) const;
  // When no change is recorded: why, from what the run told of the entry.
  std::string note() const;
  // The same without a copy: one of the report's own texts, or one made in
  // `made` (which a writer of many thousand entries uses again).
  std::string_view note(std::string& made) const;
};

struct StepReport {
  core::Step step = core::Step::ReadLog;
  int number = 0;
  std::string section;  // the log section it works through; empty for steps 13 and 14
  std::string title;
  bool begun = false;           // false: skipped because shared parts are still in use
  std::optional<int> progress;  // the position it reported, if it got that far
  std::vector<EntryReport> entries;
  std::vector<Event> actions;      // steps 13 and 14, which have no entries
  std::span<const Told> outcomes;  // steps 13 and 14: what the run told of their item
};

// The words of a finding's message around the place it names: the
// checks' own literals, which live as long as the program.
struct MessageForm {
  std::string_view before;
  std::string_view after;
};

// A finding. A log can have one for each of many thousand entries, so its
// message and value share one text, or are views into the log's own text.
class Warning {
 public:
  Warning() = default;
  // `code` is a tag's (tags.h), which lives as long as the program.
  Warning(std::string_view code, Severity severity, std::string_view message, std::string section,
          std::string_view value, std::optional<int> line);
  // A finding whose value is an entry's line and whose message is the
  // form's words around `place`, a piece of that line: both views into
  // `text`, which the finding keeps, so that it holds no copy of its own.
  Warning(std::string_view code, Severity severity, const MessageForm& form, std::string section,
          std::string_view entry, std::string_view place, std::shared_ptr<const std::string> text,
          std::optional<int> line);

  std::string_view code;    // stable, see docs/uninstall-log.md and tags.h
  std::optional<int> line;  // line number in the log, from 1
  std::string section;      // the section concerned, when there is one
  std::string overrideReason;
  Severity severity = Severity::Warning;
  // Silenced by a line of the vendor's overrides file, with overrideReason.
  bool overridden = false;

  std::string message() const;
  // The message in the pieces it is held in, for writing it without a copy.
  std::array<std::string_view, 3> messagePieces() const;
  // The entry's text or the section name concerned.
  std::string_view value() const {
    return form_ != nullptr ? entry_ : std::string_view(text_).substr(messageSize_);
  }

 private:
  std::uint32_t messageSize_ = 0;
  std::string text_;  // the message, then the value
  // A finding without a text of its own: the form of its message, its
  // entry and where the place lies in it, and the text they are views into.
  const MessageForm* form_ = nullptr;
  std::string_view entry_;
  std::uint32_t placeAt_ = 0;
  std::uint32_t placeSize_ = 0;
  std::shared_ptr<const std::string> keep_;
};

// The findings of a log, in order of their lines. A deque: a log of many
// thousand entries can have a finding for each, and a deque grows without
// moving them.
using Findings = std::deque<Warning>;

// One line of an overrides file: a finding the vendor has judged and
// accepts. An empty entry applies to every finding of the tag.
struct Override {
  std::string code;
  std::string entry;  // the finding's entry ("key=value") or its value; "*" matches any text
  std::string reason;
  int line = 0;           // in the overrides file
  std::string file = {};  // the overrides file
};

// Reads an overrides file: one override a line, "TAG [ENTRY] [# REASON]";
// blank lines and lines starting with "#" are skipped, a UTF-8 byte-order
// mark at the start and CR LF line ends are read as any editor saves them. Raises BadLog naming
// the file and line for a tag no finding carries.
std::vector<Override> readOverrides(const std::string& text, const std::string& fileName);

// Marks every finding that an override matches as overridden, and adds an
// "unused-override" finding for each override that matches none.
void applyOverrides(Findings& warnings, const std::vector<Override>& overrides);

struct Leftover {
  // Folder, File, RegistryKey, SceneryAreas or RenamedFile (a switched-off
  // file); leftoverKindText gives its word in the report.
  core::ItemKind kind = core::ItemKind::File;
  std::string section;
  std::string path;  // folder, file, key, or the scenery library of an area
  std::optional<Area> area;
  FolderSize size;
  bool shared = false;  // a shared part, kept on purpose while a marker exists
};

// "folder", "file", "key", "area" or "switched-off file", as the report
// names what is left.
std::string_view leftoverKindText(core::ItemKind kind);

struct Report {
  std::string logPath;
  std::string uninstallerFolder;
  std::string product;
  std::optional<std::string> runFile;  // as the log names it
  bool sharedInUse = false;
  std::vector<std::string> markersFound;
  std::vector<StepReport> steps;  // preview only
  // What the steps' entries and outcomes are views into: the log's lists and
  // every outcome the run told, in the order of the steps and their
  // entries. Shared by the copies of a report.
  std::shared_ptr<const core::LogContents> lists;
  std::shared_ptr<const std::vector<Told>> told;
  // What the run itself says would stay, and why (its record of what it
  // could not do, made over the preview's layer).
  std::vector<core::NotRemoved> wouldStay;  // preview only
  Findings warnings;                        // preview only
  std::vector<Leftover> leftovers;          // audit after a removal only
  bool after = false;

  // 1 when a finding not overridden is at least as grave as `failOn`, or
  // (with --after) something the log names is left that it does not keep on
  // purpose (shared parts while a marker exists).
  int exitStatus(Severity failOn = Severity::Warning) const;
  std::size_t findingCount() const;  // the findings not overridden
  std::size_t overriddenCount() const;
  std::size_t actionCount() const;
};

// The changes of a preview, each once: an entry that deletes or renames
// what an earlier one does already adds nothing the run would do.
std::vector<const Event*> distinctActions(const Report& report);

// Runs the removal run over the preview's platform layer and checks the log.
// Raises BadLog when the log cannot be read or holds no section an uninstall
// log has. Changes nothing on the machine.
Report previewLog(platform::System& system, const std::string& logPath);

// What the log names that is still on the machine. Raises BadLog as above.
Report auditAfter(platform::System& system, const std::string& logPath);

}  // namespace preview
