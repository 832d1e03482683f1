/*
 * Builds the three tray pictures from the program icon. The icon is averaged down to a square of
 * kSize pixels once; with_dot takes that result by value and paints the badge on its own copy, so
 * the plain picture stays as it was. Pixels are four bytes each, RGBA, row after row.
 */
#include "main/tray_images.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Large enough for high-density trays; the desktop scales it down.
constexpr int kSize = 64;

// Averages the source pixels under each target pixel.
TrayImage scaled(const IconImage& icon) {
    TrayImage out{kSize, kSize, std::vector<unsigned char>(kSize * kSize * 4, 0)};
    if (icon.width <= 0 || icon.height <= 0) return out;
    for (int y = 0; y < kSize; ++y) {
        // Covers source rows y0 up to but not including y1: at a height of 256, target row 1
        // averages rows 4 to 7. At a height of 16 the max still leaves one row, so count below is
        // never zero.
        const int y0 = y * icon.height / kSize, y1 = std::max(y0 + 1, (y + 1) * icon.height / kSize);
        for (int x = 0; x < kSize; ++x) {
            const int x0 = x * icon.width / kSize, x1 = std::max(x0 + 1, (x + 1) * icon.width / kSize);
            std::array<std::uint32_t, 4> sum{};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[static_cast<std::size_t>(c)] +=
                            icon.rgba[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(icon.width) +
                                       static_cast<std::size_t>(sx)) * 4 + static_cast<std::size_t>(c)];
            const auto count = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                out.rgba[(static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)) * 4 +
                         static_cast<std::size_t>(c)] =
                    static_cast<unsigned char>(sum[static_cast<std::size_t>(c)] / count);
        }
    }
    return out;
}

// A filled circle with a white rim in the lower right corner, where tray badges usually sit.
TrayImage with_dot(TrayImage image, std::array<unsigned char, 3> colour) {
    // With kSize 64 the radius is 15.36 and the centre 47.64, so the circle ends at 63, one pixel
    // short of the edge.
    const float radius = kSize * 0.24f, centre = kSize - radius - 1.0f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre, dy = static_cast<float>(y) + 0.5f - centre;
            const float d2 = dx * dx + dy * dy;
            if (d2 > radius * radius) continue;
            unsigned char* p = &image.rgba[(static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)) * 4];
            // The outer three pixels of the radius form the rim.
            const bool rim = d2 > (radius - 3.0f) * (radius - 3.0f);
            for (std::size_t c = 0; c < 3; ++c) p[c] = rim ? 255 : colour[c];
            p[3] = 255;
        }
    }
    return image;
}

}  // namespace

std::vector<TrayImage> tray_images(const IconImage* icon) {
    // An empty IconImage has size 0, for which scaled returns a fully transparent square.
    const TrayImage plain = icon != nullptr ? scaled(*icon) : scaled(IconImage{});
    return {plain, with_dot(plain, {0x2E, 0xA0, 0x43}), with_dot(plain, {0xD0, 0x2B, 0x2B})};
}
