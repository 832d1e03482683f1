// The header bytes the writer stores: main header, the info that points at its coded
// form, and the start header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sevenz {

struct BlockRecord {
    std::uint64_t packed_size = 0;
    std::uint64_t unpacked_size = 0;
    std::size_t streams = 0;  // files with content in this block
};

struct EntryRecord {
    std::string name;  // UTF-8
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    // 100 ns steps since 1601, when known.
    std::optional<std::uint64_t> mtime, ctime, atime;
};

// Entries with content map to the blocks' streams in order.
std::vector<std::uint8_t> build_header(std::span<const BlockRecord> blocks, std::span<const EntryRecord> entries);

// The encoded-header record: one LZMA block holding the header.
std::vector<std::uint8_t> build_encoded_header_info(std::uint64_t pack_pos, std::uint64_t packed_size,
                                                    std::uint64_t unpacked_size, std::uint32_t crc);

std::array<std::uint8_t, 32> build_start_header(std::uint64_t next_offset, std::uint64_t next_size,
                                                std::uint32_t next_crc);

}  // namespace sevenz
