// Decoding with libjpeg. libjpeg reports a fatal error by calling error_exit,
// which must not return; the usual way out is a longjmp back to the caller.
// A longjmp must not cross a C++ frame that holds objects with destructors,
// so every such object lives outside the function that calls setjmp, and the
// C++ exception is thrown only after the jump has landed.
#include "app/picture.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace app {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void exitWithError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (a truncated file, say) would otherwise go to stderr; the picture
// is decoded as far as it goes.
void ignoreMessage(j_common_ptr) {}

// Owns the decompressor; zero-initialised, so destroying it is safe even when
// creating it failed half-way.
class Decompressor {
 public:
  Decompressor() {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.output_message = ignoreMessage;
    errors.message[0] = '\0';
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&info); }

  jpeg_decompress_struct info{};
  ErrorManager errors{};
};

// Returns false after a libjpeg error; `problem` then says what else went
// wrong when libjpeg itself had no complaint.
bool decodeInto(Decompressor& decompressor, std::span<const unsigned char> jpeg, RgbImage& out,
                const char*& problem) {
  jpeg_decompress_struct& info = decompressor.info;
  if (setjmp(decompressor.errors.jump) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    problem = "the picture does not decode to three colour channels";
    return false;
  }
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  out.pixels.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

RgbImage decodeJpeg(std::span<const unsigned char> jpeg) {
  Decompressor decompressor;
  RgbImage image;
  const char* problem = nullptr;
  if (!decodeInto(decompressor, jpeg, image, problem)) {
    const std::string why = problem != nullptr ? problem : decompressor.errors.message;
    throw PictureError("cannot decode the picture: " + why);
  }
  return image;
}

}  // namespace app
