// POSIX: profile files and the file system, with Windows' semantics where the
// uninstaller relies on them (read-only files are not deleted, a rename never
// replaces, a profile edit never leaves a half-written file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/posix/handles.h"
#include "platform/posix/posix_system.h"
#include "platform/profile_format.h"

#ifndef UNINSTALLER_DEFAULT_REGISTRY_ROOT
#define UNINSTALLER_DEFAULT_REGISTRY_ROOT "/var/lib/uninstaller/HKEY_LOCAL_MACHINE"
#endif

namespace platform::posix {
namespace {

class DocumentReader final : public ProfileReader {
 public:
  explicit DocumentReader(std::string bytes) : document_(std::move(bytes)) {}
  std::vector<std::string> sectionNames() override { return document_.sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    return document_.keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return document_.value(section, key);
  }
  std::vector<std::string> entryLines(std::string_view section) override {
    return document_.entryLines(section);
  }

 private:
  profile::Document document_;
};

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

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

std::string folderOf(const std::string& path) {
  std::string folder = folderPart(path, PathStyle::Posix);
  return folder.empty() ? std::string("./") : folder;
}

// The file a profile edit rewrites: a symbolic link is followed, so that the
// link stays a link and its target gets the new contents.
std::string editTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target(resolved);
      std::free(resolved);
      return target;
    }
  }
  return path;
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

std::string registryRootFromEnvironment() {
  const char* root = std::getenv("UNINSTALLER_REGISTRY_ROOT");
  return (root != nullptr && *root != '\0') ? std::string(root)
                                           : std::string(UNINSTALLER_DEFAULT_REGISTRY_ROOT);
}

PosixSystem::PosixSystem(std::string registryRoot) : registryRoot_(std::move(registryRoot)) {}

std::optional<std::string> readWholeFile(const std::string& path) {
  // Opened without waiting: opening a FIFO for reading would otherwise wait
  // for a writer forever. Only a regular file is read.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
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

std::string PosixSystem::lastError() {
  const int error = errno;
  return error == 0 ? std::string() : std::generic_category().message(error);
}

std::unique_ptr<ProfileReader> PosixSystem::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  return std::make_unique<DocumentReader>(bytes ? std::move(*bytes) : std::string());
}

bool PosixSystem::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  const std::string target = editTarget(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  // A read-only file stays as it is, as Windows keeps it.
  if (!S_ISREG(st.st_mode) || isReadOnly(st)) return false;
  std::optional<std::string> bytes = readWholeFile(target);
  if (!bytes) return false;
  const profile::Document document(std::move(*bytes));
  std::string edited = document.withoutSections(sections);
  if (edited.size() == document.bytes().size()) return true;  // none of them was there
  return replaceFileAtomically(target, edited, st.st_mode);
}

bool PosixSystem::isRegularFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  // A dangling link is still an entry, and not a folder.
  return ::lstat(path.c_str(), &st) == 0;
}

std::uint32_t PosixSystem::fileAttributes(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return kInvalidAttributes;
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  if (isReadOnly(st)) attributes |= kAttributeReadOnly;
  return attributes == 0 ? kAttributeNormal : attributes;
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

namespace platform {
std::unique_ptr<System> makeSystem() {
  // A write past the file-size limit fails as a write (EFBIG) and is handled
  // as one, instead of ending the process in the middle of a backup or a
  // library's rewrite.
  ::signal(SIGXFSZ, SIG_IGN);
  return std::make_unique<posix::PosixSystem>(posix::registryRootFromEnvironment());
}
}  // namespace platform
