// Text, JSON and SARIF renderings of the preview's report.
#include "tools/preview/output.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/steps.h"

namespace preview {
namespace {

// --- text -----------------------------------------------------------------

class Text {
 public:
  // With colour off, every styling helper below returns its text unchanged, so piped or NO_COLOR
  // output carries no escape codes.
  explicit Text(bool colour) : colour_(colour) {}

  // Only appends to the buffer and returns the same object, so pieces chain like a stream; nothing
  // reaches the console until str() hands the whole text back.
  Text& operator<<(std::string_view text) {
    out_ += text;
    return *this;
  }
  // Wraps the text in an SGR escape and a reset, so no style leaks into the next piece:
  // painted("x", "33") gives ESC[33m x ESC[0m with no spaces.
  std::string painted(std::string_view text, const char* code) const {
    if (!colour_) return std::string(text);
    return std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m";
  }
  std::string bold(std::string_view text) const { return painted(text, "1"); }
  std::string yellow(std::string_view text) const { return painted(text, "33"); }
  // Errors are red (31), warnings yellow (33) and every other level cyan (36); the word itself
  // comes from severityName.
  std::string severity(Severity level) const {
    const std::string_view name = severityName(level);
    return painted(name, level == Severity::Error     ? "31"
                         : level == Severity::Warning ? "33"
                                                      : "36");
  }
  std::string dim(std::string_view text) const { return painted(text, "2"); }
  // Rvalue-qualified, so it is called as std::move(out).str() and moves the buffer out; the Text
  // must not be written to afterwards.
  std::string str() && { return std::move(out_); }

 private:
  bool colour_;
  std::string out_;
};

// Used for hook arguments: present text is put between double quotes without escaping, and an
// absent one is written as bare null.
std::string quoted(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "null";
}

// The singular word is chosen only for exactly 1: plural(0, "file", "files") gives "0 files" and
// plural(1, ...) gives "1 file".
std::string plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Picks the wording from the event's kind and the flags the preview set on it. An absent folder,
// file or key is reported as absent, with no size.
std::string describe(const Event& action) {
  switch (action.kind) {
    case EventKind::DeleteFolder:
      if (!action.exists) return "delete folder " + action.path + ": absent";
      return "delete folder " + action.path + " with " +
             plural(action.size.files, "file", "files") + " (" +
             plural(action.size.bytes, "byte", "bytes") + ") in " +
             plural(action.size.folders, "folder", "folders") + " below it";
    case EventKind::DeleteFile:
      if (!action.exists) return "delete file " + action.path + ": absent";
      // A read-only file is still listed, with the note that it stays; countActions leaves it out
      // of the totals.
      return "delete file " + action.path + " (" + plural(action.bytes, "byte", "bytes") + ")" +
             (action.readOnly ? ": read-only, so it stays" : "");
    case EventKind::CopyFile:
      return "back up " + action.path + " as " + action.target +
             (action.targetExists ? " (replacing the backup there)" : "");
    case EventKind::MoveFile:
      return "rename " + action.path + " to " + action.target +
             (action.targetExists ? ": the target exists, so the rename fails and both stay" : "");
    // Each area goes on its own line, indented eight spaces under the action; Local is shown only
    // when the area has one.
    case EventKind::EraseAreas: {
      std::string text = "erase from " + action.path + ":";
      for (const Area& area : action.areas) {
        text += "\n        [" + area.section + "] \"" + area.title + "\"" +
                (area.local ? " (Local=" + *area.local + ")" : "");
      }
      return text;
    }
    case EventKind::DeleteKey:
      if (!action.exists) return "delete key " + action.path + ": absent";
      return "delete key " + action.path +
             (action.subkeys.empty()
                  ? ""
                  : " with " + plural(action.subkeys.size(), "key", "keys") + " below it");
    // The three arguments are read by index, so a hook event must carry at least three, absent
    // ones included.
    case EventKind::CallHook: {
      std::string text = "call " + action.routine + " in " + action.path + " (" +
                         quoted(action.arguments[0]) + ", " + quoted(action.arguments[1]) + ", " +
                         quoted(action.arguments[2]) + "): ";
      // The probe's problem text is shown only when the library does not load; whether the routine
      // was found is told only after it loads.
      if (!action.probe.libraryLoads)
        return text + "the library does not load (" + action.probe.problem + ")";
      return text + (action.probe.routineFound ? "library loads, routine found"
                                               : "library loads, routine not found");
    }
    // There are three cases: a program launched with its parameter, a document whose parameter is
    // passed, and a document opened without it. openerFound only matters in the last case.
    case EventKind::Launch:
      if (!action.document)
        return "launch " + action.path + " with the parameter text \"" + action.parameters + "\"";
      if (action.parameterPassed) {
        return "open " + action.path +
               " with the program associated with its type; the parameter text \"" +
               action.parameters + "\" is passed, which that program may not take";
      }
      return "open " + action.path +
             " with xdg-open, in the desktop's application for its type, without the "
             "parameter text" +
             (action.openerFound ? "" : "; this machine has no xdg-open: nothing is opened");
    // Kinds without their own wording fall back to the event's call name and path.
    default:
      return action.call + " " + action.path;
  }
}

// "steps 3, 5 and 8 are": the steps for shared parts, as the run's table has
// them.
std::string sharedSteps() {
  // Collects the numbers of the kSteps entries marked shared, in the table's order.
  std::vector<std::string> numbers;
  for (const core::StepInfo& info : core::kSteps) {
    if (info.shared) numbers.push_back(std::to_string(core::stepNumber(info.step)));
  }
  std::string text = numbers.size() == 1 ? "step " : "steps ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // No separator goes before the first number, " and " before the last and ", " elsewhere: 3, 5
    // and 8 give "steps 3, 5 and 8 are", and a lone 4 gives "step 4 is".
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + numbers[i];
  }
  return text + (numbers.size() == 1 ? " is" : " are");
}

// For each step it writes a bold header, a state suffix, the entries with their actions and notes,
// the step's own actions, and then a closing line for the Markers and RunFile steps.
void renderSteps(Text& out, const Report& report) {
  for (const StepReport& step : report.steps) {
    out << out.bold("Step " + std::to_string(step.number) + "  " + step.title)
        << (step.section.empty() ? "" : " [" + step.section + "]");
    // A step that did not run was skipped for a marker. A step with no section, or with entries,
    // just ends its header line. A sectioned step with nothing in it says so.
    if (!step.begun) {
      out << out.dim(": skipped, a shared-use marker exists") << "\n";
    } else if (step.section.empty() || !step.entries.empty()) {
      out << "\n";
    } else {
      out << out.dim(": no entries") << "\n";
    }
    for (const EntryReport& entry : step.entries) {
      out << "  " << entry.key << "=" << entry.value << "\n";
      for (const Event& action : entry.actions) out << "      " << describe(action) << "\n";
      if (!entry.note.empty()) out << "      " << out.dim(entry.note) << "\n";
    }
    for (const Event& action : step.actions) out << "  " << describe(action) << "\n";
    // Only the Markers step, and only when it ran, tells whether the shared steps will be skipped;
    // the answer comes from report.sharedInUse.
    if (step.step == core::Step::Markers && step.begun) {
      out << "  "
          << (report.sharedInUse
                  ? "A marker exists: " + sharedSteps() + " skipped, the shared parts kept."
                  : std::string("No marker exists: the shared parts are removed too."))
          << "\n";
    }
    // A RunFile step without actions explains why nothing launches, telling a named but absent
    // file apart from no file named at all.
    if (step.step == core::Step::RunFile && step.actions.empty()) {
      out << "  "
          << (report.runFile ? "no file at " + *report.runFile + ": nothing is launched"
                             : "the log names no run file: nothing is launched")
          << "\n";
    }
  }
}

// This is the after-mode listing of what the log names that still exists; the empty case prints
// one line and stops.
void renderLeftovers(Text& out, const Report& report) {
  if (report.leftovers.empty()) {
    out << "Nothing the log names is left on this machine.\n";
    return;
  }
  out << out.bold("Still on this machine") << "\n";
  for (const Leftover& left : report.leftovers) {
    out << "  " << leftoverKindText(left.kind) << " ";
    if (left.area) {
      out << "[" << left.area->section << "] \"" << left.area->title << "\" in " << left.path;
    } else {
      out << left.path;
    }
    // Sizes are shown only for folders; files and other kinds print just their path.
    if (left.kind == core::ItemKind::Folder) {
      out << " (" << plural(left.size.files, "file", "files") << ", "
          << plural(left.size.bytes, "byte", "bytes") << ")";
    }
    out << " [" << left.section << "]";
    // The note for a shared item depends on whether a marker keeps it.
    if (left.shared)
      out << (report.sharedInUse ? " shared, kept while a marker exists" : " shared");
    out << "\n";
  }
}

// Overridden warnings are left out of the main list and listed separately below, each with its
// reason.
void renderWarnings(Text& out, const Report& report) {
  if (report.findingCount() == 0) {
    out << "No warnings.\n";
  } else {
    // As compilers write them (LOG:LINE: severity: tag: message), so that
    // editors and build servers take each to its line.
    out << out.bold("Warnings") << "\n";
    for (const Warning& warning : report.warnings) {
      if (warning.overridden) continue;
      out << report.logPath << ":";
      // The line number is left out when the warning has none, so the entry reads "LOG: severity:
      // ..." rather than "LOG:12: severity: ...".
      if (warning.line) out << std::to_string(*warning.line) << ":";
      out << " " << out.severity(warning.severity) << ": " << warning.code << ": "
          << warning.message << "\n";
    }
  }
  // Each overridden warning shows its entry value and the reason given, or a placeholder when the
  // reason is empty.
  if (report.overriddenCount() > 0) {
    out << "\n" << out.bold("Overridden") << "\n";
    for (const Warning& warning : report.warnings) {
      if (!warning.overridden) continue;
      out << "  " << out.dim(std::string(severityName(warning.severity))) << " ";
      if (warning.line) out << "line " << std::to_string(*warning.line) << " ";
      out << "[" << warning.code << "] " << warning.value << ": "
          << (warning.overrideReason.empty() ? std::string("(no reason given)")
                                             : warning.overrideReason)
          << "\n";
    }
  }
  // Counts the warnings that are not overridden by severity, indexing the three slots by the
  // enum's integer value.
  std::uint64_t bySeverity[3] = {0, 0, 0};
  for (const Warning& warning : report.warnings) {
    if (!warning.overridden) ++bySeverity[static_cast<int>(warning.severity)];
  }
  // This gives a closing line such as "5 changes, 1 error, 2 warnings, 0 info, 1 overridden.";
  // "info" is never pluralised, and the overridden part appears only when there are any.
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

// What the changes of a preview come to, by kind: only those that would
// take effect (an absent folder, file or key is no change to count).
struct ActionCounts {
  // folderFiles and folderBytes add up the sizes below every folder that would be deleted, apart
  // from the loose files counted in files and fileBytes.
  std::uint64_t folders = 0, folderFiles = 0, folderBytes = 0;
  std::uint64_t files = 0, fileBytes = 0;
  std::uint64_t keys = 0, renames = 0, areas = 0, hooks = 0, launches = 0;
};

// Each event that distinctActions yields goes through the one switch below, so the text summary
// and the JSON effects use the same rules.
ActionCounts countActions(const Report& report) {
  ActionCounts counts;
  auto add = [&](const Event& action) {
    switch (action.kind) {
      case EventKind::DeleteFolder:
        if (!action.exists) break;
        ++counts.folders;
        counts.folderFiles += action.size.files;
        counts.folderBytes += action.size.bytes;
        break;
      case EventKind::DeleteFile:
        // A read-only file stays, so it adds neither to the count nor to the bytes.
        if (!action.exists || action.readOnly) break;
        ++counts.files;
        counts.fileBytes += action.bytes;
        break;
      case EventKind::DeleteKey:
        // A key counts with everything below it: a key with 3 subkeys adds 4.
        if (action.exists) counts.keys += 1 + action.subkeys.size();
        break;
      case EventKind::MoveFile:
        // A rename counts only when the source exists and the target does not, since otherwise the
        // rename fails.
        if (action.exists && !action.targetExists) ++counts.renames;
        break;
      case EventKind::EraseAreas:
        // Areas are counted one by one, with no existence check.
        counts.areas += action.areas.size();
        break;
      case EventKind::CallHook:
        // A hook counts only when the library loads and the routine is found; any other hook call
        // would not run.
        if (action.probe.libraryLoads && action.probe.routineFound) ++counts.hooks;
        break;
      case EventKind::Launch:
        // Every launch event counts, whether or not an opener was found.
        ++counts.launches;
        break;
      default:
        break;
    }
  };
  for (const Event* action : distinctActions(report)) add(*action);
  return counts;
}

// --- JSON ---------------------------------------------------------------------

// Length of the valid UTF-8 sequence at the start of the text; 0 if none.
std::size_t utf8Sequence(std::string_view text) {
  // The lambda reads text[i] unchecked. Byte 0 needs non-empty text, which is the caller's rule,
  // and the length check below guards the continuation bytes.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // ASCII is one byte. 0x80 to 0xC1 cannot lead (continuation bytes, or leads that only encode
  // overlong two-byte forms), and neither can 0xF5 and above.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  // A sequence cut off at the end of the text is invalid, as is any continuation byte not of the
  // form 10xxxxxx.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  // For example, ED A0 80 would be U+D800, a surrogate, and is rejected, while ED 9F BF (U+D7FF)
  // passes; F4 90 and above would exceed U+10FFFF.
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

// A streaming JSON writer with two-space indentation. Callers must pair every open with a close,
// and must put key before each member of an object; nesting and bracket matching are not checked.
class Json {
 public:
  // Appends the text verbatim, with no comma, newline or indentation.
  Json& raw(std::string_view text) {
    out_ += text;
    return *this;
  }
  // Writes the separator first, then the quoted name. pendingValue_ makes the next value's comma()
  // write nothing, so the value follows ": " on the same line.
  Json& key(std::string_view name) {
    comma();
    out_ += jsonString(name);
    out_ += ": ";
    pendingValue_ = true;
    return *this;
  }
  Json& value(std::string_view text) { return scalar(jsonString(text)); }
  Json& value(const char* text) { return value(std::string_view(text)); }
  Json& value(const std::string& text) { return value(std::string_view(text)); }
  // The optional overloads turn an empty value into JSON null.
  Json& value(const std::optional<std::string>& text) { return text ? value(*text) : null(); }
  Json& value(bool flag) { return scalar(flag ? "true" : "false"); }
  Json& value(std::uint64_t number) { return scalar(std::to_string(number)); }
  Json& value(int number) { return scalar(std::to_string(number)); }
  Json& value(std::optional<int> number) { return number ? value(*number) : null(); }
  Json& null() { return scalar("null"); }
  // A container is itself a value of its parent, so it takes the parent's comma first. It then
  // starts with first_ set, so its first child gets no comma.
  Json& open(char bracket) {
    comma();
    out_ += bracket;
    ++depth_;
    first_ = true;
    return *this;
  }
  // A container that got children closes on its own line at the outer indent; an empty one stays
  // "[]" or "{}". first_ becomes false because the parent now holds this container, so a sibling
  // gets a comma. open('['), value(1), close(']') gives "[\n  1\n]".
  Json& close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
    return *this;
  }
  template <typename T>
  Json& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }
  // The document ends with one newline.
  std::string str() && { return std::move(out_) + "\n"; }

 private:
  // Every scalar goes through comma(), so the placement rules live in one place.
  Json& scalar(std::string_view text) {
    comma();
    out_ += text;
    return *this;
  }
  // After a key, the value goes straight on. At top level there is never a separator. Inside a
  // container every element but the first gets a comma, and each goes on a new indented line.
  void comma() {
    if (pendingValue_) {
      pendingValue_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  std::string out_;
  int depth_ = 0;
  bool first_ = true;
  bool pendingValue_ = false;
};

// Writes section, title and local, with local as null when the area has none.
void writeArea(Json& json, const Area& area) {
  json.open('{')
      .field("section", area.section)
      .field("title", area.title)
      .field("local", area.local)
      .close('}');
}

// A machine word, or null where there is none.
std::optional<std::string> word(std::string_view text) {
  // An empty word becomes null, so consumers test for null rather than for "".
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// When an outcome has no item of its own, the item falls back to the entry's value.
void writeOutcomes(Json& json, const std::vector<core::EntryOutcome>& outcomes) {
  json.key("outcomes").open('[');
  for (const core::EntryOutcome& told : outcomes) {
    json.open('{')
        .field("outcome", std::string(core::outcomeWord(told.outcome)))
        .field("rule", word(core::ruleWord(told.rule)))
        .field("kind", std::string(core::kindWord(told.kind)))
        .field("item", told.item.empty() ? told.entry.value : told.item)
        .field("reason", word(told.reason()))
        .close('}');
  }
  json.close(']');
}

// Each object starts with an "action" field that tells consumers which fields follow. The path is
// written under "library" for areas and hooks, "key" for keys and "file" for launches.
void writeAction(Json& json, const Event& action) {
  json.open('{');
  switch (action.kind) {
    case EventKind::DeleteFolder:
      json.field("action", "delete-folder")
          .field("path", action.path)
          .field("exists", action.exists)
          .field("files", action.size.files)
          .field("folders", action.size.folders)
          .field("bytes", action.size.bytes);
      break;
    case EventKind::DeleteFile:
      json.field("action", "delete-file")
          .field("path", action.path)
          .field("exists", action.exists)
          .field("bytes", action.bytes)
          .field("readOnly", action.readOnly);
      break;
    case EventKind::CopyFile:
      json.field("action", "copy-file")
          .field("path", action.path)
          .field("target", action.target)
          .field("targetExists", action.targetExists);
      break;
    case EventKind::MoveFile:
      json.field("action", "rename")
          .field("path", action.path)
          .field("target", action.target)
          .field("exists", action.exists)
          .field("targetExists", action.targetExists);
      break;
    case EventKind::EraseAreas:
      json.field("action", "erase-areas").field("library", action.path).key("areas").open('[');
      for (const Area& area : action.areas) writeArea(json, area);
      json.close(']');
      break;
    case EventKind::DeleteKey:
      json.field("action", "delete-key")
          .field("key", action.path)
          .field("exists", action.exists)
          .key("subkeys")
          .open('[');
      for (const std::string& key : action.subkeys) json.value(key);
      json.close(']');
      break;
    case EventKind::CallHook:
      json.field("action", "call-hook")
          .field("library", action.path)
          .field("routine", action.routine)
          .key("arguments")
          .open('[');
      // As many arguments are written as the event holds, with null for absent ones.
      for (const std::optional<std::string>& argument : action.arguments) json.value(argument);
      // An empty problem text is written as null.
      json.close(']')
          .field("libraryLoads", action.probe.libraryLoads)
          .field("routineFound", action.probe.routineFound)
          .field("problem", action.probe.problem.empty()
                                ? std::nullopt
                                : std::optional<std::string>(action.probe.problem));
      break;
    case EventKind::Launch:
      json.field("action", "launch")
          .field("file", action.path)
          .field("parameters", action.parameters);
      break;
    default:
      json.field("action", "other").field("call", action.call).field("path", action.path);
      break;
  }
  json.close('}');
}

}  // namespace

std::string jsonString(std::string_view raw) {
  const std::string text = toUtf8(raw);
  std::string out = "\"";
  std::string_view rest = text;
  while (!rest.empty()) {
    const char c = rest.front();
    const std::size_t length = utf8Sequence(rest);
    if (length == 0) {
      out += "\\ufffd";
      rest.remove_prefix(1);
      continue;
    }
    // A valid multi-byte sequence is copied as it stands, since JSON allows non-ASCII unescaped.
    if (length > 1) {
      out += rest.substr(0, length);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
    rest.remove_prefix(length);
  }
  return out + "\"";
}

// In after mode it writes the header, the marker count, the leftovers and a total, then returns.
// In preview mode it writes the steps, what would stay and the warnings.
std::string renderText(const Report& report, bool colour) {
  Text out(colour);
  out << out.bold(std::string(report.after ? "Audit after a removal of \""
                                           : "Preview of the removal of \"") +
                  report.product + "\"")
      << "\n";
  out << "  log: " << report.logPath << "\n";
  out << "  uninstaller folder: " << report.uninstallerFolder << "\n";
  if (report.after) {
    out << "  shared-use markers: "
        << (report.markersFound.empty() ? std::string("none exists")
                                        : std::to_string(report.markersFound.size()) + " exist")
        << "\n\n";
    renderLeftovers(out, report);
    // The shared-parts note is chosen by exitStatus() being kNothingFound even though leftovers
    // exist.
    out << "\n"
        << plural(report.leftovers.size(), "item", "items") << " left"
        << (!report.leftovers.empty() && report.exitStatus() == kNothingFound
                ? ", all of them shared parts kept while a marker exists"
                : "")
        << ".\n";
    return std::move(out).str();
  }
  out << "  Nothing is changed: this is what the uninstaller would do on this machine now.\n\n";
  renderSteps(out, report);
  out << "\n";
  if (!report.wouldStay.empty()) {
    out << out.bold("What would stay, as the run records it") << "\n";
    for (const core::NotRemoved& item : report.wouldStay)
      out << "  " << item.item << ": " << item.reason << "\n";
    out << "\n";
  }
  renderWarnings(out, report);
  return std::move(out).str();
}

// After mode has no counted effects, so it falls back to the full text.
std::string renderTextSummary(const Report& report, bool colour) {
  if (report.after) return renderText(report, colour);
  Text out(colour);
  out << out.bold("Preview of the removal of \"" + report.product + "\"") << "\n";
  out << "  log: " << report.logPath << "\n";
  out << "  uninstaller folder: " << report.uninstallerFolder << "\n";
  if (report.sharedInUse) out << "  A shared-use marker exists: the shared parts are kept.\n";
  // Only kinds with a nonzero count are listed, joined by ", ", and "nothing" is written when all
  // are zero.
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
  if (parts.empty()) out << "nothing";
  for (std::size_t i = 0; i < parts.size(); ++i) out << (i == 0 ? "" : ", ") << parts[i];
  out << "\n";
  if (!report.wouldStay.empty()) {
    out << "  " << plural(report.wouldStay.size(), "item", "items")
        << " would stay, as the run records it\n";
  }
  out << "\n";
  renderWarnings(out, report);
  return std::move(out).str();
}

namespace {

// The full and summary documents share one builder. Without steps, "steps" is still written, as an
// empty array, so both have the same keys.
std::string renderJsonDocument(const Report& report, bool withSteps) {
  Json json;
  json.open('{');
  json.field("format", "uninstall-preview")
      .field("version", kJsonVersion)
      .field("mode", report.after ? "after" : "preview")
      .field("log", report.logPath)
      .field("uninstallerFolder", report.uninstallerFolder)
      .field("product", report.product)
      .field("runFile", report.runFile)
      .field("sharedInUse", report.sharedInUse);
  json.key("markersFound").open('[');
  for (const std::string& marker : report.markersFound) json.value(marker);
  json.close(']');
  json.key("steps").open('[');
  // When withSteps is false, the loop runs over an empty temporary vector, so no step objects are
  // written.
  for (const StepReport& step : withSteps ? report.steps : std::vector<StepReport>()) {
    json.open('{')
        .field("step", step.number)
        .field("title", step.title)
        .field("section",
               step.section.empty() ? std::nullopt : std::optional<std::string>(step.section))
        .field("run", step.begun)
        .field("progress", step.progress);
    json.key("entries").open('[');
    for (const EntryReport& entry : step.entries) {
      json.open('{').field("key", entry.key).field("value", entry.value);
      json.key("actions").open('[');
      for (const Event& action : entry.actions) writeAction(json, action);
      json.close(']');
      json.field("note",
                 entry.note.empty() ? std::nullopt : std::optional<std::string>(entry.note));
      // What the run tells of the entry, in the words tools match on: the
      // outcome that says most, then each.
      const core::EntryOutcome* main = nullptr;
      // Picks the outcome of greatest weight. The comparison is strict, so the first of equal ones
      // wins; with no outcomes, the three fields below are null.
      for (const core::EntryOutcome& told : entry.outcomes) {
        if (main == nullptr || core::weight(told.outcome) > core::weight(main->outcome)) {
          main = &told;
        }
      }
      json.field("outcome", word(main ? core::outcomeWord(main->outcome) : ""))
          .field("rule", word(main ? core::ruleWord(main->rule) : ""))
          .field("kind", word(main ? core::kindWord(main->kind) : ""));
      writeOutcomes(json, entry.outcomes);
      json.close('}');
    }
    json.close(']');
    json.key("actions").open('[');
    for (const Event& action : step.actions) writeAction(json, action);
    json.close(']');
    writeOutcomes(json, step.outcomes);
    json.close('}');
  }
  json.close(']');
  json.key("wouldStay").open('[');
  for (const core::NotRemoved& item : report.wouldStay) {
    json.open('{')
        .field("item", item.item)
        .field("kind", std::string(core::kindWord(item.kind)))
        .field("reason", item.reason)
        .close('}');
  }
  json.close(']');
  json.key("warnings").open('[');
  for (const Warning& warning : report.warnings) {
    json.open('{')
        .field("code", warning.code)
        .field("severity", severityName(warning.severity))
        .field("message", warning.message)
        .field("section",
               warning.section.empty() ? std::nullopt : std::optional<std::string>(warning.section))
        .field("entry",
               warning.value.empty() ? std::nullopt : std::optional<std::string>(warning.value))
        .field("line", warning.line)
        .field("overridden", warning.overridden)
        .field("overrideReason", warning.overridden && !warning.overrideReason.empty()
                                     ? std::optional<std::string>(warning.overrideReason)
                                     : std::nullopt)
        .close('}');
  }
  json.close(']');
  json.key("leftovers").open('[');
  for (const Leftover& left : report.leftovers) {
    json.open('{')
        .field("kind", std::string(leftoverKindText(left.kind)))
        .field("section", left.section)
        .field("path", left.path);
    // The area is an object when the leftover has one, else null.
    json.key("area");
    if (left.area) {
      writeArea(json, *left.area);
    } else {
      json.null();
    }
    json.field("files", left.size.files)
        .field("folders", left.size.folders)
        .field("bytes", left.size.bytes)
        .field("shared", left.shared)
        .close('}');
  }
  json.close(']');
  json.key("summary")
      .open('{')
      .field("changes", static_cast<std::uint64_t>(report.actionCount()))
      .field("warnings", static_cast<std::uint64_t>(report.findingCount()))
      .field("overridden", static_cast<std::uint64_t>(report.overriddenCount()))
      .field("leftovers", static_cast<std::uint64_t>(report.leftovers.size()))
      .field("wouldStay", static_cast<std::uint64_t>(report.wouldStay.size()));
  // Counted effects exist only for a preview, so after mode leaves out "effects".
  if (!report.after) {
    const ActionCounts counts = countActions(report);
    json.key("effects")
        .open('{')
        .field("folders", counts.folders)
        .field("folderFiles", counts.folderFiles)
        .field("folderBytes", counts.folderBytes)
        .field("files", counts.files)
        .field("fileBytes", counts.fileBytes)
        .field("keys", counts.keys)
        .field("renames", counts.renames)
        .field("areas", counts.areas)
        .field("hooks", counts.hooks)
        .field("launches", counts.launches)
        .close('}');
  }
  // These two closes end "summary" and then the root object.
  json.close('}');
  json.close('}');
  return std::move(json).str();
}

}  // namespace

// The full document, with every step.
std::string renderJson(const Report& report) { return renderJsonDocument(report, true); }

// The same document with an empty "steps" array.
std::string renderJsonSummary(const Report& report) { return renderJsonDocument(report, false); }

// --- SARIF ----------------------------------------------------------------------

namespace {

// The log's path as a file URI: "/" between names, a drive's path behind
// "/", and every byte outside the unreserved and "/:" percent-encoded.
std::string fileUri(const std::string& path) {
  std::string forward = path;
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  if (forward.size() >= 2 && forward[1] == ':') forward.insert(0, "/");
  std::string uri = "file://";
  if (forward.starts_with("//")) {
    uri = "file:";  // a share: file://server/share/...
  }
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : forward) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view("-._~/:").find(c) != std::string_view::npos;
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      // Upper-case hex, high nibble first. Each byte of a multi-byte name is encoded on its own,
      // as the path holds it.
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

// Info maps to SARIF's "note". The fallback after the switch covers values that match no case.
std::string_view sarifLevel(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "note";
  }
  return "warning";
}

}  // namespace

// Writes one run. Its rules come from allTags in order, so ruleIndex is a tag's position. Every
// report's warnings become results, and overridden ones are kept but carry an external
// suppression.
std::string renderSarif(const std::vector<Report>& reports, std::string_view version) {
  const std::span<const Tag> tags = allTags();
  Json json;
  json.open('{')
      .field("$schema", "https://json.schemastore.org/sarif-2.1.0.json")
      .field("version", "2.1.0");
  // The single run object opened here is closed, with "runs", by the last closes before str().
  json.key("runs").open('[').open('{');
  json.key("tool").open('{').key("driver").open('{');
  json.field("name", "uninstall-preview").field("version", version);
  json.key("rules").open('[');
  for (const Tag& tag : tags) {
    json.open('{').field("id", tag.code);
    json.key("shortDescription").open('{').field("text", tag.meaning).close('}');
    json.key("help").open('{').field("text", tag.advice).close('}');
    json.key("defaultConfiguration").open('{').field("level", sarifLevel(tag.severity)).close('}');
    json.close('}');
  }
  // These closes end the rules array, the driver and the tool, in that order.
  json.close(']').close('}').close('}');
  json.key("results").open('[');
  for (const Report& report : reports) {
    for (const Warning& warning : report.warnings) {
      const auto rule = std::find_if(tags.begin(), tags.end(),
                                     [&](const Tag& tag) { return tag.code == warning.code; });
      json.open('{').field("ruleId", warning.code);
      // ruleIndex is written only when the warning's code matches a tag; otherwise the result
      // names its rule only by id.
      if (rule != tags.end())
        json.field("ruleIndex", static_cast<std::uint64_t>(rule - tags.begin()));
      json.field("level", sarifLevel(warning.severity));
      json.key("message").open('{').field("text", warning.message).close('}');
      // The four containers opened here are closed by the line after the optional region, in
      // reverse order.
      json.key("locations").open('[').open('{').key("physicalLocation").open('{');
      json.key("artifactLocation").open('{').field("uri", fileUri(report.logPath)).close('}');
      if (warning.line) json.key("region").open('{').field("startLine", *warning.line).close('}');
      json.close('}').close('}').close(']');
      if (warning.overridden) {
        json.key("suppressions").open('[').open('{').field("kind", "external");
        if (!warning.overrideReason.empty()) json.field("justification", warning.overrideReason);
        json.close('}').close(']');
      }
      json.close('}');
    }
  }
  json.close(']');
  json.close('}').close(']').close('}');
  return std::move(json).str();
}

}  // namespace preview
