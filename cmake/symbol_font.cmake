# The symbols of the buttons and status texts, carried inside the window program so that
# they draw on every system: subsets of Debian's Noto fonts (fonts-noto-core,
# fonts-noto-color-emoji; SIL Open Font License, see NOTICES.md), made by fontTools'
# subsetter (python3-fonttools) when the program is built.
#   ostrivo_symbol_fonts(<target>) embeds symbol_font_ttf and emoji_images into target. The
# colour emoji go in as their PNG pictures (cmake/emoji_images.py), which the program decodes
# itself: FreeType reads such fonts only when built with libpng, which the Windows build's
# is not.
set(OSTRIVO_NOTO_DIR "/usr/share/fonts/truetype/noto" CACHE PATH "Folder of Debian's Noto fonts")

# A Python that has fontTools: Debian's own first, whatever else PATH offers next.
find_program(OSTRIVO_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(OSTRIVO_FONT_PYTHON)
  execute_process(COMMAND ${OSTRIVO_FONT_PYTHON} -c "import fontTools.subset, fontTools.merge"
                  RESULT_VARIABLE fonttools_missing OUTPUT_QUIET ERROR_QUIET)
else()
  set(fonttools_missing 1)
endif()
if(fonttools_missing)
  message(FATAL_ERROR "fontTools missing (Debian: python3-fonttools): run scripts/setup")
endif()
foreach(font NotoSansSymbols2-Regular.ttf NotoSansMath-Regular.ttf NotoColorEmoji.ttf)
  if(NOT EXISTS "${OSTRIVO_NOTO_DIR}/${font}")
    message(FATAL_ERROR "${OSTRIVO_NOTO_DIR}/${font} missing (Debian: fonts-noto-core, fonts-noto-color-emoji)")
  endif()
endforeach()

function(ostrivo_symbol_fonts target)
  set(out "${CMAKE_BINARY_DIR}/generated/fonts")
  set(subset ${OSTRIVO_FONT_PYTHON} -m fontTools.subset --layout-features= --no-hinting --name-IDs=*
             --name-languages=* --notdef-outline)
  # Start, stop (Noto Sans Symbols 2) and restore (Noto Sans Math) as one text font.
  add_custom_command(
    OUTPUT "${out}/symbols.ttf"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
    COMMAND ${subset} "${OSTRIVO_NOTO_DIR}/NotoSansSymbols2-Regular.ttf" --unicodes=U+25B6,U+23F9
            --output-file=${out}/symbols-a.ttf
    COMMAND ${subset} "${OSTRIVO_NOTO_DIR}/NotoSansMath-Regular.ttf" --unicodes=U+21A9
            --output-file=${out}/symbols-b.ttf
    COMMAND ${OSTRIVO_FONT_PYTHON} -m fontTools.merge --output-file=${out}/symbols.ttf
            ${out}/symbols-a.ttf ${out}/symbols-b.ttf
    DEPENDS "${OSTRIVO_NOTO_DIR}/NotoSansSymbols2-Regular.ttf" "${OSTRIVO_NOTO_DIR}/NotoSansMath-Regular.ttf"
    COMMENT "Making the symbol font"
    VERBATIM)
  # The colour emoji of the texts: status circles, folder, settings, manual, delete, running.
  add_custom_command(
    OUTPUT "${out}/emoji.ttf"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
    COMMAND ${subset} "${OSTRIVO_NOTO_DIR}/NotoColorEmoji.ttf"
            --unicodes=U+1F7E2,U+1F534,U+1F504,U+1F4C2,U+2699,U+1F4D6,U+1F5D1
            --output-file=${out}/emoji.ttf
    DEPENDS "${OSTRIVO_NOTO_DIR}/NotoColorEmoji.ttf"
    COMMENT "Making the emoji font"
    VERBATIM)
  add_custom_command(
    OUTPUT "${out}/emoji.bin"
    COMMAND ${OSTRIVO_FONT_PYTHON} "${CMAKE_SOURCE_DIR}/cmake/emoji_images.py" "${out}/emoji.ttf" "${out}/emoji.bin"
    DEPENDS "${out}/emoji.ttf" "${CMAKE_SOURCE_DIR}/cmake/emoji_images.py"
    COMMENT "Taking the emoji pictures out of their font"
    VERBATIM)
  ostrivo_embed_file(${target} "${out}/symbols.ttf" symbol_font_ttf)
  ostrivo_embed_file(${target} "${out}/emoji.bin" emoji_images)
endfunction()
