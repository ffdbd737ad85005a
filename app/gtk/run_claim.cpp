// The run's claim on Linux: a lock file and a socket in the user's private
// folder.
#include "app/gtk/run_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/texts.h"

namespace app::gtk {
namespace {

using platform::linux_os::ScopedFd;

// Why the folder is no place for a claim: empty when it is a folder of this
// user's, not a link, that no one else may enter or write to. Anyone who
// could write to it could take the claim's names first.
std::string privacyProblem(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if ((st.st_mode & 077) != 0) return "other users may use it";
  return {};
}

bool addressOf(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  return true;
}

// Not inherited by the run file or the self-removal script, which may outlive
// the uninstaller.
ScopedFd newSocket() {
  return ScopedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

}  // namespace

std::string claimFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && privacyProblem(runtime).empty()) {
    return runtime;
  }
  // Made private to the user; one that exists already is checked by the
  // claim, never changed: it may be someone else's.
  const std::string folder = "/tmp/uninstaller-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

RunClaim::RunClaim(const std::string& key, const std::string& folder, Requests requests) {
  if (const std::string why = privacyProblem(folder); !why.empty()) {
    problem_ = texts::noClaim(folder + " is no private folder of this user's (" + why + ")");
    return;
  }
  base_ = folder + "/uninstaller-run-" + key;
  // The holder takes the lock first and listens right after, and takes the
  // socket's name away before it lets the lock go: a few more tries settle
  // both moments.
  for (int attempt = 0; attempt < 50; ++attempt) {
    switch (lock(base_ + ".lock")) {
      case Lock::Taken:
        if (requests == Requests::Answered) listen();
        return;
      case Lock::Failed:
        return;  // held_ stays: this run goes on without a claim, and says so
      case Lock::Busy:
        break;
    }
    held_ = false;
    if (askHolder()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  problem_ = std::string(texts::kOtherRunUnreachable);
}

// Takes the lock, on the file that has the lock's name at that moment: a
// holder that ends takes the name away while it still holds the lock, so a
// lock won on the file it took away is no claim.
RunClaim::Lock RunClaim::lock(const std::string& lockPath) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    ScopedFd fd(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd) break;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return Lock::Busy;
      break;
    }
    struct stat locked {
    }, named{};
    if (::fstat(fd.get(), &locked) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      lock_ = std::move(fd);
      return Lock::Taken;
    }
  }
  held_ = true;
  problem_ = texts::noClaim(lockPath + ": " + std::strerror(errno));
  return Lock::Failed;
}

// A socket of that name left by a run that was killed is no one's.
void RunClaim::listen() {
  const std::string path = base_ + ".sock";
  sockaddr_un address{};
  if (!addressOf(path, address)) return;
  ::unlink(path.c_str());
  ScopedFd listener = newSocket();
  if (listener &&
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listener.get(), 16) == 0) {
    listener_ = std::move(listener);
  }
}

// True when the holder has been asked to come to the front.
bool RunClaim::askHolder() {
  sockaddr_un address{};
  if (!addressOf(base_ + ".sock", address)) return false;
  ScopedFd request = newSocket();
  if (!request) return false;
  if (::connect(request.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const char wake = 1;
    // A full buffer is a request already waiting.
    [[maybe_unused]] const ssize_t sent = ::send(request.get(), &wake, 1, MSG_NOSIGNAL);
    return true;
  }
  // A full backlog: requests are waiting already.
  return errno == EAGAIN;
}

RunClaim::~RunClaim() {
  if (!lock_) return;
  // Taken away while the lock is still held (see lock()).
  if (listener_) ::unlink((base_ + ".sock").c_str());
  ::unlink((base_ + ".lock").c_str());
}

bool RunClaim::takeRequests() {
  bool taken = false;
  while (listener_) {
    const ScopedFd request(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!request) break;
    taken = true;
  }
  return taken;
}

}  // namespace app::gtk
