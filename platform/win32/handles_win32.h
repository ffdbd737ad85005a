// Win32 implementation only; its Linux twin is platform/linux/handles_linux.h.
// Handle kinds of the Win32 layer, each with the call that releases it.
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/scoped_handle.h"

namespace platform::win32 {

struct RegistryKeyTraits {
  using Handle = HKEY;
  static HKEY invalid() { return nullptr; }
  static void close(HKEY key) { ::RegCloseKey(key); }
};
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;

// A file search handle is invalid at INVALID_HANDLE_VALUE, not at null.
struct FindTraits {
  using Handle = HANDLE;
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE find) { ::FindClose(find); }
};
using ScopedFind = ScopedHandle<FindTraits>;

// So is a file handle.
struct FileTraits {
  using Handle = HANDLE;
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE file) { ::CloseHandle(file); }
};
using ScopedFile = ScopedHandle<FileTraits>;

struct LibraryTraits {
  using Handle = HMODULE;
  static HMODULE invalid() { return nullptr; }
  static void close(HMODULE library) { ::FreeLibrary(library); }
};
using ScopedLibrary = ScopedHandle<LibraryTraits>;

}  // namespace platform::win32
