// LZMA2 decoding on several threads. A stream is a sequence of chunks; a chunk that resets
// the dictionary starts a piece that decodes without anything before it. Walking only the
// chunk headers finds those pieces; they are decoded on the pool and delivered in order,
// each one already while it is being decoded, so the reader writes files from the front
// of a piece while a worker decodes its rest and others the pieces behind it.
// A piece too large to hold in memory is decoded through a window on the reading thread
// when its turn comes, while the pool goes on with the pieces after it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "archive/folder_source.h"
#include "archive/format.h"
#include "archive/lzma2_chunk.h"
#include "archive/lzma2_decoder.h"
#include "archive/task_pool.h"
#include "platform/large_buffer.h"

namespace sevenz {

namespace {

constexpr std::uint64_t max_piece_unpacked = max_parallel_piece;
constexpr std::uint64_t max_piece_packed = max_parallel_piece;
// Chunk headers are read through a small window; payloads are skipped unread (a worker
// reads them).
constexpr std::size_t header_window = 512;
const std::string damaged = "corrupt LZMA2 data";
const std::string truncated = "compressed data ends early (archive truncated or damaged)";

// Memory kept from one piece to the next: fresh memory costs page faults, and zeroing
// it would be wasted work. A buffer is made large enough for any piece at once, so one
// that is recycled never has to be made again; only the pages used are ever touched.
struct Buffer {
    LargeBuffer memory;
    std::size_t capacity() const { return memory.size(); }
    std::uint8_t* data() const { return memory.data(); }
    void ensure(std::size_t n) {
        if (memory.size() >= n) return;
        memory = LargeBuffer();
        memory = LargeBuffer(std::max<std::size_t>(n, max_parallel_piece + 1));
    }
};

// One piece between the worker that decodes it and the reader. The worker owns the
// buffers until done; the reader may use out[0, ready) at any time.
struct PieceState {
    std::uint64_t offset = 0;    // file offset of its first chunk
    std::size_t packed_size = 0;  // chunks, without an end marker
    std::size_t unpacked = 0;
    bool stored = false;          // only uncompressed chunks
    bool streamed = false;        // too large to hold: the reader decodes it as a stream
    Buffer packed, out;
    std::atomic<bool> cancelled{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t ready = 0;
    bool done = false;
    std::optional<ArchiveError> error;

    void publish(std::size_t n) {
        {
            std::lock_guard lock(mutex);
            ready = n;
        }
        changed.notify_one();
    }
    void finish(std::optional<ArchiveError> failure) {
        {
            std::lock_guard lock(mutex);
            error = std::move(failure);
            done = true;
        }
        changed.notify_one();
    }
};

// Uncompressed chunks need no decoder: they are read into the output buffer and their
// headers squeezed out in place.
std::optional<ArchiveError> copy_stored_piece(PieceState& p, const InputFile& file) {
    p.out.ensure(std::max<std::size_t>(p.packed_size, 1));
    std::uint8_t* buf = p.out.data();
    auto got = file.read_at(p.offset, std::span(buf, p.packed_size));
    if (!got) return archive_error("cannot read archive", got.error());
    if (*got != p.packed_size) return archive_fault(truncated);
    std::size_t in = 0, out = 0;
    while (in < p.packed_size) {
        const std::uint8_t expected = in == 0 ? lzma2::kStoredWithReset : lzma2::kStored;
        if (p.packed_size - in < lzma2::kStoredHeaderSize || buf[in] != expected) return archive_fault(damaged);
        const std::size_t n = lzma2::parse_header(std::span(buf + in, lzma2::kStoredHeaderSize))->unpacked_size;
        if (n > p.packed_size - in - lzma2::kStoredHeaderSize || n > p.unpacked - out) return archive_fault(damaged);
        std::memmove(buf + out, buf + in + lzma2::kStoredHeaderSize, n);
        in += lzma2::kStoredHeaderSize + n;
        out += n;
    }
    if (out != p.unpacked) return archive_fault(damaged);
    p.publish(out);
    return std::nullopt;
}

std::optional<ArchiveError> decode_piece(PieceState& p, const InputFile& file, std::uint32_t dict_size) {
    if (p.stored) return copy_stored_piece(p, file);
    p.packed.ensure(p.packed_size);
    p.out.ensure(std::max<std::size_t>(p.unpacked, 1));
    auto got = file.read_at(p.offset, std::span(p.packed.data(), p.packed_size));
    if (!got) return archive_error("cannot read archive", got.error());
    if (*got != p.packed_size) return archive_fault(truncated);
    // Each chunk is final once decoded: the reader writes behind the decoder.
    auto decoded = decode_lzma2_chunks(std::span(p.packed.data(), p.packed_size), std::span(p.out.data(), p.unpacked),
                                       dict_size, [&p](std::size_t n) { p.publish(n); });
    if (!decoded) return decoded.error();
    return std::nullopt;
}

// A source that lends the bytes it holds: a read copies out what it lends.
class LendingSource : public ByteSource {
public:
    std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) final {
        auto v = view(out.size());
        if (!v) return std::unexpected(v.error());
        std::copy(v->begin(), v->end(), out.begin());
        return v->size();
    }
    std::expected<std::span<const std::uint8_t>, ArchiveError> view(std::size_t max) override = 0;
};

// A piece too long to hold, decoded on the reading thread through a window, its chunks
// read a MiB at a time.
class StreamedPiece : public LendingSource {
public:
    StreamedPiece(const InputFile& file, std::uint64_t offset, std::uint64_t packed_size, std::uint64_t unpacked,
                  std::uint32_t dict_size)
        : file_(file), pos_(offset), end_(offset + packed_size), left_(unpacked), decoder_(dict_size),
          packed_((1u << 20) + (128u << 10)) {}

    std::expected<std::span<const std::uint8_t>, ArchiveError> view(std::size_t max) override {
        while (made_.empty()) {
            if (left_ == 0) {
                if (taken_ != held_ || pos_ != end_) return std::unexpected(archive_fault(damaged + " (size differs from the header)"));
                return std::span<const std::uint8_t>();
            }
            if (taken_ > 0) {
                std::memmove(packed_.data(), packed_.data() + taken_, held_ - taken_);
                held_ -= taken_;
                taken_ = 0;
            }
            if (pos_ < end_ && held_ < packed_.size()) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(packed_.size() - held_, end_ - pos_));
                auto got = file_.read_at(pos_, std::span(packed_.data() + held_, n));
                if (!got) return std::unexpected(archive_error("cannot read archive", got.error()));
                if (*got == 0) return std::unexpected(archive_fault(truncated));
                held_ += *got;
                pos_ += *got;
            }
            auto step = decoder_.decode(std::span(packed_.data(), held_));
            if (!step) return std::unexpected(step.error());
            taken_ = step->used;
            if (step->out.empty()) {
                // No whole chunk in what is held: it is cut short, or larger than any chunk.
                if (pos_ == end_) return std::unexpected(archive_fault(truncated));
                if (held_ == packed_.size()) return std::unexpected(archive_fault(damaged));
                continue;
            }
            if (step->out.size() > left_) return std::unexpected(archive_fault(damaged + " (size differs from the header)"));
            left_ -= step->out.size();
            made_ = step->out;
        }
        const std::size_t n = std::min(max, made_.size());
        const auto out = made_.first(n);
        made_ = made_.subspan(n);
        return out;
    }

private:
    const InputFile& file_;
    std::uint64_t pos_, end_, left_;
    Lzma2WindowDecoder decoder_;
    std::vector<std::uint8_t> packed_;
    std::size_t held_ = 0, taken_ = 0;  // packed_[taken_, held_): read, not yet decoded
    std::span<const std::uint8_t> made_;  // decoded, not yet read
};

class ParallelLzma2 : public LendingSource {
public:
    ParallelLzma2(const InputFile& file, std::uint64_t offset, std::uint64_t size, std::uint32_t dict_size,
                  std::uint64_t unpack_size, unsigned threads)
        : file_(file), pos_(offset), end_(offset + size), dict_size_(dict_size), unpack_size_(unpack_size),
          pool_(threads), max_in_flight_(pool_.size() + 1) {}

    ~ParallelLzma2() override {
        // Workers use the file and their piece's memory: stop those not begun, wait for the rest.
        for (auto& p : queue_) p->cancelled = true;
        if (current_) current_->cancelled = true;
        for (auto& p : queue_) wait_done(*p);
        if (current_) wait_done(*current_);
    }

    std::expected<std::span<const std::uint8_t>, ArchiveError> view(std::size_t max) override {
        for (;;) {
            if (current_ && current_->streamed) {
                auto v = stream_view(max);
                if (!v || !v->empty()) return v;
                if (auto passed = pass_streamed(); !passed) return std::unexpected(passed.error());
            }
            if (current_) {
                PieceState& p = *current_;
                std::unique_lock lock(p.mutex);
                p.changed.wait(lock, [&] { return p.ready > at_ || p.done; });
                if (p.ready > at_) {
                    const std::size_t n = std::min(max, p.ready - at_);
                    lock.unlock();
                    const std::span<const std::uint8_t> out(p.out.data() + at_, n);
                    at_ += n;
                    return out;
                }
                if (p.error) return std::unexpected(*p.error);
                lock.unlock();
                delivered_ += p.unpacked;
                recycle(std::move(current_));
                if (auto filled = fill(); !filled) return std::unexpected(filled.error());
            }
            if (queue_.empty()) {
                if (auto filled = fill(); !filled) return std::unexpected(filled.error());
            }
            if (queue_.empty()) {
                if (delivered_ != unpack_size_) return std::unexpected(archive_fault(damaged + " (size differs from the header)"));
                return std::span<const std::uint8_t>();
            }
            current_ = std::move(queue_.front());
            queue_.pop_front();
            at_ = 0;
            if (auto filled = fill(); !filled) return std::unexpected(filled.error());
        }
    }

    // Pieces that lie wholly inside the range are dropped undecoded: those not yet scanned
    // are never handed to the pool, queued ones are cancelled. Only the piece holding the
    // end of the range is decoded up to it (besides what was already in flight).
    std::expected<std::uint64_t, ArchiveError> skip(std::uint64_t n) override {
        std::uint64_t decoded = 0;
        while (n > 0) {
            if (!current_) {
                if (queue_.empty() && !scan_done_) {
                    auto piece = scan_piece();
                    if (!piece) return std::unexpected(piece.error());
                    if (*piece && (*piece)->unpacked <= n) {
                        delivered_ += (*piece)->unpacked;
                        n -= (*piece)->unpacked;
                        continue;
                    }
                    if (*piece) submit(std::move(*piece));
                }
                if (queue_.empty()) return std::unexpected(archive_fault("damaged archive: a block ends early"));
                current_ = std::move(queue_.front());
                queue_.pop_front();
                at_ = 0;
            }
            PieceState& p = *current_;
            const std::uint64_t left = p.unpacked - at_;
            if (p.streamed) {
                // Only what lies inside the piece is decoded; its rest goes undecoded.
                if (n < left) {
                    if (auto filled = fill(); !filled) return std::unexpected(filled.error());
                    open_stream();
                    auto passed = stream_->skip(n);
                    if (!passed) return std::unexpected(passed.error());
                    at_ += n;
                    return decoded + *passed;
                }
                n -= left;
                at_ = p.unpacked;
                if (auto passed = pass_streamed(); !passed) return std::unexpected(passed.error());
                continue;
            }
            if (n < left) {
                if (auto filled = fill(); !filled) return std::unexpected(filled.error());
                const std::size_t to = at_ + static_cast<std::size_t>(n);
                std::unique_lock lock(p.mutex);
                p.changed.wait(lock, [&] { return p.ready >= to || p.done; });
                if (p.ready < to) return std::unexpected(p.error ? *p.error : archive_fault(damaged));
                at_ = to;
                return decoded + n;
            }
            // The rest of this piece goes, and so may whole pieces queued behind it: those
            // are cancelled at once so that no worker begins them meanwhile.
            std::uint64_t dropped = left;
            for (auto& q : queue_) {
                if (dropped + q->unpacked > n) break;
                q->cancelled = true;
                dropped += q->unpacked;
            }
            p.cancelled = true;
            wait_done(p);
            {
                // Whatever the worker had decoded before it was stopped; its errors concern
                // bytes nobody reads.
                std::lock_guard lock(p.mutex);
                if (p.ready > at_) decoded += p.ready - at_;
            }
            delivered_ += p.unpacked;
            n -= left;
            recycle(std::move(current_));
        }
        if (!current_ && queue_.empty())
            if (auto filled = fill(); !filled) return std::unexpected(filled.error());
        return decoded;
    }

    bool skips_undecoded() const override { return true; }

private:
    // The streamed piece being read, decoded from its own chunks alone.
    void open_stream() {
        if (!stream_)
            stream_ = std::make_unique<StreamedPiece>(file_, current_->offset, current_->packed_size, current_->unpacked,
                                                      dict_size_);
    }

    std::expected<std::span<const std::uint8_t>, ArchiveError> stream_view(std::size_t max) {
        open_stream();
        auto v = stream_->view(static_cast<std::size_t>(std::min<std::uint64_t>(max, current_->unpacked - at_)));
        if (v) at_ += v->size();
        return v;
    }

    // The streamed piece is read to its end: on to the pieces after it.
    std::expected<void, ArchiveError> pass_streamed() {
        if (at_ != current_->unpacked) return std::unexpected(archive_fault(truncated));
        stream_.reset();
        delivered_ += current_->unpacked;
        current_.reset();
        return fill();
    }

    static void wait_done(PieceState& p) {
        std::unique_lock lock(p.mutex);
        p.changed.wait(lock, [&] { return p.done; });
    }

    // A piece fully delivered (its worker is done): its buffers serve the next one. Packed
    // and output buffers are kept apart: an output buffer has a whole piece's pages touched,
    // a packed one a tenth of that, and a piece's output landing in a former packed buffer
    // would touch fresh pages again.
    void recycle(std::shared_ptr<PieceState> p) {
        if (p->packed.capacity() > 0) spare_packed_.push_back(std::move(p->packed));
        if (p->out.capacity() > 0) spare_out_.push_back(std::move(p->out));
    }

    static Buffer take_spare(std::vector<Buffer>& spare) {
        if (spare.empty()) return {};
        Buffer b = std::move(spare.back());
        spare.pop_back();
        return b;
    }

    // Chunk header bytes at pos_, through the window.
    std::expected<bool, ArchiveError> peek(std::size_t n) {
        if (win_at_ + n <= win_.size()) return true;
        const std::uint64_t want = std::min<std::uint64_t>(std::max(n, header_window), end_ - pos_);
        win_.resize(static_cast<std::size_t>(want));
        win_at_ = 0;
        auto got = file_.read_at(pos_, win_);
        if (!got) return std::unexpected(archive_error("cannot read archive", got.error()));
        win_.resize(*got);
        return n <= win_.size();
    }

    void advance(std::size_t n) {
        if (win_at_ + n <= win_.size()) {
            win_at_ += n;
        } else {
            win_.clear();
            win_at_ = 0;
        }
        pos_ += n;
    }

    // Scans pieces and hands them to the pool until enough are in flight.
    std::expected<void, ArchiveError> fill() {
        while (!scan_done_ && queue_.size() + (current_ ? 1 : 0) < max_in_flight_) {
            auto piece = scan_piece();
            if (!piece) return std::unexpected(piece.error());
            if (!*piece) break;
            submit(std::move(*piece));
        }
        return {};
    }

    void submit(std::shared_ptr<PieceState> piece) {
        if (piece->streamed) {
            piece->done = true;  // never handed to the pool
            queue_.push_back(std::move(piece));
            return;
        }
        if (!piece->stored) piece->packed = take_spare(spare_packed_);
        piece->out = take_spare(spare_out_);
        const InputFile& file = file_;
        const std::uint32_t dict = dict_size_;
        pool_.submit([piece, &file, dict] {
            std::optional<ArchiveError> failure;
            try {
                if (!piece->cancelled) failure = decode_piece(*piece, file, dict);
            } catch (const std::bad_alloc&) {
                failure = archive_fault("out of memory while decoding");
            } catch (...) {
                failure = archive_fault("decoding failed");
            }
            piece->finish(std::move(failure));
        });
        queue_.push_back(std::move(piece));
    }

    // The next piece, or nothing at the end of the stream.
    std::expected<std::shared_ptr<PieceState>, ArchiveError> scan_piece() {
        auto piece = std::make_shared<PieceState>();
        piece->offset = pos_;
        std::uint64_t packed = 0, unpacked_total = 0;
        bool stored = true, oversized = false;
        for (;;) {
            auto have = peek(1);
            if (!have) return std::unexpected(have.error());
            if (!*have) {
                // A stream may end with its last chunk instead of an end marker.
                scan_done_ = true;
                break;
            }
            const std::uint8_t control = win_[win_at_];
            if (control == lzma2::kEndOfStream) {
                scan_done_ = true;
                break;
            }
            const auto header_size = lzma2::header_size(control);
            if (!header_size) return std::unexpected(archive_fault(damaged));
            const bool reset = lzma2::resets_dictionary(control);
            if (first_ && !reset) return std::unexpected(archive_fault(damaged));
            first_ = false;
            if (reset && packed > 0) break;
            have = peek(*header_size);
            if (!have) return std::unexpected(have.error());
            if (!*have) return std::unexpected(archive_fault(truncated));
            const lzma2::ChunkHeader chunk = *lzma2::parse_header(std::span(win_.data() + win_at_, *header_size));
            stored = stored && chunk.is_stored();
            const std::size_t header = chunk.header_size;
            const std::uint64_t unpacked = chunk.unpacked_size, payload = chunk.payload_size;
            if (unpacked_total + unpacked > max_piece_unpacked || packed + header + payload > max_piece_packed)
                oversized = true;
            if (scanned_ + unpacked > unpack_size_) return std::unexpected(archive_fault(damaged + " (size differs from the header)"));
            if (header + payload > end_ - pos_) return std::unexpected(archive_fault(truncated));
            advance(header + static_cast<std::size_t>(payload));
            packed += header + payload;
            unpacked_total += unpacked;
            scanned_ += unpacked;
        }
        if (packed == 0) return std::shared_ptr<PieceState>();
        piece->packed_size = static_cast<std::size_t>(packed);
        piece->unpacked = static_cast<std::size_t>(unpacked_total);
        piece->stored = stored;
        piece->streamed = oversized;
        return piece;
    }

    const InputFile& file_;
    std::uint64_t pos_, end_;
    std::uint32_t dict_size_;
    std::uint64_t unpack_size_;
    TaskPool pool_;
    std::size_t max_in_flight_;
    std::deque<std::shared_ptr<PieceState>> queue_;  // submitted, not yet being read
    std::shared_ptr<PieceState> current_;            // being read
    std::size_t at_ = 0;                             // read position in current_
    std::vector<Buffer> spare_packed_, spare_out_;
    std::vector<std::uint8_t> win_;
    std::size_t win_at_ = 0;
    std::uint64_t delivered_ = 0;  // bytes of pieces read to their end
    std::uint64_t scanned_ = 0;    // bytes of all pieces scanned so far
    bool scan_done_ = false, first_ = true;
    std::unique_ptr<ByteSource> stream_;  // decodes current_ when it is streamed
};

}  // namespace

std::unique_ptr<ByteSource> make_parallel_lzma2(const InputFile& file, std::uint64_t offset, std::uint64_t size,
                                                std::uint32_t dict_size, std::uint64_t unpack_size,
                                                unsigned threads) {
    return std::make_unique<ParallelLzma2>(file, offset, size, dict_size, unpack_size, threads);
}

}  // namespace sevenz
