#include "tools/preview/checks/context.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

#include "core/rules.h"
#include "platform/profile_format.h"
#include "tools/preview/preview_system.h"
#include "tools/preview/tags.h"

namespace preview::checks {

using platform::PathStyle;
using platform::profile::equalsIgnoringCase;

const Tag* CheckContext::tagOf(std::string_view code) const {
  // A check of many thousand entries raises one tag again and again.
  if (lastTag_ == nullptr || lastTag_->code != code) lastTag_ = findTag(code);
  return lastTag_;
}

void CheckContext::warn(std::string_view code, const std::string& message, std::string section,
                        std::string_view value, std::optional<int> line) {
  const Tag* tag = tagOf(code);
  // The tag's own code, which outlives every finding; a code of no tag is
  // one of the checks' own literals.
  warnings_.emplace_back(tag ? tag->code : code, tag ? tag->severity : Severity::Warning, message,
                         std::move(section), value, line);
}

void CheckContext::warnOfEntry(std::string_view code, const MessageForm& form, std::string section,
                               core::LogList list, std::size_t index, std::string_view place,
                               std::optional<int> line) {
  const platform::EntryLines& lines = contents[list];
  const std::string_view entry = lines[index];
  if (!lines.inSource(index) || !lines.source()) {
    warn(code, std::string(form.before) + std::string(place) + std::string(form.after),
         std::move(section), entry, line);
    return;
  }
  const Tag* tag = tagOf(code);
  warnings_.emplace_back(tag ? tag->code : code, tag ? tag->severity : Severity::Warning, form,
                         std::move(section), entry, place, lines.source(), line);
}

CheckContext::Look CheckContext::machineLook(core::LogList list, std::size_t index) const {
  std::vector<Look>& looks = looks_[list];
  if (looks.size() < contents[list].size()) looks.resize(contents[list].size());
  Look& look = looks.at(index);
  if (!look.looked) {
    const platform::FileLookup found =
        system.lookUpAttributes(core::placeOf(core::EntryValue(contents[list][index]), style));
    look = {found.presence, found.attributes, true};
  }
  return look;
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
  // Checks mostly ask of the entries in their order: the line asked of
  // last, or one shortly after it, is tried first.
  std::size_t at = lastLine_;
  if (lineStarts_[at] <= offset) {
    for (int ahead = 0; ahead < 4 && at + 1 < lineStarts_.size() && lineStarts_[at + 1] <= offset;
         ++ahead) {
      ++at;
    }
    if (at + 1 == lineStarts_.size() || lineStarts_[at + 1] > offset) {
      lastLine_ = at;
      return static_cast<int>(at + 1);
    }
  }
  at = static_cast<std::size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                                lineStarts_.begin());
  lastLine_ = at - 1;
  return static_cast<int>(at);
}

std::optional<int> CheckContext::lineOfEntry(std::string_view section,
                                             std::string_view line) const {
  // A list keeps the log's own text for an entry that is the first of its
  // name and reads as it is written: that text is where lineOf finds it.
  const std::string& bytes = log.document->bytes();
  const std::less<const char*> before;
  if (!log.document->isUtf16() && !line.empty() && !before(line.data(), bytes.data()) &&
      before(line.data(), bytes.data() + bytes.size())) {
    return lineAt(line.data());
  }
  return lineOf(section, core::entryParts(line).key);
}

namespace {

// A name's folded hash, folded again to four bytes.
std::uint32_t shortHash(std::string_view name) {
  const std::uint64_t hash = platform::profile::fnv1a(name, true);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

std::optional<int> CheckContext::lineOf(std::string_view section, std::string_view key) const {
  if (section == "Run") key = "Run-File";
  // A check asks of one section many times over.
  if (lastIndex_ != nullptr && equalsIgnoringCase(lastSection_, section))
    return lineIn(*lastIndex_, key);
  const std::string folded = foldedName(section);
  auto found = keyLines_.find(folded);
  if (found == keyLines_.end()) {
    // The section's names by their folded hash, each with its entry: a
    // small index for a section of many thousand entries.
    KeyIndex index;
    for (const platform::profile::Section& s : log.document->sections()) {
      if (!equalsIgnoringCase(s.name, section)) continue;
      index.section = &s;
      // Four bytes of hash and four of index an entry: a name is compared
      // whole wherever its hash matches.
      const std::size_t count = std::min<std::size_t>(s.entries.size(), UINT32_MAX);
      index.names.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        if (s.entries[i].hasValue)
          index.names.emplace_back(shortHash(s.entries[i].name), static_cast<std::uint32_t>(i));
      }
      std::sort(index.names.begin(), index.names.end());
      break;
    }
    found = keyLines_.emplace(folded, std::move(index)).first;
  }
  lastSection_ = std::string(section);
  lastIndex_ = &found->second;
  return lineIn(found->second, key);
}

std::optional<int> CheckContext::lineIn(const KeyIndex& index, std::string_view key) const {
  if (index.section == nullptr) return std::nullopt;
  const std::uint32_t hash = shortHash(key);
  for (auto at = std::lower_bound(index.names.begin(), index.names.end(),
                                  std::pair<std::uint32_t, std::uint32_t>(hash, 0));
       at != index.names.end() && at->first == hash; ++at) {
    const platform::profile::Entry& entry = index.section->entries[at->second];
    if (equalsIgnoringCase(entry.name, key)) return lineAt(entry.name.data());
  }
  return std::nullopt;
}

const std::vector<CheckContext::SimulatorFolder>& CheckContext::simulatorFolders() const {
  if (simulatorFolders_) return *simulatorFolders_;
  simulatorFolders_.emplace();
  std::vector<SimulatorFolder>& found = *simulatorFolders_;
  std::set<std::string> looked;  // comparable folders already looked in
  const auto lookIn = [&](const std::string& folder, bool named) {
    if (!looked.insert(platform::comparablePath(folder, style)).second) return false;
    const std::string library = system.findFile(folder + "Scenery.cfg");
    if (library.empty()) return true;
    found.push_back({folder, library, named});
    return true;
  };
  for (const std::string_view line : contents[core::LogList::SceneryCfg]) {
    const std::string value = core::EntryValue(line);
    if (!core::namesSceneryLibrary(core::entryKey(line)) || !core::namesOnePlace(value, style))
      continue;
    const std::string folder = platform::folderPart(core::placeOf(value, style), style);
    if (looked.insert(platform::comparablePath(folder, style)).second)
      found.push_back({folder, core::placeOf(value, style), true});
  }
  using core::ItemKind;
  for (core::LogList list : core::listsNaming(
           {ItemKind::Folder, ItemKind::File, ItemKind::ShortcutFolder, ItemKind::RenamedFile})) {
    const ItemKind kind = core::itemKindOf(list);
    const bool folders = kind == ItemKind::Folder || kind == ItemKind::ShortcutFolder;
    // The folder the entry before started from: entries of one folder
    // follow each other, and that folder has been looked in already. A
    // file named plainly in the same folder as written is known at once:
    // its name holds no separator, nor the ":" that ends a folder part on
    // Windows, and is not dots and blanks alone, which Windows trims away.
    const std::string_view delimiters = style == PathStyle::Windows ? "/\\:" : "/";
    const auto writtenFolderEnd = [&](std::string_view written) {
      const std::size_t last = written.find_last_of(delimiters);
      return last == std::string_view::npos ? 0 : last + 1;
    };
    std::string previous;
    std::string previousAsWritten;
    for (const std::string_view line : contents[list]) {
      if (!folders && !previousAsWritten.empty()) {
        const std::string_view written = core::entryParts(line).value;
        const std::size_t cut = writtenFolderEnd(written);
        if (cut > 0 && written.find_first_not_of(". ", cut) != std::string_view::npos &&
            written.substr(0, cut) == previousAsWritten)
          continue;
      }
      const std::string value = core::EntryValue(line);
      if (!core::namesOnePlace(value, style)) continue;
      std::string place = platform::withoutTrailingSeparators(core::placeOf(value, style), style);
      std::string folder =
          folders ? place + platform::separator(style) : platform::folderPart(place, style);
      if (!folders) previousAsWritten.assign(value, 0, writtenFolderEnd(value));
      if (!folder.empty() && folder == previous) continue;
      previous = folder;
      // Up to the root, stopping where an earlier path has looked already.
      while (!folder.empty() && lookIn(folder, false)) {
        if (platform::isRootPath(folder, style)) break;
        folder = platform::folderPart(platform::withoutTrailingSeparators(folder, style), style);
      }
    }
  }
  return found;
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
