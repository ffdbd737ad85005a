// Path rules of the uninstall log, for both path styles, so that the Windows
// rules can be tested on any machine. Paths are 8-bit texts used as the log
// gives them; nothing here touches the file system or normalises a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PathStyle { Windows, Posix };

constexpr char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// Everything up to and including the last separator (on Windows also the
// drive colon); empty when the path has neither.
std::string folderPart(std::string_view path, PathStyle style);

// Everything after the last separator (or drive colon).
std::string fileNamePart(std::string_view path, PathStyle style);

// True when the path names the root of a file system, a drive or a share:
// "/", "C:\", "\", "\\server\share\", "\\?\C:\", also when spelt with
// doubled separators, "." or ".." components ("C:\Windows\..").
bool isRootPath(std::string_view path, PathStyle style);

// True when the path names one place whatever the current folder or drive:
// on POSIX it begins with "/"; on Windows it is rooted at a drive ("C:\") or a
// share ("\\server\share"), also behind "\\?\" or "\\.\". "C:folder", "C:",
// "\folder" (the current drive's), "folder", "." and ".." are not.
bool isAbsolutePath(std::string_view path, PathStyle style);

// The path with its "." and ".." components resolved by its text, as Windows
// resolves a path before any file system sees it: "." goes, ".." takes the
// component before it away and never climbs above the root ("/", "C:\",
// "\\server\share"). Links play no part: "<link>/.." names the folder that
// holds the link. Every other character stays as given; a path without such
// components comes back unchanged.
std::string resolveDots(std::string_view path, PathStyle style);

// The path without the separators at its end ("/" and, on Windows, "\"
// too); a root keeps one.
std::string withoutTrailingSeparators(std::string_view path, PathStyle style);

// The path as two paths of one place compare equal: its dots resolved,
// without trailing separators, and on Windows in lower case (ASCII) with "\"
// for "/", as Windows tells names apart.
std::string comparablePath(std::string_view path, PathStyle style);

// The key names of a registry key path, in order: components separated by
// "\" and, with slashSeparates, by "/" too; empty components are dropped
// ("\\SOFTWARE\\" gives SOFTWARE).
std::vector<std::string> registryKeyNames(std::string_view keyPath, bool slashSeparates = true);

// How many keys below HKEY_LOCAL_MACHINE a registry key path goes down: 0 for
// HKEY_LOCAL_MACHINE itself ("", "\", "//"), 1 for a key directly below it
// ("SOFTWARE", "\SOFTWARE\", "software//"). Components are separated by "\" and "/"
// (on Windows, where "/" can be part of a name, also by "\" alone: the
// shallower count holds). A component of blanks only and "." count as none
// and ".." takes one away, so that no spelling reaches a shallower key than
// counted.
std::size_t registryKeyDepth(std::string_view keyPath, PathStyle style);

// The name with every character that a file name cannot hold on the platform
// replaced by "_". On Windows a name that would open a device (its part
// before the first "." is NUL, CON, PRN, AUX, CONIN$, CONOUT$, COM1 to COM9
// or LPT1 to LPT9, in any case) gets a "_" right after the device's name:
// "Nul.Airport" is "Nul_.Airport". Every other name stays as it is, byte for
// byte. Give it the whole name, not a part that goes after other text.
std::string fileNameSafe(std::string_view name, PathStyle style);

// True when `path` lies below the folder `top` (given without separators at
// its end) by its text, and no "." or ".." on the way leads out of it or
// back to it.
bool liesBelow(std::string_view path, std::string_view top, PathStyle style);

// The folders that hold `path`, from its own up to `top`, each without a
// separator at its end; empty when it does not lie below `top`.
std::vector<std::string> foldersUpTo(std::string_view path, std::string_view top, PathStyle style);

// How many separators the path holds: how deep it lies.
std::size_t separatorCount(std::string_view path, PathStyle style);

// True when Windows takes the file name for a device, by the rule
// fileNameSafe keeps names from (NUL, CON, PRN, AUX, CONIN$, CONOUT$,
// COM1-9, LPT1-9 before the first dot, in any case).
bool namesWindowsDevice(std::string_view fileName);

// The text as one single-quoted word of the POSIX shell, every byte kept as
// it is ("'" closes the quote, is escaped and opens it again).
std::string shellQuoted(std::string_view text);

}  // namespace platform
