// Names in the archive are UTF-16LE; everything else here is UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sevenz {

// Invalid UTF-8 is replaced by U+FFFD first.
std::vector<std::uint8_t> to_utf16le(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string from_utf16le(std::span<const std::uint8_t> bytes);
// Nothing when the bytes are not well-formed UTF-16 (an unpaired surrogate, an odd byte).
std::optional<std::string> from_utf16le_strict(std::span<const std::uint8_t> bytes);

}  // namespace sevenz
