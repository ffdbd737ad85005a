// The embedded artwork: the background picture as libjpeg decodes it, and the
// icon's images as the Linux window reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/icon.h"
#include "app/picture.h"
#include "resources/embedded.h"

namespace {

struct Rgb {
  int r, g, b;
};

Rgb pixel(const app::RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  return {p[0], p[1], p[2]};
}

int spread(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
int lightness(Rgb c) { return c.r + c.g + c.b; }

TEST(Picture, DecodesTheBackgroundAtItsSizeWithTheArtworkInPlace) {
  app::Picture picture(resources::backgroundJpeg());
  const app::RgbImage& image = picture.image();
  ASSERT_EQ(image.width, 690);
  ASSERT_EQ(image.height, 498);
  ASSERT_EQ(image.pixels.size(), 690u * 498u * 3u);

  // Evening sky at the top: blue well above red; grass at the bottom left:
  // green above both. Swapped channels or rows upside down fail here.
  for (const auto& [x, y] : {std::pair{5, 5}, {684, 10}}) {
    const Rgb sky = pixel(image, x, y);
    EXPECT_GT(sky.b, sky.r + 30) << x << "," << y;
  }
  const Rgb grass = pixel(image, 20, 430);
  EXPECT_GT(grass.g, grass.r + 10);
  EXPECT_GT(grass.g, grass.b + 10);

  // The panel behind the texts greys and darkens what lies under it: a pixel
  // just inside its left edge against one just outside, on the same row.
  for (const int y : {150, 400}) {
    const Rgb outside = pixel(image, 175, y);
    const Rgb inside = pixel(image, 195, y);
    EXPECT_LE(spread(inside), 12) << "y " << y;
    EXPECT_LT(spread(inside), spread(outside)) << "y " << y;
    EXPECT_LE(lightness(inside), lightness(outside)) << "y " << y;
  }
  // Deep inside the panel and in the strip behind the buttons: grey.
  for (const auto& [x, y] : {std::pair{400, 150}, {600, 400}, {650, 475}}) {
    EXPECT_LE(spread(pixel(image, x, y)), 12) << x << "," << y;
  }
}

TEST(Picture, ReportsDataThatIsNoJpegAsAnError) {
  // libjpeg's own error handler would end the process instead.
  const std::string notJpeg = "GIF89a, and then some more bytes that are not a JPEG at all";
  const std::vector<unsigned char> bytes(notJpeg.begin(), notJpeg.end());
  const std::span<const unsigned char> background = resources::backgroundJpeg();
  const std::vector<unsigned char> headOnly(background.begin(), background.begin() + 2);
  for (const std::vector<unsigned char>& data : {std::vector<unsigned char>{}, bytes, headOnly}) {
    EXPECT_THROW(app::decodeJpeg(data), app::PictureError) << data.size() << " bytes";
  }
}

TEST(Icon, HoldsTheNineImages) {
  const std::vector<app::IconImage> images = app::readIcon(resources::icon());
  std::vector<std::pair<int, int>> found;
  for (const app::IconImage& image : images) {
    EXPECT_EQ(image.width, image.height);
    EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width * image.height * 4));
    found.emplace_back(image.width, image.bitsPerPixel);
  }
  const std::vector<std::pair<int, int>> expected = {
      {16, 8}, {24, 8}, {32, 8}, {48, 8}, {16, 32}, {24, 32}, {32, 32}, {48, 32}, {128, 32}};
  EXPECT_EQ(found, expected);
}

// The 8-bit images are the 32-bit ones through a palette: the same shape and
// nearly the same colours. Rows read in the wrong order, a wrong palette
// lookup or a misread mask all show up as large differences.
TEST(Icon, PaletteImagesMatchTheirTrueColourTwins) {
  const std::vector<app::IconImage> images = app::readIcon(resources::icon());
  for (const app::IconImage& palette : images) {
    if (palette.bitsPerPixel != 8) continue;
    const auto twin = std::find_if(images.begin(), images.end(), [&](const app::IconImage& i) {
      return i.bitsPerPixel == 32 && i.width == palette.width;
    });
    ASSERT_NE(twin, images.end()) << palette.width;
    const int n = palette.width;
    // Rounded corners are transparent (scaling leaves a trace of alpha), the
    // middle is opaque.
    EXPECT_LT(twin->rgba[3], 16) << n;
    EXPECT_EQ(palette.rgba[3], 0) << n;
    const std::size_t middle = (static_cast<std::size_t>(n / 2) * n + n / 2) * 4;
    EXPECT_EQ(twin->rgba[middle + 3], 255) << n;
    EXPECT_EQ(palette.rgba[middle + 3], 255) << n;

    int compared = 0;
    long difference = 0;
    int maskDisagreements = 0;
    for (std::size_t i = 0; i < palette.rgba.size(); i += 4) {
      const bool opaque = twin->rgba[i + 3] >= 128;
      if (opaque != (palette.rgba[i + 3] == 255)) ++maskDisagreements;
      if (!opaque) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        difference += std::abs(palette.rgba[i + c] - twin->rgba[i + c]);
      }
      ++compared;
    }
    EXPECT_EQ(maskDisagreements, 0) << n;
    ASSERT_GT(compared, n * n / 2) << n;
    EXPECT_LT(difference / (compared * 3), 24) << n;
  }
}

TEST(Icon, RejectsBrokenFiles) {
  const std::span<const unsigned char> icon = resources::icon();
  std::vector<unsigned char> wrongType(icon.begin(), icon.end());
  wrongType[2] = 2;  // a cursor file, not an icon
  std::vector<unsigned char> cutShort(icon.begin(),
                                      icon.begin() + static_cast<long>(icon.size() / 2));
  std::vector<unsigned char> offsetOutside(icon.begin(), icon.end());
  offsetOutside[6 + 12 + 3] = 0x7F;  // first image's offset far past the end
  const std::pair<const char*, std::vector<unsigned char>> rows[] = {
      {"empty", {}},
      {"wrong type", wrongType},
      {"cut short", cutShort},
      {"offset outside", offsetOutside},
  };
  for (const auto& [name, data] : rows) {
    EXPECT_THROW(app::readIcon(data), app::IconError) << name;
  }
}

}  // namespace
