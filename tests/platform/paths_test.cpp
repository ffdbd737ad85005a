// Path rules for both styles, tested on any machine.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

using platform::PathStyle;

std::string styleName(PathStyle style) {
  return style == PathStyle::Windows ? "windows " : "posix ";
}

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
      // The long-path and device prefixes are read without regard to case.
      {PathStyle::Windows, "\\\\?\\Unc\\server\\share\\", true},
      {PathStyle::Windows, "\\\\?\\uNC\\server\\share", true},
      {PathStyle::Windows, "\\\\?\\unc\\server\\share\\dir\\..", true},
      {PathStyle::Windows, "\\\\.\\c:\\", true},
      {PathStyle::Windows, "//?/unc/server/share/", true},
      {PathStyle::Windows, "\\\\?\\Unc\\server", true},
      {PathStyle::Windows, "\\\\?\\Unc\\server\\share\\dir", false},
      {PathStyle::Windows, "C:dir\\..", false},
      {PathStyle::Windows, "C:\\Sim", false},
      {PathStyle::Windows, "C:Sim", false},
      {PathStyle::Windows, "\\\\server\\share\\dir", false},
      {PathStyle::Windows, "\\\\?\\C:\\Sim", false},
      {PathStyle::Windows, "", false},
  };
  for (const RootRow& row : rows) {
    EXPECT_EQ(platform::isRootPath(row.path, row.style), row.root)
        << styleName(row.style) << row.path;
  }
}

struct TextRow {
  PathStyle style;
  const char* path;
  const char* expected;
};

// Only the text decides: "<link>/." is the link and "<link>/.." the folder
// holding it, whatever the link points to.
TEST(Paths, DotsAreResolvedByTheText) {
  const TextRow rows[] = {
      {PathStyle::Posix, "/opt/addon/link/.", "/opt/addon/link"},
      {PathStyle::Posix, "/opt/addon/link/./", "/opt/addon/link/"},
      {PathStyle::Posix, "/opt/addon/link/..", "/opt/addon"},
      {PathStyle::Posix, "/opt/addon/link/../", "/opt/addon/"},
      {PathStyle::Posix, "/opt/./addon//../sim/file.bgl", "/opt/sim/file.bgl"},
      {PathStyle::Posix, "/opt/..", "/"},
      {PathStyle::Posix, "/../../opt", "/opt"},
      {PathStyle::Posix, "//opt/.", "//opt"},
      {PathStyle::Posix, "/opt/a..b/.../.x", "/opt/a..b/.../.x"},
      {PathStyle::Posix, "/opt//addon/", "/opt//addon/"},
      {PathStyle::Posix, "/opt/C:\\..", "/opt/C:\\.."},
      {PathStyle::Posix, "folder/..", "."},
      {PathStyle::Posix, "../folder/./..", ".."},
      {PathStyle::Posix, ".", "."},
      {PathStyle::Posix, "", ""},
      {PathStyle::Windows, "C:\\Sim\\link\\.", "C:\\Sim\\link"},
      {PathStyle::Windows, "C:\\Sim\\link\\..", "C:\\Sim"},
      {PathStyle::Windows, "C:/Sim/./Addon/../Scenery/", "C:/Sim/Scenery/"},
      {PathStyle::Windows, "C:\\..\\..\\Sim", "C:\\Sim"},
      {PathStyle::Windows, "C:\\Sim\\..", "C:\\"},
      {PathStyle::Windows, "c:\\sim\\addon", "c:\\sim\\addon"},
      {PathStyle::Windows, "\\\\server\\share\\..\\..\\other", "\\\\server\\share\\other"},
      {PathStyle::Windows, "\\\\?\\C:\\Sim\\..\\..", "\\\\?\\C:\\"},
      {PathStyle::Windows, "\\\\?\\UNC\\server\\share\\a\\..", "\\\\?\\UNC\\server\\share\\"},
      {PathStyle::Windows, "\\Sim\\..\\..", "\\"},
      {PathStyle::Windows, "C:Sim\\..\\..", "C:.."},
      {PathStyle::Windows, "..\\Sim\\.", "..\\Sim"},
  };
  for (const TextRow& row : rows) {
    EXPECT_EQ(platform::resolveDots(row.path, row.style), row.expected)
        << styleName(row.style) << row.path;
  }
}

TEST(Paths, AbsolutePathsNameOnePlaceWhateverTheCurrentFolder) {
  const RootRow rows[] = {
      {PathStyle::Posix, "/", true},
      {PathStyle::Posix, "/opt/addon", true},
      {PathStyle::Posix, "//opt", true},
      {PathStyle::Posix, "opt/addon", false},
      {PathStyle::Posix, "./opt", false},
      {PathStyle::Posix, ".", false},
      {PathStyle::Posix, "..", false},
      {PathStyle::Posix, "", false},
      {PathStyle::Posix, "C:\\Sim", false},
      {PathStyle::Posix, " /opt", false},
      {PathStyle::Windows, "C:\\Sim", true},
      {PathStyle::Windows, "c:/Sim", true},
      {PathStyle::Windows, "C:\\", true},
      {PathStyle::Windows, "\\\\server\\share\\Sim", true},
      {PathStyle::Windows, "//server/share", true},
      {PathStyle::Windows, "\\\\?\\C:\\Sim", true},
      {PathStyle::Windows, "\\\\.\\C:\\Sim", true},
      {PathStyle::Windows, "\\\\?\\UNC\\server\\share\\Sim", true},
      {PathStyle::Windows, "C:Sim", false},
      {PathStyle::Windows, "C:", false},
      {PathStyle::Windows, "\\Sim", false},
      {PathStyle::Windows, "/Sim", false},
      {PathStyle::Windows, "Sim", false},
      {PathStyle::Windows, ".", false},
      {PathStyle::Windows, "..\\Sim", false},
      {PathStyle::Windows, "", false},
      {PathStyle::Windows, "\\\\server", false},
      {PathStyle::Windows, "\\\\server\\", false},
      {PathStyle::Windows, "\\\\?\\UNC\\server", false},
      {PathStyle::Windows, "\\\\?\\C:", false},
      {PathStyle::Windows, "\\\\.\\PhysicalDrive0", false},
      {PathStyle::Windows, "1:\\Sim", false},
  };
  for (const RootRow& row : rows) {
    EXPECT_EQ(platform::isAbsolutePath(row.path, row.style), row.root)
        << styleName(row.style) << row.path;
  }
}

// HKEY_LOCAL_MACHINE and the keys right below it are shared by every
// program: each spelling of them counts 0 or 1.
TEST(Paths, RegistryKeyDepthCountsEverySpelling) {
  const struct {
    PathStyle style;
    const char* key;
    std::size_t depth;
  } rows[] = {
      {PathStyle::Posix, "", 0},
      {PathStyle::Posix, "/", 0},
      {PathStyle::Posix, "//", 0},
      {PathStyle::Posix, "\\\\", 0},
      {PathStyle::Posix, "\\/", 0},
      {PathStyle::Posix, " / ", 0},
      {PathStyle::Posix, "\\", 0},
      {PathStyle::Posix, "\\.\\", 0},
      {PathStyle::Posix, "SOFTWARE", 1},
      {PathStyle::Posix, "\\SOFTWARE\\", 1},
      {PathStyle::Posix, "software//", 1},
      {PathStyle::Posix, "SOFTWARE/ /", 1},
      {PathStyle::Posix, "SOFTWARE\\Vendor\\..", 1},
      {PathStyle::Posix, "SOFTWARE\\..\\SYSTEM", 1},
      {PathStyle::Posix, "SOFTWARE\\Vendor", 2},
      {PathStyle::Posix, "SOFTWARE/Vendor/Product", 3},
      {PathStyle::Windows, "", 0},
      {PathStyle::Windows, "\\", 0},
      {PathStyle::Windows, "\\\\", 0},
      {PathStyle::Windows, "/", 0},
      {PathStyle::Windows, "//", 0},
      {PathStyle::Windows, "\\/", 0},
      {PathStyle::Windows, "/\\/", 0},
      {PathStyle::Windows, "SOFTWARE", 1},
      {PathStyle::Windows, "\\SOFTWARE\\", 1},
      {PathStyle::Windows, "software//", 1},
      {PathStyle::Windows, "SOFTWARE/Vendor", 1},
      {PathStyle::Windows, "SOFTWARE\\Vendor/Product", 2},
      {PathStyle::Windows, "SOFTWARE\\Vendor\\Product", 3},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::registryKeyDepth(row.key, row.style), row.depth)
        << styleName(row.style) << '"' << row.key << '"';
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
  EXPECT_EQ(platform::fileNameSafe("Fl\xFCgh\xE4"
                                   "fen",
                                   PathStyle::Windows),
            "Fl\xFCgh\xE4"
            "fen");
}

}  // namespace
