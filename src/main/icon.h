// The window icon: a JPEG carried inside the program, decoded to RGBA at start.
#pragma once

#include <optional>
#include <span>
#include <vector>

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom, alpha 255 everywhere
};

std::span<const unsigned char> embedded_icon_jpeg();

// Nothing when the bytes are not a decodable image.
std::optional<IconImage> decode_icon(std::span<const unsigned char> jpeg);
