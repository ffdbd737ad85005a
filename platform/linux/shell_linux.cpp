// Linux implementation only; its Win32 twin is platform/win32/shell_win32.cpp.
// The shell's services: deleting a folder tree and starting a file as its
// default action would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"

namespace platform::linux_os {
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

// What a walk of the tree could not delete, each with the error that kept
// it: only noted where the caller asks (deleteTreeRemnants).
class Remnants {
 public:
  explicit Remnants(std::vector<TreeRemnant>* left) : left_(left) {}
  void note(const std::string& path, int error) const { note(path, errorText(error)); }
  void note(const std::string& path, std::string error) const {
    if (left_ != nullptr) left_->push_back({path, false, std::move(error)});
  }

 private:
  std::vector<TreeRemnant>* left_;
};

std::string joined(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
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
// `where` is its path, for what is noted in `left`.
Level readFolder(int fd, std::string name, const struct stat& st, mode_t mode,
                 const std::string& where, const Remnants& left) {
  Level level{std::move(name), st.st_dev, st.st_ino, mode, {}, true};
  makeWritable(fd);
  const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) {
    left.note(where, errno);
    level.complete = false;
    return level;
  }
  ScopedDir dir(::fdopendir(listFd));
  if (!dir) {
    const int error = errno;
    ::close(listFd);
    left.note(where, error);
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
      const int error = errno;
      // POSIX lets unlink refuse a folder with EPERM as well as EISDIR, and
      // EPERM also refuses files (a sticky folder, an immutable file): only
      // a folder goes on to be emptied, a file stays with its own error.
      struct stat childStat {};
      if ((error != EISDIR && error != EPERM) ||
          ::fstatat(fd, child, &childStat, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISDIR(childStat.st_mode)) {
        left.note(joined(where, child), error);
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
// stayed; what stayed is noted in `left`, the top being at `topPath`.
bool emptyFolder(ScopedFd top, const std::string& topPath, const Remnants& left) {
  struct stat topStat {};
  if (::fstat(top.get(), &topStat) != 0) {
    left.note(topPath, errno);
    return false;
  }
  ScopedFd fd = std::move(top);
  std::vector<Level> path;
  std::string where = topPath;
  path.push_back(readFolder(fd.get(), {}, topStat, topStat.st_mode, where, left));
  for (;;) {
    Level& level = path.back();
    if (!level.subfolders.empty()) {
      const std::string name = std::move(level.subfolders.back());
      level.subfolders.pop_back();
      mode_t mode = 0;
      ScopedFd child = openSubfolder(fd.get(), name.c_str(), mode);
      const int openError = errno;
      struct stat childStat {};
      const bool looked = child && ::fstat(child.get(), &childStat) == 0;
      const int statError = errno;
      if (!looked || childStat.st_dev != topStat.st_dev || isMountRoot(child.get())) {
        if (!child) {
          left.note(joined(where, name), openError);
        } else if (!looked) {
          left.note(joined(where, name), statError);
        } else {
          left.note(joined(where, name), "another file system is mounted there");
        }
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
      where = joined(where, name);
      path.push_back(
          readFolder(fd.get(), name, childStat, mode != 0 ? mode : childStat.st_mode, where, left));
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
      left.note(where, "the folder was moved while it was being deleted");
      giveModeBack(folder.get(), done.mode);
      return false;
    }
    fd = std::move(parent);
    const std::string donePath = where;
    where.resize(where.size() - done.name.size());
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    if (!done.complete || ::unlinkat(fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0) {
      if (done.complete) left.note(donePath, errno);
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

namespace {

// Deletes the tree at `path` as deleteFolderTree does, noting in `left` what
// stayed.
bool deleteTree(const std::string& path, const Remnants& left) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string folder = withoutTrailingSlashes(path);
  if (folder == "/") {
    left.note(folder, "it is the root of the file system");
    errno = EBUSY;
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  // A link to a folder is removed as a link; its target is not the tree.
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(folder.c_str()) == 0) return true;
    left.note(folder, errno);
    return false;
  }
  ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    left.note(folder, errno);
    return false;
  }
  // The root of a mounted file system is a root: it is never emptied.
  if (isMountRoot(fd.get())) {
    left.note(folder, "it is the root of a mounted file system");
    errno = EBUSY;
    return false;
  }
  struct stat before {};
  const ScopedFd top(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!top || ::fstat(top.get(), &before) != 0) {
    left.note(folder, errno);
    return false;
  }
  if (emptyFolder(std::move(fd), folder, left)) {
    if (::rmdir(folder.c_str()) == 0) return true;
    left.note(folder, errno);
  }
  giveModeBack(top.get(), before.st_mode);
  return false;
}

}  // namespace

bool LinuxSystem::deleteFolderTree(const std::string& path) {
  return deleteTree(path, Remnants(nullptr));
}

std::vector<TreeRemnant> LinuxSystem::deleteTreeRemnants(const std::string& folder) {
  std::vector<TreeRemnant> left;
  deleteTree(folder, Remnants(&left));
  return left;
}

bool LinuxSystem::launch(WindowHandle, const std::string& file, const std::string& parameters) {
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

}  // namespace platform::linux_os
