// LZMA2 decoding on several threads. A stream is a sequence of chunks; a chunk that resets
// the dictionary starts a piece that decodes without anything before it. Walking only the
// chunk headers finds those pieces; they are decoded on the pool and delivered in order.
// A piece too large to hold in memory ends the parallel walk: the rest of the stream is
// decoded as one stream on the reading thread (a stream with one reset does so at once).
#include <algorithm>
#include <deque>
#include <new>
#include <optional>
#include <vector>

#include "archive/folder_source.h"
#include "archive/lzma_codec.h"
#include "archive/task_pool.h"

namespace sevenz {

namespace {

constexpr std::uint64_t max_piece_unpacked = 64ull << 20;
constexpr std::uint64_t max_piece_packed = 64ull << 20;
const std::string damaged = "corrupt LZMA2 data";

struct Piece {
    std::vector<std::uint8_t> packed;  // chunks, without the end marker
    std::uint64_t unpacked = 0;
};

using Decoded = std::expected<std::vector<std::uint8_t>, std::string>;

Decoded decode_piece(Piece& piece, std::uint32_t dict_size) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 0);
    opt.dict_size = std::max<std::uint32_t>(dict_size, LZMA_DICT_SIZE_MIN);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream s;
    lzma_ret ret = lzma_raw_decoder(s.get(), filters);
    if (ret != LZMA_OK) return std::unexpected(lzma_error_text(ret));
    piece.packed.push_back(0x00);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(piece.unpacked));
    s->next_in = piece.packed.data();
    s->avail_in = piece.packed.size();
    s->next_out = out.data();
    s->avail_out = out.size();
    ret = lzma_code(s.get(), LZMA_FINISH);
    if (ret != LZMA_STREAM_END || s->avail_out != 0 || s->avail_in != 0)
        return std::unexpected(ret == LZMA_STREAM_END || ret == LZMA_OK || ret == LZMA_BUF_ERROR ? damaged
                                                                                              : lzma_error_text(ret));
    return out;
}

class ParallelLzma2 : public ByteSource {
public:
    ParallelLzma2(const InputFile& file, std::uint64_t offset, std::uint64_t size, std::uint32_t dict_size,
                  std::uint64_t unpack_size, unsigned threads)
        : file_(file), pos_(offset), end_(offset + size), dict_size_(dict_size), unpack_size_(unpack_size),
          pool_(threads), max_in_flight_(pool_.size() + 1) {}

    ~ParallelLzma2() override {
        // Pieces still on the pool own their data; wait so that none outlives the pool's users.
        for (auto& p : in_flight_) p.take();
    }

    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
        for (;;) {
            if (at_ < current_.size()) {
                const std::size_t n = std::min(out.size(), current_.size() - at_);
                std::copy_n(current_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
                at_ += n;
                return n;
            }
            if (in_flight_.empty()) {
                if (auto filled = fill(); !filled) return std::unexpected(filled.error());
            }
            if (in_flight_.empty()) {
                if (stream_from_) return read_streaming(out);
                if (delivered_ != unpack_size_) return std::unexpected(damaged + " (size differs from the header)");
                return 0;
            }
            Decoded next = in_flight_.front().take();
            in_flight_.pop_front();
            if (!next) return std::unexpected(next.error());
            current_ = std::move(*next);
            at_ = 0;
            delivered_ += current_.size();
            if (auto filled = fill(); !filled) return std::unexpected(filled.error());
        }
    }

private:
    std::expected<std::size_t, std::string> read_streaming(std::span<std::uint8_t> out) {
        if (!streaming_) {
            if (delivered_ > unpack_size_) return std::unexpected(damaged + " (size differs from the header)");
            streaming_ = make_lzma2_stream(file_, *stream_from_, end_ - *stream_from_, dict_size_, unpack_size_ - delivered_);
        }
        return streaming_->read(out);
    }

    // Bytes of the pack range at pos_, read through a buffer.
    std::expected<bool, std::string> peek(std::size_t n) {
        if (buf_at_ + n <= buf_.size()) return true;
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(buf_at_));
        buf_at_ = 0;
        const std::uint64_t file_pos = pos_ + buf_.size();
        const std::uint64_t want = std::min<std::uint64_t>(std::max<std::size_t>(n, 1 << 20), end_ - file_pos);
        if (want > 0) {
            const std::size_t old = buf_.size();
            buf_.resize(old + static_cast<std::size_t>(want));
            auto got = file_.read_at(file_pos, std::span(buf_.data() + old, static_cast<std::size_t>(want)));
            if (!got) return std::unexpected("cannot read archive: " + got.error().message());
            buf_.resize(old + *got);
        }
        return buf_at_ + n <= buf_.size();
    }

    void consume(std::size_t n, std::vector<std::uint8_t>* into) {
        if (into) into->insert(into->end(), buf_.begin() + static_cast<std::ptrdiff_t>(buf_at_),
                               buf_.begin() + static_cast<std::ptrdiff_t>(buf_at_ + n));
        buf_at_ += n;
        pos_ += n;
    }

    // Scans pieces and hands them to the pool until enough are in flight.
    std::expected<void, std::string> fill() {
        while (!scan_done_ && !stream_from_ && in_flight_.size() < max_in_flight_) {
            auto piece = scan_piece();
            if (!piece) return std::unexpected(piece.error());
            if (!*piece) break;
            submit(std::move(**piece));
        }
        return {};
    }

    void submit(Piece piece) {
        Pending<Decoded> pending;
        const std::uint32_t dict = dict_size_;
        pool_.submit([pending, dict, p = std::move(piece)]() mutable {
            try {
                pending.set(decode_piece(p, dict));
            } catch (const std::bad_alloc&) {
                pending.set(std::unexpected(std::string("out of memory while decoding")));
            } catch (...) {
                pending.set(std::unexpected(std::string("decoding failed")));
            }
        });
        in_flight_.push_back(std::move(pending));
    }

    // The next piece, or nothing at the end of the stream or when it must be streamed.
    std::expected<std::optional<Piece>, std::string> scan_piece() {
        Piece piece;
        const std::uint64_t piece_start = pos_;
        for (;;) {
            auto have = peek(1);
            if (!have) return std::unexpected(have.error());
            if (!*have) {
                // A stream may end with its last chunk instead of an end marker.
                scan_done_ = true;
                break;
            }
            const std::uint8_t control = buf_[buf_at_];
            if (control == 0x00) {
                scan_done_ = true;
                break;
            }
            const bool reset = control == 0x01 || control >= 0xE0;
            if (control > 0x02 && control < 0x80) return std::unexpected(damaged);
            if (first_ && !reset) return std::unexpected(damaged);
            first_ = false;
            if (reset && !piece.packed.empty()) break;
            const std::size_t header = control < 0x80 ? 3 : control >= 0xC0 ? 6 : 5;
            have = peek(header);
            if (!have) return std::unexpected(have.error());
            if (!*have) return std::unexpected(std::string("compressed data ends early (archive truncated or damaged)"));
            const std::uint8_t* h = buf_.data() + buf_at_;
            std::uint64_t unpacked, payload;
            if (control < 0x80) {
                unpacked = ((std::uint64_t{h[1]} << 8) | h[2]) + 1;
                payload = unpacked;
            } else {
                unpacked = ((std::uint64_t{control} & 0x1F) << 16 | (std::uint64_t{h[1]} << 8) | h[2]) + 1;
                payload = ((std::uint64_t{h[3]} << 8) | h[4]) + 1;
            }
            if (piece.unpacked + unpacked > max_piece_unpacked || piece.packed.size() + header + payload > max_piece_packed) {
                stream_from_ = piece_start;
                return std::optional<Piece>();
            }
            if (scanned_ + unpacked > unpack_size_) return std::unexpected(damaged + " (size differs from the header)");
            have = peek(header + static_cast<std::size_t>(payload));
            if (!have) return std::unexpected(have.error());
            if (!*have) return std::unexpected(std::string("compressed data ends early (archive truncated or damaged)"));
            if (piece.packed.capacity() == 0) piece.packed.reserve(4 << 20);
            consume(header + static_cast<std::size_t>(payload), &piece.packed);
            piece.unpacked += unpacked;
            scanned_ += unpacked;
        }
        if (piece.packed.empty()) return std::optional<Piece>();
        return std::optional<Piece>(std::move(piece));
    }

    const InputFile& file_;
    std::uint64_t pos_, end_;
    std::uint32_t dict_size_;
    std::uint64_t unpack_size_;
    TaskPool pool_;
    std::size_t max_in_flight_;
    std::deque<Pending<Decoded>> in_flight_;
    std::vector<std::uint8_t> buf_;
    std::size_t buf_at_ = 0;
    std::vector<std::uint8_t> current_;
    std::size_t at_ = 0;
    std::uint64_t delivered_ = 0;  // bytes of pieces taken off the queue
    std::uint64_t scanned_ = 0;    // bytes of all pieces scanned so far
    bool scan_done_ = false, first_ = true;
    std::optional<std::uint64_t> stream_from_;
    std::unique_ptr<ByteSource> streaming_;
};

}  // namespace

std::unique_ptr<ByteSource> make_parallel_lzma2(const InputFile& file, std::uint64_t offset, std::uint64_t size,
                                                std::uint32_t dict_size, std::uint64_t unpack_size,
                                                unsigned threads) {
    return std::make_unique<ParallelLzma2>(file, offset, size, dict_size, unpack_size, threads);
}

}  // namespace sevenz
