# The window program: views (the only code besides src/main that touches ImGui and GLFW),
# the platform's window-side services (folder picker, fonts) and the entry point.
ostrivo_sources(ui_sources src/app/views ${OSTRIVO_PLATFORM_DIR}/gui)
if(ui_sources)
  add_library(ostrivo_ui STATIC ${ui_sources})
  target_link_libraries(ostrivo_ui PUBLIC ostrivo_core imgui)
  # The About window's author line and the address behind its donation link.
  set(OSTRIVO_AUTHOR "Ostrivo developers" CACHE STRING "Author line of the About window")
  set(OSTRIVO_DONATION_URL "https://ostrivo.example/donate" CACHE STRING "Donation address of the About window")
  target_compile_definitions(ostrivo_ui PUBLIC OSTRIVO_AUTHOR="${OSTRIVO_AUTHOR}"
                                               OSTRIVO_DONATION_URL="${OSTRIVO_DONATION_URL}")
  include(${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/symbol_font.cmake)
  ostrivo_symbol_fonts(ostrivo_ui)
else()
  add_library(ostrivo_ui INTERFACE)
  target_link_libraries(ostrivo_ui INTERFACE ostrivo_core imgui)
endif()
if(ui_sources AND WIN32)
  # The folder dialog is a COM object; the fonts folder and the tray icon come from the shell.
  target_link_libraries(ostrivo_ui PRIVATE ole32 uuid shell32 user32 gdi32)
elseif(ui_sources)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  # The tray icon (StatusNotifierItem); notifications go through GTK's own GDBus.
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
  target_link_libraries(ostrivo_ui PRIVATE PkgConfig::GTK3 PkgConfig::FONTCONFIG PkgConfig::APPINDICATOR)
endif()

ostrivo_sources(main_sources src/main)
add_executable(ostrivo ${main_sources})
target_link_libraries(ostrivo PRIVATE ostrivo_ui)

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
