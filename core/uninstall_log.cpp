// Reading the uninstall log.
#include "core/uninstall_log.h"

#include <exception>

namespace core {
namespace {

// The order must follow LogList, since sectionName and readLog pick a name by the enumerator's
// value.
constexpr std::array<std::string_view, kLogListCount> kSectionNames = {
    "Path",
    "File",
    "ShortCut",
    "Registry",
    "Scenery.cfg",
    "Rename_File",
    "Rename_File_DEX",
    "Shared-Folder",
    "Shared-Folder-Option",
    "Shared_Scenery.cfg",
    "DLL_RUN",
    "DLL_RUN_SHARED",
};

}  // namespace

std::string_view sectionName(LogList list) { return kSectionNames[static_cast<std::size_t>(list)]; }

UninstallState uninstallStateFor(std::string_view programPath, platform::PathStyle style) {
  UninstallState state;
  state.ProgramFolder = platform::folderPart(programPath, style);
  const char separator = platform::separator(style);
  // The separator is added only when missing, so logPath can join folder and name directly. An
  // empty folder becomes the separator alone.
  if (state.ProgramFolder.empty() || state.ProgramFolder.back() != separator) {
    state.ProgramFolder += separator;
  }
  const std::string fileName = platform::fileNamePart(programPath, style);
  const std::size_t dot = fileName.find('.');
  state.LogFileName =
      (dot == std::string::npos ? std::string() : fileName.substr(0, dot + 1)) + "log";
  return state;
}

std::string logPath(const UninstallState& state) { return state.ProgramFolder + state.LogFileName; }

bool logPresent(platform::System& system, const UninstallState& state) {
  return system.isRegularFile(logPath(state));
}

std::unique_ptr<platform::ProfileReader> openReadableLog(platform::System& system,
                                                         const UninstallState& state) {
  const std::string path = logPath(state);
  // Here a presence that cannot be told counts as no log, whereas RunSession::open reports it as
  // unreadable.
  if (system.lookUpRegularFile(path).presence != platform::Presence::Present) return nullptr;
  std::unique_ptr<platform::ProfileReader> reader = system.openProfile(path);
  if (reader->readFailure()) return nullptr;
  return reader;
}

std::string readProductName(platform::System& system, const std::string& path) {
  return system.openProfile(path)->valueOr("General", "Name", kDefaultProductName);
}

platform::EntryLines readSectionEntries(platform::ProfileReader& reader, std::string_view section) {
  return reader.entryLines(section);
}

void readLog(platform::System& system, const std::string& path, LogContents& contents) {
  const std::unique_ptr<platform::ProfileReader> reader = system.openProfile(path);
  // On a failure the lists stay empty and no product name is set. readLogContained then gives the
  // default name.
  contents.readFailure = reader->readFailure();
  if (contents.readFailure) return;
  contents.productName = reader->valueOr("General", "Name", kDefaultProductName);
  contents.runFile = reader->value("Run", "Run-File");
  for (std::size_t i = 0; i < kLogListCount; ++i) {
    contents.lists[i] = readSectionEntries(*reader, kSectionNames[i]);
  }
}

LogContents readLogContained(platform::System& system, const std::string& path) {
  LogContents contents;
  // A reading that fails midway is a log that cannot be read: a run over
  // the lists read so far would leave the others without a word, and then
  // delete the log that names them.
  try {
    readLog(system, path, contents);
  } catch (const std::exception& error) {
    contents.readFailure = error.what();
  } catch (...) {
    contents.readFailure = "the uninstall log could not be read to its end";
  }
  // This also covers an empty "Name" value, and a reading that threw before reaching the name.
  if (contents.productName.empty()) contents.productName = kDefaultProductName;
  return contents;
}

EntryParts entryParts(std::string_view line) {
  // Only the first "=" splits, so "key=a=b" gives the key "key" and the value "a=b". A line
  // without "=" is all key, with an empty value.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {line, {}};
  return {line.substr(0, equals), line.substr(equals + 1)};
}

std::string EntryValue(std::string_view line) { return std::string(entryParts(line).value); }

std::string entryKey(std::string_view line) { return std::string(entryParts(line).key); }

}  // namespace core
