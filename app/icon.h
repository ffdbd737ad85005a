// The images of an .ico file, decoded into RGBA pixels, so that a window
// system without .ico support (GTK's icon list) shows the same images as the
// Windows program. Independent of any window system.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace app {

struct IconImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // as stored: 8 (palette) or 32 (with alpha)
  // Top row first, four bytes per pixel: red, green, blue, alpha (not
  // premultiplied).
  std::vector<std::uint8_t> rgba;
};

class IconError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every image of the file, in directory order. Supports the images stored as
// device-independent bitmaps with 8-bit palettes or 32-bit colour, which is
// what the program's icon holds; throws IconError on anything else or on a
// file that is cut short.
std::vector<IconImage> readIcon(std::span<const unsigned char> ico);

}  // namespace app
