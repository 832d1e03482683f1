// Constants of the 7z container: signature, property ids, method ids, and the coder
// settings this writer uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sevenz {

inline constexpr std::array<std::uint8_t, 6> signature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
inline constexpr std::size_t start_header_size = 32;
inline constexpr std::uint8_t version_major = 0;
inline constexpr std::uint8_t version_minor = 2;

// Property ids of the header.
namespace nid {
inline constexpr std::uint8_t end = 0x00;
inline constexpr std::uint8_t header = 0x01;
inline constexpr std::uint8_t archive_properties = 0x02;
inline constexpr std::uint8_t additional_streams_info = 0x03;
inline constexpr std::uint8_t main_streams_info = 0x04;
inline constexpr std::uint8_t files_info = 0x05;
inline constexpr std::uint8_t pack_info = 0x06;
inline constexpr std::uint8_t unpack_info = 0x07;
inline constexpr std::uint8_t substreams_info = 0x08;
inline constexpr std::uint8_t size = 0x09;
inline constexpr std::uint8_t crc = 0x0A;
inline constexpr std::uint8_t folder = 0x0B;
inline constexpr std::uint8_t coders_unpack_size = 0x0C;
inline constexpr std::uint8_t num_unpack_stream = 0x0D;
inline constexpr std::uint8_t empty_stream = 0x0E;
inline constexpr std::uint8_t empty_file = 0x0F;
inline constexpr std::uint8_t anti = 0x10;
inline constexpr std::uint8_t name = 0x11;
inline constexpr std::uint8_t ctime = 0x12;
inline constexpr std::uint8_t atime = 0x13;
inline constexpr std::uint8_t mtime = 0x14;
inline constexpr std::uint8_t attributes = 0x15;
inline constexpr std::uint8_t comment = 0x16;
inline constexpr std::uint8_t encoded_header = 0x17;
inline constexpr std::uint8_t start_pos = 0x18;
inline constexpr std::uint8_t dummy = 0x19;
}  // namespace nid

// Method ids, as the big-endian number of their id bytes.
namespace method {
inline constexpr std::uint64_t copy = 0x00;
inline constexpr std::uint64_t lzma = 0x030101;
inline constexpr std::uint64_t lzma2 = 0x21;
inline constexpr std::uint64_t bcj_x86 = 0x03030103;
inline constexpr std::uint64_t aes = 0x06F10701;
}  // namespace method

// Human-readable name of a method id for error texts.
std::string method_name(std::uint64_t id);

// Coder settings of everything this writer compresses.
inline constexpr std::uint32_t dict_size = 8u << 20;
// How far back the writer's coders look for matches, within the stream's dictionary (which
// a reader allocates as dict_size all the same). A full coder's binary tree holds two
// entries per byte of its window, so three quarters of the window save 16 MiB of tree per
// coder (a coder's hash table is the same size for windows from 4 to 8 MiB); the matches
// further back gain programs about 0.2 % and text next to nothing.
inline constexpr std::uint32_t search_window = 6u << 20;
inline constexpr std::uint32_t lc = 3, lp = 0, pb = 2;
// The three in the one byte LZMA's properties and LZMA2's chunks carry them in.
inline constexpr std::uint8_t lzma_properties_byte = (pb * 5 + lp) * 9 + lc;
// The longest stretch between two dictionary resets that the reader decodes on a thread of
// its own (longer ones are decoded as a stream); the writer keeps its pieces within it,
// but for those of nothing but runs of one byte.
inline constexpr std::uint64_t max_parallel_piece = 64ull << 20;
// LZMA2's one-byte dictionary property for dict_size: (2 | (p & 1)) << (p / 2 + 11).
inline constexpr std::uint8_t lzma2_dict_prop = 22;

// Windows attribute bits the reader looks at.
inline constexpr std::uint32_t attr_directory = 0x10;
inline constexpr std::uint32_t attr_reparse_point = 0x400;
inline constexpr std::uint32_t attr_unix_extension = 0x8000;  // high 16 bits hold st_mode

// 100 ns steps between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t filetime_unix_epoch = 116444736000000000ull;

}  // namespace sevenz
