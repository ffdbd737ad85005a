// The preview's report as JSON for programs, as
// docs/preview-report.schema.json describes it.
#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/steps.h"
#include "tools/preview/output.h"
#include "tools/preview/render_support.h"

namespace preview {
namespace {

// Length of the valid UTF-8 sequence at the start of the text; 0 if none.
std::size_t utf8Sequence(std::string_view text) {
  // The caller must pass a non-empty text, since the lead byte is read without a size check;
  // jsonString only calls it while bytes remain.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // Lead bytes 0xC0 and 0xC1 are refused because they could only begin overlong two-byte forms.
  // Bytes 0x80–0xBF (continuation bytes) and 0xF5–0xFF can start nothing, so they also fall
  // through to 0. For example, 0xC3 0xA9 gives length 2.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  // A sequence cut off at the end of the text counts as invalid. Its lead byte then becomes one
  // U+FFFD, and scanning resumes at the next byte.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Every byte after the lead must have the form 10xxxxxx.
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  // 0xED followed by 0xA0–0xBF would encode U+D800–U+DFFF; for example, ED A0 80 is U+D800.
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  // 0xF0 followed by 0x80–0x8F would encode a code point below U+10000 in four bytes.
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  // 0xF4 followed by 0x90 or above would encode U+110000 or more.
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

// The three fields are always written in the same order, so every area object has the same shape
// wherever it appears.
void writeArea(Json& json, const Area& area) {
  json.open('{')
      .field("section", area.section)
      .field("title", area.title)
      .field("local", area.local)
      .close('}');
}

// A machine word, or null where there is none.
std::optional<std::string_view> word(std::string_view text) {
  // Turns an empty word into null, so a program reading the JSON sees null rather than "" for a
  // missing rule, reason or note.
  return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

// `entry`: the entry they are of; none for a step without entries.
void writeOutcomes(Json& json, std::span<const Told> outcomes, const EntryReport* entry) {
  // The item of each outcome is chosen in order. With an entry it is entry->item(told). Without
  // one it is told.item(), or told.entryValue() when that item is empty.
  json.key("outcomes").open('[');
  for (const Told& told : outcomes) {
    json.open('{')
        .field("outcome", core::outcomeWord(told.outcome))
        .field("rule", word(core::ruleWord(told.rule)))
        .field("kind", core::kindWord(told.kind))
        .field("item", entry                 ? entry->item(told)
                       : told.item().empty() ? told.entryValue()
                                             : told.item())
        .field("reason", word(told.reason()))
        .close('}');
  }
  json.close(']');
}

// Each event kind writes its own set of fields after "action". MoveFile is named "rename", and an
// unlisted kind falls to "other" with its raw call and path.
void writeAction(Json& json, const Event& action) {
  json.open('{');
  switch (action.kind) {
    case EventKind::DeleteFolder:
      // The folder's file, folder and byte counts all come from action.size().
      json.field("action", "delete-folder")
          .field("path", action.path)
          .field("exists", action.exists)
          .field("files", action.size().files)
          .field("folders", action.size().folders)
          .field("bytes", action.size().bytes);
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
          .field("target", action.target())
          .field("targetExists", action.targetExists);
      break;
    case EventKind::MoveFile:
      json.field("action", "rename")
          .field("path", action.path)
          .field("target", action.target())
          .field("exists", action.exists)
          .field("targetExists", action.targetExists);
      break;
    case EventKind::EraseAreas:
      // For this kind, the event's path is written under the key "library" rather than "path".
      json.field("action", "erase-areas").field("library", action.path).key("areas").open('[');
      for (const Area& area : action.areas()) writeArea(json, area);
      json.close(']');
      break;
    case EventKind::DeleteKey:
      json.field("action", "delete-key")
          .field("key", action.path)
          .field("exists", action.exists)
          .key("subkeys")
          .open('[');
      for (const std::string& key : action.subkeys()) json.value(key);
      json.close(']');
      break;
    case EventKind::CallHook: {
      const HookCall& hook = action.hookCall();
      json.field("action", "call-hook")
          .field("library", action.path)
          .field("routine", hook.routine)
          .key("arguments")
          .open('[');
      for (const std::optional<std::string>& argument : hook.arguments) json.value(argument);
      // An empty probe problem is written as null rather than an empty string.
      json.close(']')
          .field("libraryLoads", hook.probe.libraryLoads)
          .field("routineFound", hook.probe.routineFound)
          .field("problem", hook.probe.problem.empty()
                                ? std::nullopt
                                : std::optional<std::string>(hook.probe.problem));
      break;
    }
    case EventKind::Launch:
      json.field("action", "launch")
          .field("file", action.path)
          .field("parameters", action.launchFacts().parameters);
      break;
    default:
      json.field("action", "other").field("call", action.call).field("path", action.path);
      break;
  }
  json.close('}');
}

}  // namespace

// The raw 8-bit text is first converted by toUtf8. The result is then walked one UTF-8 sequence at
// a time, so that valid multi-byte characters pass through whole.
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

namespace {

// The top-level keys are written in a fixed order. When withSteps is false, "steps" is still
// written, as an empty array, and every other section and the summary are kept. Nothing follows
// the final brace.
void writeJsonDocument(std::ostream& out, const Report& report, bool withSteps) {
  Json json(out);
  json.open('{');
  // "mode" is "after" for a report made after a removal and "preview" otherwise.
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
  // The steps are written from the report itself: a copy would hold every
  // entry and change of a long log twice.
  const std::span<const StepReport> steps =
      withSteps ? std::span<const StepReport>(report.steps) : std::span<const StepReport>();
  // In a summary, the span is empty, so this loop writes nothing.
  for (const StepReport& step : steps) {
    json.open('{')
        .field("step", step.number)
        .field("title", step.title)
        .field("section",
               step.section.empty() ? std::nullopt : std::optional<std::string>(step.section))
        .field("run", step.begun)
        .field("progress", step.progress);
    json.key("entries").open('[');
    // A single string is reused for every entry's note, so a long step does not build a new string
    // for each entry.
    std::string made;  // a note made for an entry, its room used again
    for (const EntryReport& entry : step.entries) {
      // The raw entry line is split into its key and value for the two fields.
      const core::EntryParts parts = core::entryParts(entry.line);
      json.open('{').field("key", parts.key).field("value", parts.value);
      json.key("actions").open('[');
      for (const Event& action : entry.actions) writeAction(json, action);
      json.close(']');
      json.field("note", word(entry.note(made)));
      // What the run tells of the entry, in the words tools match on: the
      // outcome that says most, then each.
      const Told* main = nullptr;
      // The main outcome is the one with the highest weight. Because the comparison is strict, a
      // tie keeps the first one seen; with weights 2, 5, 5, the second outcome is chosen.
      for (const Told& told : entry.outcomes) {
        if (main == nullptr || core::weight(told.outcome) > core::weight(main->outcome)) {
          main = &told;
        }
      }
      // An entry with no outcomes gives "" for each of these, which word turns into null.
      json.field("outcome", word(main ? core::outcomeWord(main->outcome) : ""))
          .field("rule", word(main ? core::ruleWord(main->rule) : ""))
          .field("kind", word(main ? core::kindWord(main->kind) : ""));
      // Passing the entry makes each outcome's item come from entry->item.
      writeOutcomes(json, entry.outcomes, &entry);
      json.close('}');
    }
    json.close(']');
    json.key("actions").open('[');
    for (const Event& action : step.actions) writeAction(json, action);
    json.close(']');
    // Outcomes of the step itself have no entry, so their item comes from the outcome alone.
    writeOutcomes(json, step.outcomes, nullptr);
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
  // "overrideReason" is non-null only when the warning is overridden and a reason was given.
  for (const Warning& warning : report.warnings) {
    json.open('{')
        .field("code", warning.code)
        .field("severity", severityName(warning.severity))
        .field("message", warning.messagePieces())
        .field("section",
               warning.section.empty() ? std::nullopt : std::optional<std::string>(warning.section))
        .field("entry",
               warning.value().empty() ? std::nullopt : std::optional<std::string>(warning.value()))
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
    // The "area" key is always present, holding either an object or null.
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
  // The changes are sorted out once, for their number and their kinds.
  const ActionCounts counts = countActions(report);
  // The counts of findings, overridden findings, leftovers and items that would stay are widened
  // to 64 bits, matching the type of the action counts.
  json.key("summary")
      .open('{')
      .field("changes", counts.changes)
      .field("warnings", static_cast<std::uint64_t>(report.findingCount()))
      .field("overridden", static_cast<std::uint64_t>(report.overriddenCount()))
      .field("leftovers", static_cast<std::uint64_t>(report.leftovers.size()))
      .field("wouldStay", static_cast<std::uint64_t>(report.wouldStay.size()));
  // The "effects" block appears only in a preview. In an after-removal report, "summary" holds
  // just the counts above.
  if (!report.after) {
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
  // The first brace closes "summary", the second closes the document.
  json.close('}');
  json.close('}');
}

}  // namespace

// The summary flag is inverted here: a summary means the document is written without steps.
void writeJson(std::ostream& out, const Report& report, bool summary) {
  writeJsonDocument(out, report, !summary);
}

std::string renderJson(const Report& report) {
  std::ostringstream out;
  writeJson(out, report, false);
  // The rendered string gets a trailing line end. writeJson leaves it off so that several
  // documents can be placed into one array.
  return std::move(out).str() + "\n";
}

// This is the same document as renderJson, but with an empty "steps" array.
std::string renderJsonSummary(const Report& report) {
  std::ostringstream out;
  writeJson(out, report, true);
  return std::move(out).str() + "\n";
}

}  // namespace preview
