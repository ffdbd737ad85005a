// The command line of the preview program.
#include "tools/preview/command.h"

#include <exception>

#include "tools/preview/output.h"
#include "tools/preview/report.h"

namespace preview {
namespace {

constexpr const char* kProgram = "uninstall-preview";

constexpr const char* kHelp =
    R"(Usage: uninstall-preview [OPTION]... LOG
Show what the uninstaller would do with the uninstall log LOG on this machine
now, and warn of what is almost always a mistake in the log. Nothing on the
machine is changed: no file, folder, registry key or scenery area, and no
hook routine or run file is started. The uninstaller is taken to lie beside
LOG.

  --after          instead, list what LOG names that is still on this
                   machine (after a removal, or to see what stayed)
  --json           write the report as JSON (see docs/uninstall-log.md)
  --color[=WHEN]   colour the text report: 'auto' (the default: only on a
                   terminal, and not when NO_COLOR is set), 'always', 'never'
  -h, --help       show this help and exit
      --version    show the version and exit

Exit status:
  0  nothing found: no warnings (with --after: nothing left)
  1  warnings (with --after: something the log names is still there)
  2  LOG cannot be read or is no uninstall log, or the command line is wrong
)";

int usageError(const Console& console, const std::string& message) {
  console.err << kProgram << ": " << message << "\n"
              << "Try '" << kProgram << " --help' for more information.\n";
  return kTrouble;
}

}  // namespace

int runCommand(platform::System& system, const std::vector<std::string>& arguments,
               const Console& console) {
  bool after = false;
  bool json = false;
  std::string colour = "auto";
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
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
  if (operands.size() > 1) return usageError(console, "extra operand '" + operands[1] + "'");

  try {
    const Report report = after ? auditAfter(system, operands[0]) : previewLog(system, operands[0]);
    if (json) {
      console.out << renderJson(report);
    } else {
      const bool painted = colour == "always" || (colour == "auto" && console.outIsTerminal &&
                                                  !console.noColourRequested);
      console.out << renderText(report, painted);
    }
    console.out.flush();
    return report.exitStatus();
  } catch (const BadLog& bad) {
    console.err << kProgram << ": " << bad.what() << "\n";
  } catch (const std::exception& error) {
    console.err << kProgram << ": " << operands[0] << ": cannot be previewed: " << error.what()
                << "\n";
  }
  return kTrouble;
}

}  // namespace preview
