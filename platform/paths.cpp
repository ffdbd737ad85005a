// Path rules of the uninstall log, for both path styles.
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {
namespace {

bool isSeparator(char c, PathStyle style) {
  // Windows accepts both slashes when it resolves a path.
  return style == PathStyle::Windows ? (c == '\\' || c == '/') : c == '/';
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool sameLetters(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// Windows opens a device, not a file, for a name whose part before its
// first "." (blanks at the end of that part left out) is a device's name, in
// any case and whatever the extension: "Nul.Airport - items not removed.txt"
// is the null device, "COM1.Field.txt" the serial port. The serial and
// printer ports count a superscript one to three as a digit too (the
// system's 8-bit code page, Windows-1252, and UTF-8 where that is the code
// page). The length of the device's name at the start of the name, or 0
// when it names a file.
std::size_t deviceNameLength(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (sameLetters(base, device)) return base.size();
  }
  if (base.size() < 4) return 0;
  if (!sameLetters(base.substr(0, 3), "COM") && !sameLetters(base.substr(0, 3), "LPT")) return 0;
  const std::string_view number = base.substr(3);
  for (const std::string_view digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "\xB9", "\xB2",
                                       "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (number == digit) return base.size();
  }
  return 0;
}

// The root part of a path, which "." and ".." leave as it is.
struct Root {
  std::size_t length = 0;  // the root with the separators right after it
  bool absolute = false;   // names one place whatever the current folder
  bool fixed = false;      // ".." cannot climb above it
};

std::size_t separatorsFrom(std::string_view path, std::size_t at, PathStyle style) {
  while (at < path.size() && isSeparator(path[at], style)) ++at;
  return at;
}

std::size_t componentEnd(std::string_view path, std::size_t at, PathStyle style) {
  while (at < path.size() && !isSeparator(path[at], style)) ++at;
  return at;
}

bool startsWithUnc(std::string_view rest) {
  return rest.size() >= 3 && (rest[0] == 'U' || rest[0] == 'u') &&
         (rest[1] == 'N' || rest[1] == 'n') && (rest[2] == 'C' || rest[2] == 'c') &&
         (rest.size() == 3 || isSeparator(rest[3], PathStyle::Windows));
}

// "server\share" from `at`: the share root is absolute when both are named.
Root shareRoot(std::string_view path, std::size_t at) {
  constexpr PathStyle style = PathStyle::Windows;
  const std::size_t serverEnd = componentEnd(path, at, style);
  const std::size_t shareBegin = separatorsFrom(path, serverEnd, style);
  const std::size_t shareEnd = componentEnd(path, shareBegin, style);
  const bool named = serverEnd > at && shareEnd > shareBegin && shareBegin > serverEnd;
  return {separatorsFrom(path, shareEnd, style), named, true};
}

Root windowsRoot(std::string_view path) {
  constexpr PathStyle style = PathStyle::Windows;
  const auto sep = [&](std::size_t i) { return i < path.size() && isSeparator(path[i], style); };
  const auto drive = [&](std::size_t i) {
    return i + 1 < path.size() && isDriveLetter(path[i]) && path[i + 1] == ':';
  };
  // "\\?\" and "\\.\" put a drive or a share behind them; anything else
  // there is a device, not a place in a file system.
  if (sep(0) && sep(1) && path.size() >= 3 && (path[2] == '?' || path[2] == '.') && sep(3)) {
    const std::size_t rest = 4;
    if (startsWithUnc(path.substr(rest)))
      return shareRoot(path, separatorsFrom(path, rest + 3, style));
    if (drive(rest)) {
      return sep(rest + 2) ? Root{separatorsFrom(path, rest + 2, style), true, true}
                           : Root{rest + 2, false, false};
    }
    return {rest, false, true};
  }
  if (sep(0) && sep(1)) return shareRoot(path, separatorsFrom(path, 2, style));
  if (drive(0)) {
    // "C:folder" goes on from the drive's current folder.
    return sep(2) ? Root{separatorsFrom(path, 2, style), true, true} : Root{2, false, false};
  }
  // "\folder" is rooted at the current drive, whichever that is.
  if (sep(0)) return {separatorsFrom(path, 0, style), false, true};
  return {};
}

Root rootOf(std::string_view path, PathStyle style) {
  if (style == PathStyle::Windows) return windowsRoot(path);
  if (!path.empty() && path[0] == '/') return {separatorsFrom(path, 0, style), true, true};
  return {};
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

namespace {

// Whether a component after the root is "." or "..": most paths hold none,
// and are their own resolution. Only a "." that starts a component can
// start one, and most paths hold a "." only before a file's extension.
bool holdsDotNames(std::string_view path, std::size_t rootLength, PathStyle style) {
  for (std::size_t at = path.find('.', rootLength); at != std::string_view::npos;
       at = path.find('.', at + 1)) {
    if (at > rootLength && !isSeparator(path[at - 1], style)) continue;
    std::size_t end = at + 1;
    if (end < path.size() && path[end] == '.') ++end;
    if (end == path.size() || isSeparator(path[end], style)) return true;
  }
  return false;
}

}  // namespace

bool isRootPath(std::string_view path, PathStyle style) {
  const Root root = rootOf(path, style);
  if (root.length == 0) return false;
  // Without "." or "..", a root is one that nothing but separators follows.
  if (!holdsDotNames(path, root.length, style))
    return separatorsFrom(path, root.length, style) == path.size();
  // What follows the root climbs back to it through "." and "..". Above a
  // root that is not fixed ("C:" and "C:folder" go on from the drive's
  // current folder) ".." leads where only the file system knows: such a
  // path is a root only when nothing follows.
  std::size_t depth = 0;
  bool follows = false;
  for (std::size_t at = separatorsFrom(path, root.length, style); at < path.size();
       at = separatorsFrom(path, at, style)) {
    const std::size_t end = componentEnd(path, at, style);
    const std::string_view name = path.substr(at, end - at);
    follows = true;
    if (name == "..") {
      if (depth > 0) --depth;
    } else if (name != ".") {
      ++depth;
    }
    at = end;
  }
  return root.fixed ? depth == 0 : !follows;
}

bool isAbsolutePath(std::string_view path, PathStyle style) { return rootOf(path, style).absolute; }

std::string resolveDots(std::string_view path, PathStyle style) {
  const Root root = rootOf(path, style);
  if (!holdsDotNames(path, root.length, style)) return std::string(path);
  // Each component with the separators before it, as given.
  struct Component {
    std::string_view separators;
    std::string_view name;
  };
  std::vector<Component> kept;
  bool changed = false;
  std::size_t at = root.length;
  std::string_view trailing;
  while (at < path.size()) {
    const std::size_t begin = separatorsFrom(path, at, style);
    if (begin == path.size()) {
      trailing = path.substr(at);
      break;
    }
    const std::size_t end = componentEnd(path, begin, style);
    const Component component{path.substr(at, begin - at), path.substr(begin, end - begin)};
    at = end;
    if (component.name == ".") {
      changed = true;
    } else if (component.name == "..") {
      changed = true;
      if (!kept.empty() && kept.back().name != "..") {
        kept.pop_back();
      } else if (!root.fixed) {
        // Above the current folder: only the file system knows where.
        kept.push_back(component);
      }
    } else {
      kept.push_back(component);
    }
  }
  if (!changed) return std::string(path);

  std::string resolved(path.substr(0, root.length));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) resolved += kept[i].separators;
    resolved += kept[i].name;
  }
  if (!kept.empty()) resolved += trailing;
  if (resolved.empty()) resolved = ".";
  return resolved;
}

std::string comparablePath(std::string_view path, PathStyle style) {
  std::string p = resolveDots(path, style);
  while (p.size() > 1 && isSeparator(p.back(), style)) p.pop_back();
  if (style == PathStyle::Windows) {
    for (char& c : p) {
      if (c == '/') c = '\\';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return p;
}

namespace {

std::size_t keyDepth(std::string_view keyPath, bool slashSeparates) {
  std::size_t depth = 0;
  for (const std::string& name : registryKeyNames(keyPath, slashSeparates)) {
    if (name.find_first_not_of(" \t") == std::string::npos || name == ".") continue;
    if (name == "..") {
      if (depth > 0) --depth;
    } else {
      ++depth;
    }
  }
  return depth;
}

}  // namespace

std::vector<std::string> registryKeyNames(std::string_view keyPath, bool slashSeparates) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= keyPath.size(); ++i) {
    if (i < keyPath.size() && keyPath[i] != '\\' && !(slashSeparates && keyPath[i] == '/'))
      continue;
    if (i > begin) names.emplace_back(keyPath.substr(begin, i - begin));
    begin = i + 1;
  }
  return names;
}

std::size_t registryKeyDepth(std::string_view keyPath, PathStyle style) {
  // Windows takes "/" as part of a key's name, yet "/" or "\\/" read as the
  // root to anyone writing a log: the shallower count is the one that holds.
  const std::size_t bothSeparate = keyDepth(keyPath, true);
  return style == PathStyle::Posix ? bothSeparate
                                   : std::min(bothSeparate, keyDepth(keyPath, false));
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
  if (style == PathStyle::Windows) {
    const std::size_t device = deviceNameLength(safe);
    if (device != 0) safe.insert(device, 1, '_');
  }
  return safe;
}

bool liesBelow(std::string_view path, std::string_view top, PathStyle style) {
  if (path.size() <= top.size() + 1 || !path.starts_with(top) ||
      !isSeparator(path[top.size()], style)) {
    return false;
  }
  for (std::size_t at = top.size(); at < path.size();) {
    std::size_t next = at + 1;
    while (next < path.size() && !isSeparator(path[next], style)) ++next;
    const std::string_view part = path.substr(at + 1, next - at - 1);
    if (part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

std::vector<std::string> foldersUpTo(std::string_view path, std::string_view top, PathStyle style) {
  const auto parentOf = [&](std::string_view of) {
    std::size_t at = of.size();
    while (at > 0 && !isSeparator(of[at - 1], style)) --at;
    return at == 0 ? std::string_view() : of.substr(0, at - 1);
  };
  std::vector<std::string> folders;
  if (!liesBelow(path, top, style)) return folders;
  for (std::string_view parent = parentOf(path); parent == top || liesBelow(parent, top, style);
       parent = parentOf(parent)) {
    folders.emplace_back(parent);
    if (parent == top) break;
  }
  return folders;
}

std::size_t separatorCount(std::string_view path, PathStyle style) {
  return static_cast<std::size_t>(
      std::count_if(path.begin(), path.end(), [&](char c) { return isSeparator(c, style); }));
}

std::string withoutTrailingSeparators(std::string_view path, PathStyle style) {
  while (path.size() > 1 && isSeparator(path.back(), style)) path.remove_suffix(1);
  return std::string(path);
}

bool namesWindowsDevice(std::string_view fileName) { return deviceNameLength(fileName) > 0; }

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace platform
