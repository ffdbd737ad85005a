// Path rules of the uninstall log, for both path styles.
#include "platform/paths.h"

#include <vector>

namespace platform {
namespace {

bool isSeparator(char c, PathStyle style) {
  // Windows accepts both slashes when it resolves a path.
  return style == PathStyle::Windows ? (c == '\\' || c == '/') : c == '/';
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits into components, dropping empty ones.
std::vector<std::string_view> components(std::string_view path, PathStyle style) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i], style)) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Resolves "." and ".." lexically; ".." at the top stays at the top, as it
// does at a root.
std::size_t remainingDepth(const std::vector<std::string_view>& parts, std::size_t from) {
  std::size_t depth = 0;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (depth > 0) --depth;
      continue;
    }
    ++depth;
  }
  return depth;
}

bool isWindowsRoot(std::string_view path) {
  constexpr PathStyle style = PathStyle::Windows;
  if (path.empty()) return false;
  // Device and long-path prefixes: \\?\ and \\.\ .
  if (path.size() >= 4 && isSeparator(path[0], style) && isSeparator(path[1], style) &&
      (path[2] == '?' || path[2] == '.') && isSeparator(path[3], style)) {
    std::string_view rest = path.substr(4);
    if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") &&
        isSeparator(rest[3], style)) {
      auto parts = components(rest.substr(4), style);
      return parts.size() <= 2 || remainingDepth(parts, 2) == 0;
    }
    return isWindowsRoot(rest);
  }
  // UNC: \\server\share is the root of the share.
  if (path.size() >= 2 && isSeparator(path[0], style) && isSeparator(path[1], style)) {
    auto parts = components(path, style);
    return parts.size() <= 2 || remainingDepth(parts, 2) == 0;
  }
  // Drive: "C:", "C:\", "C:\..", but "C:folder" is relative to the drive's
  // current folder, which may be its root only by accident.
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
    std::string_view rest = path.substr(2);
    if (rest.empty()) return true;
    if (!isSeparator(rest[0], style)) return false;
    return remainingDepth(components(rest, style), 0) == 0;
  }
  // "\" is the root of the current drive.
  if (isSeparator(path[0], style)) return remainingDepth(components(path, style), 0) == 0;
  return false;
}

bool isPosixRoot(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  return remainingDepth(components(path, PathStyle::Posix), 0) == 0;
}

std::size_t lastFolderEnd(std::string_view path, PathStyle style) {
  // The log's rule: the folder part ends at the last "\" or ":" on Windows.
  std::string_view delimiters = style == PathStyle::Windows ? "\\:" : "/";
  std::size_t pos = path.find_last_of(delimiters);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

}  // namespace

std::string folderPart(std::string_view path, PathStyle style) {
  return std::string(path.substr(0, lastFolderEnd(path, style)));
}

std::string fileNamePart(std::string_view path, PathStyle style) {
  return std::string(path.substr(lastFolderEnd(path, style)));
}

bool isRootPath(std::string_view path, PathStyle style) {
  return style == PathStyle::Windows ? isWindowsRoot(path) : isPosixRoot(path);
}

std::string fileNameSafe(std::string_view name, PathStyle style) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    bool bad = false;
    if (style == PathStyle::Windows) {
      bad = byte < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    } else {
      bad = c == '/' || c == '\0';
    }
    if (bad) c = '_';
  }
  return safe;
}

}  // namespace platform
