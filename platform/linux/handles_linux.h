// Linux implementation only; its Win32 twin is platform/win32/handles_win32.h.
// Handle kinds of the Linux layer, each with the call that releases it.
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include "platform/scoped_handle.h"

namespace platform::linux_os {

struct FdTraits {
  using Handle = int;
  static int invalid() { return -1; }
  static void close(int fd) { ::close(fd); }
};
using ScopedFd = ScopedHandle<FdTraits>;

struct DirTraits {
  using Handle = DIR*;
  static DIR* invalid() { return nullptr; }
  static void close(DIR* dir) { ::closedir(dir); }
};
using ScopedDir = ScopedHandle<DirTraits>;

struct LibraryTraits {
  using Handle = void*;
  static void* invalid() { return nullptr; }
  static void close(void* library) { ::dlclose(library); }
};
using ScopedLibrary = ScopedHandle<LibraryTraits>;

}  // namespace platform::linux_os
