// POSIX implementation only; its Win32 twin is platform/win32/profile_win32.cpp.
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

#include "platform/posix/handles_posix.h"
#include "platform/posix/system_posix.h"
#include "platform/profile_format.h"

namespace platform::posix {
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

// How many times a library that another program changed between the reading
// and the rename is read again before the edit is given up.
constexpr int kReadings = 8;

}  // namespace

std::unique_ptr<ProfileReader> PosixSystem::profileOf(std::string bytes) {
  return profile::readerOf(std::move(bytes));
}

std::unique_ptr<ProfileReader> PosixSystem::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (bytes) return profile::readerOf(std::move(*bytes));
  const int error = errno;
  if (path.empty() || error == ENOENT || error == ENOTDIR) return profile::readerOf({});
  return unreadableProfile(errorText(error));
}

ProfileEdit PosixSystem::editProfile(const std::string& path, const SectionChooser& choose,
                                     const std::string& backup) {
  const std::string target = editTarget(path);
  const FolderLock lock(target);
  for (int reading = 0; reading < kReadings; ++reading) {
    ScopedFd fd(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return errno == ENOENT ? ProfileEdit::NothingChosen : ProfileEdit::Failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ProfileEdit::Failed;
    std::optional<std::string> bytes = readWholeFile(fd.get());
    if (!bytes) return ProfileEdit::Failed;
    const profile::Document document(std::move(*bytes));
    const std::vector<std::string> chosen = profile::chooseFrom(document, choose);
    if (chosen.empty()) return ProfileEdit::NothingChosen;
    if (st.st_nlink > 1) return ProfileEdit::SeveralNames;

    if (!backup.empty()) {
      // A link at the backup's name is replaced, never written through; a
      // folder or a read-only file there stays.
      struct stat there {};
      if (::lstat(backup.c_str(), &there) == 0 && !S_ISLNK(there.st_mode) &&
          (!S_ISREG(there.st_mode) || (there.st_mode & S_IWUSR) == 0)) {
        errno = S_ISDIR(there.st_mode) ? EISDIR : EACCES;
        return ProfileEdit::Failed;
      }
      return replaceFileAtomically(backup, document.bytes(), st.st_mode, fd.get()) == Replaced::Done
                 ? ProfileEdit::Done
                 : ProfileEdit::Failed;
    }

    // A read-only file stays as it is, as Windows keeps it.
    if ((st.st_mode & S_IWUSR) == 0) {
      errno = EACCES;
      return ProfileEdit::Failed;
    }
    const std::string edited = document.withoutSections(chosen);
    if (edited.size() == document.bytes().size()) return ProfileEdit::NothingChosen;
    // Another program (the simulator, an installer) may have written the
    // library since it was read: its change would be lost by this edit.
    auto stillCurrent = [&] {
      struct stat now {};
      if (::stat(target.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        return false;
      }
      const std::optional<std::string> current = readWholeFile(target);
      return current && *current == document.bytes();
    };
    switch (replaceFileAtomically(target, edited, st.st_mode, fd.get(), true, stillCurrent)) {
      case Replaced::Done:
        return ProfileEdit::Done;
      case Replaced::Failed:
        return ProfileEdit::Failed;
      case Replaced::Stale:
        break;
    }
  }
  errno = EBUSY;
  return ProfileEdit::Failed;
}

ProfileEdit PosixSystem::backUpProfile(const std::string& path, const SectionChooser& choose,
                                       const std::string& backup) {
  if (backup.empty()) return ProfileEdit::Failed;
  return editProfile(path, choose, backup);
}

ProfileEdit PosixSystem::eraseChosenSections(const std::string& path,
                                             const SectionChooser& choose) {
  return editProfile(path, choose, {});
}

bool PosixSystem::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  const ProfileEdit outcome = editProfile(path, [&](ProfileReader&) { return sections; }, {});
  return outcome == ProfileEdit::Done || outcome == ProfileEdit::NothingChosen;
}

std::string PosixSystem::findFile(const std::string& path) {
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

}  // namespace platform::posix
