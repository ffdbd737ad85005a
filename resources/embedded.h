// The files that the build embeds into the program (resources/embed.cmake):
// the background picture and the icon.
#pragma once

#include <cstddef>
#include <span>

namespace resources {

extern const unsigned char kBackgroundJpeg[];
extern const std::size_t kBackgroundJpegSize;
extern const unsigned char kIcon[];
extern const std::size_t kIconSize;

inline std::span<const unsigned char> backgroundJpeg() {
  return {kBackgroundJpeg, kBackgroundJpegSize};
}
inline std::span<const unsigned char> icon() { return {kIcon, kIconSize}; }

}  // namespace resources
