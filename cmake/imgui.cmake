# Dear ImGui 1.86, compiled from Debian's source package (fetched by scripts/setup into
# .deps/imgui) with our own config header.
set(IMGUI_DIR "${CMAKE_SOURCE_DIR}/.deps/imgui")
if(NOT EXISTS "${IMGUI_DIR}/imgui.cpp")
  message(FATAL_ERROR "Dear ImGui sources missing in ${IMGUI_DIR}: run scripts/setup")
endif()

if(WIN32)
  # Static builds from .deps/mingw; GLFW's package leaves out the GDI library it calls.
  find_package(freetype CONFIG REQUIRED)
  find_package(glfw3 CONFIG REQUIRED)
  set(imgui_window_libs freetype glfw gdi32)
else()
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  set(imgui_window_libs PkgConfig::FREETYPE PkgConfig::GLFW)
endif()
find_package(OpenGL REQUIRED)

add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp
  ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp
  ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${CMAKE_SOURCE_DIR}/cmake/imgui_item_hooks.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends
                                                ${IMGUI_DIR}/misc/cpp ${IMGUI_DIR}/misc/freetype
                                        PUBLIC ${CMAKE_SOURCE_DIR}/cmake)
target_compile_definitions(imgui PUBLIC IMGUI_USER_CONFIG="imgui_config.h")
target_compile_options(imgui PRIVATE -w)
target_link_libraries(imgui PUBLIC ${imgui_window_libs} OpenGL::GL ${CMAKE_DL_LIBS})
# The OpenGL loader of 1.86 declares its table with 53 entries but fills 54 (the union it
# sits in holds all 54); without this, every sanitized run of the window stops there.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
