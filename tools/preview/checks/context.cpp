#include "tools/preview/checks/context.h"

#include <algorithm>

#include "core/rules.h"
#include "platform/profile_format.h"
#include "tools/preview/preview_system.h"
#include "tools/preview/tags.h"

namespace preview::checks {

using platform::PathStyle;
using platform::profile::equalsIgnoringCase;

void CheckContext::warn(std::string code, std::string message, std::string section,
                        std::string value, std::optional<int> line) {
  const Tag* tag = findTag(code);
  const Severity severity = tag ? tag->severity : Severity::Warning;
  warnings_.push_back({std::move(code),
                       severity,
                       std::move(message),
                       std::move(section),
                       std::move(value),
                       line,
                       false,
                       {}});
}

std::optional<int> CheckContext::lineAt(const char* where) const {
  const std::string& bytes = log.document->bytes();
  if (log.document->isUtf16() || where < bytes.data() || where > bytes.data() + bytes.size()) {
    return std::nullopt;
  }
  if (lineStarts_.empty()) {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' ||
          (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
        lineStarts_.push_back(i + 1);
      }
    }
  }
  const auto offset = static_cast<std::size_t>(where - bytes.data());
  return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                          lineStarts_.begin());
}

std::optional<int> CheckContext::lineOf(std::string_view section, std::string_view key) const {
  if (section == "Run") key = "Run-File";
  const std::string folded = foldedName(section);
  auto lines = keyLines_.find(folded);
  if (lines == keyLines_.end()) {
    lines = keyLines_.emplace(folded, std::map<std::string, std::optional<int>>()).first;
    for (const platform::profile::Section& s : log.document->sections()) {
      if (!equalsIgnoringCase(s.name, section)) continue;
      for (const platform::profile::Entry& entry : s.entries) {
        if (entry.hasValue)
          lines->second.emplace(foldedName(entry.name), lineAt(entry.name.data()));
      }
      break;
    }
  }
  const auto line = lines->second.find(foldedName(key));
  return line == lines->second.end() ? std::nullopt : line->second;
}

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool withinComparable(const std::string& p, const std::string& f, PathStyle style) {
  if (f.empty()) return false;
  if (p == f) return true;
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 &&
         (isSeparator(p[f.size()], style) || isSeparator(f.back(), style));
}

bool within(const std::string& path, const std::string& folder, PathStyle style) {
  return withinComparable(platform::comparablePath(path, style),
                          platform::comparablePath(folder, style), style);
}

std::string foldedName(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string areaFolder(std::string local, const std::string& libraryFolder, PathStyle style) {
  if (local.empty() || platform::isAbsolutePath(local, style)) return local;
  if (style == PathStyle::Posix) std::replace(local.begin(), local.end(), '\\', '/');
  return libraryFolder + local;
}

std::string someNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 3) text += " and " + std::to_string(names.size() - 3) + " more";
  return text;
}

}  // namespace preview::checks
