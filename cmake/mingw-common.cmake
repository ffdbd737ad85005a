# Cross-compiling for Windows with Debian's MinGW-w64 compilers, the -posix
# variants whose C++ library has std::thread and friends. The toolchain file
# of each target sets CMAKE_SYSTEM_PROCESSOR and includes this one.
set(CMAKE_SYSTEM_NAME Windows)

set(UNINSTALLER_MINGW_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${UNINSTALLER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UNINSTALLER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${UNINSTALLER_MINGW_TRIPLET}-windres)

# Libraries built for this target (libjpeg-turbo, Google
# Benchmark) live in a cache outside the build tree; see
# scripts/build-mingw-deps.sh.
if(NOT DEFINED UNINSTALLER_MINGW_DEPS)
  if(DEFINED ENV{UNINSTALLER_MINGW_DEPS})
    set(UNINSTALLER_MINGW_DEPS "$ENV{UNINSTALLER_MINGW_DEPS}")
  elseif(DEFINED ENV{HOME})
    set(UNINSTALLER_MINGW_DEPS "$ENV{HOME}/.cache/uninstaller-mingw")
  endif()
endif()
set(UNINSTALLER_MINGW_DEPS "${UNINSTALLER_MINGW_DEPS}" CACHE PATH
    "Cache folder of the libraries cross-built for Windows")
set(UNINSTALLER_MINGW_PREFIX "${UNINSTALLER_MINGW_DEPS}/${CMAKE_SYSTEM_PROCESSOR}")

set(CMAKE_FIND_ROOT_PATH /usr/${UNINSTALLER_MINGW_TRIPLET} "${UNINSTALLER_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything statically linked: a program needs no DLL beside it (the
# uninstaller's folder must be empty once it has removed itself), and a test
# program runs under Wine without MinGW's runtime DLLs on the path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
