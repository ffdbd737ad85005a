// The run's claim on Linux: an abstract unix-domain socket.
#include "app/gtk/run_claim.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <thread>

namespace app::gtk {
namespace {

using platform::posix::ScopedFd;

// A leading NUL puts the name in the abstract namespace: no file on disk to
// leave behind, and the name is free again once its socket is closed. The
// namespace is the machine's (its network namespace), not the user's: two
// users removing the same installation would race on the same files.
sockaddr_un addressOf(const std::string& key, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "uninstaller-run-" + key;
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Not inherited by the run file or the self-removal script, which may outlive
// the uninstaller and would keep the name taken.
ScopedFd newSocket() {
  return ScopedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

}  // namespace

RunClaim::RunClaim(const std::string& key) {
  socklen_t length = 0;
  const sockaddr_un address = addressOf(key, length);
  const auto* name = reinterpret_cast<const sockaddr*>(&address);
  // A claim that cannot be made at all (no socket to be had) leaves this
  // process to run as it would without one. The holder binds and listens in
  // two steps, and may end between a failed bind and a connect: a few more
  // tries settle both; a name still taken by something that never listens
  // after them is taken.
  for (int attempt = 0; attempt < 50; ++attempt) {
    held_ = true;
    ScopedFd listener = newSocket();
    if (!listener) return;
    if (::bind(listener.get(), name, length) == 0) {
      if (::listen(listener.get(), 16) == 0) listener_ = std::move(listener);
      return;
    }
    if (errno != EADDRINUSE) return;
    held_ = false;

    ScopedFd request = newSocket();
    if (!request) return;
    if (::connect(request.get(), name, length) == 0) {
      const char wake = 1;
      // A full buffer is a request already waiting.
      [[maybe_unused]] const ssize_t sent = ::send(request.get(), &wake, 1, MSG_NOSIGNAL);
      return;
    }
    // A full backlog: requests are waiting already.
    if (errno == EAGAIN) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
