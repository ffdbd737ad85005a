// Support routines of the uninstaller.
#include "core/functions.h"

namespace core {

bool FolderExists(platform::System& system, const std::string& path) {
  return lookUpFolder(system, path).presence == platform::Presence::Present;
}

platform::FileLookup lookUpFolder(platform::System& system, const std::string& path) {
  platform::FileLookup found = system.lookUpAttributes(path);
  if (found.presence == platform::Presence::Present &&
      (found.attributes & platform::kAttributeDirectory) == 0) {
    return {platform::Presence::Absent, found.attributes, {}};  // what is there instead
  }
  return found;
}

bool DeleteFolder(platform::System& system, const std::string& path) {
  return system.deleteFolderTree(path);
}

std::size_t SplitFields(std::string_view text, std::string_view delimiter,
                        std::span<std::string> slots) {
  if (delimiter.empty()) {
    if (slots.empty()) return 0;
    slots[0] = std::string(text);
    return 1;
  }
  // The text with a delimiter appended is consumed part by part: every
  // delimiter of the text ends a part, and so does the appended one.
  std::string remainder(text);
  remainder += delimiter;
  std::size_t stored = 0;
  std::size_t start = 0;
  while (start < remainder.size() && stored < slots.size()) {
    const std::size_t end = remainder.find(delimiter, start);
    slots[stored++] = remainder.substr(start, end - start);
    start = end + delimiter.size();
  }
  return stored;
}

std::string GetTempFolder(platform::System& system) { return system.tempFolder(); }

std::string MakeTempFileName(platform::System& system, const std::string& extension) {
  const std::string created = system.createTempFile(GetTempFolder(system), "uis");
  if (created.empty()) throw SelfRemovalFailed("no temporary file name could be had");
  const std::size_t dot = created.rfind('.');
  return created.substr(0, dot) + extension;
}

namespace {

// The empty ".tmp" file that reserved the number of a name MakeTempFileName
// gave.
std::string reservationOf(const std::string& name) {
  return name.substr(0, name.rfind('.')) + ".tmp";
}

}  // namespace

namespace {

// The command interpreter expands "%" in a script, so a path keeps its "%"
// only when it is doubled.
std::string batchEscaped(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

}  // namespace

std::string selfRemovalScript(platform::PathStyle style, const std::string& programPath,
                              const std::string& programFolder, const std::string& scriptPath) {
  std::string script;
  if (style == platform::PathStyle::Windows) {
    // Every path in quotes: a temporary folder below a user name with a
    // space in it must reach "del" whole.
    const std::string program = '"' + batchEscaped(programPath) + '"';
    script += ":Label1\r\n";
    script += "del " + program + "\r\n";
    script += "if Exist " + program + " goto Label1\r\n";
    script += "rmdir \"" + batchEscaped(programFolder) + "\"\r\n";
    script += "del \"" + batchEscaped(scriptPath) + "\"\r\n";
    return script;
  }
  // The same design for the POSIX shell. The loop gives up after a minute,
  // so a file that cannot be deleted never keeps a hidden process alive.
  const std::string program = platform::shellQuoted(programPath);
  script += "#!/bin/sh\n";
  script += "n=0\n";
  script +=
      "while { [ -e " + program + " ] || [ -L " + program + " ]; } && [ \"$n\" -lt 600 ]; do\n";
  script += "  rm -f -- " + program + " || sleep 0.1\n";
  script += "  n=$((n + 1))\n";
  script += "done\n";
  script += "rmdir -- " + platform::shellQuoted(programFolder) + " 2>/dev/null\n";
  script += "rm -f -- " + platform::shellQuoted(scriptPath) + "\n";
  return script;
}

void StartSelfRemoval(platform::System& system) {
  const bool windows = system.pathStyle() == platform::PathStyle::Windows;
  const std::string scriptPath = MakeTempFileName(system, windows ? ".bat" : ".sh");
  const std::string programPath = system.programPath();
  // A read-only program file must be deletable by the script.
  system.setFileAttributes(programPath, 0);
  const std::string script =
      selfRemovalScript(system.pathStyle(), system.toConsoleText(programPath),
                        system.toConsoleText(platform::folderPart(programPath, system.pathStyle())),
                        system.toConsoleText(scriptPath));
  // Nothing is left in the temporary folder: the script deletes itself,
  // and the placeholder that reserved its number goes once the script has
  // its own name, or none.
  const bool saved = system.writeOwnFile(scriptPath, script);
  system.deleteFile(reservationOf(scriptPath));
  if (!saved) {
    throw SelfRemovalFailed("the self-removal script could not be saved: " + scriptPath);
  }
  // The program's folder must not be in use as the current folder, or it
  // could not be removed.
  if (!system.setCurrentFolder(GetTempFolder(system))) {
    system.deleteFile(scriptPath);
    throw SelfRemovalFailed("the current folder could not be changed to the temporary folder");
  }
  system.startHidden(scriptPath);
}

void RemoveSelf(platform::System& system, int exitCode) {
  StartSelfRemoval(system);
  system.exitProcess(exitCode);
}

}  // namespace core
