// Linux implementation only; its Win32 twin is platform/win32/inspect_win32.cpp.
// Looking without changing: folder sizes, one-look file facts, what a launch
// would do with a run file, the user's well-known folders, the registry's
// texts, a few things of the console. The hook library's probe is in
// hook_probe_linux.cpp.
#include "platform/inspect.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"

namespace platform::inspect {

using linux_os::ScopedDir;
using linux_os::ScopedFd;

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

// A regular file's lstat tells what stat would: the System's calls follow
// links, and read-only is the owner's write permission (files_linux.cpp).
// Where lstat finds no entry, stat finds none either.
std::optional<FileFacts> quickFileFacts(const std::string& path) {
  struct stat st {};
  if (path.empty()) return std::nullopt;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileFacts{};
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileFacts{true, (st.st_mode & S_IWUSR) == 0, static_cast<std::uint64_t>(st.st_size)};
}

namespace {

// The least of a folder's size its file system spends on one entry, for
// the file systems whose names are found byte for byte as their folders
// list them (an ext4 or tmpfs folder can be made to fold case, which its
// flags tell); 0 for every other file system.
std::uint64_t bytesPerEntry(int folder) {
  struct statfs fs {};
  if (::fstatfs(folder, &fs) != 0) return 0;
  std::uint64_t bytes = 0;
  switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
      bytes = 12;
      break;
    case TMPFS_MAGIC:
      bytes = 20;
      break;
    case BTRFS_SUPER_MAGIC:  // twice the length of each name
      bytes = 2;
      break;
    default:
      return 0;
  }
  int flags = 0;
  if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) {
    // tmpfs had no flags before it could fold case.
    return fs.f_type == TMPFS_MAGIC && errno == ENOTTY ? bytes : 0;
  }
  return (flags & FS_CASEFOLD_FL) == 0 ? bytes : 0;
}

}  // namespace

std::optional<std::vector<std::string>> folderNames(const std::string& folder,
                                                    std::size_t mostEntries) {
  ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  const std::uint64_t perEntry = bytesPerEntry(fd.get());
  if (perEntry == 0 || ::fstat(fd.get(), &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) / perEntry > mostEntries) {
    return std::nullopt;
  }
  const ScopedDir dir(::fdopendir(fd.get()));
  if (!dir) return std::nullopt;
  fd.take();
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // More than its size told: read no further.
    if (names.size() >= mostEntries) return std::nullopt;
    names.emplace_back(name);
  }
  if (errno != 0) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Opened without waiting, and kept only when it is a regular file.
ScopedFd openRegular(const std::string& path, struct stat& st, std::string& problem) {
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
  OwnedFile file(::fdopen(fd.get(), "rb"));
  if (!file) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return nullptr;
  }
  fd.take();
  return file;
}

// As the uninstaller's launch decides (shell_linux.cpp).
bool startsAsProgram(const std::string& path) { return linux_os::runsAsProgram(path); }

bool documentOpenerFound() { return !linux_os::findInPath("xdg-open").empty(); }

std::string absolutePath(const std::string& path) {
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

namespace {

// The user's folders as xdg-user-dirs records them ("XDG_DESKTOP_DIR=
// "$HOME/Desktop"" in user-dirs.dirs), with $HOME put in.
void addUserDirs(const std::string& home, std::vector<std::string>& folders) {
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
  if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable == '/') {
    home = variable;
  } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
    home = user->pw_dir;
  }
  home = withoutTrailingSeparators(home, PathStyle::Posix);
  if (home.size() > 1) {
    folders.push_back(home);
    for (const char* name :
         {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos",
          ".config", ".local", ".local/share", ".cache"}) {
      folders.push_back(home + "/" + name);
    }
    addUserDirs(home, folders);
  }
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/')
      folders.emplace_back(value);
  }
  return folders;
}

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

// The key is opened as the registry's layer opens it (its names matched
// without regard to case, no link followed), and walked through descriptors.
std::vector<std::string> registryTexts(const std::string& key, std::size_t most) {
  std::vector<std::string> texts;
  std::vector<ScopedFd> pending;
  pending.push_back(linux_os::openKeyFolder(linux_os::registryRootFromEnvironment(), key));
  if (!pending.back()) return texts;
  while (!pending.empty() && texts.size() < most) {
    const ScopedFd folder = std::move(pending.back());
    pending.pop_back();
    const int listFd = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) continue;
    const ScopedDir dir(::fdopendir(listFd));
    if (!dir) {
      ::close(listFd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      if (texts.size() >= most) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(folder.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        ScopedFd child(
            ::openat(folder.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child) pending.push_back(std::move(child));
        continue;
      }
      // A value longer than any path is no path; a FIFO is never opened.
      if (!S_ISREG(st.st_mode) || st.st_size > 4096) continue;
      const ScopedFd value(
          ::openat(folder.get(), entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
      if (!value) continue;
      std::optional<std::string> text = linux_os::readWholeFile(value.get());
      if (!text) continue;
      while (!text->empty() &&
             (text->back() == '\0' || text->back() == '\n' || text->back() == '\r'))
        text->pop_back();
      texts.push_back(std::move(*text));
    }
  }
  return texts;
}

}  // namespace platform::inspect
