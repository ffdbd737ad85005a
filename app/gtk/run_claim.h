// One run per log at a time on Linux. The claim is an abstract unix-domain
// socket named after the run's key, bound and listening for as long as the
// process lives: the kernel gives the name back when the process ends, however
// it ends, so no stale claim outlives a crash or a kill. A second start finds
// the name taken, connects and sends one byte, which asks the running wizard
// to come to the front, and ends. Toolkit-free: the window watches the socket.
#pragma once

#include <string>

#include "platform/posix/handles.h"

namespace app::gtk {

class RunClaim {
 public:
  // Claims the run of the key; when another process holds it, asks that one
  // to come to the front instead.
  explicit RunClaim(const std::string& key);

  // True when this process may run: it holds the claim, or no claim could be
  // made at all (no socket to be had), which is no reason to refuse.
  bool held() const { return held_; }
  // The listening socket, readable when another start has asked for the
  // front; -1 when no claim is held.
  int requests() const { return listener_.get(); }
  // Takes every waiting request without blocking; true when there was one.
  bool takeRequests();

 private:
  platform::posix::ScopedFd listener_;
  bool held_ = false;
};

}  // namespace app::gtk
