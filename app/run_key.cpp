// The key of a run's claim.
#include "app/run_key.h"

#include <cstdint>

#include "platform/profile_format.h"

namespace app {

std::string runKey(std::string_view logPath, platform::PathStyle style) {
  // Small, the same on every platform and build, and spread well enough
  // that two logs of one machine never share a key in practice.
  std::uint64_t hash = platform::profile::fnv1a(logPath, style == platform::PathStyle::Windows);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
  return key;
}

}  // namespace app
