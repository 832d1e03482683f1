/*
 * Builds a private copy of the stb decoder, limited to PNG and JPEG from memory, and wraps it in
 * one function that returns pixels in a vector.
 */
#include "app/views/rgba_image.h"

#include <cstddef>
#include <limits>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

std::optional<RgbaImage> decode_rgba(std::span<const unsigned char> bytes) {
    // stb takes the length as an int, so larger inputs are refused before the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int width = 0, height = 0, components = 0;
    unsigned char* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &components, 4);
    if (pixels == nullptr) return std::nullopt;
    RgbaImage image{width, height,
                    std::vector<unsigned char>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
    // The vector has its own copy by now, so stb's buffer can go.
    stbi_image_free(pixels);
    return image;
}
