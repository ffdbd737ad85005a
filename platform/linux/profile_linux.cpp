// Linux implementation only; its Win32 twin is platform/win32/profile_win32.cpp.
// Profile files: reading and erasing go through the shared parser and
// byte-exact eraser; the file itself is read once, under a lock every run of
// this program takes, and replaced atomically.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"
#include "platform/profile_edit.h"
#include "platform/profile_format.h"

namespace platform::linux_os {
namespace {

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

std::string folderOf(const std::string& path) {
  std::string folder = folderPart(path, PathStyle::Posix);
  return folder.empty() ? std::string("./") : folder;
}

// The lock every run of this program holds on a library while it reads and
// replaces it: flock on the library's folder. The library itself would not
// do, since each edit puts a new file in its place and a lock on the old
// one would not stop a run that opened the new one. The lock goes with the
// process, however it ends. A folder that cannot be opened for reading is
// edited without it; the check before the rename still keeps another
// writer's change from being lost.
class FolderLock {
 public:
  explicit FolderLock(const std::string& file)
      : fd_(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ && ::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  ScopedFd fd_;
};

// A library as an edit reads and replaces it: through one descriptor, whose
// owner, group, permissions and extended attributes the new file takes.
class LinuxProfileFile final : public ProfileFile {
 public:
  explicit LinuxProfileFile(std::string target) : target_(std::move(target)) {}

  Read read(std::string& bytes) override {
    fd_.reset(::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_) return errno == ENOENT ? Read::Missing : Read::Failed;
    if (::fstat(fd_.get(), &st_) != 0) return Read::Failed;
    if (!S_ISREG(st_.st_mode)) {
      errno = EINVAL;
      return Read::Failed;
    }
    std::optional<std::string> whole = readWholeFile(fd_.get());
    if (!whole) return Read::Failed;
    bytes = std::move(*whole);
    return Read::Done;
  }
  const profile::Narrower& narrower() const override { return narrower_; }
  bool severalNames() const override { return st_.st_nlink > 1; }
  bool readOnly() override {
    if ((st_.st_mode & S_IWUSR) != 0) return false;
    errno = EACCES;
    return true;
  }
  bool backupRefused(const std::string& backup) override {
    struct stat there {};
    if (::lstat(backup.c_str(), &there) != 0 || S_ISLNK(there.st_mode) ||
        (S_ISREG(there.st_mode) && (there.st_mode & S_IWUSR) != 0)) {
      return false;
    }
    errno = S_ISDIR(there.st_mode) ? EISDIR : EACCES;
    return true;
  }
  Replaced replace(const std::string& at, std::string_view bytes,
                   const std::function<bool()>& stillCurrent) override {
    // The library itself keeps its owner or is not rewritten; a backup is
    // the caller's.
    return replaceFileAtomically(at, bytes, st_.st_mode, fd_.get(), at == target_, stillCurrent);
  }
  bool unchanged(std::string_view bytes) override {
    struct stat now {};
    if (::stat(target_.c_str(), &now) != 0 || now.st_dev != st_.st_dev ||
        now.st_ino != st_.st_ino) {
      return false;
    }
    const std::optional<std::string> current = readWholeFile(target_);
    return current && *current == bytes;
  }
  void setBusy() override { errno = EBUSY; }

 private:
  std::string target_;
  ScopedFd fd_;
  struct stat st_ {};
  profile::Narrower narrower_ = profile::narrowToUtf8;
};

}  // namespace

std::unique_ptr<ProfileReader> LinuxSystem::profileOf(std::string bytes) {
  return profile::readerOf(std::move(bytes));
}

std::unique_ptr<ProfileReader> LinuxSystem::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (bytes) return profile::readerOf(std::move(*bytes));
  const int error = errno;
  if (path.empty() || error == ENOENT || error == ENOTDIR) return profile::readerOf({});
  return unreadableProfile(errorText(error));
}

ProfileEdit LinuxSystem::editProfile(const std::string& path, const SectionChooser& choose,
                                     const std::string& backup) {
  const std::string target = editTarget(path);
  const FolderLock lock(target);
  LinuxProfileFile file(target);
  return editProfileFile(file, target, choose, backup);
}

ProfileEdit LinuxSystem::backUpProfile(const std::string& path, const SectionChooser& choose,
                                       const std::string& backup) {
  if (backup.empty()) return ProfileEdit::Failed;
  return editProfile(path, choose, backup);
}

ProfileEdit LinuxSystem::eraseChosenSections(const std::string& path,
                                             const SectionChooser& choose) {
  return editProfile(path, choose, {});
}

bool LinuxSystem::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  const ProfileEdit outcome = editProfile(path, [&](ProfileReader&) { return sections; }, {});
  return outcome == ProfileEdit::Done || outcome == ProfileEdit::NothingChosen;
}

std::string LinuxSystem::findFile(const std::string& path) {
  struct stat st {};
  if (path.empty()) return {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : path;
  const std::string name = fileNamePart(path, PathStyle::Posix);
  const std::string folder = path.substr(0, path.size() - name.size());
  ScopedDir dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir || name.empty()) return {};
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!profile::equalsIgnoringCase(entry->d_name, name)) continue;
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode)) {
      found.emplace_back(entry->d_name);
    }
  }
  // Of several spellings, the same one every time.
  if (found.empty()) return {};
  return folder + *std::min_element(found.begin(), found.end());
}

}  // namespace platform::linux_os
