// Win32 implementation only; its Linux twin is platform/linux/registry_linux.cpp.
// Keys below HKEY_LOCAL_MACHINE through the registry API, every key
// opened with full access.
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

namespace platform::win32 {
namespace {

class OpenKey final : public RegistryKey {
 public:
  explicit OpenKey(HKEY key) : handle(key) {}
  ScopedRegistryKey handle;
};

HKEY handleOf(const RegistryKey* key) {
  return key != nullptr ? static_cast<const OpenKey*>(key)->handle.get() : HKEY_LOCAL_MACHINE;
}

}  // namespace

std::unique_ptr<RegistryKey> Win32System::openKey(const RegistryKey* parent,
                                                  const std::string& subkey) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(handleOf(parent), subkey.c_str(), 0, KEY_ALL_ACCESS, &opened) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return std::make_unique<OpenKey>(opened);
}

std::optional<RegistryKeyInfo> Win32System::queryKeyInfo(const RegistryKey& key) {
  DWORD subkeys = 0;
  DWORD longestName = 0;
  DWORD values = 0;
  if (::RegQueryInfoKeyA(handleOf(&key), nullptr, nullptr, nullptr, &subkeys, &longestName, nullptr,
                         &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return RegistryKeyInfo{subkeys, longestName, values};
}

std::optional<std::string> Win32System::enumKey(const RegistryKey& key, std::uint32_t index,
                                                std::uint32_t nameCapacity) {
  if (nameCapacity == 0) return std::nullopt;
  std::string name(nameCapacity, '\0');
  DWORD length = nameCapacity;
  if (::RegEnumKeyExA(handleOf(&key), index, name.data(), &length, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  name.resize(length);
  return name;
}

bool Win32System::deleteKey(const RegistryKey* parent, const std::string& subkey) {
  // An empty name, or separators only, would name the parent itself; with
  // no parent that is HKEY_LOCAL_MACHINE, which is never deleted.
  if (subkey.find_first_not_of('\\') == std::string::npos) return false;
  // The registry calls answer with their error instead of setting the
  // thread's last error.
  const LONG result = ::RegDeleteKeyA(handleOf(parent), subkey.c_str());
  if (result != ERROR_SUCCESS) ::SetLastError(static_cast<DWORD>(result));
  return result == ERROR_SUCCESS;
}

FileLookup Win32System::lookUpKey(const std::string& subkey) {
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, &opened);
  if (result == ERROR_SUCCESS) {
    ::RegCloseKey(opened);
    return {Presence::Present, kAttributeDirectory, {}};
  }
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return {};
  ::SetLastError(static_cast<DWORD>(result));
  return {Presence::Unknown, kInvalidAttributes, lastErrorText(static_cast<DWORD>(result))};
}

}  // namespace platform::win32
