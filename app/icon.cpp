// Reading .ico files. An image is a BITMAPINFOHEADER whose height counts the
// colour rows and the transparency mask together, a palette for 8-bit
// images, the colour rows bottom-up padded to four bytes, then the 1-bit mask
// (1 = transparent), also bottom-up and padded to four bytes.
#include "app/icon.h"

#include <string>

namespace app {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::span<const unsigned char> slice(std::size_t offset, std::size_t length) const {
    // Written as length > size - offset rather than offset + length > size, so that a huge length
    // cannot wrap around; offset is tested first, so the subtraction never goes below zero.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
      throw IconError("the icon file is cut short");
    }
    return bytes_.subspan(offset, length);
  }
  std::uint32_t u16(std::size_t offset) const {
    const auto b = slice(offset, 2);
    // Little-endian: the first byte is the low one, so the bytes 0x10 0x02 read as 0x0210, that is
    // 528.
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t u32(std::size_t offset) const {
    const auto b = slice(offset, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }

 private:
  std::span<const unsigned char> bytes_;
};

// Rows are padded to whole 32-bit words: 20 pixels take (20*1+31)/32*4 = 4 bytes in the mask,
// (160+31)/32*4 = 20 bytes at 8 bits, and 80 bytes at 32 bits.
std::size_t rowStride(std::size_t width, std::size_t bits) { return (width * bits + 31) / 32 * 4; }

IconImage readBitmap(const Reader& file, std::size_t offset, std::size_t length) {
  // The Reader is narrowed to this image's own bytes, so every offset below counts from its
  // header, and no read can reach past the length the directory gives.
  const Reader image(file.slice(offset, length));
  const std::uint32_t headerSize = image.u32(0);
  const auto width = static_cast<std::int32_t>(image.u32(4));
  const auto doubledHeight = static_cast<std::int32_t>(image.u32(8));
  const std::uint32_t bits = image.u16(14);
  const std::uint32_t compression = image.u32(16);
  if (headerSize < 40 || compression != 0) throw IconError("unsupported icon image format");
  // A 32 x 32 icon stores 64 here: the colour rows plus the mask rows. An odd value has no such
  // split.
  if (width <= 0 || width > 1024 || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
      doubledHeight / 2 > 1024) {
    throw IconError("implausible icon image size");
  }
  if (bits != 8 && bits != 32) {
    throw IconError("unsupported icon colour depth: " + std::to_string(bits));
  }

  IconImage out;
  out.width = width;
  out.height = doubledHeight / 2;
  out.bitsPerPixel = static_cast<int>(bits);
  const auto w = static_cast<std::size_t>(out.width);
  const auto h = static_cast<std::size_t>(out.height);

  std::size_t at = headerSize;
  std::span<const unsigned char> palette;
  if (bits == 8) {
    // At offset 32 the header holds the number of palette colours in use; 0 means all 256. Each
    // entry is four bytes: blue, green, red and one unused.
    const std::uint32_t used = image.u32(32);
    palette = image.slice(at, (used == 0 ? 256 : used) * 4);
    at += palette.size();
  }
  const std::size_t colourStride = rowStride(w, bits);
  const std::size_t maskStride = rowStride(w, 1);
  const auto colours = image.slice(at, colourStride * h);
  // The mask rows follow the colour rows directly, with no gap.
  const auto mask = image.slice(at + colours.size(), maskStride * h);

  out.rgba.resize(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t stored = h - 1 - y;  // rows are stored bottom-up
    const auto row = colours.subspan(stored * colourStride, colourStride);
    const auto maskRow = mask.subspan(stored * maskStride, maskStride);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* pixel = &out.rgba[(y * w + x) * 4];
      // The most significant bit is the leftmost pixel: x = 9 is byte 1, tested with 0x80 >> 1 =
      // 0x40.
      const bool transparent = (maskRow[x / 8] & (0x80 >> (x % 8))) != 0;
      if (bits == 8) {
        const std::size_t index = row[x];
        // A palette of fewer than 256 colours leaves some byte values without an entry.
        if (index * 4 + 3 >= palette.size()) throw IconError("palette index out of range");
        // Palette entries and 32-bit pixels are stored blue first, so the bytes are swapped into
        // red, green, blue order.
        pixel[0] = palette[index * 4 + 2];
        pixel[1] = palette[index * 4 + 1];
        pixel[2] = palette[index * 4 + 0];
        pixel[3] = transparent ? 0 : 255;
      } else {
        // 32-bit images carry their own alpha; the mask is there for readers
        // that ignore it.
        pixel[0] = row[x * 4 + 2];
        pixel[1] = row[x * 4 + 1];
        pixel[2] = row[x * 4 + 0];
        pixel[3] = row[x * 4 + 3];
      }
    }
  }
  return out;
}

}  // namespace

std::vector<IconImage> readIcon(std::span<const unsigned char> ico) {
  const Reader file(ico);
  if (file.u16(0) != 0 || file.u16(2) != 1) throw IconError("not an icon file");
  const std::uint32_t count = file.u16(4);
  std::vector<IconImage> images;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The directory is a 6-byte header followed by one 16-byte entry per image; bytes 8 and 12 of
    // an entry hold the image's length and its offset in the file.
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    const std::uint32_t length = file.u32(entry + 8);
    const std::uint32_t offset = file.u32(entry + 12);
    // PNG images start with the byte 0x89 followed by "PNG", where a bitmap header would start.
    const auto head = file.slice(offset, 4);
    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
      throw IconError("icon images stored as PNG are not supported");
    }
    images.push_back(readBitmap(file, offset, length));
  }
  return images;
}

}  // namespace app
