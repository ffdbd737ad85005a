// The functions support unit: splitting hook fields, the folder test and the
// self-removal script.
#include <gtest/gtest.h>

#include <array>

#include "core/functions.h"
#include "tests/support/test_support.h"

namespace {

TEST(SplitFields, PartsBetweenDelimiters) {
  struct Row {
    const char* text;
    std::size_t stored;
    std::array<const char*, 5> slots;
  };
  // "-" slots show what the call left unwritten: an empty text stores one empty part, a trailing
  // "@" adds an empty last part, and text past five parts is dropped while the count stays 5.
  const Row rows[] = {
      {"a@b@@d", 4, {"a", "b", "", "d", "-"}},
      {"", 1, {"", "-", "-", "-", "-"}},
      {"a@", 2, {"a", "", "-", "-", "-"}},
      {"@", 2, {"", "", "-", "-", "-"}},
      {"lib@Run@1@2@3", 5, {"lib", "Run", "1", "2", "3"}},
      {"lib@Run@1@2@3@4@5", 5, {"lib", "Run", "1", "2", "3"}},
  };
  for (const Row& row : rows) {
    std::array<std::string, 5> slots;
    // Prefilling with "-" tells a slot SplitFields never wrote apart from one it set to an empty
    // part.
    slots.fill("-");
    EXPECT_EQ(core::SplitFields(row.text, "@", slots), row.stored) << row.text;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i], row.slots[i]) << row.text << " slot " << i;
    }
  }
}

// Only an existing folder counts: a file, a missing path and an empty path all give false.
TEST(FolderExists, OnlyForFolders) {
  testing_support::TempFolder folder;
  testing_support::writeFile(folder / "file", "x");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  EXPECT_TRUE(core::FolderExists(*system, folder.path()));
  EXPECT_FALSE(core::FolderExists(*system, folder / "file"));
  EXPECT_FALSE(core::FolderExists(*system, folder / "missing"));
  EXPECT_FALSE(core::FolderExists(*system, ""));
}

}  // namespace

namespace {

TEST(SelfRemovalScript, FiveQuotedLinesForTheCommandInterpreter) {
  // The script deletes the program, loops back to Label1 while it still exists, then removes its
  // folder and finally itself; every "%" is doubled so the interpreter keeps it literal.
  EXPECT_EQ(
      core::selfRemovalScript(platform::PathStyle::Windows, "C:\\Sim 100%\\Addon\\Uninstall.exe",
                              "C:\\Sim 100%\\Addon\\", "C:\\Users\\Jo Doe\\Temp\\uis1A2B.bat"),
      ":Label1\r\n"
      "del \"C:\\Sim 100%%\\Addon\\Uninstall.exe\"\r\n"
      "if Exist \"C:\\Sim 100%%\\Addon\\Uninstall.exe\" goto Label1\r\n"
      "rmdir \"C:\\Sim 100%%\\Addon\\\"\r\n"
      "del \"C:\\Users\\Jo Doe\\Temp\\uis1A2B.bat\"\r\n");
}

}  // namespace
