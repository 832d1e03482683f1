// A rolling hash of the last 64 bytes: h = (h << 1) + gear[byte], each byte's value shifted
// out after 64 more. Its low bits depend on the last few bytes only, so positions where they
// are zero are anchors chosen by content: the same in every copy of the same bytes.
#pragma once

#include <array>
#include <cstdint>

namespace sevenz {

// A fixed pseudo-random value per byte (splitmix64 of the byte).
constexpr std::uint64_t gear_of(std::uint64_t b) {
    std::uint64_t z = b + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline constexpr auto gear_table = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = gear_of(i);
    return t;
}();

// The hash covers this many of the last bytes.
inline constexpr std::size_t gear_span = 64;

}  // namespace sevenz
