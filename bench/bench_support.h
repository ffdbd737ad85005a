// Generated inputs for the benchmarks: nothing is checked in, every file is
// made in a fresh temporary folder.
#pragma once

#include <random>
#include <string>
#include <string_view>

#include "demo/installation.h"
#include "tests/support/temp_folder.h"

namespace bench {

// Scratch folders and whole files, as the tests make them.
using demo::writeFile;
using testing_support::TempFolder;

// An uninstall log with `entries` entries spread over its list sections:
// half are files, an eighth each folders, registry keys and switched-off
// scenery files, the rest shortcut folders, each in a list the run reads.
// The log is read, never run, so every value is a path of one form, the
// registry keys' too.
inline std::string generatedLog(int entries) {
  const struct {
    const char* section;
    int eighths;
  } sections[] = {{"File", 4}, {"Path", 1}, {"Registry", 1}, {"Rename_File", 1}, {"ShortCut", 1}};
  std::string log = "[General]\r\nName=Generated Product\r\n[Run]\r\nRun-File=C:\\Gen\\run.exe\r\n";
  int written = 0;
  for (const auto& [section, eighths] : sections) {
    log += std::string("[") + section + "]\r\n";
    const int count =
        section == std::string_view("ShortCut") ? entries - written : entries * eighths / 8;
    for (int i = 0; i < count; ++i) {
      log += std::to_string(i) + "=C:\\Program Files\\Generated Product\\folder" +
             std::to_string(i % 97) + "\\file-number-" + std::to_string(i) + ".bin\r\n";
    }
    written += count;
  }
  return log;
}

// A scenery library with a general section and `areas` area sections; the
// titles "Product area 1" to "Product area 10" stand near the end.
inline std::string generatedLibrary(int areas) {
  std::string library =
      "[General]\r\nTitle=World Scenery\r\nDescription=Scenery data\r\nClean_on_Exit=TRUE\r\n";
  for (int i = 1; i <= areas; ++i) {
    const int fromEnd = areas - i;
    const bool ours = fromEnd >= 5 && fromEnd < 15;
    const std::string title = ours ? "Product area " + std::to_string(fromEnd - 4)
                                   : "Area of vendor " + std::to_string(i);
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    library += std::string("[Area.") + number + "]\r\nTitle=" + title +
               "\r\nLocal=Addon Scenery\\" + title + "\r\nLayer=" + std::to_string(i) +
               "\r\nActive=TRUE\r\nRequired=FALSE\r\n";
  }
  return library;
}

inline const char* kProductAreas =
    "Product area 1, Product area 2, Product area 3, Product area 4, Product area 5, "
    "Product area 6, Product area 7, Product area 8, Product area 9, Product area 10";

}  // namespace bench
