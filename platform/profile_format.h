// The profile (INI-structured) file format as Windows' profile service reads
// it: a pure parser from bytes to ordered sections of ordered entries, and the
// byte-exact erasure of sections. No file access here.
//
// Rules, as the operating system's service applies them:
// - lines end at any run of CR and LF characters (CR LF, LF, CR alone; a
//   missing last line end is fine);
// - blanks (tab, LF, VT, FF, CR, Ctrl-Z, space) around a line, a name and a
//   value are trimmed;
// - a line that starts with "[" and holds a "]" starts a section, named by the
//   text up to the last "]"; a "[" line without "]" is an ordinary line;
// - other lines are entries: the key before the first "=", the value after it;
//   a line without "=" is kept but is not a key; a key starting with ";" is a
//   comment; a line that starts with "=" is an entry with an empty name, and
//   the entries after it are read as any others;
// - a name or value ends at its first NUL byte, as the service hands back a
//   NUL-terminated text;
// - names are compared without regard to ASCII case; a repeated section or key
//   name finds the first one;
// - one pair of matching quotes (" or ') around a value is removed when read;
// - a UTF-8 byte-order mark at the start is skipped; all other bytes,
//   8-bit ones included, pass through unchanged;
// - a file that starts with a UTF-16 byte-order mark (FF FE, or FE FF) is
//   UTF-16 text: it is read as the 8-bit text a narrowing function makes of
//   it, line by line, and an erase keeps it UTF-16, every byte outside the
//   erased sections unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace platform::profile {

struct Entry {
  std::string_view name;
  std::string_view value;  // as written, quotes included
  bool hasValue = false;   // false for a line without "="
};

struct Section {
  std::string_view name;  // empty for the lines before the first section
  std::size_t begin = 0;  // offset of the first byte of the header line
  std::size_t end = 0;    // offset where the next section's header line starts
  // The section's entries, in the document's one list of them: a library of
  // thousands of small sections costs no allocation for each.
  std::span<const Entry> entries;
};

// Turns UTF-16 text into the 8-bit text the rest of the program uses. The
// result holds no CR or LF of its own: the text handed over never has any.
using Narrower = std::function<std::string(std::u16string_view)>;

// UTF-8, with U+FFFD for a lone surrogate: the 8-bit text of the POSIX build.
std::string narrowToUtf8(std::u16string_view text);

// A parsed file. It keeps the bytes it was made from; views point into them
// (or into the 8-bit text made of a UTF-16 file), so a Document is neither
// copied nor moved.
class Document {
 public:
  explicit Document(std::string bytes, const Narrower& narrow = narrowToUtf8);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The bytes the document was made from.
  const std::string& bytes() const { return *bytes_; }
  // True when the bytes are UTF-16 text.
  bool isUtf16() const { return !lineStarts_.empty(); }
  const std::vector<Section>& sections() const { return sections_; }

  std::vector<std::string> sectionNames() const;
  std::vector<std::string> keyNames(std::string_view section) const;
  // One line "key=value" for every key of the section, in file order, each
  // with the value its key reads (the first entry of that name wins).
  EntryLines entryLines(std::string_view section) const;
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  // The file's bytes with sections erased: for every name, in list order, the
  // first section of that name not erased yet. Every other byte, the
  // byte-order mark included, is kept.
  std::string withoutSections(const std::vector<std::string>& names) const;

 private:
  // The first item of each name, names compared without regard to ASCII
  // case: an open-addressing table in one vector, so that indexing a scenery
  // library of thousands of sections costs no allocation per name.
  class NameIndex {
   public:
    void reserve(std::size_t count);
    void insert(std::string_view name, std::size_t item);  // a known name keeps its item
    std::optional<std::size_t> find(std::string_view name) const;
    bool empty() const { return slots_.empty(); }

   private:
    static constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    std::vector<std::pair<std::string_view, std::size_t>> slots_;
  };

  const Section* findSection(std::string_view name) const;
  const Entry* findEntry(const Section& section, std::string_view key) const;

  void parse(std::string_view text, std::size_t start);
  // The 8-bit text of a UTF-16 file; notes where its lines start.
  std::string narrowUtf16(bool bigEndian, const Narrower& narrow);
  std::size_t byteOffset(std::size_t textOffset) const;

  std::shared_ptr<const std::string> bytes_;
  // The text that was parsed (bytes_, or the 8-bit text of a UTF-16 file),
  // which the entry lines handed out share.
  std::shared_ptr<const std::string> parsed_;
  // For a UTF-16 file: for the start of every run of line ends and of text
  // in parsed_, the offset of the same place in bytes_. Sections begin and
  // end only at such places.
  std::vector<std::pair<std::size_t, std::size_t>> lineStarts_;
  std::vector<Section> sections_;
  std::vector<Entry> entries_;                   // every section's entries, in file order
  NameIndex sectionIndex_;                       // first section of each name
  mutable std::vector<NameIndex> entryIndexes_;  // built on first lookup in a section
};

// The profile service of both platform layers: a reader over the bytes of a
// file read whole, parsed once.
std::unique_ptr<ProfileReader> readerOf(std::string bytes, const Narrower& narrow = narrowToUtf8);

// A reader over a document parsed already, which must outlive it.
std::unique_ptr<ProfileReader> viewOf(const Document& document);

// The sections a chooser names from a document.
std::vector<std::string> chooseFrom(const Document& document, const SectionChooser& choose);

// Working copies: a library or backup is written as a new file beside its
// target and then renamed into place. A run killed in between leaves the
// copy behind, and the next run takes it away. So that nothing of the
// user's is ever taken for one, the name holds what the copy must be: the
// target's name, ".~uninstall-", the size of the contents and their 64-bit
// hash in hexadecimal, a tag and ".tmp". A file of such a name is a leftover
// when it holds exactly those bytes, or fewer than that size (a write cut
// short by the kill).
inline constexpr const char* kWorkingCopyInfix = ".~uninstall-";
struct WorkingCopyName {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
};
std::uint64_t contentHash(std::string_view bytes);

// 64-bit FNV-1a of the bytes, with "A" to "Z" taken as "a" to "z" when
// `foldAscii`: the one hash of names and contents in this program, the
// same on every platform and build.
std::uint64_t fnv1a(std::string_view bytes, bool foldAscii = false);
std::string workingCopyName(const std::string& target, std::string_view bytes, unsigned tag);
// The size and hash a file name in the target's folder states, when it is
// the name of one of the target's working copies.
std::optional<WorkingCopyName> parseWorkingCopyName(std::string_view name,
                                                    std::string_view targetName, bool ignoreCase);
// Whether a file of such a name, of `fileSize` bytes, is a copy a killed run
// left. `contents` are its bytes; they are looked at only when the size is
// the stated one.
bool isLeftoverWorkingCopy(const WorkingCopyName& name, std::string_view contents,
                           std::uint64_t fileSize);

// Blank characters of the format.
bool isBlank(char c);
std::string_view trim(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Hash and equality of section and key names as the service matches them
// (ASCII letters without regard to case), for sets and maps of names.
struct NameHash {
  std::size_t operator()(std::string_view name) const noexcept;
};
struct NameEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return equalsIgnoringCase(a, b);
  }
};

}  // namespace platform::profile
