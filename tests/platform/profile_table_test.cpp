// The behaviour table of the profile-file service. The same rows run against
// every System the build has: the Linux layer natively, the Win32 layer in the
// Windows test program under Wine. Both read and erase through the same
// parser; their rules are those of Windows' own profile service, checked
// against it, except where a row says why ours differ. Where the two layers
// differ (the 8-bit code page a UTF-16 file is narrowed to), the row says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/profile_format.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempFolder;
using namespace std::string_literals;

enum class Ask { Sections, Keys, Value, Erase };

struct ProfileRow {
  const char* what;
  std::string file;  // the file's bytes
  Ask ask;
  std::string section;  // for Keys and Value; for Erase, "|"-separated names
  std::string key;      // for Value
  // Lists are "|"-joined; a value reads "<absent>" when there is none; Erase
  // expects the file's bytes afterwards.
  std::string expected;
  // Set where the Win32 layer gives another result, with the reason in `why`.
  std::optional<std::string> expectedWin32 = std::nullopt;
  const char* why = "";
};

// The text as a UTF-16 file with its byte-order mark; each character of the
// text (bytes taken as Latin-1) is one code unit.
std::string utf16(std::string_view text, bool bigEndian = false) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    const char high = '\0';
    bytes += bigEndian ? high : c;
    bytes += bigEndian ? c : high;
  }
  return bytes;
}

std::string repeated(const std::string& format, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = format;
    const std::size_t at = line.find('#');
    line.replace(at, 1, std::to_string(i));
    text += line;
  }
  return text;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "|" : "") + items[i];
  return text;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// 2,000 section names and 3,000 keys: both lists are far longer than 16 KB.
const std::string kManySections = repeated("[Area.with.a.long.name.#]\r\nTitle=T#\r\n", 2000);
const std::string kManySectionNames = [] {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("Area.with.a.long.name." + std::to_string(i));
  return joined(names);
}();
const std::string kManyKeys = "[File]\r\n" + repeated("key-number-#=value\r\n", 3000);
const std::string kManyKeyNames = [] {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("key-number-" + std::to_string(i));
  return joined(names);
}();
const std::string kLongValue(3000, 'v');

std::vector<ProfileRow> rows() {
  return {
      // --- section names ---
      {"sections in file order", "[B]\r\n[a]\r\n[C]\r\n", Ask::Sections, "", "", "B|a|C"},
      {"a repeated section is listed again", "[A]\n[B]\n[a]\n", Ask::Sections, "", "", "A|B|a"},
      {"blanks around a section name are trimmed", "  [ Spaced Name ]  \n", Ask::Sections, "", "",
       "Spaced Name"},
      {"a \"[\" line without \"]\" starts no section", "[A]\n[Broken\nk=v\n", Ask::Sections, "", "",
       "A"},
      {"entries before the first section belong to none", "k=v\n[A]\nx=1\n", Ask::Sections, "", "",
       "A"},
      {"an empty file has no sections", "", Ask::Sections, "", "", ""},
      {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBF[General]\r\nName=X\r\n", Ask::Sections,
       "", "", "General"},
      {"section names are never cut", kManySections, Ask::Sections, "", "", kManySectionNames},

      // --- key names ---
      {"keys in file order, not sorted", "[S]\r\n3=c\r\n1=a\r\n2=b\r\n", Ask::Keys, "S", "",
       "3|1|2"},
      {"a line without \"=\" is not a key", "[S]\nplain line\nk=v\n", Ask::Keys, "S", "", "k"},
      {"a comment line is not a key", "[S]\n;k=1\nk=v\n", Ask::Keys, "S", "", "k"},
      {"section names match without regard to case", "[Path]\n1=a\n", Ask::Keys, "PATH", "", "1"},
      {"a repeated key is listed twice", "[S]\nk=1\nk=2\n", Ask::Keys, "S", "", "k|k"},
      {"a missing section has no keys", "[S]\nk=1\n", Ask::Keys, "T", "", ""},
      {"only the first of repeated sections is read", "[S]\na=1\n[T]\n[S]\nb=2\n", Ask::Keys, "S",
       "", "a"},
      {"CR alone ends a line", "[S]\rk=v\rj=w", Ask::Keys, "S", "", "k|j"},
      {"LF alone ends a line and the last line may lack one", "[S]\nk=v\nj=w", Ask::Keys, "S", "",
       "k|j"},
      {"blanks around a key are trimmed", "[S]\n  k  =v\n", Ask::Keys, "S", "", "k"},
      {"key names are never cut", kManyKeys, Ask::Keys, "File", "", kManyKeyNames},

      // --- values ---
      {"a value holding \"=\" is returned whole", "[S]\n1=C:\\A=B\n", Ask::Value, "S", "1",
       "C:\\A=B"},
      {"blanks around a value are trimmed, inner ones kept", "[S]\nk =  v  w  \n", Ask::Value, "S",
       "k", "v  w"},
      {"one pair of double quotes is removed", "[S]\nk=\"a b\"\n", Ask::Value, "S", "k", "a b"},
      {"one pair of single quotes is removed", "[S]\nk='a'\n", Ask::Value, "S", "k", "a"},
      {"only the outer pair of quotes is removed", "[S]\nk=\"\"a\"\"\n", Ask::Value, "S", "k",
       "\"a\""},
      {"an unmatched quote stays", "[S]\nk=\"a\n", Ask::Value, "S", "k", "\"a"},
      {"an empty value is present", "[S]\nk=\n", Ask::Value, "S", "k", ""},
      {"an absent key has no value", "[S]\nk=1\n", Ask::Value, "S", "j", "<absent>"},
      {"a line without \"=\" has no value", "[S]\nplain\n", Ask::Value, "S", "plain", "<absent>"},
      {"key names match without regard to case", "[S]\nRun-File=x\n", Ask::Value, "s", "RUN-FILE",
       "x"},
      {"the first of repeated keys wins", "[S]\nk=1\nk=2\n", Ask::Value, "S", "k", "1"},
      {"8-bit bytes pass through unchanged",
       "[S]\nk=Fl\xFCgh\xE4"
       "fen\n",
       Ask::Value, "S", "k",
       "Fl\xFCgh\xE4"
       "fen"},
      {"a long value is never cut", "[S]\nk=" + kLongValue + "\n", Ask::Value, "S", "k",
       kLongValue},
      {"a value after a byte-order mark", "\xEF\xBB\xBF[General]\r\nName=X\r\n", Ask::Value,
       "General", "Name", "X"},

      // --- erasing sections ---
      {"a middle section is erased, every other byte kept",
       "[A]\r\na = 1\r\n\r\n[B]\r\nb=2\r\n\r\n[C]\r\nc=3\r\n", Ask::Erase, "B", "",
       "[A]\r\na = 1\r\n\r\n[C]\r\nc=3\r\n"},
      {"the last section is erased", "[A]\nx=1\n[B]\ny=2", Ask::Erase, "B", "", "[A]\nx=1\n"},
      {"erasing matches without regard to case", "[A]\r\n[Area.002]\r\nTitle=X\r\n", Ask::Erase,
       "AREA.002", "", "[A]\r\n"},
      {"the first of repeated sections is erased", "[S]\r\na=1\r\n[S]\r\nb=2\r\n", Ask::Erase, "S",
       "", "[S]\r\nb=2\r\n"},
      {"two sections in one call", "[A]\r\n[B]\r\n[C]\r\n[D]\r\n", Ask::Erase, "D|B", "",
       "[A]\r\n[C]\r\n"},
      {"comments and odd lines elsewhere are kept", "; library\n[A]\nplain\n[B]\ny=2\n", Ask::Erase,
       "B", "", "; library\n[A]\nplain\n"},
      {"a byte-order mark is kept", "\xEF\xBB\xBF[A]\r\n[B]\r\n", Ask::Erase, "A", "",
       "\xEF\xBB\xBF[B]\r\n"},
      {"erasing a missing section changes nothing", "[A]\nx=1\n", Ask::Erase, "Z", "",
       "[A]\nx=1\n"},

      // --- lines without a name: an entry like any other. Windows' service
      // ends its key list at the empty name and drops every entry after it
      // without a word; in a "Path" list that would leave folders behind. ---
      {"a nameless line is listed and the entries after it too", "[Path]\n1=a\n=b\n2=c\n",
       Ask::Keys, "Path", "", "1||2"},
      {"a nameless line has its value", "[Path]\n1=a\n = b\n", Ask::Value, "Path", "", "b"},

      // --- NUL bytes: a name or value ends at the first one, as Windows'
      // service hands back a NUL-terminated text ---
      {"a NUL ends a key name", "[A]\r\nTitle\0x=My Airfield\r\n"s, Ask::Value, "A", "Title",
       "My Airfield"},
      {"a NUL ends a value", "[S]\nk=ab\0cd\n"s, Ask::Value, "S", "k", "ab"},
      {"a NUL ends a section name", "[Sec\0junk]\nk=v\n"s, Ask::Sections, "", "", "Sec"},
      {"a NUL line ends nothing after it", "[S]\n\0\nk=v\n"s, Ask::Keys, "S", "", "k"},

      // --- UTF-16 files, read as Windows reads them ---
      {"a UTF-16LE file has its sections", utf16("[General]\r\nName=X\r\n[Path]\r\n"),
       Ask::Sections, "", "", "General|Path"},
      {"a UTF-16LE file has its values", utf16("[General]\r\nName=My Airfield\r\n"), Ask::Value,
       "General", "Name", "My Airfield"},
      {"a UTF-16BE file is read too", utf16("[S]\nk=v\n", true), Ask::Value, "S", "k", "v"},
      {"a UTF-16 value is narrowed to the 8-bit text",
       utf16("[S]\nk=Fl\xFCgh\xE4"
             "fen\n"),
       Ask::Value, "S", "k",
       "Fl\xC3\xBCgh\xC3\xA4"
       "fen",
       "Fl\xFCgh\xE4"
       "fen",
       "the POSIX build's 8-bit text is UTF-8, Windows' the system code page (1252 here)"},
      {"a UTF-16LE erase keeps UTF-16, its mark and every other byte",
       utf16("[A]\r\nTitle=a\r\n\r\n[B]\r\nTitle=b\r\n[C]\r\n"), Ask::Erase, "B", "",
       utf16("[A]\r\nTitle=a\r\n\r\n[C]\r\n")},
      {"a UTF-16LE erase of the last section", utf16("[A]\nx=\xE9\n[B]\ny=2"), Ask::Erase, "B", "",
       utf16("[A]\nx=\xE9\n")},
  };
}

class ProfileTable : public ::testing::TestWithParam<ProfileRow> {};

TEST_P(ProfileTable, BehavesAsTheRowSays) {
  const ProfileRow& row = GetParam();
  TempFolder folder;
  const std::string path = folder / "profile.ini";
  testing_support::writeFile(path, row.file);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const bool win32 = system->pathStyle() == platform::PathStyle::Windows;
  const std::string& expected = (win32 && row.expectedWin32) ? *row.expectedWin32 : row.expected;

  std::string actual;
  switch (row.ask) {
    case Ask::Sections:
      actual = joined(system->openProfile(path)->sectionNames());
      break;
    case Ask::Keys:
      actual = joined(system->openProfile(path)->keyNames(row.section));
      break;
    case Ask::Value:
      actual = system->openProfile(path)->value(row.section, row.key).value_or("<absent>");
      break;
    case Ask::Erase:
      ASSERT_TRUE(system->eraseProfileSections(path, split(row.section)));
      actual = testing_support::readFile(path);
      break;
  }
  EXPECT_EQ(actual, expected) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProfileTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<ProfileRow>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             const bool alnum = (*c >= 'a' && *c <= 'z') ||
                                                (*c >= 'A' && *c <= 'Z') ||
                                                (*c >= '0' && *c <= '9');
                             if (alnum) {
                               name += *c;
                             } else if (!name.empty() && name.back() != '_') {
                               name += '_';
                             }
                           }
                           while (!name.empty() && name.back() == '_') name.pop_back();
                           return name;
                         });

// A missing file reads as empty and is no error.
TEST(ProfileService, MissingFileReadsAsEmpty) {
  TempFolder folder;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::unique_ptr<platform::ProfileReader> reader = system->openProfile(folder / "none.ini");
  EXPECT_TRUE(reader->sectionNames().empty());
  EXPECT_TRUE(reader->keyNames("S").empty());
  EXPECT_FALSE(reader->value("S", "k").has_value());
}

// A read-only file is never rewritten.
TEST(ProfileService, ReadOnlyFileStaysAsItWas) {
  TempFolder folder;
  const std::string path = folder / "Scenery.cfg";
  const std::string bytes = "[A]\r\nTitle=a\r\n[B]\r\nTitle=b\r\n";
  testing_support::writeFile(path, bytes);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  ASSERT_TRUE(system->setFileAttributes(path, platform::kAttributeReadOnly));
  EXPECT_FALSE(system->eraseProfileSections(path, {"A"}));
  EXPECT_EQ(testing_support::readFile(path), bytes);
}

}  // namespace

namespace {

// Input no installer writes, through the platform's own file layer: what the
// layer reads and erases is exactly what the parser gives for the same bytes.
TEST(ProfileService, GarbageReadsAndErasesAsTheParserSays) {
  TempFolder folder;
  const std::string path = folder / "garbage.ini";
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(static_cast<std::size_t>(random() % 3000), '\0');
    for (char& c : bytes)
      c = "[]=;\r\n \"'aB\x00\xEF\xBB\xBF"
          "b"[random() % 16];
    if (!bytes.empty() && (bytes[0] == '\xEF')) bytes[0] = 'x';  // no byte-order mark
    testing_support::writeFile(path, bytes);
    const platform::profile::Document expected(bytes);
    const std::unique_ptr<platform::ProfileReader> reader = system->openProfile(path);
    ASSERT_EQ(reader->sectionNames(), expected.sectionNames()) << "round " << round;
    for (const std::string& section : expected.sectionNames()) {
      EXPECT_EQ(reader->entryLines(section), expected.entryLines(section)) << "round " << round;
    }
    const std::vector<std::string> some = {
        expected.sectionNames().empty() ? std::string("none") : expected.sectionNames().back()};
    ASSERT_TRUE(system->eraseProfileSections(path, some)) << "round " << round;
    EXPECT_EQ(testing_support::readFile(path), expected.withoutSections(some)) << "round " << round;
  }
}

TEST(ProfileService, FiftyMegabytesOfEntriesAreReadWhole) {
  TempFolder folder;
  const std::string path = folder / "Uninstall.log";
  std::string bytes = "[File]\r\n";
  const std::string line =
      "entry-with-a-rather-long-key-name-number=C:\\Some\\Folder\\file.bin\r\n";
  std::size_t lines = 0;
  for (; bytes.size() < 50u * 1024 * 1024; ++lines) bytes += line;
  bytes += "last=end";
  testing_support::writeFile(path, bytes);
  bytes.clear();
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const platform::EntryLines entries = system->openProfile(path)->entryLines("File");
  ASSERT_EQ(entries.size(), lines + 1);
  EXPECT_EQ(entries.back(), "last=end");
}

// A disk with no room for the new library: the erase fails and the library
// stays byte for byte, with nothing left beside it. Needs a folder on a small
// file system, named by $UNINSTALLER_TEST_SMALL_DISK (the test scripts mount
// one); the test fills it up itself.
TEST(ProfileService, AFullDiskLeavesTheLibraryAsItWas) {
  const char* small = std::getenv("UNINSTALLER_TEST_SMALL_DISK");
  if (small == nullptr || *small == '\0') {
    GTEST_SKIP() << "UNINSTALLER_TEST_SMALL_DISK names no folder on a small file system";
  }
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::string folder = std::string(small) + system->separator();
  const std::string library = folder + "Scenery.cfg";
  const std::string filler = folder + "filler.bin";
  std::string bytes = "[General]\r\nTitle=Library\r\n";
  for (int i = 0; bytes.size() < 200 * 1024; ++i) {
    bytes += "[Area." + std::to_string(i) + "]\r\nTitle=Area " + std::to_string(i) + "\r\n";
  }
  testing_support::writeFile(library, bytes);
  {
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  const bool erased = system->eraseProfileSections(library, {"Area.3"});
  system->deleteFile(filler);
  EXPECT_FALSE(erased);
  EXPECT_EQ(testing_support::readFile(library), bytes);
  std::size_t beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(small)) {
    beside += entry.path().filename() != "Scenery.cfg";
  }
  EXPECT_EQ(beside, 0u) << "a partial new library was left beside the old one";
  system->deleteFile(library);
}

}  // namespace
