# Embeds files into the program as byte arrays, so that the picture and the
# icon travel inside the program file on every platform (the MinGW cross
# build included) without a resource compiler or a loader of any kind.
#
#   embed_files(<library> <symbol> <file> [<symbol> <file> ...])
#
# makes a static library that defines, in namespace resources, for every pair
#   extern const unsigned char <symbol>[];  extern const std::size_t <symbol>Size;
# (resources/embedded.h declares them). The arrays are generated at build
# time and follow every change of their files.

set(_embed_script "${CMAKE_CURRENT_LIST_FILE}")

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed.cmake
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
  get_filename_component(name "${INPUT}" NAME)
  file(WRITE "${OUTPUT}.part"
    "// Generated from ${name} by resources/embed.cmake; do not edit.\n"
    "#include <cstddef>\n\n"
    "namespace resources {\n\n"
    "extern const unsigned char ${SYMBOL}[] = {\n  ${bytes}\n};\n"
    "extern const std::size_t ${SYMBOL}Size = ${size};\n\n"
    "}  // namespace resources\n")
  file(RENAME "${OUTPUT}.part" "${OUTPUT}")
  return()
endif()

function(embed_files library)
  set(pairs ${ARGN})
  set(sources)
  while(pairs)
    list(POP_FRONT pairs symbol file)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol}
              -P "${_embed_script}"
      DEPENDS "${file}" "${_embed_script}"
      COMMENT "Embedding ${file}"
      VERBATIM)
    list(APPEND sources "${output}")
  endwhile()
  add_library(${library} STATIC ${sources})
  target_include_directories(${library} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()
