// How the Linux window shows 8-bit texts: UTF-8 as it is, anything else read
// as Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "app/gtk/display_text.h"

namespace {

using app::gtk::displayText;
using app::gtk::isUtf8;

// Each row pairs an 8-bit text with the exact UTF-8 the window must show. A text with any invalid
// sequence (cut short, overlong, a surrogate, beyond U+10FFFF) is read whole as Windows-1252, so
// its valid sequences are converted as well.
TEST(DisplayText, TextsThatAreNotUtf8AreReadAsWindows1252) {
  struct Row {
    const char* why;
    // `why` names the row in the failure message, since the rows share one loop.
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"ASCII", "My Airfield", "My Airfield"},
      {"UTF-8 stays", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9B\xA9",
       "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9B\xA9"},
      {"Latin-1 letters",
       "M\xFCller Flugh\xE4"
       "fen",
       "M\xC3\xBCller Flugh\xC3\xA4"
       "fen"},
      {"the upper half's first and last", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"1252's own characters", "\x80 \x8A\x9F \x93quoted\x94 \x99",
       "\xE2\x82\xAC \xC5\xA0\xC5\xB8 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x84\xA2"},
      {"unassigned bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"one stray byte makes the whole text 1252", "\xC3\xBC and \xFC",
       "\xC3\x83\xC2\xBC and \xC3\xBC"},
      {"a sequence cut short", "abc\xE2\x82", "abc\xC3\xA2\xE2\x80\x9A"},
      {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    const std::string shown = displayText(row.text);
    EXPECT_EQ(shown, row.shown) << row.why;
    // Checked for every row, including those passed through as they are, so no input yields output
    // the window cannot take as UTF-8.
    EXPECT_TRUE(isUtf8(shown)) << row.why;
  }
}

}  // namespace
