// Texts as the Linux window shows them. GTK takes UTF-8 only, but the log's
// texts are 8-bit texts as its installer wrote them, often in the Windows
// code page of Western Europe ("M\xfcller"): GTK shows such a text as boxes
// and refuses it as a tooltip. A text that is not UTF-8 is read as
// Windows-1252 for display. Toolkit-free.
#pragma once

#include <string>
#include <string_view>

namespace app::gtk {

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool isUtf8(std::string_view text);

// The text unchanged when it is UTF-8, otherwise each of its bytes read as
// Windows-1252 and written as UTF-8. The five bytes that code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of
// the same number, as Windows reads them.
std::string displayText(std::string_view text);

}  // namespace app::gtk
