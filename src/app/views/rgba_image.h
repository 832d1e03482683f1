// Pictures carried inside the program (the window icon, the colour emoji) decoded to
// 8-bit RGBA: one decoder for both.
#pragma once

#include <optional>
#include <span>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom
};

// PNG or JPEG bytes; nothing when they do not decode.
std::optional<RgbaImage> decode_rgba(std::span<const unsigned char> bytes);
