// The command line of the preview program.
#include "tools/preview/command.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/inspect.h"
#include "tools/preview/output.h"
#include "tools/preview/report.h"
#include "tools/preview/tags.h"

namespace preview {
namespace {

constexpr const char* kProgram = "uninstall-preview";

constexpr const char* kHelp =
    R"(Usage: uninstall-preview [OPTION]... LOG...
  or:  uninstall-preview --explain TAG
Show what the uninstaller would do with the uninstall log LOG on this machine
now, and warn of what is almost always a mistake in the log. Nothing on the
machine is changed: no file, folder, registry key or scenery area, and nothing
of the log's author runs: no hook routine or run file is started, and a hook
library is read as a file (its headers, exports and the libraries it needs),
never loaded, so what its load-time code would do is not seen. The
uninstaller is taken to lie beside LOG. Several logs give one report each, in
the order given.

  --after          instead, list what LOG names that is still on this
                   machine (after a removal, or to see what stayed)
  --summary        only the counts of the changes and the findings (with
                   --json: the report without its steps)
  --json           write the report as JSON (see docs/uninstall-log.md); for
                   several logs, a JSON array of the reports
  --fail-on=LEVEL  the least grave finding that gives exit status 1:
                   'error', 'warning' (the default) or 'info'
  --overrides=FILE silence the findings FILE names, one a line:
                   TAG [ENTRY] [# REASON]
  --explain TAG    show what the finding TAG means and what to do, and exit
  --color[=WHEN]   colour the text report: 'auto' (the default: only on a
                   terminal, and not when NO_COLOR is set), 'always', 'never'
  -h, --help       show this help and exit
      --version    show the version and exit

Exit status (for several logs, the highest of theirs):
  0  nothing found: no finding as grave as --fail-on (with --after: nothing
     left but the shared parts a marker keeps)
  1  findings (with --after: something the log names is still there)
  2  LOG cannot be read or is no uninstall log, the overrides file cannot be
     read or names an unknown tag, or the command line is wrong
)";

int usageError(const Console& console, const std::string& message) {
  console.err << kProgram << ": " << message << "\n"
              << "Try '" << kProgram << " --help' for more information.\n";
  return kTrouble;
}

int explain(const Console& console, const std::string& code) {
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
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
    bytes.append(buffer, got);
  if (std::ferror(file.get())) throw BadLog(path + ": cannot be read");
  return bytes;
}

}  // namespace

int runCommand(platform::System& system, const std::vector<std::string>& arguments,
               const Console& console) {
  bool after = false;
  bool json = false;
  bool summary = false;
  std::string colour = "auto";
  Severity failOn = Severity::Warning;
  std::optional<std::string> overridesFile;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == "-" || argument.empty() || argument.front() != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      console.out << kHelp;
      return kNothingFound;
    } else if (argument == "--version") {
      console.out << kProgram << " " UNINSTALLER_VERSION " (report format version " << kJsonVersion
                  << ")\n";
      return kNothingFound;
    } else if (argument == "--after") {
      after = true;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--explain" || argument.starts_with("--explain=")) {
      if (argument == "--explain" && i + 1 == arguments.size())
        return usageError(console, "option '--explain' needs a tag");
      return explain(console, argument == "--explain" ? arguments[i + 1]
                                                      : argument.substr(argument.find('=') + 1));
    } else if (argument.starts_with("--fail-on=")) {
      const std::string level = argument.substr(argument.find('=') + 1);
      if (level == "error") {
        failOn = Severity::Error;
      } else if (level == "warning") {
        failOn = Severity::Warning;
      } else if (level == "info") {
        failOn = Severity::Info;
      } else {
        return usageError(
            console, "invalid argument '" + level + "' for '--fail-on' (error, warning, info)");
      }
    } else if (argument.starts_with("--overrides=")) {
      overridesFile = argument.substr(argument.find('=') + 1);
    } else if (argument == "--summary") {
      summary = true;
    } else if (argument == "--color" || argument == "--colour") {
      colour = "always";
    } else if (argument.starts_with("--color=") || argument.starts_with("--colour=")) {
      colour = argument.substr(argument.find('=') + 1);
      if (colour != "auto" && colour != "always" && colour != "never") {
        return usageError(console,
                          "invalid argument '" + colour + "' for '--color' (auto, always, never)");
      }
    } else {
      return usageError(console, "unrecognised option '" + argument + "'");
    }
  }
  if (operands.empty()) return usageError(console, "missing uninstall log operand");

  std::vector<Override> overrides;
  try {
    if (overridesFile) overrides = readOverrides(readWhole(*overridesFile), *overridesFile);
  } catch (const BadLog& bad) {
    console.err << kProgram << ": " << bad.what() << "\n";
    return kTrouble;
  }

  const bool painted = colour == "always" ||
                       (colour == "auto" && console.outIsTerminal && !console.noColourRequested);
  // One log gives one report as it always has; several give an array of
  // JSON reports, or text reports one after the other, each written as soon
  // as it is made. A log that cannot be previewed is told on the error
  // stream and leaves no report.
  const bool several = operands.size() > 1;
  if (json && several) console.out << "[";
  bool firstReport = true;
  int status = kNothingFound;
  for (const std::string& log : operands) {
    try {
      Report report = after ? auditAfter(system, log) : previewLog(system, log);
      applyOverrides(report.warnings, overrides);
      if (json) {
        std::string text = summary ? renderJsonSummary(report) : renderJson(report);
        if (several) {
          text.pop_back();  // its closing line end
          console.out << (firstReport ? "\n" : ",\n");
        }
        console.out << text;
      } else {
        if (!firstReport) console.out << "\n";
        console.out << (summary ? renderTextSummary(report, painted) : renderText(report, painted));
      }
      firstReport = false;
      console.out.flush();
      status = std::max(status, report.exitStatus(failOn));
    } catch (const BadLog& bad) {
      console.err << kProgram << ": " << bad.what() << "\n";
      status = kTrouble;
    } catch (const std::exception& error) {
      console.err << kProgram << ": " << log << ": cannot be previewed: " << error.what() << "\n";
      status = kTrouble;
    }
  }
  if (json && several) console.out << (firstReport ? "]\n" : "\n]\n");
  console.out.flush();
  return status;
}

}  // namespace preview
