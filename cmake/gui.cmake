# The window program: the platform's window-side services (folder picker, fonts, tray),
# the views (the only code besides src/main that touches ImGui and GLFW) and the entry point.
ostrivo_sources(platform_gui_sources ${OSTRIVO_PLATFORM_DIR}/gui)
add_library(ostrivo_platform_gui STATIC ${platform_gui_sources})
ostrivo_layer_headers(ostrivo_platform_gui platform_gui ${OSTRIVO_PLATFORM_DIR}/gui)
target_link_libraries(ostrivo_platform_gui PUBLIC ostrivo_platform)
if(WIN32)
  # The folder dialog is a COM object; the fonts folder and the tray icon come from the shell.
  # FreeType tells which font files hold the scripts the window needs.
  target_link_libraries(ostrivo_platform_gui PRIVATE ole32 uuid shell32 user32 gdi32 freetype)
else()
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  # The tray icon (StatusNotifierItem); notifications go through GTK's own GDBus.
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
  target_link_libraries(ostrivo_platform_gui PRIVATE PkgConfig::GTK3 PkgConfig::FONTCONFIG PkgConfig::APPINDICATOR)
endif()

ostrivo_layer(ostrivo_views views src/app/views)
target_link_libraries(ostrivo_views PUBLIC ostrivo_app ostrivo_platform_gui imgui)
# The About window's author line and the address behind its donation link.
set(OSTRIVO_AUTHOR "Ostrivo developers" CACHE STRING "Author line of the About window")
set(OSTRIVO_DONATION_URL "https://ostrivo.example/donate" CACHE STRING "Donation address of the About window")
target_compile_definitions(ostrivo_views PUBLIC OSTRIVO_AUTHOR="${OSTRIVO_AUTHOR}"
                                                OSTRIVO_DONATION_URL="${OSTRIVO_DONATION_URL}")
include(${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/symbol_font.cmake)
ostrivo_symbol_fonts(ostrivo_views)

ostrivo_sources(main_sources src/main)
add_executable(ostrivo ${main_sources})
ostrivo_layer_headers(ostrivo main src/main)
target_link_libraries(ostrivo PRIVATE ostrivo_views)

# The window icon travels inside the program.
include(${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
ostrivo_embed_file(ostrivo ${CMAKE_SOURCE_DIR}/assets/icon.jpg icon_jpeg)

if(WIN32)
  # A windowed program (no console) with the file icon and the manifest as resources.
  enable_language(RC)
  target_sources(ostrivo PRIVATE ${CMAKE_SOURCE_DIR}/src/main/ostrivo.rc)
  set_target_properties(ostrivo PROPERTIES WIN32_EXECUTABLE TRUE)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/main/ostrivo.rc APPEND PROPERTY OBJECT_DEPENDS
               ${CMAKE_SOURCE_DIR}/assets/icon.ico ${CMAKE_SOURCE_DIR}/src/main/ostrivo.manifest)
  # windres finds the files that the script names through its include path.
  target_include_directories(ostrivo PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${CMAKE_SOURCE_DIR}/assets>
    $<$<COMPILE_LANGUAGE:RC>:${CMAKE_SOURCE_DIR}/src/main>)
endif()
