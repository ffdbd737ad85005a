// Win32 implementation only; its Linux twin is platform/linux/system_linux.cpp.
// The system as a whole: the last error's text, makeSystem() and the
// 32-bit runtime's random-number import.
#include <cerrno>

#include "platform/win32/system_win32.h"

namespace platform::win32 {

std::string Win32System::lastError() { return lastErrorText(::GetLastError()); }

std::string lastErrorText(unsigned long error) {
  if (error == ERROR_SUCCESS) return {};
  return systemMessageText(error) + " (error " + std::to_string(error) + ")";
}

std::string systemMessageText(unsigned long error) {
  if (error == ERROR_SUCCESS) return {};
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

ScopedLibrary loadSystemLibrary(const std::string& name) {
  char folder[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return ScopedLibrary();
  const std::string path = std::string(folder, length) + '\\' + name;
  return ScopedLibrary(::LoadLibraryA(path.c_str()));
}

}  // namespace platform::win32

namespace platform {
std::unique_ptr<System> makeSystem() { return std::make_unique<win32::Win32System>(); }

std::string userName() {
  char name[257] = {};
  DWORD size = sizeof name;
  return ::GetUserNameA(name, &size) ? std::string(name) : std::string();
}

std::string machineName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return ::GetComputerNameA(name, &size) ? std::string(name) : std::string();
}
}  // namespace platform

#if defined(__i386__)
// The 32-bit C++ runtime reaches rand_s (behind std::random_device, which the
// uninstaller never uses) through a MinGW shim that looks it up at run time
// with LoadLibraryW and GetModuleHandleW, the wide forms of calls this
// program makes in their 8-bit forms only. This import slot takes the shim's
// place, and it fills the number as rand_s itself does, from RtlGenRandom
// (exported by advapi32 as SystemFunction036). It sits in this file because
// every program that uses the layer links this file (makeSystem is here).
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

extern "C" int __cdecl uninstallerRandS(unsigned int* value) {
  if (value == nullptr) return EINVAL;
  return SystemFunction036(value, sizeof *value) ? 0 : ENOMEM;
}

extern "C" int(__cdecl* uninstallerRandSSlot)(unsigned int*) __asm__("__imp__rand_s");
int(__cdecl* uninstallerRandSSlot)(unsigned int*) = uninstallerRandS;
#endif
