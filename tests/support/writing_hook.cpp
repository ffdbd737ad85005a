// A hook library whose load-time code writes a file beside the library, its
// own path followed by ".ran" (on Windows in DllMain, elsewhere in a
// constructor): whatever looks at the library without running any of it
// leaves no such file. Its routine Record does nothing.
#include <string>

#include "demo/hook_export.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      const std::string mark = std::string(path, length) + ".ran";
      const HANDLE file = ::CreateFileA(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
  }
  return TRUE;
}
#else
#include <dlfcn.h>

#include <cstdio>

namespace {

[[gnu::constructor]] void markLoaded() {
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&markLoaded), &self) == 0 || self.dli_fname == nullptr)
    return;
  if (std::FILE* file = std::fopen((std::string(self.dli_fname) + ".ran").c_str(), "w"))
    std::fclose(file);
}

}  // namespace
#endif

HOOK_EXPORT void HOOK_CALL Record(const char*, const char*, const char*) {}
