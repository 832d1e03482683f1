// One solid block: its data cut into chunks that are compressed on the pool's threads and
// written to the file in order, joined into one LZMA2 stream. Every chunk is coded with the
// end of the previous one as preset dictionary, so the chunks compress nearly as well as one
// long stream; about every chunks_per_group chunks the planner resets the dictionary (a
// reader can start decoding there, on a thread of its own).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/byte_run_coder.h"
#include "archive/chunk_sizes.h"
#include "archive/piece_planner.h"
#include "archive/stream_chunk.h"
#include "archive/task_pool.h"
#include "platform/output_file.h"

namespace sevenz {

class BlockEncoder {
public:
    // expected: the block's size as far as known beforehand (0: unknown), so that the last
    // of it is shared out among the threads.
    BlockEncoder(TaskPool& pool, OutputFile& file, std::size_t chunk_size, unsigned chunks_per_group,
                 std::uint64_t expected = 0);
    // Jobs still running own their data; dropping the encoder just forgets their results.
    ~BlockEncoder();
    BlockEncoder(const BlockEncoder&) = delete;
    BlockEncoder& operator=(const BlockEncoder&) = delete;

    std::expected<void, ArchiveError> write(std::span<const std::uint8_t> data);
    // Compresses what is left, writes everything and the end marker; the packed size.
    std::expected<std::uint64_t, ArchiveError> finish();
    std::uint64_t unpacked() const { return unpacked_; }

private:
    using Result = std::expected<std::vector<std::uint8_t>, ArchiveError>;
    void submit();
    void flush_run();
    std::expected<void, ArchiveError> write_oldest();

    TaskPool& pool_;
    OutputFile& file_;
    ChunkSizes sizes_;
    std::size_t max_in_flight_;
    std::shared_ptr<ChunkBudget> budget_;
    std::shared_ptr<StreamChunk> current_;
    std::shared_ptr<StreamChunk> previous_;
    PiecePlanner planner_;
    ByteRunCoder same_coder_;
    std::deque<Pending<Result>> in_flight_;
    std::uint64_t unpacked_ = 0;
    std::uint64_t packed_ = 0;
};

}  // namespace sevenz
