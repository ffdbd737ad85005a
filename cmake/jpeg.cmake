# The JPEG decoder for the wizard's picture, as the target uninstaller::jpeg:
# Debian's libjpeg-turbo on Linux; on Windows the static libjpeg-turbo that
# scripts/build-mingw-deps.sh cross-builds from Debian's source into the cache
# the toolchain files search, so the program carries the decoder inside.
include_guard(GLOBAL)

if(WIN32)
  find_library(UNINSTALLER_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
else()
  find_library(UNINSTALLER_JPEG_LIBRARY NAMES jpeg REQUIRED)
endif()
find_path(UNINSTALLER_JPEG_INCLUDE_DIR jpeglib.h REQUIRED)

add_library(uninstaller::jpeg UNKNOWN IMPORTED GLOBAL)
set_target_properties(uninstaller::jpeg PROPERTIES
  IMPORTED_LOCATION "${UNINSTALLER_JPEG_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${UNINSTALLER_JPEG_INCLUDE_DIR}")
