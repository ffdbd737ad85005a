// The key of a run's claim.
#include "app/run_key.h"

#include <cstdint>

namespace app {

std::string runKey(std::string_view logPath, platform::PathStyle style) {
  // 64-bit FNV-1a: small, the same on every platform and build, and spread
  // well enough that two logs of one machine never share a key in practice.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : logPath) {
    auto byte = static_cast<unsigned char>(c);
    if (style == platform::PathStyle::Windows && byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
    hash = (hash ^ byte) * 0x100000001b3u;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
  return key;
}

}  // namespace app
