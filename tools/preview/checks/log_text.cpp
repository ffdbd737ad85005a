// Checks of the log's text: its encoding, its sections and its lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "platform/profile_format.h"
#include "tools/preview/checks/families.h"

namespace preview::checks {
namespace {

using platform::profile::equalsIgnoringCase;

// The sections whose entries delete something: a folder, a file, a key, or
// areas of the scenery library.
constexpr std::array<std::string_view, 7> kDeletingSections{
    "Path", "Shared-Folder", "File", "ShortCut", "Registry", "Scenery.cfg", "Shared_Scenery.cfg"};

std::string lowerWithUnderscores(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-') c = '_';
    folded += c;
  }
  return folded;
}

struct FoldedHash {
  std::size_t operator()(std::string_view name) const {
    return static_cast<std::size_t>(platform::profile::fnv1a(name, true));
  }
};

// A section of the log as the checks of its lines see it.
struct SectionView {
  const platform::profile::Section& section;
  std::string name;
  std::optional<int> line;
  bool known = false;    // spelt as the format spells it
  std::string nearName;  // the known section it is read as (differs at most in case), or empty
  std::string likeName;  // the known section it differs from by case, hyphen or underscore
};

// The sections of the log, without the lines before the first section
// header (after a UTF-8 byte-order mark, which the reading skips).
template <typename Visit>
void forEachSection(CheckContext& c, Visit visit) {
  const platform::profile::Document& document = *c.log.document;
  const std::string& bytes = document.bytes();
  const std::vector<std::string> known = knownSections();
  const std::size_t start = !document.isUtf16() && bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  bool first = true;
  for (const platform::profile::Section& section : document.sections()) {
    const bool preamble = first && section.name.empty() && section.begin <= start;
    first = false;
    if (preamble) continue;
    SectionView view{
        section, std::string(section.name), c.lineAt(bytes.data() + section.begin), false, {}, {}};
    view.known = std::find(known.begin(), known.end(), view.name) != known.end();
    const auto like = std::find_if(known.begin(), known.end(), [&](const std::string& k) {
      return lowerWithUnderscores(k) == lowerWithUnderscores(view.name);
    });
    if (like != known.end()) {
      view.likeName = *like;
      if (equalsIgnoringCase(*like, view.name)) view.nearName = *like;
    }
    visit(view);
  }
}

}  // namespace

void utf16(CheckContext& c) {
  if (!c.log.document->isUtf16()) return;
  c.warn("utf16",
         "the log is UTF-16 text; the uninstaller reads it, but installers write 8-bit text "
         "in the system's code page, which every reader of a profile file takes",
         "", "", std::nullopt);
}

void nulByte(CheckContext& c) {
  const std::string& bytes = c.log.document->bytes();
  if (c.log.document->isUtf16()) return;
  if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
    c.warn("nul-byte", "the log holds a NUL byte; the name or value it stands in ends there", "",
           "", c.lineAt(bytes.data() + nul));
  }
}

void sectionNames(CheckContext& c) {
  forEachSection(c, [&](const SectionView& s) {
    if (s.known) return;
    const std::string& name = s.name;
    if (!s.nearName.empty()) {
      c.warn("misspelt-section",
             "section [" + name + "] differs from [" + s.nearName +
                 "] only by case; the uninstaller reads it as [" + s.nearName +
                 "], but write it as the format spells it",
             name, name, s.line);
    } else if (!s.likeName.empty()) {
      c.warn("misspelt-section",
             "section [" + name + "] differs from [" + s.likeName +
                 "] only by hyphen, underscore or case; the uninstaller never reads it",
             name, name, s.line);
    } else {
      c.warn("unknown-section",
             "section [" + name +
                 "] is no section of an uninstall log; the uninstaller never reads it",
             name, name, s.line);
    }
  });
}

void repeatedSection(CheckContext& c) {
  std::set<std::string> seen;
  forEachSection(c, [&](const SectionView& s) {
    if (seen.insert(foldedName(s.name)).second || !s.known) return;
    c.warn("repeated-section",
           "a second section [" + s.name + "]; the uninstaller reads only the first of that name",
           s.name, s.name, s.line);
  });
}

void repeatedKey(CheckContext& c) {
  forEachSection(c, [&](const SectionView& s) {
    if (!s.known) return;
    // The names as the document holds them, compared as the profile service
    // matches them: a table of entry numbers (4 bytes a slot, 0 for none),
    // no copy of a name and no allocation for each of many thousand.
    const std::span<const platform::profile::Entry> entries = s.section.entries;
    if (entries.size() >= UINT32_MAX) return;
    std::size_t size = 8;
    while (size < 2 * entries.size()) size *= 2;
    std::vector<std::uint32_t> slots(size, 0);
    const std::size_t mask = size - 1;
    // Whether an entry before this one has its name; if not, it takes a slot.
    const auto seenBefore = [&](std::size_t item) {
      const std::string_view name = entries[item].name;
      for (std::size_t at = FoldedHash{}(name)&mask;; at = (at + 1) & mask) {
        if (slots[at] == 0) {
          slots[at] = static_cast<std::uint32_t>(item + 1);
          return false;
        }
        if (equalsIgnoringCase(entries[slots[at] - 1].name, name)) return true;
      }
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const platform::profile::Entry& entry = entries[i];
      if (!entry.hasValue || entry.name.empty() || !seenBefore(i)) continue;
      const std::string key(entry.name);
      c.warn("repeated-key",
             "the key \"" + key + "\" appears again in [" + s.name +
                 "]; every entry of that name reads the first one's value, so this line's value "
                 "is never used",
             s.name, key + "=" + std::string(entry.value), c.lineAt(entry.name.data()));
    }
  });
}

void noName(CheckContext& c) {
  forEachSection(c, [&](const SectionView& s) {
    for (const platform::profile::Entry& entry : s.section.entries) {
      if (!entry.hasValue || !entry.name.empty()) continue;
      c.warn("no-name",
             "a line without a name (\"=" + std::string(entry.value) +
                 "\"); give every entry a name of its own",
             s.name, "=" + std::string(entry.value), c.lineAt(entry.name.data()));
    }
  });
}

void hashComments(CheckContext& c) {
  std::set<std::string> seen;
  forEachSection(c, [&](const SectionView& s) {
    // A second section of a name is never read: its lines delete nothing.
    const bool read = seen.insert(foldedName(s.name)).second;
    if (s.nearName.empty() && !s.known) return;
    // Only ";" starts a comment: "# 3=..." is an entry whose key is "# 3".
    const bool deletes = read && std::any_of(kDeletingSections.begin(), kDeletingSections.end(),
                                             [&](std::string_view deleting) {
                                               return equalsIgnoringCase(deleting, s.name);
                                             });
    for (const platform::profile::Entry& entry : s.section.entries) {
      if (!entry.hasValue || !entry.name.starts_with('#')) continue;
      const std::string text = std::string(entry.name) + "=" + std::string(entry.value);
      c.warn(deletes ? "hash-comment-deletes" : "hash-comment",
             "the line \"" + text +
                 "\" looks like a comment but is an entry: only \";\" starts a comment" +
                 (deletes ? std::string(", so the uninstaller acts on this line as on any other")
                          : std::string()),
             s.name, text, c.lineAt(entry.name.data()));
    }
  });
}

}  // namespace preview::checks

namespace preview::checks {

// A log whose lists remove, rename, erase, call and launch nothing: the run
// deletes the log and no more.
void removesNothing(CheckContext& c) {
  for (std::size_t i = 0; i < c.contents.lists.size(); ++i) {
    const auto list = static_cast<core::LogList>(i);
    if (list != core::LogList::SharedFolderOption && !c.contents.lists[i].empty()) return;
  }
  if (c.contents.runFile) return;
  c.warn("removes-nothing",
         "the log lists nothing to remove: the uninstaller deletes the log and nothing else", "",
         "", std::nullopt);
}

}  // namespace preview::checks
