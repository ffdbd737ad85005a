// Registry keys of the demonstration installation, created and checked
// through the registry API below HKEY_LOCAL_MACHINE.
#include "platform/win32/windows_api.h"

#include <stdexcept>

#include "demo/installation.h"
#include "platform/win32/handles_win32.h"

namespace demo {

void createRegistryKey(const std::string& path) {
  HKEY created = nullptr;
  // RegCreateKeyExA creates every missing key along the path.
  const LONG result =
      ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &created, nullptr);
  // The handle is wrapped before the result is checked, so it is closed on both paths, the
  // throwing one included; on failure it stays null.
  const platform::win32::ScopedRegistryKey key(created);
  if (result != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the registry key " + path);
  }
}

bool registryKeyExists(const std::string& path) {
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened);
  // An existing key that cannot be opened for reading counts as absent here.
  const platform::win32::ScopedRegistryKey key(opened);
  return result == ERROR_SUCCESS;
}

void setRegistryText(const std::string& key, const std::string& name, const std::string& text) {
  // Created first so that the open below finds the key.
  createRegistryKey(key);
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &opened);
  const platform::win32::ScopedRegistryKey handle(opened);
  if (result != ERROR_SUCCESS ||
      ::RegSetValueExA(handle.get(), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot set the value " + name + " of the registry key " + key);
  }
}

}  // namespace demo
