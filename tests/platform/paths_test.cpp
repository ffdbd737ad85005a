// Path rules for both styles, tested on any machine.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

using platform::PathStyle;

struct RootRow {
  PathStyle style;
  const char* path;
  bool root;
};

TEST(Paths, RootsAreRecognisedHoweverSpelt) {
  const RootRow rows[] = {
      {PathStyle::Posix, "/", true},
      {PathStyle::Posix, "//", true},
      {PathStyle::Posix, "/./", true},
      {PathStyle::Posix, "/tmp/..", true},
      {PathStyle::Posix, "/tmp/../..", true},
      {PathStyle::Posix, "/tmp", false},
      {PathStyle::Posix, "/tmp/a/..", false},
      {PathStyle::Posix, "", false},
      {PathStyle::Posix, "relative", false},
      {PathStyle::Posix, "C:\\", false},
      {PathStyle::Windows, "C:\\", true},
      {PathStyle::Windows, "c:", true},
      {PathStyle::Windows, "C:/", true},
      {PathStyle::Windows, "C:\\\\", true},
      {PathStyle::Windows, "C:\\Windows\\..", true},
      {PathStyle::Windows, "\\", true},
      {PathStyle::Windows, "/", true},
      {PathStyle::Windows, "\\\\server\\share\\", true},
      {PathStyle::Windows, "\\\\server\\share", true},
      {PathStyle::Windows, "\\\\server\\share\\dir\\..", true},
      {PathStyle::Windows, "\\\\?\\C:\\", true},
      {PathStyle::Windows, "\\\\?\\UNC\\server\\share\\", true},
      {PathStyle::Windows, "\\\\.\\D:\\", true},
      {PathStyle::Windows, "C:\\Sim", false},
      {PathStyle::Windows, "C:Sim", false},
      {PathStyle::Windows, "\\\\server\\share\\dir", false},
      {PathStyle::Windows, "\\\\?\\C:\\Sim", false},
      {PathStyle::Windows, "", false},
  };
  for (const RootRow& row : rows) {
    EXPECT_EQ(platform::isRootPath(row.path, row.style), row.root)
        << (row.style == PathStyle::Windows ? "windows " : "posix ") << row.path;
  }
}

TEST(Paths, FolderAndFileNameParts) {
  EXPECT_EQ(platform::folderPart("D:\\Sim\\Scenery.cfg", PathStyle::Windows), "D:\\Sim\\");
  EXPECT_EQ(platform::folderPart("D:Scenery.cfg", PathStyle::Windows), "D:");
  EXPECT_EQ(platform::folderPart("Scenery.cfg", PathStyle::Windows), "");
  EXPECT_EQ(platform::folderPart("/sim/Scenery.cfg", PathStyle::Posix), "/sim/");
  // A backslash is an ordinary character in a POSIX name.
  EXPECT_EQ(platform::folderPart("/sim/a\\b", PathStyle::Posix), "/sim/");
  EXPECT_EQ(platform::fileNamePart("D:\\Sim\\Addon\\Uninstall.exe", PathStyle::Windows),
            "Uninstall.exe");
  EXPECT_EQ(platform::fileNamePart("/opt/addon/Uninstall.run", PathStyle::Posix), "Uninstall.run");
}

TEST(Paths, FileNameSafeReplacesWhatANameCannotHold) {
  EXPECT_EQ(platform::fileNameSafe("AC/DC: \"Airport\" <1>|2*?\\", PathStyle::Windows),
            "AC_DC_ _Airport_ _1__2___");
  EXPECT_EQ(platform::fileNameSafe(std::string("tab\there", 8), PathStyle::Windows), "tab_here");
  EXPECT_EQ(platform::fileNameSafe("AC/DC: \"Airport\"", PathStyle::Posix), "AC_DC: \"Airport\"");
  EXPECT_EQ(platform::fileNameSafe("Fl\xFCgh\xE4" "fen", PathStyle::Windows), "Fl\xFCgh\xE4" "fen");
}

}  // namespace
