// The wizard's background picture: JPEG bytes decoded with libjpeg into 24-bit
// RGB pixels the first time they are needed. Independent of any window
// system; each window draws the pixels with its own API.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace app {

// Pixels top row first, three bytes per pixel (red, green, blue), rows
// without padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                               3;
  }
};

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws PictureError, with libjpeg's own message, when the bytes are not a
// JPEG that libjpeg can decode to RGB.
RgbImage decodeJpeg(std::span<const unsigned char> jpeg);

// The bytes are kept, not copied: they must outlive the picture (embedded
// data does).
class Picture {
 public:
  explicit Picture(std::span<const unsigned char> jpeg) : jpeg_(jpeg) {}

  const RgbImage& image() {
    if (!image_) image_ = decodeJpeg(jpeg_);
    return *image_;
  }

 private:
  std::span<const unsigned char> jpeg_;
  std::optional<RgbImage> image_;
};

}  // namespace app
