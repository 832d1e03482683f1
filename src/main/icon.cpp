#include "main/icon.h"

#include <cstddef>
#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

// Written by the build from assets/icon.jpg.
extern const unsigned char icon_jpeg[];
extern const std::size_t icon_jpeg_size;

std::span<const unsigned char> embedded_icon_jpeg() { return {icon_jpeg, icon_jpeg_size}; }

std::optional<IconImage> decode_icon(std::span<const unsigned char> jpeg) {
    if (jpeg.empty() || jpeg.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int width = 0, height = 0, components = 0;
    unsigned char* pixels =
        stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &width, &height, &components, 4);
    if (pixels == nullptr) return std::nullopt;
    IconImage icon{width, height, std::vector<unsigned char>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
    stbi_image_free(pixels);
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) icon.rgba[i] = 255;
    return icon;
}
