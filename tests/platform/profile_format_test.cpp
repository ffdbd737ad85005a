// The profile parser on input no installer writes: garbage, NUL bytes, huge
// files. It must give what the rules give and never read out of bounds (the
// sanitizer build and the fuzz target watch the latter).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/profile_format.h"

namespace {

using platform::profile::Document;
using namespace std::string_literals;

TEST(ProfileFormat, GarbageAndNulBytesGiveWhatTheRulesGive) {
  // Names and values end at their first NUL; a nameless entry is a key.
  const std::string bytes =
      "\x00\xFF\r\n[Se\x00"
      "ct]\r\nk\x00y=v\x00l\r\n\x00\r\n=nameless\r\n[\r\n]\r\n"s;
  const Document document(bytes);
  EXPECT_EQ(document.sectionNames(), (std::vector<std::string>{"Se"}));
  EXPECT_EQ(document.keyNames("Se"), (std::vector<std::string>{"k", ""}));
  EXPECT_EQ(document.value("Se", "k"), "v");
  EXPECT_EQ(document.value("Se", ""), "nameless");
}

TEST(ProfileFormat, Utf16NarrowsEachRunOfTextAndErasesInPlace) {
  // Code units: a surrogate pair, a lone surrogate, CR LF, an odd last byte.
  const std::string bytes =
      "\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x3D\xD8\x00\xDE\0\xD8\r\0\n\0"
      "[\0T\0]\0\n\0\x7F"s;
  const Document document(bytes);
  EXPECT_TRUE(document.isUtf16());
  EXPECT_EQ(document.sectionNames(), (std::vector<std::string>{"S", "T"}));
  EXPECT_EQ(document.value("S", "k"), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(document.withoutSections({"S"}), "\xFF\xFE[\0T\0]\0\n\0\x7F"s);
  EXPECT_EQ(document.withoutSections({"T"}), bytes.substr(0, bytes.size() - 9) + "\x7F");
  // A narrowing of its own, as the Windows build hands in the system code
  // page's: here one "?" for every unit past ASCII.
  const Document ascii(bytes, [](std::u16string_view text) {
    std::string narrow;
    for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
    return narrow;
  });
  EXPECT_EQ(ascii.value("S", "k"), "???");
}

// The plain reading of the rules: the first section of the name, in it the
// first entry of the name.
std::optional<std::string> firstMatch(const Document& document, std::string_view section,
                                      std::string_view key) {
  using platform::profile::equalsIgnoringCase;
  for (const auto& candidate : document.sections()) {
    if (!equalsIgnoringCase(candidate.name, section)) continue;
    for (const auto& entry : candidate.entries) {
      if (!equalsIgnoringCase(entry.name, key)) continue;
      if (!entry.hasValue) return std::nullopt;
      std::string_view value = entry.value;
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

TEST(ProfileFormat, RandomBytesReadAsThePlainRulesSay) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<std::size_t>(random() % 4096), '\0');
    for (char& c : bytes)
      c = "[]=;\r\n \"'aB\x00\xEF\xBB\xBF"
          "b"[random() % 16];
    const Document document(bytes);
    for (const std::string& section : document.sectionNames()) {
      std::vector<std::string> lines;
      for (const std::string& key : document.keyNames(section)) {
        EXPECT_EQ(document.value(section, key), firstMatch(document, section, key));
        lines.push_back(key + "=" + firstMatch(document, section, key).value_or(""));
      }
      EXPECT_EQ(document.entryLines(section), lines);
    }
    // Erasing every section leaves at most the bytes before the first one.
    const std::string rest = document.withoutSections(document.sectionNames());
    EXPECT_LE(rest.size(), bytes.size());
    EXPECT_TRUE(Document(rest).sectionNames().empty());
  }
}

TEST(ProfileFormat, NoSectionsAndLinesWithoutEquals) {
  const Document document("just a line\nk=v\n");
  EXPECT_TRUE(document.sectionNames().empty());
  EXPECT_EQ(document.value("", "k"), "v") << "lines before any section are nameless";
  EXPECT_EQ(Document("[S]\njust a line\n").keyNames("S"), std::vector<std::string>{});
}

TEST(ProfileFormat, FiftyMegabytesOfEntries) {
  std::string bytes = "[File]\r\n";
  const std::string line =
      "entry-with-a-rather-long-key-name-number=C:\\Some\\Folder\\file.bin\r\n";
  std::size_t lines = 0;
  for (; bytes.size() < 50u * 1024 * 1024; ++lines) bytes += line;
  bytes += "last=end";
  const Document document(std::move(bytes));
  const std::vector<std::string> keys = document.keyNames("File");
  EXPECT_EQ(keys.size(), lines + 1);
  EXPECT_EQ(document.value("File", "last"), "end");
}

}  // namespace

// A section's entry lines live in one block of text: a copy must hold its
// own (the original may be gone before it is read), a repeated key reads
// the longer value of its first entry (more than the section's own bytes),
// and every line, empty ones included, keeps its bounds.
TEST(ProfileFormat, EntryLinesHoldTheirOwnText) {
  std::optional<platform::EntryLines> copy;
  {
    const Document document("[S]\n1=\"a long first value\"\n2=\n1=x\n=\n"s);
    const platform::EntryLines lines = document.entryLines("S");
    copy = lines;
  }
  EXPECT_EQ(*copy,
            (std::vector<std::string>{"1=a long first value", "2=", "1=a long first value", "="}));
  EXPECT_EQ(std::count_if(copy->begin(), copy->end(),
                          [](std::string_view line) { return line.starts_with("1="); }),
            2);
  platform::EntryLines built{"", "k=v"};
  built.push_back("");
  EXPECT_EQ(built, (std::vector<std::string>{"", "k=v", ""}));
  EXPECT_EQ(built.end() - built.begin(), 3);
}
