// The preview's findings as one SARIF 2.1.0 log.
#include <sstream>
#include <string>
#include <vector>

#include "tools/preview/output.h"
#include "tools/preview/render_support.h"
#include "tools/preview/tags.h"

namespace preview {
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
    // The byte is taken unsigned so that bytes of 0x80 and above index kHex correctly; each byte
    // of a multi-byte UTF-8 name is encoded on its own.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view("-._~/:").find(c) != std::string_view::npos;
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      // High nibble first, then low: a space (0x20) becomes %20.
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

std::string_view sarifLevel(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "note";
  }
  // Reached only for a value outside the three enumerators, which is then reported as a warning.
  return "warning";
}

}  // namespace

std::string renderSarif(const std::vector<Report>& reports, std::string_view version) {
  const std::span<const Tag> tags = allTags();
  std::ostringstream text;
  Json json(text);
  json.open('{')
      .field("$schema", "https://json.schemastore.org/sarif-2.1.0.json")
      .field("version", "2.1.0");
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
  // Closes the rules array, the driver and the tool, in that order, so that results becomes a key
  // of the run object.
  json.close(']').close('}').close('}');
  json.key("results").open('[');
  for (const Report& report : reports) {
    for (const Warning& warning : report.warnings) {
      // The rules above follow the tag table in order, so a tag's position in that table is its
      // ruleIndex; the search is linear for each warning.
      const auto rule = std::find_if(tags.begin(), tags.end(),
                                     [&](const Tag& tag) { return tag.code == warning.code; });
      json.open('{').field("ruleId", warning.code);
      // A code missing from the tag table still gets its ruleId, but no ruleIndex.
      if (rule != tags.end())
        json.field("ruleIndex", static_cast<std::uint64_t>(rule - tags.begin()));
      json.field("level", sarifLevel(warning.severity));
      json.key("message").open('{').field("text", warning.message()).close('}');
      json.key("locations").open('[').open('{').key("physicalLocation").open('{');
      // Every result of a report points at that report's log file.
      json.key("artifactLocation").open('{').field("uri", fileUri(report.logPath)).close('}');
      if (warning.line) json.key("region").open('{').field("startLine", *warning.line).close('}');
      json.close('}').close('}').close(']');
      // Overridden warnings stay among the results, marked as externally suppressed; a
      // justification is added only when a reason was given.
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
  json.flush();
  // The run, the runs array and the root object are closed above; a newline ends the log.
  return std::move(text).str() + "\n";
}

}  // namespace preview
