// Linux implementation only; its Win32 twin is platform/win32/hook_probe_win32.cpp.
// Whether a hook library would load, told from its file alone: the ELF
// headers, the dynamic section and the dynamic symbol table are read with
// pread, every offset checked against the file's size, and each library it
// needs is looked for along the dynamic loader's search order and read the
// same way. Nothing is loaded, mapped or run: the library's constructors
// belong to someone else, and a preview is how one looks at such a file
// before running anything of it. A file cut short or damaged is a library
// that would not load, never a crash: pread past the end reads nothing,
// where a mapping of a file that shrinks kills the reader.
#include <elf.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <type_traits>

#include "platform/inspect.h"
#include "platform/linux/handles_linux.h"

namespace platform::inspect {
namespace {

using linux_os::ScopedFd;

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
constexpr const char* kMultiarch = "x86_64-linux-gnu";
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
constexpr const char* kMultiarch = "i386-linux-gnu";
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
constexpr const char* kMultiarch = "aarch64-linux-gnu";
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
constexpr const char* kMultiarch = "arm-linux-gnueabihf";
#else
#error "the hook probe knows x86, x86_64, ARM and AArch64"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Phdr = Elf64_Phdr;
  using Shdr = Elf64_Shdr;
  using Dyn = Elf64_Dyn;
  using Sym = Elf64_Sym;
  using Addr = Elf64_Addr;
  static constexpr unsigned char kClass = ELFCLASS64;
  static unsigned char type(const Sym& s) { return ELF64_ST_TYPE(s.st_info); }
  static unsigned char bind(const Sym& s) { return ELF64_ST_BIND(s.st_info); }
  static unsigned char visibility(const Sym& s) { return ELF64_ST_VISIBILITY(s.st_other); }
};
struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Phdr = Elf32_Phdr;
  using Shdr = Elf32_Shdr;
  using Dyn = Elf32_Dyn;
  using Sym = Elf32_Sym;
  using Addr = Elf32_Addr;
  static constexpr unsigned char kClass = ELFCLASS32;
  static unsigned char type(const Sym& s) { return ELF32_ST_TYPE(s.st_info); }
  static unsigned char bind(const Sym& s) { return ELF32_ST_BIND(s.st_info); }
  static unsigned char visibility(const Sym& s) { return ELF32_ST_VISIBILITY(s.st_other); }
};
// The uninstaller loads libraries of its own class only.
using E = std::conditional_t<sizeof(void*) == 8, Elf64, Elf32>;

// More than any real library holds; a header that claims more is damaged,
// and the probe never reads or keeps without bound what a file claims.
constexpr std::uint64_t kMostHeaders = 1u << 16;
constexpr std::uint64_t kMostTableBytes = 64u << 20;
constexpr std::size_t kMostLibraries = 512;

// A regular file, opened without waiting (a FIFO would wait for a writer)
// and read at offsets, each read checked against the size it had when it
// was opened.
class FileReader {
 public:
  // `problem` says why the file cannot be read; empty when it can.
  FileReader(const std::string& path, std::string& problem)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    struct stat st {};
    if (!fd_) {
      problem = errno == ENOENT ? std::string("no such file")
                                : std::string("cannot be read: ") + std::strerror(errno);
    } else if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      problem = "not a regular file";
      fd_.reset();
    } else {
      size_ = static_cast<std::uint64_t>(st.st_size);
    }
  }

  std::uint64_t size() const { return size_; }

  // False when the bytes lie beyond the end or cannot be read.
  bool read(std::uint64_t offset, void* out, std::uint64_t count) const {
    if (!fd_ || offset > size_ || count > size_ - offset) return false;
    auto* to = static_cast<unsigned char*>(out);
    while (count > 0) {
      const ssize_t got = ::pread(fd_.get(), to, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::uint64_t>(got);
    }
    return true;
  }

  template <typename T>
  bool get(std::uint64_t offset, T& value) const {
    return read(offset, &value, sizeof value);
  }

  // `count` items of T from `offset`; nothing when they do not all lie in
  // the file.
  template <typename T>
  std::optional<std::vector<T>> table(std::uint64_t offset, std::uint64_t count) const {
    if (count > kMostTableBytes / sizeof(T)) return std::nullopt;
    std::vector<T> items(static_cast<std::size_t>(count));
    if (!read(offset, items.data(), count * sizeof(T))) return std::nullopt;
    return items;
  }

 private:
  ScopedFd fd_;
  std::uint64_t size_ = 0;
};

// What the loader needs to know of one shared object.
struct ElfLibrary {
  std::string path;
  std::string name;  // the name the library that needs it gives; empty for the hook
  std::string soname;
  std::vector<std::string> needed;
  std::vector<std::string> rpath;    // DT_RPATH, its $ORIGIN put in
  std::vector<std::string> runpath;  // DT_RUNPATH, the same
  bool hasRunpath = false;
  bool routineFound = false;
  std::size_t loadedBy = 0;  // the index of the library that needs it; its own for the hook
};

// How reading a file as a library ended.
enum class Verdict {
  Library,  // a shared object of the uninstaller's kind
  Foreign,  // an ELF file of another class, byte order or processor: the loader passes it by
  Refused,  // anything else: no ELF file, another type, damaged, cut short
};

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A search path of DT_RPATH or DT_RUNPATH, split at ':', with $ORIGIN (the
// folder of the library that names it) and $LIB put in. A folder naming
// another token is dropped, as the loader drops it.
std::vector<std::string> searchPath(std::string_view text, const std::string& origin) {
  std::vector<std::string> folders;
  while (true) {
    const std::size_t colon = text.find(':');
    std::string folder(text.substr(0, colon));
    bool known = true;
    for (std::size_t at = 0; (at = folder.find('$', at)) != std::string::npos;) {
      const std::string_view rest = std::string_view(folder).substr(at + 1);
      std::string_view name;
      std::size_t length = 0;
      if (rest.starts_with('{')) {
        const std::size_t close = rest.find('}');
        if (close == std::string_view::npos) {
          known = false;
          break;
        }
        name = rest.substr(1, close - 1);
        length = close + 2;
      } else {
        std::size_t end = 0;
        while (end < rest.size() &&
               (std::isalnum(static_cast<unsigned char>(rest[end])) != 0 || rest[end] == '_'))
          ++end;
        name = rest.substr(0, end);
        length = end + 1;
      }
      std::string value;
      if (name == "ORIGIN") {
        value = origin;
      } else if (name == "LIB") {
        value = std::string("lib/") + kMultiarch;
      } else {
        known = false;
        break;
      }
      folder.replace(at, length, value);
      at += value.size();
    }
    // An empty entry is the current folder, as the loader reads it.
    if (known) folders.push_back(folder.empty() ? "." : std::move(folder));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return folders;
}

// The file offset of a virtual address, through the segment that holds it
// in the file.
std::optional<std::uint64_t> fileOffset(const std::vector<E::Phdr>& loads, std::uint64_t address) {
  for (const E::Phdr& segment : loads) {
    if (address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
      return segment.p_offset + (address - segment.p_vaddr);
  }
  return std::nullopt;
}

// The number of dynamic symbols, as the GNU hash table tells it: past the
// highest symbol a bucket starts at, its chain runs to the entry whose low
// bit ends it.
std::optional<std::uint64_t> gnuHashSymbolCount(const FileReader& file, std::uint64_t at) {
  std::uint32_t header[4];
  if (!file.get(at, header)) return std::nullopt;
  const std::uint32_t buckets = header[0], first = header[1], bloomWords = header[2];
  const std::uint64_t bucketsAt = at + sizeof header + std::uint64_t{bloomWords} * sizeof(E::Addr);
  const auto bucket = file.table<std::uint32_t>(bucketsAt, buckets);
  if (!bucket) return std::nullopt;
  std::uint32_t highest = 0;
  for (std::uint32_t start : *bucket) highest = std::max(highest, start);
  if (highest < first) return first;
  const std::uint64_t chainAt = bucketsAt + std::uint64_t{buckets} * sizeof(std::uint32_t);
  for (std::uint64_t symbol = highest;; ++symbol) {
    std::uint32_t hash = 0;
    if (symbol - first > kMostTableBytes || !file.get(chainAt + (symbol - first) * 4, hash))
      return std::nullopt;
    if ((hash & 1) != 0) return symbol + 1;
  }
}

class ElfReader {
 public:
  ElfReader(const FileReader& file, ElfLibrary& library, std::string& problem)
      : file_(file), library_(library), problem_(problem) {}

  // Reads the headers as the loader decides on a file: an ELF file, then
  // its class, byte order and processor, then a shared object.
  Verdict header() {
    unsigned char ident[EI_NIDENT];
    if (!file_.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
      return refuse("not a shared library (no ELF header)");
    if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64)
      return refuse("not a shared library (a damaged ELF header)");
    if (ident[EI_CLASS] != E::kClass) {
      problem_ = sizeof(void*) == 8 ? "a 32-bit library; the uninstaller is 64-bit"
                                    : "a 64-bit library; the uninstaller is 32-bit";
      return Verdict::Foreign;
    }
    if (ident[EI_DATA] != kByteOrder) {
      problem_ = "built for another processor (another byte order)";
      return Verdict::Foreign;
    }
    if (!file_.get(0, header_)) return refuse("cut short: the ELF header ends early");
    if (header_.e_machine != kMachine) {
      problem_ =
          "built for another processor (ELF machine " + std::to_string(header_.e_machine) + ")";
      return Verdict::Foreign;
    }
    if (header_.e_type != ET_DYN)
      return refuse("not a shared library (an ELF file of another type)");
    return Verdict::Library;
  }

  // Reads the segments, the dynamic section and, when `routine` is given,
  // looks it up among the symbols the library exports.
  bool dynamic(const std::string& routine) {
    if (header_.e_phentsize != sizeof(E::Phdr) || header_.e_phnum == 0 ||
        header_.e_phnum >= PN_XNUM)
      return fail("damaged: no program headers the loader can read");
    const auto segments = file_.table<E::Phdr>(header_.e_phoff, header_.e_phnum);
    if (!segments) return fail("cut short: its program headers lie past the end of the file");
    std::optional<E::Phdr> dynamicSegment;
    for (const E::Phdr& segment : *segments) {
      if (segment.p_type == PT_LOAD) {
        if (segment.p_offset > file_.size() || segment.p_filesz > file_.size() - segment.p_offset)
          return fail("cut short: a segment reaches past the end of the file");
        loads_.push_back(segment);
      } else if (segment.p_type == PT_DYNAMIC) {
        dynamicSegment = segment;
      }
    }
    if (loads_.empty()) return fail("damaged: nothing in it to load");
    // A library without a dynamic section loads; it needs and exports nothing.
    if (!dynamicSegment) return true;
    const auto entries =
        file_.table<E::Dyn>(dynamicSegment->p_offset, dynamicSegment->p_filesz / sizeof(E::Dyn));
    if (!entries) return fail("cut short: its dynamic section lies past the end of the file");

    std::vector<std::uint64_t> needed;
    std::optional<std::uint64_t> soname, rpath, runpath, strtab, symtab, hash, gnuHash;
    std::uint64_t strsz = 0;
    for (const E::Dyn& entry : *entries) {
      if (entry.d_tag == DT_NULL) break;
      const std::uint64_t value = entry.d_un.d_val;
      switch (entry.d_tag) {
        case DT_NEEDED:
          needed.push_back(value);
          break;
        case DT_SONAME:
          soname = value;
          break;
        case DT_RPATH:
          rpath = value;
          break;
        case DT_RUNPATH:
          runpath = value;
          break;
        case DT_STRTAB:
          strtab = value;
          break;
        case DT_STRSZ:
          strsz = value;
          break;
        case DT_SYMTAB:
          symtab = value;
          break;
        case DT_HASH:
          hash = value;
          break;
        case DT_GNU_HASH:
          gnuHash = value;
          break;
        default:
          break;
      }
    }
    if (!strtab) {
      if (needed.empty() && !soname && !rpath && !runpath && !symtab) return true;
      return fail("damaged: its dynamic section has no string table");
    }
    const std::optional<std::uint64_t> stringsAt = fileOffset(loads_, *strtab);
    if (!stringsAt) return fail("damaged: its string table lies outside what it loads");
    const auto strings = file_.table<char>(*stringsAt, strsz);
    if (!strings) return fail("cut short: its string table lies past the end of the file");
    strings_.assign(strings->begin(), strings->end());

    const std::string origin = folderOf(library_.path);
    for (std::uint64_t at : needed) {
      const std::optional<std::string> name = text(at);
      if (!name || name->empty()) return fail("damaged: a needed library's name is not readable");
      library_.needed.push_back(*name);
    }
    if (soname) library_.soname = text(*soname).value_or("");
    if (rpath) library_.rpath = searchPath(text(*rpath).value_or(""), origin);
    if (runpath) {
      library_.hasRunpath = true;
      library_.runpath = searchPath(text(*runpath).value_or(""), origin);
    }
    if (routine.empty() || !symtab) return true;
    return symbols(*symtab, hash, gnuHash, routine);
  }

 private:
  Verdict refuse(std::string problem) {
    problem_ = std::move(problem);
    return Verdict::Refused;
  }
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  // The text at an offset of the string table, up to its NUL.
  std::optional<std::string> text(std::uint64_t at) const {
    if (at >= strings_.size()) return std::nullopt;
    const auto end =
        std::find(strings_.begin() + static_cast<std::ptrdiff_t>(at), strings_.end(), '\0');
    if (end == strings_.end()) return std::nullopt;
    return std::string(strings_.begin() + static_cast<std::ptrdiff_t>(at), end);
  }

  // How many symbols the table holds: the loader's hash tables tell it (the
  // old table's chain count, or the GNU table's last chain); a library with
  // neither is counted by its section headers.
  std::optional<std::uint64_t> symbolCount(std::optional<std::uint64_t> hash,
                                           std::optional<std::uint64_t> gnuHash) const {
    if (hash) {
      std::uint32_t counts[2];
      const std::optional<std::uint64_t> at = fileOffset(loads_, *hash);
      if (!at || !file_.get(*at, counts)) return std::nullopt;
      return counts[1];
    }
    if (gnuHash) {
      const std::optional<std::uint64_t> at = fileOffset(loads_, *gnuHash);
      if (!at) return std::nullopt;
      return gnuHashSymbolCount(file_, *at);
    }
    if (header_.e_shentsize != sizeof(E::Shdr) || header_.e_shnum > kMostHeaders)
      return std::nullopt;
    const auto sections = file_.table<E::Shdr>(header_.e_shoff, header_.e_shnum);
    if (!sections) return std::nullopt;
    for (const E::Shdr& section : *sections) {
      if (section.sh_type == SHT_DYNSYM) return section.sh_size / sizeof(E::Sym);
    }
    return std::uint64_t{0};
  }

  // What dlsym finds: a defined symbol of that name, global or weak, a
  // function or an object, that the library lets others see.
  bool symbols(std::uint64_t symtab, std::optional<std::uint64_t> hash,
               std::optional<std::uint64_t> gnuHash, const std::string& routine) {
    const std::optional<std::uint64_t> at = fileOffset(loads_, symtab);
    const std::optional<std::uint64_t> count = symbolCount(hash, gnuHash);
    if (!at || !count) return fail("damaged: its symbol table cannot be read");
    constexpr std::uint64_t kChunk = 4096;
    for (std::uint64_t first = 0; first < *count; first += kChunk) {
      const auto chunk =
          file_.table<E::Sym>(*at + first * sizeof(E::Sym), std::min(kChunk, *count - first));
      if (!chunk) return fail("cut short: its symbol table lies past the end of the file");
      for (const E::Sym& symbol : *chunk) {
        if (symbol.st_shndx == SHN_UNDEF) continue;
        const unsigned char type = E::type(symbol);
        const unsigned char bind = E::bind(symbol);
        const unsigned char visibility = E::visibility(symbol);
        if (type != STT_FUNC && type != STT_GNU_IFUNC && type != STT_OBJECT) continue;
        if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
        if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
        if (text(symbol.st_name) == routine) {
          library_.routineFound = true;
          return true;
        }
      }
    }
    return true;
  }

  const FileReader& file_;
  ElfLibrary& library_;
  std::string& problem_;
  E::Ehdr header_{};
  std::vector<E::Phdr> loads_;
  std::vector<char> strings_;
};

// The folders of /etc/ld.so.conf and the files it includes, which
// /etc/ld.so.cache lists the libraries of.
void addConfiguredFolders(const std::string& file, int depth, std::vector<std::string>& folders) {
  if (depth > 8) return;
  std::string problem;
  const FileReader reader(file, problem);
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(reader.size(), 1u << 20)),
                   '\0');
  if (!problem.empty() || !reader.read(0, text.data(), text.size())) return;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.back())) line.pop_back();
    std::size_t from = 0;
    while (from < line.size() && blank(line[from])) ++from;
    line.erase(0, from);
    if (line.empty() || line.starts_with("hwcap")) continue;
    if (line.starts_with("include") && line.size() > 7 && blank(line[7])) {
      std::string pattern = line.substr(8);
      while (!pattern.empty() && blank(pattern.front())) pattern.erase(0, 1);
      if (!pattern.starts_with('/')) pattern = folderOf(file) + "/" + pattern;
      glob_t found{};
      if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
          addConfiguredFolders(found.gl_pathv[i], depth + 1, folders);
      }
      ::globfree(&found);
      continue;
    }
    // Folders are separated by blanks, commas or colons.
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t stop = line.find_first_of(" \t,:", at);
      const std::string folder = line.substr(at, stop == std::string::npos ? stop : stop - at);
      if (folder.starts_with('/')) folders.push_back(folder);
      if (stop == std::string::npos) break;
      at = stop + 1;
    }
  }
}

// The folders the loader looks in after the library's own search paths: the
// configured ones, then the system's.
std::vector<std::string> systemFolders() {
  std::vector<std::string> folders;
  addConfiguredFolders("/etc/ld.so.conf", 0, folders);
  for (const std::string prefix : {"/lib", "/usr/lib"})
    folders.push_back(prefix + "/" + kMultiarch);
  if (sizeof(void*) == 8) {
    folders.emplace_back("/lib64");
    folders.emplace_back("/usr/lib64");
  }
  folders.emplace_back("/lib");
  folders.emplace_back("/usr/lib");
  return folders;
}

// Reads one file as a library; `routine` empty for a dependency.
Verdict readLibrary(ElfLibrary& library, const std::string& routine, std::string& problem) {
  const FileReader file(library.path, problem);
  if (!problem.empty()) return Verdict::Refused;
  ElfReader reader(file, library, problem);
  const Verdict verdict = reader.header();
  if (verdict != Verdict::Library) return verdict;
  return reader.dynamic(routine) ? Verdict::Library : Verdict::Refused;
}

// The libraries loaded for the hook, breadth first as the loader loads
// them: each needed library that none loaded so far answers to by name is
// looked for from the library that needs it.
class DependencySearch {
 public:
  explicit DependencySearch(ElfLibrary hook) : libraries_{std::move(hook)} {
    if (const char* path = std::getenv("LD_LIBRARY_PATH"); path != nullptr && *path != '\0')
      libraryPath_ = searchPath(path, ".");
  }

  // Empty when every library is found; else why the hook would not load.
  std::string missing() {
    for (std::size_t index = 0; index < libraries_.size(); ++index) {
      for (const std::string& name : libraries_[index].needed) {
        if (loaded(name)) continue;
        if (libraries_.size() >= kMostLibraries) return "it needs more libraries than any could";
        std::string problem = find(index, name);
        if (!problem.empty()) return chain(index) + problem;
      }
    }
    return {};
  }

 private:
  bool loaded(const std::string& name) const {
    return std::any_of(libraries_.begin(), libraries_.end(), [&](const ElfLibrary& library) {
      return library.soname == name || library.path == name || names_.contains(name);
    });
  }

  // "it needs a.so, found as /x/a.so, which needs " for the libraries
  // between the hook and the one at `index`.
  std::string chain(std::size_t index) const {
    std::vector<std::size_t> path;
    for (std::size_t at = index; at != 0; at = libraries_[at].loadedBy) path.push_back(at);
    std::string text = "it needs ";
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
      text += libraries_[*at].name + ", found as " + libraries_[*at].path + ", which needs ";
    }
    return text;
  }

  // The folders the loader looks in for a library the one at `index`
  // needs: the DT_RPATH of it and of the libraries that loaded it (unless it
  // has a DT_RUNPATH; one of those with a DT_RUNPATH adds nothing), then
  // LD_LIBRARY_PATH, its DT_RUNPATH, the configured and the system folders.
  std::vector<std::string> folders(std::size_t index) {
    std::vector<std::string> list;
    if (!libraries_[index].hasRunpath) {
      for (std::size_t at = index;; at = libraries_[at].loadedBy) {
        if (!libraries_[at].hasRunpath)
          list.insert(list.end(), libraries_[at].rpath.begin(), libraries_[at].rpath.end());
        if (at == 0) break;
      }
    }
    list.insert(list.end(), libraryPath_.begin(), libraryPath_.end());
    list.insert(list.end(), libraries_[index].runpath.begin(), libraries_[index].runpath.end());
    if (!system_) system_ = systemFolders();
    list.insert(list.end(), system_->begin(), system_->end());
    return list;
  }

  std::string find(std::size_t index, const std::string& name) {
    std::vector<std::string> candidates;
    if (name.find('/') != std::string::npos) {
      candidates = searchPath(name, folderOf(libraries_[index].path));
      candidates.resize(std::min<std::size_t>(candidates.size(), 1));
    } else {
      for (const std::string& folder : folders(index)) candidates.push_back(folder + "/" + name);
    }
    std::string foreign;
    for (const std::string& candidate : candidates) {
      ElfLibrary library;
      library.path = candidate;
      library.name = name;
      library.loadedBy = index;
      std::string problem;
      const Verdict verdict = readLibrary(library, {}, problem);
      if (problem == "no such file" || problem == "not a regular file") continue;
      // One of another class or processor is passed by, as the loader does.
      if (verdict == Verdict::Foreign) {
        if (foreign.empty()) foreign = " (" + candidate + " is " + problem + ")";
        continue;
      }
      if (verdict == Verdict::Refused)
        return name + ", found as " + candidate + ", which does not load: " + problem;
      names_.insert(name);
      libraries_.push_back(std::move(library));
      return {};
    }
    return name + ", which the loader does not find" + foreign;
  }

  std::vector<ElfLibrary> libraries_;
  std::set<std::string> names_;
  std::vector<std::string> libraryPath_;
  std::optional<std::vector<std::string>> system_;
};

}  // namespace

HookProbe probeHookLibrary(const std::string& library, const std::string& routine,
                           const std::string&) {
  HookProbe probe;
  if (library.empty()) {
    probe.problem = "no library named";
    return probe;
  }
  ElfLibrary hook;
  hook.path = library;
  if (readLibrary(hook, routine, probe.problem) != Verdict::Library) return probe;
  const bool found = hook.routineFound;
  probe.problem = DependencySearch(std::move(hook)).missing();
  if (!probe.problem.empty()) return probe;
  probe.libraryLoads = true;
  probe.routineFound = found;
  return probe;
}

}  // namespace platform::inspect
