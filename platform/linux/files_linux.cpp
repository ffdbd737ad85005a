// Linux implementation only; its Win32 twin is platform/win32/files_win32.cpp.
// The file system, with Windows' semantics where the uninstaller relies on
// them (read-only files are not deleted, a rename never replaces, a file is
// replaced whole or not at all), the temporary folder and the program's path.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"
#include "platform/profile_format.h"

namespace platform::linux_os {
namespace {

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

std::string folderOf(const std::string& path) {
  std::string folder = folderPart(path, PathStyle::Posix);
  return folder.empty() ? std::string("./") : folder;
}

// Copies that a process killed between writing a new file and putting it in
// place left beside the target. Only a regular file whose name and contents
// are those of a working copy (platform/profile_format.h) is taken away.
void removeLeftovers(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string targetName = fileNamePart(target, PathStyle::Posix);
  ScopedDir dir(::opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::optional<profile::WorkingCopyName> stated =
        profile::parseWorkingCopyName(entry->d_name, targetName, false);
    if (!stated) continue;
    ScopedFd fd(::openat(::dirfd(dir.get()), entry->d_name,
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::optional<std::string> contents;
    if (size == stated->size) contents = readWholeFile(fd.get());
    if (size == stated->size && !contents) continue;
    if (profile::isLeftoverWorkingCopy(*stated, contents ? *contents : std::string(), size)) {
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
  }
}

// The extended attributes of one file given to another. POSIX ACLs are
// attributes too (system.posix_acl_access), so they go with them. A
// security label ("security.") is the file system's to give a new file.
bool copyExtendedAttributes(int from, int to) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    ssize_t got = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.assign(static_cast<std::size_t>(size), '\0');
      got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0 &&
        !name.starts_with("security.")) {
      return false;
    }
  }
  return true;
}

// The new file takes the owner, group, permissions and extended attributes
// of the file open as `like`: a rewrite by root keeps a user's library the
// user's, and an ACL keeps granting what it granted (the group bits of a
// file with an ACL are its mask, so the ACL goes on after the mode).
bool takeMetadata(int fd, int like, unsigned mode, bool ownerRequired) {
  if (like < 0) return ::fchmod(fd, mode & 07777) == 0;
  struct stat st {};
  if (::fstat(like, &st) != 0) return false;
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    struct stat now {};
    if (ownerRequired &&
        (::fstat(fd, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid)) {
      return false;
    }
    // Without root a file can only be given a group of the caller's.
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), st.st_gid));
  }
  return ::fchmod(fd, st.st_mode & 07777) == 0 && copyExtendedAttributes(like, fd);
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

// On failure errno tells the caller why.
std::optional<std::string> readWholeFile(int fd) {
  const auto fail = [](int error) -> std::optional<std::string> {
    errno = error;
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
  // Read straight into the text, at the size the file had; a file that
  // grew meanwhile is read on to its end.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
    const ssize_t got =
        ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  // Opened without waiting: opening a FIFO for reading would otherwise wait
  // for a writer forever. Only a regular file is read.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::optional<std::string> bytes = readWholeFile(fd.get());
  // Closing the descriptor must not change what errno tells.
  const int error = errno;
  fd.reset();
  errno = error;
  return bytes;
}

Replaced replaceFileAtomically(const std::string& target, std::string_view bytes, unsigned mode,
                               int like, bool ownerRequired,
                               const std::function<bool()>& stillCurrent) {
  removeLeftovers(target);
  const std::string folder = folderOf(target);
  std::mt19937 random(std::random_device{}());

  // An unnamed file gets a name only when it is complete, so a process killed
  // while writing leaves nothing behind.
  ScopedFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 07777));
  std::string temporary;
  for (int attempt = 0; !fd && attempt < 16; ++attempt) {
    temporary = profile::workingCopyName(target, bytes, static_cast<unsigned>(random()));
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return Replaced::Failed;
  }
  if (!fd) return Replaced::Failed;
  auto discard = [&] {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return Replaced::Failed;
  };
  if (!writeAll(fd.get(), bytes) || !takeMetadata(fd.get(), like, mode, ownerRequired) ||
      ::fsync(fd.get()) != 0) {
    return discard();
  }
  // The target is looked at once more before the copy takes a name: from
  // the name to the rename there are then two calls, and a process killed
  // between them leaves a named copy (which the next run takes away) only
  // in that short while, not for as long as the look takes.
  if (stillCurrent && !stillCurrent()) {
    discard();
    return Replaced::Stale;
  }
  if (temporary.empty()) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd.get());
    for (int attempt = 0;; ++attempt) {
      temporary = profile::workingCopyName(target, bytes, static_cast<unsigned>(random()));
      if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        break;
      }
      if (errno != EEXIST || attempt > 16) return Replaced::Failed;
    }
  }
  if (::close(fd.take()) != 0) return discard();
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard();
  ScopedFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd) ::fsync(folderFd.get());
  return Replaced::Done;
}

namespace {

// Only "no such file or folder" says that nothing is there; any other error
// (permission denied on a folder on the way, an I/O error, a name or path
// too long, a loop of links) leaves it open.
FileLookup failedLookup(int error) {
  if (error == ENOENT || error == ENOTDIR) return {};
  return {Presence::Unknown, kInvalidAttributes, errorText(error)};
}

}  // namespace

FileLookup LinuxSystem::lookUpRegularFile(const std::string& path) {
  if (path.empty()) return {};
  // One look at the entry itself; its target only where it is a link.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return failedLookup(errno);
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // A dangling link is still an entry, and not a folder.
    if (::stat(path.c_str(), &target) != 0) return {Presence::Present, kAttributeLink, {}};
    if (S_ISDIR(target.st_mode))
      return {Presence::Absent, kAttributeDirectory | kAttributeLink, {}};
    return {Presence::Present, kAttributeLink | (isReadOnly(target) ? kAttributeReadOnly : 0u), {}};
  }
  if (S_ISDIR(st.st_mode)) return {Presence::Absent, kAttributeDirectory, {}};
  return {Presence::Present, isReadOnly(st) ? kAttributeReadOnly : kAttributeNormal, {}};
}

bool LinuxSystem::isRegularFile(const std::string& path) {
  return lookUpRegularFile(path).presence == Presence::Present;
}

FileLookup LinuxSystem::lookUpAttributes(const std::string& path) {
  if (path.empty()) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failedLookup(errno);
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  if (isReadOnly(st)) attributes |= kAttributeReadOnly;
  return {Presence::Present, attributes == 0 ? kAttributeNormal : attributes, {}};
}

std::uint32_t LinuxSystem::fileAttributes(const std::string& path) {
  return lookUpAttributes(path).attributes;
}

bool LinuxSystem::setFileAttributes(const std::string& path, std::uint32_t attributes) {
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

bool LinuxSystem::deleteFoundFile(const std::string& path, const FileLookup& found) {
  // What deleteFile would look up, the lookup told: a link goes as a link;
  // a read-only file is refused as Windows refuses it. Should the path have
  // become a folder since, unlink refuses it.
  if (path.empty() || found.presence != Presence::Present) return deleteFile(path);
  if ((found.attributes & kAttributeLink) == 0 && (found.attributes & kAttributeReadOnly) != 0) {
    errno = EACCES;
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool LinuxSystem::deleteFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  // Refused as Windows refuses them, with the error Windows would give.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && isReadOnly(st))) {
    errno = EACCES;
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool LinuxSystem::moveFile(const std::string& from, const std::string& to) {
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

bool LinuxSystem::copyFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  ScopedFd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat sourceStat {};
  if (!source || ::fstat(source.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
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
  std::optional<std::string> bytes = readWholeFile(source.get());
  // The copy is readable by whoever could read the original: it takes its
  // owner (where the caller may give it), group, permissions and ACLs.
  return bytes &&
         replaceFileAtomically(to, *bytes, sourceStat.st_mode, source.get()) == Replaced::Done;
}

bool LinuxSystem::namesRoot(const std::string& path) {
  if (isRootPath(path, PathStyle::Posix)) return true;
  if (path.empty()) return false;
  // Also catch spellings that reach the root through the current folder or
  // links, such as "../../..", and the root of any mounted file system: one
  // open of the path, which fails for anything but a folder.
  const ScopedFd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return false;
  struct stat st {
  }, root{};
  if (::fstat(folder.get(), &st) == 0 && ::stat("/", &root) == 0 && st.st_dev == root.st_dev &&
      st.st_ino == root.st_ino) {
    return true;
  }
  return isMountRoot(folder.get());
}

std::string LinuxSystem::tempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string LinuxSystem::createTempFile(const std::string& folder, const std::string& prefix) {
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

std::string LinuxSystem::programPath() {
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

bool LinuxSystem::setCurrentFolder(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace platform::linux_os

namespace platform::linux_os {
namespace {

// What lies at a path, in words, for a refusal.
std::string kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

class FdOutput final : public OutputFile {
 public:
  explicit FdOutput(ScopedFd fd) : fd_(std::move(fd)) {}
  bool write(std::string_view bytes, std::string& error) override {
    if (writeAll(fd_.get(), bytes)) return true;
    error = errorText(errno);
    return false;
  }

 private:
  ScopedFd fd_;
};

}  // namespace

std::optional<FileIdentity> LinuxSystem::fileIdentity(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      S_ISDIR(st.st_mode)};
}

std::string LinuxSystem::fullPath(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole.front() != '/') {
    if (char* current = ::getcwd(nullptr, 0)) {
      whole = std::string(current) + "/" + whole;
      std::free(current);
    }
  }
  const std::string folder = folderPart(whole, PathStyle::Posix);
  if (folder.empty()) return whole;
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return whole;
  std::string resolved(real);
  std::free(real);
  if (resolved.back() != '/') resolved += '/';
  return resolved + fileNamePart(whole, PathStyle::Posix);
}

// The log is written where the caller says, often as root and in a folder
// others can write to: a link planted there would make the run overwrite
// whatever it points to, and a FIFO would hold the run before it starts. So
// the path is looked at first, opened without following a link and without
// waiting, and the file opened must be the regular file looked at.
std::unique_ptr<OutputFile> LinuxSystem::openOwnLog(const std::string& path, OwnLog how,
                                                    std::string& problem) {
  struct stat named {};
  const bool there = ::lstat(path.c_str(), &named) == 0;
  if (!there && errno != ENOENT) {
    problem = errorText(errno);
    return nullptr;
  }
  if (there && !S_ISREG(named.st_mode)) {
    problem = kindOf(named.st_mode) + " is there, not a regular file";
    return nullptr;
  }
  // Every write goes to the end, also in a log this run emptied: a second
  // start refused while this run goes on appends its line, and that line
  // must not be written over.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  ScopedFd fd(::open(path.c_str(), flags, 0644));
  if (!fd) {
    problem = errno == ELOOP ? "a symbolic link is there, not a regular file" : errorText(errno);
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (there && (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino))) {
    problem = S_ISREG(opened.st_mode) ? "the file was replaced while it was opened"
                                      : kindOf(opened.st_mode) + " is there, not a regular file";
    return nullptr;
  }
  // Writes need not wait either, and a regular file never makes them.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  if (how == OwnLog::Replace && ::ftruncate(fd.get(), 0) != 0) {
    problem = errorText(errno);
    return nullptr;
  }
  return std::make_unique<FdOutput>(std::move(fd));
}

}  // namespace platform::linux_os
