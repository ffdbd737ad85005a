// The cross-built JPEG library links into a Windows program and decodes what
// it encodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// Round-trips a solid 69 by 49 picture through an in-memory JPEG at quality 95 and checks the size
// and colour that come back.
TEST(Win32Jpeg, DecodesAPictureOfTheRightSize) {
  constexpr int kWidth = 69;
  constexpr int kHeight = 49;
  std::vector<unsigned char> pixels(kWidth * kHeight * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = 200;  // an even orange, which survives compression nearly as is
    pixels[i + 1] = 120;
    pixels[i + 2] = 40;
  }

  jpeg_error_mgr errors{};
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  {
    jpeg_compress_struct compress{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    // With a null buffer, jpeg_mem_dest allocates the output itself and grows it as needed, which
    // is why it is released with std::free further down.
    jpeg_mem_dest(&compress, &encoded, &encodedSize);
    compress.image_width = kWidth;
    compress.image_height = kHeight;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 95, TRUE);
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
      // Each row is 69 * 3 = 207 bytes, so scanline 1 starts at byte 207.
      JSAMPROW row = &pixels[compress.next_scanline * kWidth * 3];
      jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
  }
  ASSERT_GT(encodedSize, 0u);

  jpeg_decompress_struct decompress{};
  decompress.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, encoded, encodedSize);
  ASSERT_EQ(jpeg_read_header(&decompress, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&decompress);
  EXPECT_EQ(decompress.output_width, static_cast<JDIMENSION>(kWidth));
  EXPECT_EQ(decompress.output_height, static_cast<JDIMENSION>(kHeight));
  ASSERT_EQ(decompress.output_components, 3);
  std::vector<unsigned char> row(kWidth * 3);
  // One buffer takes every row in turn, so after the loop it holds only the last row, row 48.
  JSAMPROW rows[] = {row.data()};
  while (decompress.output_scanline < decompress.output_height) {
    jpeg_read_scanlines(&decompress, rows, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::free(encoded);
  // 207 / 2 / 3 * 3 = 102: the first byte of pixel 34, the middle of the 69 pixels, with a
  // tolerance of 4 for lossy compression.
  EXPECT_NEAR(row[kWidth * 3 / 2 / 3 * 3], 200, 4);
  EXPECT_NEAR(row[kWidth * 3 / 2 / 3 * 3 + 1], 120, 4);
  EXPECT_NEAR(row[kWidth * 3 / 2 / 3 * 3 + 2], 40, 4);
}

}  // namespace
