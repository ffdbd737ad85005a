// The preview's report as text for people: the steps, what would be left, the
// findings, and the summary.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/steps.h"
#include "tools/preview/output.h"
#include "tools/preview/render_support.h"

namespace preview {
namespace {

// --- text -----------------------------------------------------------------

class Text {
 public:
  Text(std::ostream& out, bool colour) : colour_(colour), out_(out) {}

  // Appends to the sink and returns the Text, so writes chain as with a stream.
  Text& operator<<(std::string_view text) {
    out_ += text;
    return *this;
  }
  std::string painted(std::string_view text, const char* code) const {
    if (!colour_) return std::string(text);
    // An ANSI SGR sequence that resets after the text: bold("x") gives ESC[1m x ESC[0m, and with
    // colour off the text comes back unchanged.
    return std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m";
  }
  std::string bold(std::string_view text) const { return painted(text, "1"); }
  std::string yellow(std::string_view text) const { return painted(text, "33"); }
  // Errors are red (31), warnings yellow (33), and anything else cyan (36).
  std::string severity(Severity level) const {
    const std::string_view name = severityName(level);
    return painted(name, level == Severity::Error     ? "31"
                         : level == Severity::Warning ? "33"
                                                      : "36");
  }
  std::string dim(std::string_view text) const { return painted(text, "2"); }
  // Writes the text dimmed, without a copy.
  Text& writeDim(std::string_view text) {
    // Same bytes as painted(text, "2"), but appended straight into the sink instead of being built
    // as a temporary string.
    if (colour_) out_ += "\x1b[2m";
    out_ += text;
    if (colour_) out_ += "\x1b[0m";
    return *this;
  }
  void flush() { out_.flush(); }

 private:
  bool colour_;
  Sink out_;
};

// A missing hook argument shows as null, unquoted, so it can be told apart from an empty one,
// which shows as "".
std::string quoted(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "null";
}

// The count comes first and chooses the word: plural(1, "file", "files") gives "1 file", and
// plural(0, ...) gives "0 files".
std::string plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One description for each event; an erase lists each area on its own line, indented eight spaces
// below the event.
std::string describe(const Event& action) {
  switch (action.kind) {
    case EventKind::DeleteFolder:
      if (!action.exists) return "delete folder " + action.path + ": absent";
      return "delete folder " + action.path + " with " +
             plural(action.size().files, "file", "files") + " (" +
             plural(action.size().bytes, "byte", "bytes") + ") in " +
             plural(action.size().folders, "folder", "folders") + " below it";
    case EventKind::DeleteFile:
      if (!action.exists) return "delete file " + action.path + ": absent";
      // A read-only file is reported as staying, which matches the failed deletion the preview
      // records for it.
      return "delete file " + action.path + " (" + plural(action.bytes, "byte", "bytes") + ")" +
             (action.readOnly ? ": read-only, so it stays" : "");
    case EventKind::CopyFile:
      return "back up " + action.path + " as " + action.target() +
             (action.targetExists ? " (replacing the backup there)" : "");
    case EventKind::MoveFile:
      return "rename " + action.path + " to " + action.target() +
             (action.targetExists ? ": the target exists, so the rename fails and both stay" : "");
    case EventKind::EraseAreas: {
      std::string text = "erase from " + action.path + ":";
      for (const Area& area : action.areas()) {
        text += "\n        [" + area.section + "] \"" + area.title + "\"" +
                (area.local ? " (Local=" + *area.local + ")" : "");
      }
      return text;
    }
    case EventKind::DeleteKey:
      if (!action.exists) return "delete key " + action.path + ": absent";
      return "delete key " + action.path +
             (action.subkeys().empty()
                  ? ""
                  : " with " + plural(action.subkeys().size(), "key", "keys") + " below it");
    case EventKind::CallHook: {
      const HookCall& hook = action.hookCall();
      // A hook call always carries three arguments, so indexes 0 to 2 are all present.
      std::string text = "call " + hook.routine + " in " + action.path + " (" +
                         quoted(hook.arguments[0]) + ", " + quoted(hook.arguments[1]) + ", " +
                         quoted(hook.arguments[2]) + "): ";
      if (!hook.probe.libraryLoads)
        return text + "the library does not load (" + hook.probe.problem + ")";
      return text + (hook.probe.routineFound ? "library loads, routine found"
                                             : "library loads, routine not found");
    }
    case EventKind::Launch: {
      const LaunchFacts& launch = action.launchFacts();
      // A file that is not a document is started as a program, and its parameters are shown as
      // given.
      if (!launch.document)
        return "launch " + action.path + " with the parameter text \"" + launch.parameters + "\"";
      // A document whose parameters are still passed goes to the program for its type; the text
      // warns that this program may not accept them.
      if (launch.parameterPassed) {
        return "open " + action.path +
               " with the program associated with its type; the parameter text \"" +
               launch.parameters + "\" is passed, which that program may not take";
      }
      // Otherwise the document goes to xdg-open without parameters; when xdg-open is missing, the
      // text says that nothing opens.
      return "open " + action.path +
             " with xdg-open, in the desktop's application for its type, without the "
             "parameter text" +
             (launch.openerFound ? "" : "; this machine has no xdg-open: nothing is opened");
    }
    default:
      // Kinds without a case of their own show the recorded call name and the path, for example
      // "setFileAttributes" followed by the path.
      return std::string(action.call) + " " + action.path;
  }
}

// "steps 3, 5 and 8 are": the steps for shared parts, as the run's table has
// them.
std::string sharedSteps() {
  std::vector<std::string> numbers;
  for (const core::StepInfo& info : core::kSteps) {
    // Numbers are gathered in table order, so shared steps 3, 5 and 8 give "steps 3, 5 and 8 are",
    // and a single step 3 gives "step 3 is".
    if (info.shared) numbers.push_back(std::to_string(core::stepNumber(info.step)));
  }
  std::string text = numbers.size() == 1 ? "step " : "steps ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The first number has no separator, the last is joined with " and ", and the others with ",
    // ".
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + numbers[i];
  }
  return text + (numbers.size() == 1 ? " is" : " are");
}

void renderSteps(Text& out, const Report& report) {
  for (const StepReport& step : report.steps) {
    out << out.bold("Step " + std::to_string(step.number) + "  " + step.title)
        << (step.section.empty() ? "" : " [" + step.section + "]");
    // A step the run did not begin was skipped because of a shared-use marker; nothing of its
    // entries follows the heading.
    if (!step.begun) {
      out << out.dim(": skipped, a shared-use marker exists") << "\n";
    } else if (step.section.empty() || !step.entries.empty()) {
      out << "\n";
    } else {
      out << out.dim(": no entries") << "\n";
    }
    std::string made;  // a note made for an entry, its room used again
    for (const EntryReport& entry : step.entries) {
      // KEY=VALUE as the entry reads; a line without "=" is a key alone.
      out << "  " << entry.line << (entry.line.find('=') == std::string_view::npos ? "=\n" : "\n");
      // An entry's events go six spaces in, below its two-space line.
      for (const Event& action : entry.actions) out << "      " << describe(action) << "\n";
      // The note is printed only when it is not empty.
      if (const std::string_view note = entry.note(made); !note.empty()) {
        out << "      ";
        out.writeDim(note) << "\n";
      }
    }
    // Events the step made outside any entry are printed at the entry's indent, after all entries.
    for (const Event& action : step.actions) out << "  " << describe(action) << "\n";
    // Only the Markers step, once begun, says whether the shared parts are kept or removed.
    if (step.step == core::Step::Markers && step.begun) {
      out << "  "
          << (report.sharedInUse
                  ? "A marker exists: " + sharedSteps() + " skipped, the shared parts kept."
                  : std::string("No marker exists: the shared parts are removed too."))
          << "\n";
    }
    // A run-file step that launched nothing explains why: either the named file is missing, or the
    // log names none.
    if (step.step == core::Step::RunFile && step.actions.empty()) {
      out << "  "
          << (report.runFile ? "no file at " + *report.runFile + ": nothing is launched"
                             : "the log names no run file: nothing is launched")
          << "\n";
    }
  }
}

void renderLeftovers(Text& out, const Report& report) {
  if (report.leftovers.empty()) {
    out << "Nothing the log names is left on this machine.\n";
    return;
  }
  out << out.bold("Still on this machine") << "\n";
  for (const Leftover& left : report.leftovers) {
    out << "  " << leftoverKindText(left.kind) << " ";
    // A leftover area names its section and title and the file that holds it; any other leftover
    // shows only its path.
    if (left.area) {
      out << "[" << left.area->section << "] \"" << left.area->title << "\" in " << left.path;
    } else {
      out << left.path;
    }
    // Only folders show their file and byte totals.
    if (left.kind == core::ItemKind::Folder) {
      out << " (" << plural(left.size.files, "file", "files") << ", "
          << plural(left.size.bytes, "byte", "bytes") << ")";
    }
    out << " [" << left.section << "]";
    // Shared leftovers say whether a marker keeps them.
    if (left.shared)
      out << (report.sharedInUse ? " shared, kept while a marker exists" : " shared");
    out << "\n";
  }
}

void renderWarnings(Text& out, const Report& report) {
  // When findingCount() is zero, "No warnings." takes the place of the list; the overridden list
  // and the totals still follow.
  if (report.findingCount() == 0) {
    out << "No warnings.\n";
  } else {
    // As compilers write them (LOG:LINE: severity: tag: message), so that
    // editors and build servers take each to its line.
    out << out.bold("Warnings") << "\n";
    for (const Warning& warning : report.warnings) {
      // Overridden warnings are left out of this list and printed under Overridden instead.
      if (warning.overridden) continue;
      out << report.logPath << ":";
      // Without a known line, the position is just the log path, as in "LOG: warning: ...".
      if (warning.line) out << std::to_string(*warning.line) << ":";
      out << " " << out.severity(warning.severity) << ": " << warning.code << ": ";
      for (const std::string_view piece : warning.messagePieces()) out << piece;
      out << "\n";
    }
  }
  // Each overridden warning shows its value and the reason, or "(no reason given)".
  if (report.overriddenCount() > 0) {
    out << "\n" << out.bold("Overridden") << "\n";
    for (const Warning& warning : report.warnings) {
      if (!warning.overridden) continue;
      out << "  " << out.dim(std::string(severityName(warning.severity))) << " ";
      if (warning.line) out << "line " << std::to_string(*warning.line) << " ";
      out << "[" << warning.code << "] " << warning.value() << ": "
          << (warning.overrideReason.empty() ? std::string("(no reason given)")
                                             : warning.overrideReason)
          << "\n";
    }
  }
  // Indexed by the severity cast to int, so every Severity value must fall between 0 and 2.
  std::uint64_t bySeverity[3] = {0, 0, 0};
  for (const Warning& warning : report.warnings) {
    if (!warning.overridden) ++bySeverity[static_cast<int>(warning.severity)];
  }
  // For example "12 changes, 0 errors, 1 warning, 3 info, 2 overridden."; info has no plural form,
  // and the overridden part appears only when there is at least one.
  out << "\n"
      << plural(report.actionCount(), "change", "changes") << ", "
      << plural(bySeverity[static_cast<int>(Severity::Error)], "error", "errors") << ", "
      << plural(bySeverity[static_cast<int>(Severity::Warning)], "warning", "warnings") << ", "
      << std::to_string(bySeverity[static_cast<int>(Severity::Info)]) << " info"
      << (report.overriddenCount() > 0
              ? ", " + std::to_string(report.overriddenCount()) + " overridden"
              : std::string())
      << ".\n";
}

}  // namespace

// An audit after a removal prints only the leftovers and their count; a preview prints the steps,
// what would stay, and the warnings.
void writeText(std::ostream& stream, const Report& report, bool colour) {
  Text out(stream, colour);
  out << out.bold(std::string(report.after ? "Audit after a removal of \""
                                           : "Preview of the removal of \"") +
                  report.product + "\"")
      << "\n";
  out << "  log: " << report.logPath << "\n";
  out << "  uninstaller folder: " << report.uninstallerFolder << "\n";
  // Audit mode returns after the leftover count, without the steps or the warnings.
  if (report.after) {
    out << "  shared-use markers: "
        << (report.markersFound.empty() ? std::string("none exists")
                                        : std::to_string(report.markersFound.size()) + " exist")
        << "\n\n";
    renderLeftovers(out, report);
    out << "\n"
        << plural(report.leftovers.size(), "item", "items") << " left"
        << (!report.leftovers.empty() && report.exitStatus() == kNothingFound
                ? ", all of them shared parts kept while a marker exists"
                : "")
        << ".\n";
    return;
  }
  out << "  Nothing is changed: this is what the uninstaller would do on this machine now.\n\n";
  renderSteps(out, report);
  out << "\n";
  // The section on what would stay appears only when the run recorded such items.
  if (!report.wouldStay.empty()) {
    out << out.bold("What would stay, as the run records it") << "\n";
    for (const core::NotRemoved& item : report.wouldStay)
      out << "  " << item.item << ": " << item.reason << "\n";
    out << "\n";
  }
  renderWarnings(out, report);
}

void writeTextSummary(std::ostream& stream, const Report& report, bool colour) {
  // An audit has no shorter form, so the summary of an audit is the full text.
  if (report.after) return writeText(stream, report, colour);
  Text out(stream, colour);
  out << out.bold("Preview of the removal of \"" + report.product + "\"") << "\n";
  out << "  log: " << report.logPath << "\n";
  out << "  uninstaller folder: " << report.uninstallerFolder << "\n";
  if (report.sharedInUse) out << "  A shared-use marker exists: the shared parts are kept.\n";
  // Each kind of change is listed only when its count is above zero: for example "2 folders (10
  // files, 4096 bytes), 1 registry key".
  const ActionCounts counts = countActions(report);
  std::vector<std::string> parts;
  if (counts.folders > 0) {
    parts.push_back(plural(counts.folders, "folder", "folders") + " (" +
                    plural(counts.folderFiles, "file", "files") + ", " +
                    plural(counts.folderBytes, "byte", "bytes") + ")");
  }
  if (counts.files > 0) {
    parts.push_back(plural(counts.files, "file", "files") + " (" +
                    plural(counts.fileBytes, "byte", "bytes") + ")");
  }
  if (counts.keys > 0) parts.push_back(plural(counts.keys, "registry key", "registry keys"));
  if (counts.renames > 0) parts.push_back(plural(counts.renames, "rename", "renames"));
  if (counts.areas > 0) parts.push_back(plural(counts.areas, "scenery area", "scenery areas"));
  if (counts.hooks > 0) parts.push_back(plural(counts.hooks, "hook call", "hook calls"));
  if (counts.launches > 0) parts.push_back(plural(counts.launches, "launch", "launches"));
  out << "  would remove or do: ";
  // With no changes at all, the line reads "nothing"; otherwise the parts are joined with commas.
  if (parts.empty()) out << "nothing";
  for (std::size_t i = 0; i < parts.size(); ++i) out << (i == 0 ? "" : ", ") << parts[i];
  out << "\n";
  if (!report.wouldStay.empty()) {
    out << "  " << plural(report.wouldStay.size(), "item", "items")
        << " would stay, as the run records it\n";
  }
  out << "\n";
  renderWarnings(out, report);
}

// Writes into a string stream and moves its buffer out, so the text needs no second copy.
std::string renderText(const Report& report, bool colour) {
  std::ostringstream out;
  writeText(out, report, colour);
  return std::move(out).str();
}

std::string renderTextSummary(const Report& report, bool colour) {
  std::ostringstream out;
  writeTextSummary(out, report, colour);
  return std::move(out).str();
}

}  // namespace preview
