// POSIX: the shell's services, deleting a folder tree and starting a file as
// its default action would.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/handles.h"
#include "platform/posix/posix_system.h"

extern char** environ;

namespace platform::posix {
namespace {

// Empties the folder open as `fd`. Everything is reached through descriptors
// opened without following links, so a link in the tree is removed as a link
// and nothing outside the tree is touched, even when the tree changes while
// it is deleted. Returns false when anything stayed.
bool emptyFolder(int fd) {
  // Windows' read-only attribute does not protect a folder's contents; the
  // owner's permissions on the folder must not either.
  struct stat self {};
  if (::fstat(fd, &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU) {
    ::fchmod(fd, (self.st_mode & 07777) | S_IRWXU);
  }
  const int listFd = ::dup(fd);
  if (listFd < 0) return false;
  ScopedDir dir(::fdopendir(listFd));
  if (!dir) {
    ::close(listFd);
    return false;
  }
  bool complete = true;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      isFolder = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!isFolder) {
      if (::unlinkat(fd, name, 0) == 0) continue;
      if (errno != EISDIR && errno != EPERM) {
        complete = false;
        continue;
      }
    }
    ScopedFd child(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child && errno == EACCES && ::fchmodat(fd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
      child.reset(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!child) {
      complete = false;
      continue;
    }
    const bool childEmptied = emptyFolder(child.get());
    child.reset();
    if (!childEmptied || ::unlinkat(fd, name, AT_REMOVEDIR) != 0) complete = false;
  }
  return complete;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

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

// Starts the program detached: a short-lived child starts it in a session of
// its own and exits at once, so the program belongs to init and never becomes
// a zombie of ours; only async-signal-safe calls happen after fork.
void startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // No terminal: the program reads nothing from ours and writes nothing
      // to it.
      const int devNull = ::open("/dev/null", O_RDWR);
      if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (devNull > STDERR_FILENO) ::close(devNull);
      }
      ::execve(program.c_str(), argv.data(), environ);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool PosixSystem::deleteFolderTree(const std::string& path) {
  if (path.empty()) return false;
  const std::string folder = withoutTrailingSlashes(path);
  if (folder == "/") return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  // A link to a folder is removed as a link; its target is not the tree.
  if (!S_ISDIR(st.st_mode)) return ::unlink(folder.c_str()) == 0;
  ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  const bool emptied = emptyFolder(fd.get());
  fd.reset();
  return emptied && ::rmdir(folder.c_str()) == 0;
}

void PosixSystem::launch(WindowHandle, const std::string& file, const std::string& parameters) {
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
      ::access(file.c_str(), X_OK) == 0) {
    startDetached(file, {parameters});
    return;
  }
  // A document opens with the desktop's application for its type.
  const std::string opener = findInPath("xdg-open");
  if (!opener.empty()) startDetached(opener, {file});
}

bool PosixSystem::saveScript(const std::string& path, const std::string& contents) {
  // Created exclusively and never through a link, so a file someone else
  // placed in the shared temporary folder is neither replaced nor run.
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!fd) return false;
  std::string_view rest = contents;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd.get(), rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ::unlink(path.c_str());
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd.take()) != 0) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

void PosixSystem::startHidden(const std::string& scriptPath) { startDetached("/bin/sh", {scriptPath}); }

void PosixSystem::exitProcess(int code) { ::_exit(code); }

}  // namespace platform::posix
