// The key a run claims its log under: one log, one key, and on Windows one
// log however its path is cased.
#include <gtest/gtest.h>

#include <string>

#include "app/run_key.h"

namespace {

using platform::PathStyle;

TEST(RunKey, NamesTheSameLogAlikeAndOtherLogsApart) {
  struct Row {
    const char* first;
    const char* second;
    PathStyle style;
    bool same;
  };
  const Row rows[] = {
      {"C:\\Sim\\Addon\\Uninstall.log", "c:\\SIM\\addon\\UNINSTALL.LOG", PathStyle::Windows, true},
      {"C:\\Sim\\Addon\\Uninstall.log", "C:\\Sim\\Addon 2\\Uninstall.log", PathStyle::Windows,
       false},
      {"C:\\Sim\\Addon\\Uninstall.log", "C:\\Sim\\Addon\\Setup.log", PathStyle::Windows, false},
      {"/opt/sim/addon/Uninstall.log", "/opt/sim/addon/Uninstall.log", PathStyle::Posix, true},
      // Linux file names are cased: these are two files.
      {"/opt/sim/addon/Uninstall.log", "/opt/sim/Addon/Uninstall.log", PathStyle::Posix, false},
      {"/opt/sim/a/Uninstall.log", "/opt/sim/b/Uninstall.log", PathStyle::Posix, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(app::runKey(row.first, row.style) == app::runKey(row.second, row.style), row.same)
        << row.first << " | " << row.second;
  }
}

// The key goes into a mutex name, where no "\" may follow the namespace, and
// into a socket name.
TEST(RunKey, IsSixteenHexadecimalDigits) {
  for (const char* path : {"", "C:\\Sim\\Addon\\Uninstall.log",
                           "/opt/Flugh\xe4"
                           "fen 100%/Uninstall.log"}) {
    const std::string key = app::runKey(path, PathStyle::Windows);
    EXPECT_EQ(key.size(), 16u) << path;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  }
}

}  // namespace
