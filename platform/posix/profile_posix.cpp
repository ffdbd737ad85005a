// POSIX implementation only; its Win32 twin is platform/win32/profile_win32.cpp.
// Profile files: reading and erasing go through the shared parser and
// byte-exact eraser; the file itself is read whole and replaced atomically.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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

}  // namespace

std::unique_ptr<ProfileReader> PosixSystem::openProfile(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (bytes) return profile::readerOf(std::move(*bytes));
  const int error = errno;
  if (path.empty() || error == ENOENT || error == ENOTDIR) return profile::readerOf({});
  return unreadableProfile(std::generic_category().message(error));
}

bool PosixSystem::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  const std::string target = editTarget(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  // A read-only file stays as it is, as Windows keeps it.
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return false;
  std::optional<std::string> bytes = readWholeFile(target);
  if (!bytes) return false;
  const profile::Document document(std::move(*bytes));
  std::string edited = document.withoutSections(sections);
  if (edited.size() == document.bytes().size()) return true;  // none of them was there
  return replaceFileAtomically(target, edited, st.st_mode);
}

}  // namespace platform::posix
