// Parser and section eraser of the profile file format.
#include "platform/profile_format.h"

#include <algorithm>
#include <cstdint>

namespace platform::profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

bool isBlank(char c) { return (c >= 0x09 && c <= 0x0d) || c == 0x1a || c == ' '; }

std::string_view trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::size_t Document::CaseHash::operator()(std::string_view text) const noexcept {
  // FNV-1a over the lowered bytes.
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(lowerAscii(c));
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

bool Document::CaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return equalsIgnoringCase(a, b);
}

Document::Document(std::string bytes) : bytes_(std::move(bytes)) {
  const std::string_view all(bytes_);
  const std::size_t start = all.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;

  sections_.push_back(Section{{}, start, all.size(), {}});
  std::size_t pos = start;
  while (pos < all.size()) {
    const std::size_t lineBegin = pos;
    while (pos < all.size() && !isLineEnd(all[pos])) ++pos;
    const std::string_view line = trim(all.substr(lineBegin, pos - lineBegin));
    while (pos < all.size() && isLineEnd(all[pos])) ++pos;
    if (line.empty()) continue;

    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close != std::string_view::npos) {
        sections_.back().end = lineBegin;
        sections_.push_back(Section{trim(line.substr(1, close - 1)), lineBegin, all.size(), {}});
        continue;
      }
    }

    Entry entry;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      entry.name = line;
    } else {
      entry.name = trim(line.substr(0, equals));
      entry.value = trim(line.substr(equals + 1));
      entry.hasValue = true;
    }
    sections_.back().entries.push_back(entry);
  }

  for (std::size_t i = 0; i < sections_.size(); ++i) sectionIndex_.try_emplace(sections_[i].name, i);
  entryIndexes_.resize(sections_.size());
}

const Section* Document::findSection(std::string_view name) const {
  auto found = sectionIndex_.find(trim(name));
  return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

const Entry* Document::findEntry(const Section& section, std::string_view key) const {
  // A scenery library has thousands of small sections: an index for each
  // would cost more than looking through a handful of entries.
  constexpr std::size_t kIndexFrom = 16;
  const std::string_view wanted = trim(key);
  if (section.entries.size() < kIndexFrom) {
    for (const Entry& entry : section.entries) {
      if (equalsIgnoringCase(entry.name, wanted)) return &entry;
    }
    return nullptr;
  }
  Index& index = entryIndexes_[static_cast<std::size_t>(&section - sections_.data())];
  if (index.empty() && !section.entries.empty()) {
    index.reserve(section.entries.size());
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
      index.try_emplace(section.entries[i].name, i);
    }
  }
  auto found = index.find(wanted);
  return found == index.end() ? nullptr : &section.entries[found->second];
}

std::vector<std::string> Document::sectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) {
    if (!section.name.empty()) names.emplace_back(section.name);
  }
  return names;
}

std::vector<std::string> Document::keyNames(std::string_view section) const {
  std::vector<std::string> names;
  const Section* found = findSection(section);
  if (found == nullptr) return names;
  for (const Entry& entry : found->entries) {
    // Lines without "=", comments and nameless entries are not keys.
    if (!entry.hasValue || entry.name.empty() || entry.name.front() == ';') continue;
    names.emplace_back(entry.name);
  }
  return names;
}

std::optional<std::string> Document::value(std::string_view section, std::string_view key) const {
  const Section* found = findSection(section);
  if (found == nullptr) return std::nullopt;
  const Entry* entry = findEntry(*found, key);
  if (entry == nullptr || !entry->hasValue) return std::nullopt;
  return unquoted(entry->value);
}

std::string Document::withoutSections(const std::vector<std::string>& names) const {
  // Sections of each name in file order; each request takes the next one.
  std::unordered_map<std::string_view, std::vector<std::size_t>, CaseHash, CaseEqual> byName;
  for (std::size_t i = 1; i < sections_.size(); ++i) byName[sections_[i].name].push_back(i);
  std::unordered_map<std::string_view, std::size_t, CaseHash, CaseEqual> taken;
  std::vector<bool> erased(sections_.size(), false);
  for (const std::string& name : names) {
    const std::string_view wanted = trim(name);
    auto found = byName.find(wanted);
    if (wanted.empty() || found == byName.end()) continue;
    std::size_t& next = taken[found->first];
    if (next < found->second.size()) erased[found->second[next++]] = true;
  }
  std::string result;
  result.reserve(bytes_.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (!erased[i]) continue;
    result.append(bytes_, copied, sections_[i].begin - copied);
    copied = sections_[i].end;
  }
  result.append(bytes_, copied, std::string::npos);
  return result;
}

}  // namespace platform::profile
