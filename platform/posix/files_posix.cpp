// POSIX implementation only; its Win32 twin is platform/win32/files_win32.cpp.
// The file system, with Windows' semantics where the uninstaller relies on
// them (read-only files are not deleted, a rename never replaces, a file is
// replaced whole or not at all), the temporary folder and the program's path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/posix/handles_posix.h"
#include "platform/posix/system_posix.h"

namespace platform::posix {
namespace {

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

std::string folderOf(const std::string& path) {
  std::string folder = folderPart(path, PathStyle::Posix);
  return folder.empty() ? std::string("./") : folder;
}

constexpr std::string_view kLeftoverInfix = ".uninstall-";

// Full copies that a process killed between writing a new file and putting
// it in place left beside the target: the target's name, ".uninstall-" and
// six letters or digits. Only regular files of exactly that name are ours.
void removeLeftovers(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string stem = fileNamePart(target, PathStyle::Posix) + std::string(kLeftoverInfix);
  ScopedDir dir(::opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() != stem.size() + 6 || !name.starts_with(stem)) continue;
    const std::string_view suffix = name.substr(stem.size());
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      continue;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
  }
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  // Opened without waiting: opening a FIFO for reading would otherwise wait
  // for a writer forever. Only a regular file is read.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  // errno tells the caller why; closing the descriptor must not change it.
  auto fail = [&fd](int error) -> std::optional<std::string> {
    fd.reset();
    errno = error;
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool replaceFileAtomically(const std::string& target, std::string_view bytes, unsigned mode) {
  removeLeftovers(target);
  const std::string folder = folderOf(target);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;

  // An unnamed file gets a name only when it is complete, so a process killed
  // while writing leaves nothing behind.
  ScopedFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 07777));
  std::string temporary;
  if (!fd) {
    temporary = target + std::string(kLeftoverInfix) + "XXXXXX";
    fd.reset(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
  }
  auto discard = [&] {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return false;
  };
  if (!writeAll(fd.get(), bytes) || ::fchmod(fd.get(), mode & 07777) != 0) return discard();
  if (existed && ::geteuid() == 0) {
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) return discard();
  }
  if (::fsync(fd.get()) != 0) return discard();
  if (temporary.empty()) {
    temporary = target + std::string(kLeftoverInfix) + "XXXXXX";
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0;; ++attempt) {
      std::snprintf(temporary.data() + temporary.size() - 6, 7, "%06X",
                    static_cast<unsigned>(random() & 0xFFFFFF));
      const std::string procPath = "/proc/self/fd/" + std::to_string(fd.get());
      if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        break;
      }
      if (errno != EEXIST || attempt > 16) {
        temporary.clear();
        return false;
      }
    }
  }
  if (::close(fd.take()) != 0) return discard();
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard();
  ScopedFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd) ::fsync(folderFd.get());
  return true;
}

namespace {

// Only "no such file or folder" says that nothing is there; any other error
// (permission denied on a folder on the way, an I/O error, a name or path
// too long, a loop of links) leaves it open.
FileLookup failedLookup(int error) {
  if (error == ENOENT || error == ENOTDIR) return {};
  return {Presence::Unknown, kInvalidAttributes, std::generic_category().message(error)};
}

}  // namespace

FileLookup PosixSystem::lookUpRegularFile(const std::string& path) {
  if (path.empty()) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return {Presence::Present, isReadOnly(st) ? kAttributeReadOnly : kAttributeNormal, {}};
  }
  // A dangling link is still an entry, and not a folder.
  if (::lstat(path.c_str(), &st) == 0) return {Presence::Present, kAttributeNormal, {}};
  return failedLookup(errno);
}

bool PosixSystem::isRegularFile(const std::string& path) {
  return lookUpRegularFile(path).presence == Presence::Present;
}

FileLookup PosixSystem::lookUpAttributes(const std::string& path) {
  if (path.empty()) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failedLookup(errno);
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  if (isReadOnly(st)) attributes |= kAttributeReadOnly;
  return {Presence::Present, attributes == 0 ? kAttributeNormal : attributes, {}};
}

std::uint32_t PosixSystem::fileAttributes(const std::string& path) {
  return lookUpAttributes(path).attributes;
}

bool PosixSystem::setFileAttributes(const std::string& path, std::uint32_t attributes) {
  // Only the read-only attribute has a POSIX meaning: the write permissions.
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttributeReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  return ::chmod(path.c_str(), mode) == 0;
}

bool PosixSystem::deleteFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  // Refused as Windows refuses them, with the error Windows would give.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && isReadOnly(st))) {
    errno = EACCES;
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool PosixSystem::moveFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // name, so the target can never be replaced.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
  }
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixSystem::copyFile(const std::string& from, const std::string& to) {
  struct stat source {};
  if (from.empty() || to.empty() || ::stat(from.c_str(), &source) != 0 ||
      !S_ISREG(source.st_mode)) {
    return false;
  }
  // The copy is a new file that takes the name: a link standing there is
  // replaced, never written through, and a folder or read-only file stays.
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0 && !S_ISLNK(target.st_mode) &&
      (!S_ISREG(target.st_mode) || isReadOnly(target))) {
    errno = S_ISDIR(target.st_mode) ? EISDIR : EACCES;
    return false;
  }
  std::optional<std::string> bytes = readWholeFile(from);
  return bytes && replaceFileAtomically(to, *bytes, source.st_mode);
}

bool PosixSystem::namesRoot(const std::string& path) {
  if (isRootPath(path, PathStyle::Posix)) return true;
  if (path.empty()) return false;
  // Also catch spellings that reach the root through the current folder or
  // links, such as "../../..", and the root of any mounted file system.
  struct stat st {}, root {};
  if (::stat(path.c_str(), &st) == 0 && ::stat("/", &root) == 0 && st.st_dev == root.st_dev &&
      st.st_ino == root.st_ino) {
    return true;
  }
  const ScopedFd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return folder && isMountRoot(folder.get());
}

std::string PosixSystem::tempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string PosixSystem::createTempFile(const std::string& folder, const std::string& prefix) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    char number[8];
    std::snprintf(number, sizeof number, "%X", static_cast<unsigned>(random() & 0xFFFF));
    std::string path = base + prefix + number + ".tmp";
    ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) return path;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string PosixSystem::programPath() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool PosixSystem::setCurrentFolder(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace platform::posix

