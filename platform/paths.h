// Path rules of the uninstall log, for both path styles, so that the Windows
// rules can be tested on any machine. Paths are 8-bit texts used as the log
// gives them; nothing here touches the file system or normalises a path.
#pragma once

#include <string>
#include <string_view>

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

// The name with every character that a file name cannot hold on the platform
// replaced by "_".
std::string fileNameSafe(std::string_view name, PathStyle style);

}  // namespace platform
