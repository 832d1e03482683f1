# Embeds a file in a program as a byte array. Included by the build, it offers
# ostrivo_embed_file(); run with `cmake -P` it writes the array's source file.
if(CMAKE_SCRIPT_MODE_FILE)
  # -DINPUT=<file> -DOUTPUT=<.cpp> -DSYMBOL=<name>
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Rows of 24 bytes keep the generated file readable for tools.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} by cmake/embed.cmake; do not edit.\n"
    "#include <cstddef>\n\n"
    "extern const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n"
    "extern const std::size_t ${SYMBOL}_size = ${size};\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(OSTRIVO_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Adds <SYMBOL> (const unsigned char[]) and <SYMBOL>_size (std::size_t) to target.
function(ostrivo_embed_file target input symbol)
  set(output "${CMAKE_BINARY_DIR}/generated/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${OSTRIVO_EMBED_SCRIPT}"
    DEPENDS "${input}" "${OSTRIVO_EMBED_SCRIPT}"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
