// POSIX implementation only; its Win32 twin is platform/win32/shell_win32.cpp.
// The shell's services: deleting a folder tree and starting a file as its
// default action would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/handles_posix.h"
#include "platform/posix/system_posix.h"

namespace platform::posix {
namespace {

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Windows' read-only attribute does not protect a folder's contents; the
// owner's permissions on the folder must not either.
void makeWritable(int fd) {
  struct stat self {};
  if (::fstat(fd, &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU) {
    ::fchmod(fd, (self.st_mode & 07777) | S_IRWXU);
  }
}

// A folder made writable to be emptied that stays (something in it could
// not go) gets its own mode back: 2550 stays 2550, not 2750. Only the mode
// was changed; owner and group never are, and an ACL's mask, which a mode
// change rewrites from the group's bits, comes back with the mode. Leaves
// errno as the failure that kept the folder left it.
void giveModeBack(int fd, mode_t mode) {
  const int error = errno;
  struct stat self {};
  if (::fstat(fd, &self) == 0 && (self.st_mode & 07777) != (mode & 07777)) {
    ::fchmod(fd, mode & 07777);
  }
  errno = error;
}

// One folder of the tree being emptied.
struct Level {
  std::string name;  // in the folder above; empty for the top
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;                      // before the walk made it writable
  std::vector<std::string> subfolders;  // still to be emptied and removed
  bool complete = true;
};

// Reads the folder open as `fd` whole, deleting everything in it that is not
// a folder (a link is removed as a link) and keeping the names of its
// subfolders. Reading it whole lets its descriptor go before the walk goes
// down, so that the walk holds one descriptor at any depth.
Level readFolder(int fd, std::string name, const struct stat& st, mode_t mode) {
  Level level{std::move(name), st.st_dev, st.st_ino, mode, {}, true};
  makeWritable(fd);
  const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) {
    level.complete = false;
    return level;
  }
  ScopedDir dir(::fdopendir(listFd));
  if (!dir) {
    ::close(listFd);
    level.complete = false;
    return level;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* child = entry->d_name;
    if (isDotOrDotDot(child)) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat childStat {};
      isFolder =
          ::fstatat(fd, child, &childStat, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(childStat.st_mode);
    }
    if (!isFolder) {
      if (::unlinkat(fd, child, 0) == 0) continue;
      if (errno != EISDIR && errno != EPERM) {
        level.complete = false;
        continue;
      }
    }
    level.subfolders.emplace_back(child);
  }
  return level;
}

// Opens the subfolder `name` of the folder open as `fd`, never through a link.
// A folder its owner may not open is opened after giving the owner access;
// `mode` is then its mode before, else left as it is.
ScopedFd openSubfolder(int fd, const char* name, mode_t& mode) {
  ScopedFd child(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat before {};
  if (!child && errno == EACCES && ::fstatat(fd, name, &before, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(before.st_mode) && ::fchmodat(fd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
    mode = before.st_mode;
    child.reset(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return child;
}

// Empties the folder open as `top`, as "rm -r --one-file-system" would.
// Everything is reached through descriptors opened without following links,
// so a link in the tree is removed as a link and nothing outside the tree is
// touched, even when the tree changes while it is deleted. A file system
// mounted in the tree is left alone, and so is the folder it is mounted on.
//
// The walk keeps the path from the top as a stack of names and holds one
// descriptor, of the folder it is in: it goes down by a subfolder's name and
// back up by "..", checking that ".." is the folder it came from. So neither
// descriptors nor the call stack grow with the depth of the tree. Every
// folder below the top that stays gets its mode back; the top's is the
// caller's, who decides whether the top goes. Returns false when anything
// stayed.
bool emptyFolder(ScopedFd top) {
  struct stat topStat {};
  if (::fstat(top.get(), &topStat) != 0) return false;
  ScopedFd fd = std::move(top);
  std::vector<Level> path;
  path.push_back(readFolder(fd.get(), {}, topStat, topStat.st_mode));
  for (;;) {
    Level& level = path.back();
    if (!level.subfolders.empty()) {
      const std::string name = std::move(level.subfolders.back());
      level.subfolders.pop_back();
      mode_t mode = 0;
      ScopedFd child = openSubfolder(fd.get(), name.c_str(), mode);
      struct stat childStat {};
      if (!child || ::fstat(child.get(), &childStat) != 0 || childStat.st_dev != topStat.st_dev ||
          isMountRoot(child.get())) {
        if (child && mode != 0) giveModeBack(child.get(), mode);
        if (!child && mode != 0) {
          const int error = errno;
          ::fchmodat(fd.get(), name.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW);
          errno = error;
        }
        level.complete = false;
        continue;
      }
      fd = std::move(child);
      path.push_back(readFolder(fd.get(), name, childStat, mode != 0 ? mode : childStat.st_mode));
      continue;
    }
    if (path.size() == 1) return level.complete;
    const Level done = std::move(level);
    path.pop_back();
    const ScopedFd folder = std::move(fd);
    ScopedFd parent(::openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat parentStat {};
    if (!parent || ::fstat(parent.get(), &parentStat) != 0 ||
        parentStat.st_dev != path.back().device || parentStat.st_ino != path.back().inode) {
      // The tree was moved while it was deleted: where ".." leads now is no
      // longer part of it.
      giveModeBack(folder.get(), done.mode);
      return false;
    }
    fd = std::move(parent);
    if (!done.complete || ::unlinkat(fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0) {
      giveModeBack(folder.get(), done.mode);
      path.back().complete = false;
    }
  }
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string findInPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string candidate = list.substr(start, end - start);
    candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool runsAsProgram(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && ::access(file.c_str(), X_OK) == 0;
}

// The kernel marks mount roots, bind mounts of a folder of the same file
// system included; where it does not, a device other than that of the folder
// above tells.
bool isMountRoot(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_INO, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat self {
  }, above{};
  return ::fstat(fd, &self) != 0 || ::fstatat(fd, "..", &above, 0) != 0 ||
         above.st_dev != self.st_dev || above.st_ino == self.st_ino;
}

bool PosixSystem::deleteFolderTree(const std::string& path) {
  if (path.empty()) return false;
  const std::string folder = withoutTrailingSlashes(path);
  if (folder == "/") return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  // A link to a folder is removed as a link; its target is not the tree.
  if (!S_ISDIR(st.st_mode)) return ::unlink(folder.c_str()) == 0;
  ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // The root of a mounted file system is a root: it is never emptied.
  if (!fd || isMountRoot(fd.get())) return false;
  struct stat before {};
  const ScopedFd top(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!top || ::fstat(top.get(), &before) != 0) return false;
  if (emptyFolder(std::move(fd)) && ::rmdir(folder.c_str()) == 0) return true;
  giveModeBack(top.get(), before.st_mode);
  return false;
}

bool PosixSystem::launch(WindowHandle, const std::string& file, const std::string& parameters) {
  struct stat st {};
  if (file.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::stat(file.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (runsAsProgram(file)) return startDetached(file, {parameters});
  // A document opens with the desktop's application for its type.
  const std::string opener = findInPath("xdg-open");
  if (opener.empty()) {
    errno = ENOENT;
    return false;
  }
  return startDetached(opener, {file});
}

}  // namespace platform::posix
