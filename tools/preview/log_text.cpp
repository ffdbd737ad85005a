// Reading the uninstall log for the preview.
#include "tools/preview/log_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/uninstall_log.h"
#include "platform/inspect.h"
#include "tools/preview/report.h"

namespace preview {

using platform::profile::equalsIgnoringCase;

namespace {

// A folder is told apart from a missing path by its attributes. Anything else that is not a
// regular file, a FIFO for instance, is reported as "no such file".
std::string readLogBytes(platform::System& system, const std::string& path) {
  if (!system.isRegularFile(path)) {
    const std::uint32_t attributes = system.fileAttributes(path);
    if (attributes != platform::kInvalidAttributes &&
        (attributes & platform::kAttributeDirectory) != 0) {
      throw BadLog(path + ": is a folder, not an uninstall log");
    }
    throw BadLog(path + ": no such file");
  }
  std::string problem;
  const OwnedFile file = openRegularFile(path, problem);
  if (!file) throw BadLog(path + ": " + problem);
  // Read whole, whatever its size, as the uninstaller reads it.
  std::string bytes;
  // The size only reserves memory. The loop reads to the end whatever the size turns out to be,
  // and fileSize gives 0 for a path that has gone.
  bytes.reserve(static_cast<std::size_t>(fileSize(path)));
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    // A short read marks end of file or an error; ferror below tells the two apart.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) throw BadLog(path + ": cannot be read: " + std::strerror(errno));
  return bytes;
}

}  // namespace

std::vector<std::string> knownSections() {
  std::vector<std::string> names{"General", "Run"};
  for (std::size_t i = 0; i < core::kLogListCount; ++i) {
    names.emplace_back(core::sectionName(static_cast<core::LogList>(i)));
  }
  return names;
}

// The whole file is parsed before the check. Any one section name equal to a known name, ignoring
// case, accepts the file: a file whose only section is "[FILE]" passes. With no known section,
// BadLog is raised.
LogText openLog(platform::System& system, const std::string& path) {
  LogText log{path, std::make_unique<platform::profile::Document>(readLogBytes(system, path))};
  const std::vector<std::string> known = knownSections();
  for (const std::string& name : log.document->sectionNames()) {
    for (const std::string& section : known) {
      if (equalsIgnoringCase(name, section)) return log;
    }
  }
  throw BadLog(path +
               ": no uninstall log: it holds none of the sections an uninstall log has "
               "([General], [Run], [Path], [File], ...)");
}

// The folder and file name come from the log path in the system's path style, so the state is as
// if the uninstaller lay beside the log.
core::UninstallState stateFor(platform::System& system, const std::string& logPath) {
  core::UninstallState state;
  state.ProgramFolder = platform::folderPart(logPath, system.pathStyle());
  state.LogFileName = platform::fileNamePart(logPath, system.pathStyle());
  state.ProductName = core::readProductName(system, logPath);
  return state;
}

}  // namespace preview
