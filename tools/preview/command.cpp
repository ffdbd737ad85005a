// The command line of the preview program.
#include "tools/preview/command.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "platform/inspect.h"
#include "tools/preview/output.h"
#include "tools/preview/report.h"
#include "tools/preview/tags.h"

namespace preview {
namespace {

// The name that begins every message on the error stream, and the name that --version and the
// usage hint print.
constexpr const char* kProgram = "uninstall-preview";

// Printed as it stands by -h and --help. The option parsing in runCommand never reads it, so an
// option added to the parser needs its line added here by hand.
constexpr const char* kHelp =
    R"(Usage: uninstall-preview [OPTION]... LOG...
  or:  uninstall-preview --explain TAG
  or:  uninstall-preview --list-tags
Show what the uninstaller would do with the uninstall log LOG on this machine
now, and warn of what is almost always a mistake in the log. Nothing on the
machine is changed: no file, folder, registry key or scenery area, and nothing
of the log's author runs: no hook routine or run file is started, and a hook
library is read as a file (its headers, exports and the libraries it needs),
never loaded, so what its load-time code would do is not seen. The
uninstaller is taken to lie beside LOG. Several logs give one report each, in
the order given. Findings are written as compilers write them:
LOG:LINE: severity: tag: message. Every option that takes a value takes it
as --option=VALUE or as --option VALUE.

  --after          instead, list what LOG names that is still on this
                   machine (after a removal, or to see what stayed)
  --summary        only the counts of the changes and the findings (with
                   --json: the report without its steps)
  --json           write the report as JSON (see docs/uninstall-log.md); for
                   several logs, a JSON array of the reports; a wrong
                   command line gives {"error": ...}
  --format=FORMAT  'text' (the default), 'json' (as --json) or 'sarif': the
                   findings of every log as one SARIF 2.1.0 log
  --fail-on=LEVEL  the least grave finding that gives exit status 1:
                   'error', 'warning' (the default) or 'info'
  --overrides=FILE silence the findings FILE names, one a line:
                   TAG [ENTRY] [# REASON]
  --explain TAG    show what the finding TAG means and what to do, and exit
  --list-tags      list every tag with its severity, and exit
  --color[=WHEN]   colour the text report: 'auto' (the default: only on a
                   terminal, and not when NO_COLOR is set), 'always', 'never'
  -h, --help       show this help and exit
      --version    show the version and exit

Exit status (for several logs, the highest of theirs):
  0  no finding as grave as --fail-on, info alone by default (with --after:
     nothing left but the shared parts a marker keeps)
  1  findings (with --after: something the log names is still there)
  2  LOG cannot be read or is no uninstall log, the overrides file cannot be
     read or names an unknown tag, or the command line is wrong
)";

// Trouble before any report: on the error stream, and with --json also as
// {"error": ...} on standard output, which a program reading the JSON sees.
int trouble(const Console& console, const std::string& message, bool json, bool usage) {
  console.err << kProgram << ": " << message << "\n";
  // The "--help" hint is added only for command-line mistakes; an overrides file that cannot be
  // read passes usage=false and gets no hint.
  if (usage) console.err << "Try '" << kProgram << " --help' for more information.\n";
  if (json) console.out << "{\"error\": " << jsonString(message) << "}\n";
  // Always kTrouble, so a caller can return the result directly as the exit status.
  return kTrouble;
}

int listTags(const Console& console) {
  for (const Tag& tag : allTags()) {
    std::string code(tag.code);
    // Pads the code with spaces to 24 characters so the severities line up in a column, and always
    // leaves at least one space. A 10-character code gets 14 spaces; a 30-character code grows to
    // 31, so it gets 1.
    code.resize(std::max<std::size_t>(code.size() + 1, 24), ' ');
    console.out << code << severityName(tag.severity) << "\n";
  }
  return kNothingFound;
}

int explain(const Console& console, const std::string& code) {
  // An unknown tag is trouble (status 2), but it gets no usage hint and no {"error": ...}, even
  // under --json.
  const Tag* tag = findTag(code);
  if (tag == nullptr) {
    console.err << kProgram << ": no finding has the tag '" << code << "'\n";
    return kTrouble;
  }
  console.out << tag->code << " (" << severityName(tag->severity) << ")\n"
              << "  " << tag->meaning << "\n"
              << "  What to do: " << tag->advice << "\n";
  return kNothingFound;
}

std::string readWhole(const std::string& path) {
  std::string problem;
  const OwnedFile file = openRegularFile(path, problem);
  if (!file) throw BadLog(path + ": " + problem);
  std::string bytes;
  char buffer[1 << 14];
  // Only an fread that returns 0 ends the loop, so a short read does not stop it. The ferror check
  // then tells end of file apart from a read error.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
    bytes.append(buffer, got);
  if (std::ferror(file.get())) throw BadLog(path + ": cannot be read");
  return bytes;
}

}  // namespace

// Makes two passes over the arguments. The first only decides whether mistakes are reported as
// JSON, and the second parses the options. The overrides file is then read once, and each log is
// previewed or audited in the order given. Each report is written as soon as it is made, except
// under SARIF, where all reports are gathered and rendered once at the end. The status returned is
// the highest of all the logs.
int runCommand(platform::System& system, const std::vector<std::string>& arguments,
               const Console& console) {
  bool after = false;
  bool summary = false;
  std::string format = "text";
  std::string colour = "auto";
  Severity failOn = Severity::Warning;
  std::optional<std::string> overridesFile;
  std::vector<std::string> operands;
  // Whether trouble on the command line is told as JSON too: asked for
  // anywhere before "--", however the rest reads.
  bool json = false;
  // Runs before parsing, so a mistake found before --json is still reported as JSON: `--fail-on=x
  // --json LOG` gives {"error": ...}. The scan stops at "--" because everything after it is an
  // operand. "--format json" counts only when the very next argument is "json".
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    json = json || arguments[i] == "--json" || arguments[i] == "--format=json" ||
           (arguments[i] == "--format" && i + 1 < arguments.size() && arguments[i + 1] == "json");
  }
  // Every command-line mistake goes through here, with the help hint and, when JSON was asked for,
  // the JSON error object.
  const auto usageError = [&](const std::string& message) {
    return trouble(console, message, json, true);
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An option that takes a value: "--name=VALUE" or "--name VALUE".
    std::string value;
    // Accepts "NAME=VALUE", where the value may be empty, or NAME followed by the next argument,
    // which it consumes by advancing i even when that argument starts with '-'. For example,
    // `--overrides --json` makes "--json" the overrides file. With no next argument it throws
    // invalid_argument carrying the name, which is caught below.
    const auto takes = [&](std::string_view name) {
      if (argument.starts_with(std::string(name) + "=")) {
        value = argument.substr(name.size() + 1);
        return true;
      }
      if (argument != name) return false;
      if (i + 1 == arguments.size()) throw std::invalid_argument(std::string(name));
      value = arguments[++i];
      return true;
    };
    try {
      // An empty argument, "-", and everything after "--" are operands, passed on as logs. Any
      // other argument that starts with '-' is an option.
      if (optionsEnded || argument == "-" || argument.empty() || argument.front() != '-') {
        operands.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument == "-h" || argument == "--help") {
        console.out << kHelp;
        return kNothingFound;
      } else if (argument == "--version") {
        // UNINSTALLER_VERSION is joined to the adjacent literals at compile time, so it must
        // expand to a string literal.
        console.out << kProgram << " " UNINSTALLER_VERSION " (report format version "
                    << kJsonVersion << ")\n";
        return kNothingFound;
      } else if (argument == "--list-tags") {
        return listTags(console);
      } else if (argument == "--after") {
        after = true;
      } else if (argument == "--json") {
        format = "json";
      } else if (takes("--explain")) {
        return explain(console, value);
      } else if (takes("--format")) {
        if (value != "text" && value != "json" && value != "sarif") {
          return usageError("invalid argument '" + value + "' for '--format' (text, json, sarif)");
        }
        format = value;
      } else if (takes("--fail-on")) {
        if (value == "error") {
          failOn = Severity::Error;
        } else if (value == "warning") {
          failOn = Severity::Warning;
        } else if (value == "info") {
          failOn = Severity::Info;
        } else {
          return usageError("invalid argument '" + value +
                            "' for '--fail-on' (error, warning, info)");
        }
      } else if (takes("--overrides")) {
        overridesFile = value;
      } else if (argument == "--summary") {
        summary = true;
      } else if (argument == "--color" || argument == "--colour") {
        colour = "always";
      } else if (argument.starts_with("--color=") || argument.starts_with("--colour=")) {
        // Takes the text after the first '=' as the mode, for either spelling of the option.
        colour = argument.substr(argument.find('=') + 1);
        if (colour != "auto" && colour != "always" && colour != "never") {
          return usageError("invalid argument '" + colour +
                            "' for '--color' (auto, always, never)");
        }
      } else {
        return usageError("unrecognised option '" + argument + "'");
      }
    } catch (const std::invalid_argument& missing) {
      return usageError("option '" + std::string(missing.what()) + "' needs " +
                        (std::string_view(missing.what()) == "--explain" ? "a tag" : "a value"));
    }
  }
  // From here on, JSON trouble follows the final format only. With `--json --format=text`, later
  // trouble is reported as text, and "sarif" is not treated as JSON.
  json = format == "json";
  // Checked only after every option has been parsed, so `--after` alone gives this error.
  if (operands.empty()) return usageError("missing uninstall log operand");

  std::vector<Override> overrides;
  try {
    // Read once, before any log, and applied to each log's findings. A BadLog from reading or
    // parsing the file stops the run with status 2, before any report.
    if (overridesFile) overrides = readOverrides(readWhole(*overridesFile), *overridesFile);
  } catch (const BadLog& bad) {
    return trouble(console, bad.what(), json, false);
  }

  // "never" never paints. "auto" paints only when standard output is a terminal and NO_COLOR is
  // not set. The flag reaches only the text writers.
  const bool painted = colour == "always" ||
                       (colour == "auto" && console.outIsTerminal && !console.noColourRequested);
  // One log gives one report as it always has; several give an array of
  // JSON reports, or text reports one after the other, each written as soon
  // as it is made. A log that cannot be previewed is told on the error
  // stream and leaves no report.
  const bool several = operands.size() > 1;
  // Several JSON reports are wrapped in an array; a single log's JSON report is written bare.
  if (json && several) console.out << "[";
  bool firstReport = true;
  int status = kNothingFound;
  // Under SARIF, nothing reaches standard output until every log is done.
  std::vector<Report> sarif;  // every report, for the one SARIF log at the end
  for (const std::string& log : operands) {
    try {
      // With --after, each log is audited for what is still on the machine instead of previewed.
      Report report = after ? auditAfter(system, log) : previewLog(system, log);
      // Overrides are applied before the status is taken from the report below.
      applyOverrides(report.warnings, overrides);
      if (format == "sarif") {
        status = std::max(status, report.exitStatus(failOn));
        sarif.push_back(std::move(report));
        // Skips the writing and the firstReport update that the text and JSON reports use.
        continue;
      }
      if (json) {
        // Each element is preceded by "\n" or ",\n". For reports A and B the output is
        // "[\nA,\nB\n]\n". A log that fails leaves firstReport unchanged, so it adds no element
        // and no stray comma.
        if (several) console.out << (firstReport ? "\n" : ",\n");
        writeJson(console.out, report, summary);
        if (!several) console.out << "\n";
      } else {
        // A newline goes before each text report after the first, to part it from the one before.
        if (!firstReport) console.out << "\n";
        if (summary) {
          writeTextSummary(console.out, report, painted);
        } else {
          writeText(console.out, report, painted);
        }
      }
      firstReport = false;
      // Flushed per report, so a report shows even when a later log is slow or fails.
      console.out.flush();
      // The status keeps the highest value seen; a log with findings and a later one that cannot
      // be read give 2.
      status = std::max(status, report.exitStatus(failOn));
    } catch (const BadLog& bad) {
      console.err << kProgram << ": " << bad.what() << "\n";
      status = kTrouble;
    } catch (const std::exception& error) {
      console.err << kProgram << ": " << log << ": cannot be previewed: " << error.what() << "\n";
      status = kTrouble;
    }
  }
  // With no report written, the array comes out as "[]\n".
  if (json && several) console.out << (firstReport ? "]\n" : "\n]\n");
  // Renders the gathered reports as one SARIF log; the list is empty when no log could be
  // previewed.
  if (format == "sarif") console.out << renderSarif(sarif, UNINSTALLER_VERSION);
  console.out.flush();
  return status;
}

}  // namespace preview
