// Path rules for both styles, tested on any machine.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

using platform::PathStyle;

// Prefixes a failure message with the row's style, since the same path text appears in rows of
// both styles and may be expected to give different results.
std::string styleName(PathStyle style) {
  return style == PathStyle::Windows ? "windows " : "posix ";
}

// One expectation for a yes/no path check; the absolute-path test reuses it, and there `root`
// means "absolute".
struct RootRow {
  PathStyle style;
  const char* path;
  bool root;
};

// Dots and doubled separators are resolved before the check: "/tmp/../.." stays at the root, while
// "/tmp/a/.." lands on "/tmp" and is not a root. In the Windows style, a drive with or without a
// separator, a lone separator of either kind, a share with or without a trailing separator, and
// the "\\?\" and "\\.\" prefixes all count as roots. "C:dir\.." does not. The POSIX style reads
// "C:\" as a plain relative name.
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
  // EXPECT rather than ASSERT, so one run reports every mismatching row instead of stopping at the
  // first.
  for (const RootRow& row : rows) {
    EXPECT_EQ(platform::isRootPath(row.path, row.style), row.root)
        << styleName(row.style) << row.path;
  }
}

// An input path and the exact text resolveDots must return for it.
struct TextRow {
  PathStyle style;
  const char* path;
  const char* expected;
};

// Only the text decides: "<link>/." is the link and "<link>/.." the folder
// holding it, whatever the link points to.
TEST(Paths, DotsAreResolvedByTheText) {
  // Worked cases: a trailing separator survives ("link/./" gives "link/"), a ".." above the root
  // is dropped ("/../../opt" gives "/opt"), and doubled separators are kept unless a ".." removes
  // the segment between them. A relative path that cancels out becomes ".", while spare ".."
  // segments stay in relative paths ("C:Sim\..\.." gives "C:.."). Names that merely contain dots,
  // such as "a..b", are untouched. A UNC path never climbs above its share.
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

// Absolute means the path does not depend on any current folder. So the Windows-style "\Sim" and
// "/Sim" (current drive) and "C:Sim" (current folder of C:) are not absolute. A UNC path needs
// both server and share, "\\?\C:" needs its separator, and "1:" is no drive. A leading blank makes
// a POSIX path relative.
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
  // Anonymous row type; `depth` is the number of key levels registryKeyDepth must count.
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
  // Rows show the POSIX style splits on both slash kinds and ignores blank and "." segments, with
  // ".." removing one level. The Windows style splits only on backslashes, so
  // "SOFTWARE\Vendor/Product" is 2 levels. Slash-only keys such as "/" or "/\/" still count 0.
  for (const auto& row : rows) {
    // The key is quoted in the failure message so that empty or blank-only keys stay visible.
    EXPECT_EQ(platform::registryKeyDepth(row.key, row.style), row.depth)
        << styleName(row.style) << '"' << row.key << '"';
  }
}

// folderPart keeps the trailing separator; a drive-relative name yields just its drive, and a bare
// name yields empty text.
TEST(Paths, FolderAndFileNameParts) {
  EXPECT_EQ(platform::folderPart("D:\\Sim\\Scenery.cfg", PathStyle::Windows), "D:\\Sim\\");
  EXPECT_EQ(platform::folderPart("D:Scenery.cfg", PathStyle::Windows), "D:");
  EXPECT_EQ(platform::folderPart("Scenery.cfg", PathStyle::Windows), "");
  EXPECT_EQ(platform::folderPart("/sim/Scenery.cfg", PathStyle::Posix), "/sim/");
  // A backslash is an ordinary character in a POSIX name.
  EXPECT_EQ(platform::folderPart("/sim/a\\b", PathStyle::Posix), "/sim/");
  // fileNamePart yields the text after the last separator of the path's style.
  EXPECT_EQ(platform::fileNamePart("D:\\Sim\\Addon\\Uninstall.exe", PathStyle::Windows),
            "Uninstall.exe");
  EXPECT_EQ(platform::fileNamePart("/opt/addon/Uninstall.run", PathStyle::Posix), "Uninstall.run");
}

// In the Windows style, each character a name cannot hold becomes one "_", so the length is
// unchanged: here "/ : \" < > | * ? \\" all map to "_".
TEST(Paths, FileNameSafeReplacesWhatANameCannotHold) {
  EXPECT_EQ(platform::fileNameSafe("AC/DC: \"Airport\" <1>|2*?\\", PathStyle::Windows),
            "AC_DC_ _Airport_ _1__2___");
  // The tab is a control character and is replaced like the others.
  EXPECT_EQ(platform::fileNameSafe(std::string("tab\there", 8), PathStyle::Windows), "tab_here");
  // In the POSIX style only "/" is replaced; ":" and quotes stay.
  EXPECT_EQ(platform::fileNameSafe("AC/DC: \"Airport\"", PathStyle::Posix), "AC_DC: \"Airport\"");
  // Bytes above 0x7F, such as Windows-1252 letters, pass through untouched.
  EXPECT_EQ(platform::fileNameSafe("Fl\xFCgh\xE4"
                                   "fen",
                                   PathStyle::Windows),
            "Fl\xFCgh\xE4"
            "fen");
}

struct NameRow {
  const char* name;
  // The POSIX style is always expected to leave the name unchanged, so no column is needed for it.
  const char* windows;  // what fileNameSafe makes of it in the Windows style
};

// A name whose part before its first "." is a device's name opens the device
// on Windows, whatever its case and extension: each gets a "_" after the
// device's name. Every other name, the near misses included, stays as it
// is, and nothing changes in the POSIX style.
TEST(Paths, FileNameSafeNeverNamesADevice) {
  // Device names match without regard to case and take "_" after the stem, before the first ".".
  // That covers COM and LPT with digits 1 to 9 or superscripts one to three, and CONIN$ and
  // CONOUT$. Trailing blanks in the stem still count as a device, so "NUL .txt" becomes "NUL_
  // .txt". COM0, COM10, a leading blank, and a device name used only as an extension are ordinary
  // names.
  const NameRow rows[] = {
      {"NUL", "NUL_"},
      {"Nul.Airport - items not removed.txt", "Nul_.Airport - items not removed.txt"},
      {"CON", "CON_"},
      {"con.txt", "con_.txt"},
      {"PRN.Field.cfg", "PRN_.Field.cfg"},
      {"aUx.Base", "aUx_.Base"},
      {"CONIN$.log", "CONIN$_.log"},
      {"conout$", "conout$_"},
      {"COM1.Field - items not removed.txt", "COM1_.Field - items not removed.txt"},
      {"com2.x", "com2_.x"},
      {"Com3", "Com3_"},
      {"COM4.Airport", "COM4_.Airport"},
      {"COM5.Airport", "COM5_.Airport"},
      {"COM6.Airport", "COM6_.Airport"},
      {"COM7.Airport", "COM7_.Airport"},
      {"COM8.Airport", "COM8_.Airport"},
      {"COM9.Airport", "COM9_.Airport"},
      {"LPT1.Airport", "LPT1_.Airport"},
      {"lpt2", "lpt2_"},
      {"Lpt3.a.b", "Lpt3_.a.b"},
      {"LPT4.Airport", "LPT4_.Airport"},
      {"LPT5.Airport", "LPT5_.Airport"},
      {"LPT6.Airport", "LPT6_.Airport"},
      {"LPT7.Airport", "LPT7_.Airport"},
      {"LPT8.Airport", "LPT8_.Airport"},
      {"LPT9.Airport", "LPT9_.Airport"},
      // Superscript one to three, in Windows-1252 and in UTF-8.
      {"COM\xB9.Airport", "COM\xB9_.Airport"},
      {"com\xB2", "com\xB2_"},
      {"LPT\xB3.txt", "LPT\xB3_.txt"},
      {"LPT\xC2\xB9.txt", "LPT\xC2\xB9_.txt"},
      // Blanks at the end of the part before the "." do not save it.
      {"NUL .txt", "NUL_ .txt"},
      {"Com1  .Field", "Com1_  .Field"},
      // Characters a name cannot hold go first: "NUL:x" is the name "NUL_x".
      {"NUL:x", "NUL_x"},
      {"Aux<1>.txt", "Aux_1_.txt"},
      // Near misses are names of files.
      {"NULL.txt", "NULL.txt"},
      {"Nul Airport.txt", "Nul Airport.txt"},
      {"CON - items not removed.txt", "CON - items not removed.txt"},
      {"COM10.txt", "COM10.txt"},
      {"COM0.txt", "COM0.txt"},
      {"LPT.txt", "LPT.txt"},
      {"COMA.txt", "COMA.txt"},
      {"Airport.NUL", "Airport.NUL"},
      {".NUL", ".NUL"},
      {" NUL.txt", " NUL.txt"},
      {"Backup_of_scenery_cfg_(Nul.Airport).cfg", "Backup_of_scenery_cfg_(Nul.Airport).cfg"},
      {"", ""},
  };
  for (const NameRow& row : rows) {
    // The same row is checked in both styles.
    EXPECT_EQ(platform::fileNameSafe(row.name, PathStyle::Windows), row.windows) << row.name;
    EXPECT_EQ(platform::fileNameSafe(row.name, PathStyle::Posix), row.name) << row.name;
    // The run log refuses what would open a device by the same rule.
    if (std::string_view(row.name).find_first_of(":<>") == std::string_view::npos) {
      // namesWindowsDevice must be true exactly when fileNameSafe appended its "_" for a device.
      EXPECT_EQ(platform::namesWindowsDevice(row.name), std::string(row.windows) != row.name)
          << row.name;
    }
  }
}

// What a folder's deletion left is named only when it lies below the
// folder: never a place "." or ".." leads to out of it or back to it. Its
// folders are named from its own up to the top.
TEST(Paths, WhatLiesBelowAFolderAndTheFoldersOnTheWay) {
  // `below` is what liesBelow must return; `folders` is what foldersUpTo must return, nearest
  // folder first and ending with `top`, or empty when the path is not below it.
  const struct {
    PathStyle style;
    const char* path;
    const char* top;
    bool below;
    std::vector<std::string> folders;
  } rows[] = {
      {PathStyle::Posix, "/a/b/c.txt", "/a", true, {"/a/b", "/a"}},
      {PathStyle::Posix, "/a/c.txt", "/a", true, {"/a"}},
      {PathStyle::Posix, "/a", "/a", false, {}},
      {PathStyle::Posix, "/ab/c.txt", "/a", false, {}},
      {PathStyle::Posix, "/a/../b/c.txt", "/a", false, {}},
      {PathStyle::Posix, "/a/./c.txt", "/a", false, {}},
      {PathStyle::Posix, "/a/b\\c.txt", "/a", true, {"/a"}},
      {PathStyle::Windows, "C:\\a\\b/c.txt", "C:\\a", true, {"C:\\a\\b", "C:\\a"}},
      {PathStyle::Windows, "C:\\a\\..\\c.txt", "C:\\a", false, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::liesBelow(row.path, row.top, row.style), row.below) << row.path;
    EXPECT_EQ(platform::foldersUpTo(row.path, row.top, row.style), row.folders) << row.path;
  }
  // The Windows style counts both slash kinds, giving 3; the POSIX style counts only "/", giving
  // 1.
  EXPECT_EQ(platform::separatorCount("C:\\a/b\\c", PathStyle::Windows), 3u);
  EXPECT_EQ(platform::separatorCount("C:\\a/b\\c", PathStyle::Posix), 1u);
}

}  // namespace
