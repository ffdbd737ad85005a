// POSIX: the machine questions of the preview.
#include "tools/preview/machine.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/paths.h"
#include "platform/posix/handles_posix.h"
#include "platform/posix/system_posix.h"

namespace preview {
namespace {

using platform::posix::ScopedDir;
using platform::posix::ScopedFd;

// A read-only view of a whole file, unmapped on destruction.
class MappedFile {
 public:
  // Maps the whole file private and read-only. A size of 0 or a failed mmap leaves data_ null,
  // which callers test for. A mapping outlives the closing of its descriptor, so the fd need only
  // be valid during construction.
  MappedFile(int fd, std::size_t size) : size_(size) {
    if (size_ > 0) {
      void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) data_ = static_cast<const unsigned char*>(data);
    }
  }
  // Not copyable, because two copies would unmap the same range twice.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_;
};

#if defined(__x86_64__)
// e_machine must name the processor this program is built for; the probe takes the uninstaller to
// be built for the same one.
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#else
#error "the hook probe knows x86, x86_64, ARM and AArch64"
#endif

// These traits let probeElf read either ELF class through one template. NativeElf picks the class
// that matches this program's pointer size.
struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
  using Sym = Elf64_Sym;
  static constexpr unsigned char kClass = ELFCLASS64;
  static unsigned char type(const Sym& s) { return ELF64_ST_TYPE(s.st_info); }
  static unsigned char bind(const Sym& s) { return ELF64_ST_BIND(s.st_info); }
};
struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
  using Sym = Elf32_Sym;
  static constexpr unsigned char kClass = ELFCLASS32;
  static unsigned char type(const Sym& s) { return ELF32_ST_TYPE(s.st_info); }
  static unsigned char bind(const Sym& s) { return ELF32_ST_BIND(s.st_info); }
};
using NativeElf = std::conditional_t<sizeof(void*) == 8, Elf64, Elf32>;

// True when `count` objects of T starting at `offset` lie inside `size` bytes. Dividing the room
// avoids overflow in count*sizeof(T). For example, with size 100, offset 64 and a 64-byte T, the
// room is 36/64 = 0, so a count of 1 fails.
template <typename T>
bool fits(std::size_t size, std::uint64_t offset, std::uint64_t count = 1) {
  return offset <= size && count <= (size - offset) / sizeof(T);
}

// Uses memcpy, so an unaligned offset in the file is read safely; callers check fits first.
template <typename T>
T at(const unsigned char* data, std::uint64_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return value;
}

// Reads the ELF file as the dynamic loader would decide on it: a shared
// object of this program's class and machine, then a defined, global
// function of that name in its dynamic symbol table, which is what dlsym
// finds.
HookProbe probeElf(const unsigned char* data, std::size_t size, const std::string& routine) {
  using E = NativeElf;
  HookProbe probe;
  if (size < EI_NIDENT || std::memcmp(data, ELFMAG, SELFMAG) != 0) {
    probe.problem = "not a shared library (no ELF header)";
    return probe;
  }
  // A file shorter than a full header is refused here as well, with the class message.
  if (data[EI_CLASS] != E::kClass || !fits<typename E::Ehdr>(size, 0)) {
    probe.problem = sizeof(void*) == 8 ? "a 32-bit library; the uninstaller is 64-bit"
                                       : "a 64-bit library; the uninstaller is 32-bit";
    return probe;
  }
  const auto header = at<typename E::Ehdr>(data, 0);
  if (header.e_machine != kMachine) {
    probe.problem = "built for another processor";
    return probe;
  }
  if (header.e_type != ET_DYN) {
    probe.problem = "not a shared library (an ELF file of another type)";
    return probe;
  }
  // Set once the header passes. A missing or malformed section table leaves the library marked as
  // loading, with routineFound false.
  probe.libraryLoads = true;
  if (routine.empty() || header.e_shentsize != sizeof(typename E::Shdr) ||
      !fits<typename E::Shdr>(size, header.e_shoff, header.e_shnum)) {
    return probe;
  }
  // Each dynamic symbol table names its string table through sh_link. Both tables are
  // bounds-checked, and a table that fails a check is skipped rather than ending the search.
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto table = at<typename E::Shdr>(data, header.e_shoff + i * sizeof(typename E::Shdr));
    if (table.sh_type != SHT_DYNSYM || table.sh_link >= header.e_shnum) continue;
    const auto names =
        at<typename E::Shdr>(data, header.e_shoff + table.sh_link * sizeof(typename E::Shdr));
    // Written as a subtraction after the offset check, so the sum cannot overflow.
    if (names.sh_offset > size || names.sh_size > size - names.sh_offset) continue;
    const std::uint64_t count = table.sh_size / sizeof(typename E::Sym);
    if (!fits<typename E::Sym>(size, table.sh_offset, count)) continue;
    for (std::uint64_t s = 0; s < count; ++s) {
      const auto symbol = at<typename E::Sym>(data, table.sh_offset + s * sizeof(typename E::Sym));
      // Undefined symbols are imports, not exports, so they are skipped, as are name offsets
      // outside the string table.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= names.sh_size) continue;
      const unsigned char type = E::type(symbol);
      const unsigned char bind = E::bind(symbol);
      if (type != STT_FUNC && type != STT_GNU_IFUNC) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
      const char* name = reinterpret_cast<const char*>(data + names.sh_offset + symbol.st_name);
      const std::size_t room = names.sh_size - symbol.st_name;
      // The compare includes the routine's terminating NUL, so "run" does not match "runAll".
      // Requiring routine.size() < room keeps the compare inside the table: with room 4, a name of
      // up to 3 characters is compared.
      if (routine.size() < room && std::memcmp(name, routine.c_str(), routine.size() + 1) == 0) {
        probe.routineFound = true;
        return probe;
      }
    }
  }
  return probe;
}

}  // namespace

// Walks depth-first with an explicit stack. A subfolder that cannot be opened is skipped, and its
// contents are not counted. A top that is no folder, or is a link to one, gives all zeros.
FolderSize measureFolder(const std::string& path) {
  FolderSize size;
  struct stat top {};
  if (::lstat(path.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return size;
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const ScopedDir dir(::opendir(folder.c_str()));
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = folder;
      // Avoids a doubled slash: a folder of "/" and an entry "etc" give "/etc".
      if (child.back() != '/') child += '/';
      child += name;
      struct stat st {};
      if (::lstat(child.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // A file system mounted below stays, as the deletion leaves it.
        if (st.st_dev != top.st_dev) continue;
        ++size.folders;
        pending.push_back(std::move(child));
      } else {
        ++size.files;
        if (S_ISREG(st.st_mode)) size.bytes += static_cast<std::uint64_t>(st.st_size);
      }
    }
  }
  return size;
}

std::uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

namespace {

// Opened without waiting, and kept only when it is a regular file.
ScopedFd openRegular(const std::string& path, struct stat& st, std::string& problem) {
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer, and fstat then
  // rejects it. O_NOCTTY keeps a terminal device from becoming the controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of child processes.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    problem = errno == ENOENT ? std::string("no such file")
                              : std::string("cannot be read: ") + std::strerror(errno);
    return fd;
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "not a regular file";
    return ScopedFd();
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Blocking is turned back on, so the reads that follow wait for data as usual.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return ScopedFd();
  }
  return fd;
}

}  // namespace

OwnedFile openRegularFile(const std::string& path, std::string& problem) {
  struct stat st {};
  ScopedFd fd = openRegular(path, st, problem);
  if (!fd) return nullptr;
  // fdopen hands the descriptor to the FILE, so the ScopedFd gives it up only once fdopen has
  // succeeded.
  OwnedFile file(::fdopen(fd.get(), "rb"));
  if (!file) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return nullptr;
  }
  fd.take();
  return file;
}

HookProbe probeHook(const std::string& library, const std::string& routine) {
  HookProbe probe;
  // The uninstaller loads nothing but a regular file (see hooks_posix.cpp).
  if (library.empty()) {
    probe.problem = "no library named";
    return probe;
  }
  struct stat st {};
  const ScopedFd fd = openRegular(library, st, probe.problem);
  if (!fd) return probe;
  // The size comes from the fstat of the same open descriptor. An empty file maps nothing and
  // reports "empty or unreadable".
  const MappedFile file(fd.get(), static_cast<std::size_t>(st.st_size));
  if (file.data() == nullptr) {
    probe.problem = "not a shared library (empty or unreadable)";
    return probe;
  }
  return probeElf(file.data(), file.size(), routine);
}

std::string absolutePath(const std::string& path) {
  // Works on text only: run in /home/u, "a/../b" gives "/home/u/a/../b". On ERANGE the buffer
  // doubles from 4096. Any other getcwd failure returns the path unchanged.
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return path;
    buffer.resize(buffer.size() * 2);
  }
  std::string folder = buffer.data();
  if (folder.back() != '/') folder += '/';
  return folder + path;
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string toUtf8(std::string_view text) { return std::string(text); }

}  // namespace preview

namespace preview {
namespace {

// The user's folders as xdg-user-dirs records them ("XDG_DESKTOP_DIR=
// "$HOME/Desktop"" in user-dirs.dirs), with $HOME put in.
void addUserDirs(const std::string& home, std::vector<std::string>& folders) {
  // XDG_CONFIG_HOME is used only when it is absolute; otherwise the file is looked for under
  // home/.config.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string file =
      (config != nullptr && *config == '/' ? std::string(config) : home + "/.config") +
      "/user-dirs.dirs";
  std::string problem;
  const OwnedFile in = openRegularFile(file, problem);
  if (!in) return;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, in.get()) != nullptr) {
    std::string_view line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.starts_with("XDG_")) continue;
    const std::size_t equals = line.find("=\"");
    if (equals == std::string_view::npos || !line.ends_with('"')) continue;
    // Takes the text between `="` and the closing quote: `XDG_DESKTOP_DIR="$HOME/Desktop"` gives
    // "$HOME/Desktop", then home + "/Desktop". Relative values that do not start with $HOME are
    // dropped.
    std::string_view value = line.substr(equals + 2, line.size() - equals - 3);
    if (value.starts_with("$HOME")) {
      folders.push_back(home + std::string(value.substr(5)));
    } else if (value.starts_with("/")) {
      folders.emplace_back(value);
    }
  }
}

}  // namespace

std::vector<std::string> wellKnownFolders() {
  std::vector<std::string> folders{"/bin",     "/boot",      "/dev",       "/etc",   "/home",
                                   "/lib",     "/lib32",     "/lib64",     "/media", "/mnt",
                                   "/opt",     "/proc",      "/root",      "/run",   "/sbin",
                                   "/srv",     "/sys",       "/tmp",       "/usr",   "/usr/bin",
                                   "/usr/lib", "/usr/local", "/usr/share", "/var",   "/var/tmp"};
  std::string home;
  // HOME is used only when it is absolute; otherwise the password database entry for the current
  // user is used.
  if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable == '/') {
    home = variable;
  } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
    home = user->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.size() > 1) {
    folders.push_back(home);
    for (const char* name :
         {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos",
          ".config", ".local", ".local/share", ".cache"}) {
      folders.push_back(home + "/" + name);
    }
    addUserDirs(home, folders);
  }
  // The list is not deduplicated: an XDG_CONFIG_HOME equal to home/.config appears twice.
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/')
      folders.emplace_back(value);
  }
  return folders;
}

// Any folder or entry that cannot be read gives nullopt for the whole tree. Folders on other file
// systems are entered, and links are listed as files. With `most` 2, finding a third file gives
// nullopt.
std::optional<std::vector<std::string>> filesBelow(const std::string& path, std::size_t most) {
  struct stat top {};
  if (::lstat(path.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return std::nullopt;
  std::vector<std::string> files;
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const ScopedDir dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = folder;
      if (child.back() != '/') child += '/';
      child += name;
      struct stat st {};
      if (::lstat(child.c_str(), &st) != 0) return std::nullopt;
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(std::move(child));
      } else {
        if (files.size() == most) return std::nullopt;
        files.push_back(std::move(child));
      }
    }
  }
  return files;
}

// Descends one key name at a time, matching folder entries without regard to case; the first match
// wins. It then gathers small regular files depth-first below the key's folder.
std::vector<std::string> registryTexts(const std::string& key, std::size_t most) {
  // Key names are matched without regard to case, as the registry's layer
  // matches them.
  std::string folder = platform::posix::registryRootFromEnvironment();
  for (const std::string& name : platform::registryKeyNames(key, true)) {
    const ScopedDir dir(::opendir(folder.c_str()));
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    // A key name that matches "." or ".." is refused, so the walk only goes down.
    if (found.empty() || found == "." || found == "..") return {};
    folder += "/" + found;
  }
  std::vector<std::string> texts;
  std::vector<std::string> pending{folder};
  // The limit is checked per folder and per file, so at most `most` texts come back. Files over
  // 4096 bytes are skipped.
  while (!pending.empty() && texts.size() < most) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    const ScopedDir dir(::opendir(current.c_str()));
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = current + "/" + std::string(name);
      struct stat st {};
      if (::lstat(child.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(child);
      } else if (S_ISREG(st.st_mode) && st.st_size <= 4096 && texts.size() < most) {
        std::string problem;
        const OwnedFile in = openRegularFile(child, problem);
        if (!in) continue;
        char buffer[4097];
        // Reads at most 4096 bytes, the size limit checked above. Trailing NUL, CR and LF are then
        // stripped.
        const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, in.get());
        std::string text(buffer, got);
        while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r'))
          text.pop_back();
        texts.push_back(std::move(text));
      }
    }
  }
  return texts;
}

}  // namespace preview
