// The uninstall log: where it lies, how its name is formed, and the reading of
// its sections. The log is a profile file written by the product's installer;
// the uninstaller never writes to it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/system.h"

namespace core {

// The list sections, in the order the removal run reads them.
enum class LogList {
  Path,
  File,
  ShortCut,
  Registry,
  SceneryCfg,
  RenameFile,
  RenameFileDex,
  SharedFolder,
  SharedFolderOption,
  SharedSceneryCfg,
  DllRun,
  DllRunShared,
};
inline constexpr std::size_t kLogListCount = 12;

// Section name of a list, spelt exactly as installers write it.
std::string_view sectionName(LogList list);

// The state of the uninstaller whose program file is at the path: its
// folder (ending with exactly one separator) and its log's file name (the
// program's name cut after its first dot, followed by "log"); no product
// name yet.
UninstallState uninstallStateFor(std::string_view programPath, platform::PathStyle style);

std::string logPath(const UninstallState& state);

// True when a file (not a folder) lies at the log's path.
bool logPresent(platform::System& system, const UninstallState& state);

// The log opened for reading; nothing when no file lies at its path, when
// that cannot be told, or when it is there but cannot be read. Each of these
// is a missing log to the wizard.
std::unique_ptr<platform::ProfileReader> openReadableLog(platform::System& system,
                                                         const UninstallState& state);

// The product's name when the log's "General" section names none.
inline constexpr std::string_view kDefaultProductName = "Product";

// "General" "Name"; kDefaultProductName when absent.
std::string readProductName(platform::System& system, const std::string& logPath);

// Everything the removal run reads, in one pass.
struct LogContents {
  std::string productName;             // "General" "Name", or kDefaultProductName
  std::optional<std::string> runFile;  // nothing when the log names no run file
  // The system's error when the log is there but could not be read; then
  // nothing else is read.
  std::optional<std::string> readFailure;
  std::array<platform::EntryLines, kLogListCount> lists;  // entry lines, key=value

  const platform::EntryLines& operator[](LogList list) const {
    return lists[static_cast<std::size_t>(list)];
  }
  platform::EntryLines& operator[](LogList list) { return lists[static_cast<std::size_t>(list)]; }
};

// Reads the product's name, the run file and the twelve lists. When an error
// is raised midway, what was read so far stays in `contents` and the error
// travels on.
void readLog(platform::System& system, const std::string& logPath, LogContents& contents);

// The same, for a run: an error raised midway makes the log one that cannot
// be read (readFailure gives the error), and nothing is removed by it.
LogContents readLogContained(platform::System& system, const std::string& logPath);

// One entry line per key of the section, in file order; values whole.
platform::EntryLines readSectionEntries(platform::ProfileReader& reader, std::string_view section);

// The text after the first "=" of an entry line, to its end.
std::string EntryValue(std::string_view line);
// The text before the first "=" of an entry line.
std::string entryKey(std::string_view line);
// Both, as views into the line: its key and its value (empty without "=").
struct EntryParts {
  std::string_view key;
  std::string_view value;
};
EntryParts entryParts(std::string_view line);

}  // namespace core
