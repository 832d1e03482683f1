// Where each entry's data lies: its block and its place among the block's streams, so
// that an extraction of some entries can pass over blocks and stop early in one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "archive/archive_db.h"

namespace sevenz {

inline constexpr std::size_t kNoStream = static_cast<std::size_t>(-1);

struct StreamPlan {
    std::vector<std::size_t> block_of_entry;    // kNoStream for entries without data
    std::vector<std::size_t> ordinal_of_entry;  // the stream's index inside its block
    std::vector<std::uint64_t> block_first;     // index of each block's first stream
    std::vector<std::uint64_t> stream_size;     // every stream's size, in stored order
    std::uint64_t selected_bytes = 0;           // data of the selected entries
};

// selected: one flag per entry. Fails when the entries hold more streams than the blocks.
std::expected<StreamPlan, ArchiveError> plan_streams(const ArchiveDb& db, const std::vector<char>& selected);

}  // namespace sevenz
