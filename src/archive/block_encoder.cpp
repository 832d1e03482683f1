#include "archive/block_encoder.h"

#include <algorithm>
#include <new>

#include "archive/lzma2_chunk.h"
#include "archive/lzma_codec.h"

namespace sevenz {

namespace {

// The chunks' memory: one chunk per coder, one that the reader fills meanwhile, and the
// usual history of one from the chunk before. A running job lets go of its chunk as its
// coder takes it in, but a chunk whose job is done is held whole until the job after it
// is planned (only then is it known how far back that job reads). Without the room for
// one more, a coder that finishes early waits for the reader until the other coder has
// taken in most of its chunk: text next to data that codes fast left one core idle for a
// fifth of the run.
std::size_t chunk_memory(std::size_t chunk_size, unsigned threads) {
    return (std::max(1u, threads) + 1) * chunk_size + chunk_history_size;
}

// How much of the chunk before a job reads: the history its runs take from there.
std::size_t reach_before(std::span<const PieceRun> runs) {
    std::size_t reach = 0;
    for (const PieceRun& r : runs)
        if (r.kind != PieceRun::Kind::stored && r.history > r.begin) reach = std::max(reach, r.history - r.begin);
    return reach;
}

}  // namespace

BlockEncoder::BlockEncoder(TaskPool& pool, OutputFile& file, std::size_t chunk_size, unsigned chunks_per_group,
                           std::uint64_t expected)
    // One chunk queued beyond the running ones keeps every thread busy while the reader
    // fills the next; the chunks' memory bound holds the reader back where they would not
    // fit in it.
    : pool_(pool), file_(file), sizes_(chunk_size, pool.size(), expected),
      max_in_flight_(pool.size() + 1),
      budget_(std::make_shared<ChunkBudget>(chunk_memory(chunk_size, pool.size()))),
      planner_(chunk_size * std::max(1u, chunks_per_group)) {}

BlockEncoder::~BlockEncoder() {
    // Nothing follows the chunk last handed out, so its job may let go of all of it.
    if (previous_) previous_->next_done_below(previous_->size());
}

std::expected<void, ArchiveError> BlockEncoder::write(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        if (!current_) current_ = std::make_shared<StreamChunk>(sizes_.next(), budget_);
        // In steps, so that the reader goes on as soon as the coders let go of a little.
        const std::size_t n = std::min({data.size(), current_->room(), std::size_t{256} << 10});
        budget_->take(n);
        current_->append(data.first(n));
        data = data.subspan(n);
        unpacked_ += n;
        if (current_->room() == 0) {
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
    std::shared_ptr<StreamChunk> chunk = std::move(current_);
    const std::shared_ptr<StreamChunk> before = std::move(previous_);
    previous_ = chunk;
    auto runs = planner_.plan(chunk->bytes(), before ? before->size() : 0, before != nullptr);
    if (runs.size() == 1 && runs[0].kind == PieceRun::Kind::same) {
        // A few steps of the range coder per 273 bytes: coded here, in stream order, so
        // that a long run keeps one coder state. It is done with both chunks at once.
        sizes_.pass_over();
        std::vector<std::uint8_t> out;
        const std::optional<std::uint8_t> last =
            runs[0].history > 0 ? std::optional(before->bytes().back()) : std::nullopt;
        if (before) before->next_done_below(before->size());
        auto coded = same_coder_.code(out, chunk->bytes()[0], chunk->size(), unpacked_ - chunk->size(),
                                      runs[0].since_reset, last);
        chunk->own_done_below(chunk->size());
        pending.set(coded ? Result(std::move(out)) : std::unexpected(coded.error()));
        in_flight_.push_back(std::move(pending));
        return;
    }
    flush_run();
    // The chunk before is read by this job only as far as its runs' history reaches.
    if (before) before->next_done_below(before->size() - reach_before(runs));
    budget_->job_started();
    pool_.submit([pending, chunk, before, runs = std::move(runs), budget = budget_]() mutable {
        // Whatever way the job ends, its chunks are let go of and the reader hears of it.
        struct Ended {
            StreamChunk& chunk;
            StreamChunk* before;
            ChunkBudget& budget;
            ~Ended() {
                chunk.own_done_below(chunk.size());
                if (before) before->next_done_below(before->size());
                budget.job_ended();
            }
        } ended{*chunk, before.get(), *budget};
        try {
            const auto b = before ? before->bytes() : std::span<const std::uint8_t>();
            PieceProgress progress;
            if (before) progress.before_done = [&] { before->next_done_below(before->size()); };
            progress.done_below = [&](std::size_t offset) { chunk->own_done_below(offset); };
            pending.set(encode_lzma2_piece(b, chunk->bytes(), runs, progress));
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
    if (current_ && current_->size() > 0) submit();
    flush_run();
    if (previous_) previous_->next_done_below(previous_->size());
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
