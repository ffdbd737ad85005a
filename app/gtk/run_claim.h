// One run per log at a time on Linux. The claim is a lock (flock) on a file
// named after the run's key in a folder that only the user can write to
// (claimFolder): no other user can take the name first, and the kernel lets
// the lock go when the process ends, however it ends, so no stale claim
// outlives a crash or a kill. Beside the lock the holder listens on a
// unix-domain socket of the same name; a second start finds the lock taken,
// connects and sends one byte, which asks the running wizard to come to the
// front, and ends. Toolkit-free: the window watches the socket.
#pragma once

#include <string>

#include "platform/linux/handles_linux.h"

namespace app::gtk {

// The folder of the user's claims: $XDG_RUNTIME_DIR when it is the user's
// own and private to the user, otherwise /tmp/uninstaller-<user id>, made
// private to the user when missing. A folder that anyone else could write
// to, or that belongs to someone else, is refused by the claim.
std::string claimFolder();

class RunClaim {
 public:
  // Whether the holder answers a second start's request to come to the
  // front: a run without a window refuses them, so that the second start
  // knows no window will show and says so itself.
  enum class Requests { Answered, Refused };

  // Claims the run of the key in the folder; when another process holds it,
  // asks that one to come to the front instead.
  explicit RunClaim(const std::string& key, const std::string& folder = claimFolder(),
                    Requests requests = Requests::Answered);
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;
  ~RunClaim();

  // True when this process may run: it holds the claim, or no claim could be
  // made at all (problem() says why), which is no reason to refuse.
  bool held() const { return held_; }
  // Why no claim could be made, or why a run that holds it could not be
  // asked to come to the front; empty when neither happened. Meant for the
  // user: a second start never ends without a word unless the running
  // wizard was asked to show itself.
  const std::string& problem() const { return problem_; }
  // The listening socket, readable when another start has asked for the
  // front; -1 when no claim is held.
  int requests() const { return listener_.get(); }
  // Takes every waiting request without blocking; true when there was one.
  bool takeRequests();

 private:
  enum class Lock { Taken, Busy, Failed };
  Lock lock(const std::string& lockPath);
  void listen();
  bool askHolder();

  std::string base_;  // the folder and the key's name, without extension
  platform::linux_os::ScopedFd lock_;
  platform::linux_os::ScopedFd listener_;
  bool held_ = true;
  std::string problem_;
};

}  // namespace app::gtk
