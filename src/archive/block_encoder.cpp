#include "archive/block_encoder.h"

#include <algorithm>
#include <new>

#include "archive/lzma2_chunk.h"
#include "archive/lzma_codec.h"

namespace sevenz {

BlockEncoder::BlockEncoder(TaskPool& pool, OutputFile& file, std::size_t chunk_size, unsigned chunks_per_group)
    // One chunk queued beyond the running ones keeps every thread busy while the reader
    // fills the next; that bounds memory to a few chunks per thread.
    : pool_(pool), file_(file), chunk_size_(chunk_size), max_in_flight_(pool.size() + 1),
      planner_(chunk_size * std::max(1u, chunks_per_group)) {}

std::expected<void, ArchiveError> BlockEncoder::write(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        if (current_.capacity() < chunk_size_) current_.reserve(chunk_size_);
        const std::size_t n = std::min(data.size(), chunk_size_ - current_.size());
        current_.insert(current_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        data = data.subspan(n);
        unpacked_ += n;
        if (current_.size() == chunk_size_) {
            while (in_flight_.size() >= max_in_flight_) {
                auto done = write_oldest();
                if (!done) return done;
            }
            submit();
        }
    }
    return {};
}

void BlockEncoder::submit() {
    Pending<Result> pending;
    auto chunk = std::make_shared<const std::vector<std::uint8_t>>(std::move(current_));
    current_ = {};
    const auto before = previous_;
    previous_ = chunk;
    auto runs = planner_.plan(*chunk, before ? before->size() : 0, before != nullptr);
    if (runs.size() == 1 && runs[0].kind == PieceRun::Kind::same) {
        // A few steps of the range coder per 273 bytes: coded here, in stream order, so
        // that a long run keeps one coder state.
        std::vector<std::uint8_t> out;
        const std::optional<std::uint8_t> last = runs[0].history > 0 ? std::optional(before->back()) : std::nullopt;
        auto coded = same_coder_.code(out, (*chunk)[0], chunk->size(), unpacked_ - chunk->size(), runs[0].since_reset, last);
        pending.set(coded ? Result(std::move(out)) : std::unexpected(coded.error()));
        in_flight_.push_back(std::move(pending));
        return;
    }
    flush_run();
    pool_.submit([pending, chunk, before, runs = std::move(runs)]() mutable {
        try {
            const auto b = before ? std::span<const std::uint8_t>(*before) : std::span<const std::uint8_t>();
            pending.set(encode_lzma2_piece(b, *chunk, runs));
        } catch (const std::bad_alloc&) {
            pending.set(std::unexpected(archive_fault("out of memory while compressing")));
        } catch (...) {
            pending.set(std::unexpected(archive_fault("compression failed")));
        }
    });
    in_flight_.push_back(std::move(pending));
}

// The end of a run the run coder held back goes into the stream before what follows it.
void BlockEncoder::flush_run() {
    if (!same_coder_.holds()) return;
    Pending<Result> pending;
    std::vector<std::uint8_t> out;
    auto flushed = same_coder_.flush(out);
    pending.set(flushed ? Result(std::move(out)) : std::unexpected(flushed.error()));
    in_flight_.push_back(std::move(pending));
}

std::expected<void, ArchiveError> BlockEncoder::write_oldest() {
    Result piece = in_flight_.front().take();
    in_flight_.pop_front();
    if (!piece) return std::unexpected(piece.error());
    auto written = file_.write(*piece);
    if (!written) return std::unexpected(archive_error("cannot write archive", written.error()));
    packed_ += piece->size();
    return {};
}

std::expected<std::uint64_t, ArchiveError> BlockEncoder::finish() {
    if (!current_.empty()) submit();
    flush_run();
    while (!in_flight_.empty()) {
        auto done = write_oldest();
        if (!done) return std::unexpected(done.error());
    }
    const std::uint8_t end_marker = lzma2::kEndOfStream;
    auto written = file_.write(std::span(&end_marker, 1));
    if (!written) return std::unexpected(archive_error("cannot write archive", written.error()));
    return packed_ + 1;
}

}  // namespace sevenz
