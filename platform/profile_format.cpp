// Parser and section eraser of the profile file format.
#include "platform/profile_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <unordered_map>

namespace platform::profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The service hands names and values back as NUL-terminated texts, so a NUL
// byte in the file ends the text there; what follows it on the line is lost.
// Trimmed again, so that "Title \0x" is the key "Title".
std::string_view untilNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : trim(text.substr(0, nul));
}

std::string_view unquotedView(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string unquoted(std::string_view value) { return std::string(unquotedView(value)); }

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

namespace {

std::size_t caseHash(std::string_view text) {
  // Cut to the width of the machine's size_t.
  return static_cast<std::size_t>(fnv1a(text, true));
}

}  // namespace

namespace {

// A reader over a document that lives elsewhere.
class DocumentView final : public ProfileReader {
 public:
  explicit DocumentView(const Document& document) : document_(document) {}
  std::vector<std::string> sectionNames() override { return document_.sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    return document_.keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return document_.value(section, key);
  }
  EntryLines entryLines(std::string_view section) override { return document_.entryLines(section); }

 private:
  const Document& document_;
};

class DocumentReader final : public ProfileReader {
 public:
  DocumentReader(std::string bytes, const Narrower& narrow)
      : document_(std::move(bytes), narrow), view_(document_) {}
  std::vector<std::string> sectionNames() override { return view_.sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    return view_.keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return view_.value(section, key);
  }
  EntryLines entryLines(std::string_view section) override { return view_.entryLines(section); }

 private:
  Document document_;
  DocumentView view_;
};

}  // namespace

std::unique_ptr<ProfileReader> readerOf(std::string bytes, const Narrower& narrow) {
  return std::make_unique<DocumentReader>(std::move(bytes), narrow);
}

std::unique_ptr<ProfileReader> viewOf(const Document& document) {
  return std::make_unique<DocumentView>(document);
}

std::vector<std::string> chooseFrom(const Document& document, const SectionChooser& choose) {
  DocumentView view(document);
  return choose(view);
}

std::uint64_t fnv1a(std::string_view bytes, bool foldAscii) {
  std::uint64_t hash = 0xCBF29CE484222325ull;  // the offset basis
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(foldAscii ? lowerAscii(c) : c);
    hash *= 0x100000001B3ull;  // the prime
  }
  return hash;
}

std::uint64_t contentHash(std::string_view bytes) { return fnv1a(bytes); }

std::string workingCopyName(const std::string& target, std::string_view bytes, unsigned tag) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%s%08llX-%016llX-%06X.tmp", kWorkingCopyInfix,
                static_cast<unsigned long long>(bytes.size()),
                static_cast<unsigned long long>(contentHash(bytes)), tag & 0xFFFFFFu);
  return target + suffix;
}

std::optional<WorkingCopyName> parseWorkingCopyName(std::string_view name,
                                                    std::string_view targetName, bool ignoreCase) {
  const std::string_view infix = kWorkingCopyInfix;
  // infix, 8+ hexadecimal digits of the size, "-", 16 of the hash, "-", 6 of
  // the tag, ".tmp"
  if (name.size() < targetName.size() + infix.size() + 8 + 1 + 16 + 1 + 6 + 4) return std::nullopt;
  const std::string_view stem = name.substr(0, targetName.size());
  if (ignoreCase ? !equalsIgnoringCase(stem, targetName) : stem != targetName) return std::nullopt;
  std::string_view rest = name.substr(targetName.size());
  if (!rest.starts_with(infix) || !rest.ends_with(".tmp")) return std::nullopt;
  rest = rest.substr(infix.size(), rest.size() - infix.size() - 4);
  auto hexDigits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
  };
  const std::size_t firstDash = rest.find('-');
  if (firstDash == std::string_view::npos || firstDash < 8 || firstDash > 16) return std::nullopt;
  const std::string_view size = rest.substr(0, firstDash);
  rest.remove_prefix(firstDash + 1);
  if (rest.size() != 16 + 1 + 6 || rest[16] != '-') return std::nullopt;
  const std::string_view hash = rest.substr(0, 16);
  const std::string_view tag = rest.substr(17);
  if (!hexDigits(size) || !hexDigits(hash) || !hexDigits(tag)) return std::nullopt;
  WorkingCopyName parsed;
  parsed.size = std::strtoull(std::string(size).c_str(), nullptr, 16);
  parsed.hash = std::strtoull(std::string(hash).c_str(), nullptr, 16);
  return parsed;
}

bool isLeftoverWorkingCopy(const WorkingCopyName& name, std::string_view contents,
                           std::uint64_t fileSize) {
  if (fileSize < name.size) return true;  // cut short while it was being written
  return fileSize == name.size && contents.size() == name.size &&
         contentHash(contents) == name.hash;
}

std::size_t NameHash::operator()(std::string_view name) const noexcept { return caseHash(name); }

void Document::NameIndex::reserve(std::size_t count) {
  std::size_t size = 8;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, {std::string_view(), kFree});
}

void Document::NameIndex::insert(std::string_view name, std::size_t item) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = caseHash(name) & mask;; at = (at + 1) & mask) {
    auto& [slotName, slotItem] = slots_[at];
    if (slotItem == kFree) {
      slots_[at] = {name, item};
      return;
    }
    if (equalsIgnoringCase(slotName, name)) return;
  }
}

std::optional<std::size_t> Document::NameIndex::find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = caseHash(name) & mask;; at = (at + 1) & mask) {
    const auto& [slotName, slotItem] = slots_[at];
    if (slotItem == kFree) return std::nullopt;
    if (equalsIgnoringCase(slotName, name)) return slotItem;
  }
}

std::string narrowToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  auto put = [&out](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      put(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

Document::Document(std::string bytes, const Narrower& narrow)
    : bytes_(std::make_shared<const std::string>(std::move(bytes))) {
  const std::string_view all(*bytes_);
  if (all.starts_with(kUtf16LeBom) || all.starts_with(kUtf16BeBom)) {
    parsed_ =
        std::make_shared<const std::string>(narrowUtf16(all.starts_with(kUtf16BeBom), narrow));
    parse(*parsed_, 0);
  } else {
    parsed_ = bytes_;
    parse(all, all.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
  }
  sectionIndex_.reserve(sections_.size());
  for (std::size_t i = 0; i < sections_.size(); ++i) sectionIndex_.insert(sections_[i].name, i);
  entryIndexes_.resize(sections_.size());
}

std::string Document::narrowUtf16(bool bigEndian, const Narrower& narrow) {
  // Code units after the byte-order mark; an odd last byte is no unit.
  std::u16string units;
  const std::string& bytes = *bytes_;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  // Line ends are narrowed one for one and every run of text on its own, so
  // that each place where a line starts has a known offset in the bytes.
  std::string text;
  std::size_t at = 0;
  while (at < units.size()) {
    const bool lineEnd = units[at] == u'\r' || units[at] == u'\n';
    std::size_t end = at;
    while (end < units.size() && (units[end] == u'\r' || units[end] == u'\n') == lineEnd) ++end;
    lineStarts_.emplace_back(text.size(), 2 + 2 * at);
    if (lineEnd) {
      for (std::size_t i = at; i < end; ++i) text += static_cast<char>(units[i]);
    } else {
      text += narrow(std::u16string_view(units).substr(at, end - at));
    }
    at = end;
  }
  lineStarts_.emplace_back(text.size(), 2 + 2 * units.size());
  return text;
}

std::size_t Document::byteOffset(std::size_t textOffset) const {
  if (lineStarts_.empty()) return textOffset;
  auto found = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), textOffset,
                                [](const std::pair<std::size_t, std::size_t>& start,
                                   std::size_t offset) { return start.first < offset; });
  return found == lineStarts_.end() ? bytes_->size() : found->second;
}

void Document::parse(std::string_view all, std::size_t start) {
  // Where each section's entries start in entries_; the views are made once
  // the list has stopped growing.
  std::vector<std::size_t> firstEntries{0};
  sections_.push_back(Section{{}, start, all.size(), {}});
  std::size_t pos = start;
  const char* const data = all.data();
  // A file without NUL bytes (nearly every one) has no name or value to cut
  // at one: one look over the whole text spares a look at each.
  const bool anyNul = std::memchr(data + start, '\0', all.size() - start) != nullptr;
  const auto cut = [anyNul](std::string_view text) { return anyNul ? untilNul(text) : text; };
  while (pos < all.size()) {
    const std::size_t lineBegin = pos;
    // The line ends at the first "\n" or "\r": found with memchr, which
    // reads many bytes a step.
    const std::size_t rest = all.size() - pos;
    const void* newline = std::memchr(data + pos, '\n', rest);
    const std::size_t lineFeed =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - data)
                           : all.size();
    const void* carriage = std::memchr(data + pos, '\r', lineFeed - pos);
    pos = carriage != nullptr ? static_cast<std::size_t>(static_cast<const char*>(carriage) - data)
                              : lineFeed;
    const std::string_view line = trim(all.substr(lineBegin, pos - lineBegin));
    while (pos < all.size() && isLineEnd(all[pos])) ++pos;
    if (line.empty()) continue;

    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close != std::string_view::npos) {
        sections_.back().end = lineBegin;
        sections_.push_back(
            Section{cut(trim(line.substr(1, close - 1))), lineBegin, all.size(), {}});
        firstEntries.push_back(entries_.size());
        continue;
      }
    }

    Entry entry;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      entry.name = cut(line);
      if (entry.name.empty()) continue;  // nothing before a NUL: no line at all
    } else {
      entry.name = cut(trim(line.substr(0, equals)));
      entry.value = cut(trim(line.substr(equals + 1)));
      entry.hasValue = true;
    }
    entries_.push_back(entry);
  }
  firstEntries.push_back(entries_.size());
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    sections_[i].entries = std::span<const Entry>(entries_).subspan(
        firstEntries[i], firstEntries[i + 1] - firstEntries[i]);
  }
}

const Section* Document::findSection(std::string_view name) const {
  const std::optional<std::size_t> found = sectionIndex_.find(trim(name));
  return found ? &sections_[*found] : nullptr;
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
  NameIndex& index = entryIndexes_[static_cast<std::size_t>(&section - sections_.data())];
  if (index.empty()) {
    index.reserve(section.entries.size());
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
      index.insert(section.entries[i].name, i);
    }
  }
  const std::optional<std::size_t> found = index.find(wanted);
  return found ? &section.entries[*found] : nullptr;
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
    // Lines without "=" and comments are not keys; a line "=value" is an
    // entry with an empty name.
    if (!entry.hasValue || (!entry.name.empty() && entry.name.front() == ';')) continue;
    names.emplace_back(entry.name);
  }
  return names;
}

EntryLines Document::entryLines(std::string_view section) const {
  EntryLines lines(parsed_);
  const Section* found = findSection(section);
  if (found == nullptr) return lines;
  lines.reserve(found->entries.size());
  // The first entry of each name gives the value, as a lookup by name does:
  // one pass over the entries finds each name's first, through a table of
  // entry numbers (4 bytes a slot, 0 for none) that the names are compared
  // through, small enough to stay in the cache for a log's 100,000 entries.
  const std::span<const Entry> entries = found->entries;
  std::size_t size = 8;
  while (size < 2 * entries.size()) size *= 2;
  std::vector<std::uint32_t> slots(size, 0);
  const std::size_t mask = size - 1;
  const auto firstOf = [&](std::size_t item) -> const Entry& {
    const std::string_view name = entries[item].name;
    for (std::size_t at = caseHash(name) & mask;; at = (at + 1) & mask) {
      if (slots[at] == 0) {
        slots[at] = static_cast<std::uint32_t>(item + 1);
        return entries[item];
      }
      const Entry& known = entries[slots[at] - 1];
      if (equalsIgnoringCase(known.name, name)) return known;
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const Entry* first = &firstOf(i);
    if (!entry.hasValue || (!entry.name.empty() && entry.name.front() == ';')) continue;
    const std::string_view value =
        first->hasValue ? unquotedView(first->value) : std::string_view();
    // Written as it reads: the key's own value, right after "key=".
    if (first == &entry && value.data() == entry.name.data() + entry.name.size() + 1) {
      lines.appendFromSource(
          std::string_view(entry.name.data(), entry.name.size() + 1 + value.size()));
    } else {
      lines.append(entry.name, value);
    }
  }
  return lines;
}

std::optional<std::string> Document::value(std::string_view section, std::string_view key) const {
  const Section* found = findSection(section);
  if (found == nullptr) return std::nullopt;
  const Entry* entry = findEntry(*found, key);
  if (entry == nullptr || !entry->hasValue) return std::nullopt;
  return unquoted(entry->value);
}

std::string Document::withoutSections(const std::vector<std::string>& names) const {
  // How many sections of each name are asked for: that many of the name, the
  // first ones in file order, go.
  std::unordered_map<std::string_view, std::size_t, NameHash, NameEqual> wanted;
  for (const std::string& name : names) {
    const std::string_view trimmed = trim(name);
    if (!trimmed.empty()) ++wanted[trimmed];
  }
  std::vector<bool> erased(sections_.size(), false);
  for (std::size_t i = 1; i < sections_.size() && !wanted.empty(); ++i) {
    const auto found = wanted.find(sections_[i].name);
    if (found == wanted.end()) continue;
    erased[i] = true;
    if (--found->second == 0) wanted.erase(found);
  }
  std::string result;
  result.reserve(bytes_->size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (!erased[i]) continue;
    const std::size_t begin = byteOffset(sections_[i].begin);
    result.append(*bytes_, copied, begin - copied);
    copied = byteOffset(sections_[i].end);
  }
  result.append(*bytes_, copied, std::string::npos);
  return result;
}

}  // namespace platform::profile
