/*
 * Hands out the embedded JPEG bytes and turns JPEG bytes into an icon by way of decode_rgba.
 */
#include "main/icon.h"

#include <cstddef>
#include <utility>

#include "app/views/rgba_image.h"

// Written by the build from assets/icon.jpg.
extern const unsigned char icon_jpeg[];
extern const std::size_t icon_jpeg_size;

std::span<const unsigned char> embedded_icon_jpeg() { return {icon_jpeg, icon_jpeg_size}; }

std::optional<IconImage> decode_icon(std::span<const unsigned char> jpeg) {
    auto image = decode_rgba(jpeg);
    if (!image) return std::nullopt;
    IconImage icon{image->width, image->height, std::move(image->rgba)};
    // Starting at 3 in steps of 4 touches only the alpha bytes of the RGBA pixels.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) icon.rgba[i] = 255;
    return icon;
}
