#include "archive/repeat_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "archive/format.h"
#include "archive/gear_hash.h"
#include "archive/lzma2_chunk.h"
#include "archive/lzma_codec.h"
#include "archive/range_encoder.h"

namespace sevenz {

namespace {

using Prob = std::uint16_t;

constexpr unsigned states = 12;
constexpr unsigned literal_states = 7;  // states below follow a literal
constexpr unsigned pos_states = 1u << pb;
constexpr unsigned pos_mask = pos_states - 1;
constexpr unsigned min_len = 2, max_len = 273;
constexpr unsigned len_states = 4;
constexpr unsigned dist_slot_bits = 6;
constexpr unsigned start_pos_model = 4, end_pos_model = 14;
constexpr unsigned full_distances = 1u << (end_pos_model / 2);
constexpr unsigned align_bits = 4;

using lzma2::kMaxPackedPayload;
using lzma2::kMaxPackedUnpacked;
// Room a chunk keeps for the symbols that bring it to a position multiple of 4 (at most
// three, each well below 40 bytes) once it is full.
constexpr std::size_t chunk_margin = 160;

// Anchors: one position in 32 on average. A copy found at one is checked byte by byte, so
// a collision in the table costs a comparison, never a wrong match.
constexpr std::uint64_t anchor_mask = 31;
constexpr unsigned table_bits = 19;
// Shorter copies found at an anchor are left to the literals: a new distance costs some
// 30 bits, and a hash collision may leave a few equal bytes.
constexpr std::size_t min_anchor_copy = 16;
// Where the last distance goes on, the shortest copy already pays: its distance costs
// nothing.
constexpr std::size_t min_rep_copy = 2;
// Short copies nearby (the bytes of a table, a header that comes back): the last position
// of each hash of 4 bytes, every byte indexed; taken where 8 bits a byte of literals would
// cost more than the copy, some 14 bits and one more for every bit of its distance.
constexpr unsigned short_table_bits = 18;
constexpr std::size_t min_short_copy = 4;

struct LengthModel {
    Prob choice = bit_model_half, choice2 = bit_model_half;
    std::array<Prob, pos_states * 8> low, mid;
    std::array<Prob, 256> high;
    LengthModel() {
        low.fill(bit_model_half);
        mid.fill(bit_model_half);
        high.fill(bit_model_half);
    }
};

// The probabilities a state reset starts from; only the models these chunks use (no
// repeats but of the last distance).
struct Model {
    std::array<Prob, states * pos_states> is_match, is_rep0_long;
    std::array<Prob, states> is_rep, is_rep_g0;
    std::array<Prob, (len_states << dist_slot_bits)> dist_slot;
    std::array<Prob, full_distances - end_pos_model + 1> dist_special;
    std::array<Prob, 1u << align_bits> align;
    LengthModel match_len, rep_len;
    std::array<Prob, 0x300u << (lc + lp)> literal;
    Model() {
        for (auto* a : {&is_match, &is_rep0_long}) a->fill(bit_model_half);
        for (auto* a : {&is_rep, &is_rep_g0}) a->fill(bit_model_half);
        dist_slot.fill(bit_model_half);
        dist_special.fill(bit_model_half);
        align.fill(bit_model_half);
        literal.fill(bit_model_half);
    }
};

// Codes the symbols of buf[from...) into chunks: literals and copies, as the finder gives
// them. Ends a chunk where its packed or unpacked size is full, at a position multiple of
// 4, and stores a chunk that did not shrink.
class ChunkWriter {
public:
    ChunkWriter(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> buf, std::size_t from,
                std::uint64_t since_reset)
        : out_(out), buf_(buf), chunk_start_(from), pos_(since_reset),
          control_(from == 0 ? lzma2::kPackedResetAll : lzma2::kPackedNewProperties) {
        rc_.emplace(payload_);
    }

    // The distance of the last copy, which the decoder keeps as well (1 after a reset).
    std::size_t last_distance() const { return std::size_t{rep0_} + 1; }

    void literals(std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) {
            if (full() && aligned()) end_chunk();
            literal(at);
        }
    }

    void copy(std::size_t from, std::size_t len, std::size_t distance) {
        while (len > 0) {
            if (full()) {
                if (aligned()) {
                    end_chunk();
                } else {
                    literal(from++);
                    --len;
                }
                continue;
            }
            const std::size_t n = std::min({len, std::size_t{max_len}, kMaxPackedUnpacked - coded_});
            if (n < min_len) {
                literal(from++);
                --len;
                continue;
            }
            match(n, distance);
            from += n;
            len -= n;
        }
    }

    void finish() {
        if (coded_ > 0) end_chunk();
    }

private:
    bool aligned() const { return (pos_ & pos_mask) == 0; }
    bool full() const {
        return coded_ == kMaxPackedUnpacked || rc_->size_when_flushed() + chunk_margin > kMaxPackedPayload;
    }

    void literal(std::size_t at) {
        Model& m = model_;
        const unsigned ps = static_cast<unsigned>(pos_) & pos_mask;
        rc_->bit(m.is_match[state_ * pos_states + ps], 0);
        const unsigned prev = at > 0 ? buf_[at - 1] : 0;
        Prob* const probs = &m.literal[0x300u * (prev >> (8 - lc))];
        const unsigned byte = buf_[at];
        unsigned symbol = 1;
        if (state_ >= literal_states) {
            // After a copy the byte at the last distance predicts this one, bit by bit until
            // the first bit that differs.
            const unsigned match_byte = buf_[at - rep0_ - 1];
            bool same = true;
            for (unsigned i = 8; i-- > 0;) {
                const unsigned b = (byte >> i) & 1;
                if (same) {
                    const unsigned mb = (match_byte >> i) & 1;
                    rc_->bit(probs[((1 + mb) << 8) + symbol], b);
                    same = mb == b;
                } else {
                    rc_->bit(probs[symbol], b);
                }
                symbol = (symbol << 1) | b;
            }
        } else {
            rc_->tree(probs, 8, byte);
        }
        state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
        advance(1);
    }

    void length(LengthModel& lm, unsigned len, unsigned ps) {
        const unsigned l = len - min_len;
        if (l < 8) {
            rc_->bit(lm.choice, 0);
            rc_->tree(&lm.low[ps * 8], 3, l);
        } else if (l < 16) {
            rc_->bit(lm.choice, 1);
            rc_->bit(lm.choice2, 0);
            rc_->tree(&lm.mid[ps * 8], 3, l - 8);
        } else {
            rc_->bit(lm.choice, 1);
            rc_->bit(lm.choice2, 1);
            rc_->tree(lm.high.data(), 8, l - 16);
        }
    }

    void match(std::size_t len, std::size_t distance) {
        Model& m = model_;
        const unsigned ps = static_cast<unsigned>(pos_) & pos_mask;
        const auto l = static_cast<unsigned>(len);
        const auto dist = static_cast<std::uint32_t>(distance - 1);
        rc_->bit(m.is_match[state_ * pos_states + ps], 1);
        if (dist == rep0_) {
            rc_->bit(m.is_rep[state_], 1);
            rc_->bit(m.is_rep_g0[state_], 0);
            rc_->bit(m.is_rep0_long[state_ * pos_states + ps], 1);
            length(m.rep_len, l, ps);
            state_ = state_ < literal_states ? 8 : 11;
        } else {
            rc_->bit(m.is_rep[state_], 0);
            length(m.match_len, l, ps);
            const unsigned slot = dist < start_pos_model
                                      ? dist
                                      : 2 * (std::bit_width(dist) - 1) + ((dist >> (std::bit_width(dist) - 2)) & 1);
            rc_->tree(&m.dist_slot[std::min(l - min_len, len_states - 1) << dist_slot_bits], dist_slot_bits, slot);
            if (slot >= start_pos_model) {
                const unsigned footer = (slot >> 1) - 1;
                const std::uint32_t base = (2u | (slot & 1)) << footer;
                const std::uint32_t reduced = dist - base;
                if (slot < end_pos_model) {
                    rc_->reverse_tree(&m.dist_special[base - slot], footer, reduced);
                } else {
                    rc_->direct(reduced >> align_bits, footer - align_bits);
                    rc_->reverse_tree(m.align.data(), align_bits, reduced & ((1u << align_bits) - 1));
                }
            }
            rep0_ = dist;
            state_ = state_ < literal_states ? 7 : 10;
        }
        advance(len);
    }

    void advance(std::size_t n) {
        coded_ += n;
        pos_ += n;
    }

    void end_chunk() {
        rc_->flush();
        const std::size_t size = coded_;
        const auto data = buf_.subspan(chunk_start_, size);
        const bool reset = control_ == lzma2::kPackedResetAll;
        const std::size_t header = control_ >= lzma2::kPackedNewProperties ? lzma2::kPackedHeaderWithPropertiesSize
                                                                            : lzma2::kPackedHeaderSize;
        const std::size_t stored =
            size + lzma2::kStoredHeaderSize * ((size + lzma2::kMaxStoredSize - 1) / lzma2::kMaxStoredSize);
        if (payload_.size() + header >= stored || payload_.size() > kMaxPackedPayload) {
            // The decoder takes stored bytes without its coder, whose state then starts
            // afresh; after a dictionary reset the properties come again.
            append_stored_chunks(out_, data, reset);
            control_ = control_ == lzma2::kPackedNewProperties || reset ? lzma2::kPackedNewProperties
                                                                         : lzma2::kPackedStateReset;
            model_ = Model();
            state_ = 0;
            rep0_ = 0;
        } else {
            lzma2::write_packed_header(out_, control_, size, payload_.size(), lzma_properties_byte);
            out_.insert(out_.end(), payload_.begin(), payload_.end());
            control_ = lzma2::kPacked;
        }
        chunk_start_ += size;
        coded_ = 0;
        payload_.clear();
        rc_.emplace(payload_);
    }

    std::vector<std::uint8_t>& out_;
    std::span<const std::uint8_t> buf_;
    std::vector<std::uint8_t> payload_;
    std::optional<RangeEncoder> rc_;
    Model model_;
    std::size_t chunk_start_;
    std::size_t coded_ = 0;
    std::uint64_t pos_;
    std::uint8_t control_;
    unsigned state_ = 0;
    std::uint32_t rep0_ = 0;
};

std::size_t common_length(std::span<const std::uint8_t> buf, std::size_t a, std::size_t b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, &buf[a + n], 8);
        std::memcpy(&y, &buf[b + n], 8);
        if (x != y) {
            // The first differing byte is the lowest one that differs in a little-endian word.
            const std::uint64_t diff = std::endian::native == std::endian::little ? x ^ y : std::byteswap(x ^ y);
            return n + static_cast<std::size_t>(std::countr_zero(diff) / 8);
        }
        n += 8;
    }
    while (n < limit && buf[a + n] == buf[b + n]) ++n;
    return n;
}

}  // namespace

std::expected<void, ArchiveError> encode_repeats(std::span<const std::uint8_t> history,
                                                 std::span<const std::uint8_t> data, std::uint64_t since_reset,
                                                 std::vector<std::uint8_t>& out) {
    if (data.empty()) return {};
    if (since_reset % pos_states != 0) return std::unexpected(archive_fault("repeat run out of step with positions"));
    // History and data side by side, so that a copy may run from the one into the other:
    // as they are where the history is the chunk's own bytes before the data, else joined.
    const std::size_t start = history.size(), end = start + data.size();
    std::vector<std::uint8_t> joined;
    std::span<const std::uint8_t> buf = data;
    if (!history.empty() && history.data() + history.size() == data.data()) {
        buf = std::span(history.data(), end);
    } else if (!history.empty()) {
        joined.reserve(end);
        joined.insert(joined.end(), history.begin(), history.end());
        joined.insert(joined.end(), data.begin(), data.end());
        buf = joined;
    }

    ChunkWriter writer(out, buf, start, since_reset);
    std::vector<std::uint32_t> table(std::size_t{1} << table_bits);  // anchor's position + 1
    std::vector<std::uint32_t> short_table(std::size_t{1} << short_table_bits);  // position + 1
    const auto short_slot = [&](std::size_t i) -> std::uint32_t& {
        std::uint32_t v;
        std::memcpy(&v, &buf[i], 4);
        return short_table[(v * 2654435761u) >> (32 - short_table_bits)];
    };
    std::uint64_t h = 0;
    std::size_t pending = start;  // first byte not yet coded
    std::size_t covered = start;  // end of the last copy
    for (std::size_t i = 0; i < end; ++i) {
        h = (h << 1) + gear_table[buf[i]];
        const bool anchor = i + 1 >= gear_span && (h & anchor_mask) == 0;
        std::uint32_t& slot = table[h >> (64 - table_bits)];
        if (i >= covered) {
            // The last distance going on from here.
            const std::size_t rep = writer.last_distance();
            if (rep <= i) {
                const std::size_t n = common_length(buf, i, i - rep, end - i);
                if (n >= min_rep_copy) {
                    writer.literals(pending, i);
                    writer.copy(i, n, rep);
                    pending = covered = i + n;
                }
            }
            // A copy of the bytes around an earlier anchor of the same hash: as far back as
            // the bytes not yet coded and forward as far as they agree.
            if (i >= covered && anchor && slot != 0 && i - (slot - 1) <= search_window) {
                const std::size_t distance = i - (slot - 1);
                std::size_t first = i + 1;
                while (first > pending && first > distance && buf[first - 1] == buf[first - 1 - distance]) --first;
                const std::size_t last = i + 1 + common_length(buf, i + 1, i + 1 - distance, end - i - 1);
                if (last - first >= min_anchor_copy) {
                    writer.literals(pending, first);
                    writer.copy(first, last - first, distance);
                    pending = covered = last;
                }
            }
        }
        if (i + 4 <= end) {
            std::uint32_t& short_at = short_slot(i);
            if (i >= covered && short_at != 0 && i - (short_at - 1) <= search_window) {
                const std::size_t distance = i - (short_at - 1);
                const std::size_t n = common_length(buf, i, i - distance, end - i);
                if (n >= min_short_copy && n * 8 > 14 + static_cast<std::size_t>(std::bit_width(distance))) {
                    writer.literals(pending, i);
                    writer.copy(i, n, distance);
                    pending = covered = i + n;
                }
            }
            short_at = static_cast<std::uint32_t>(i + 1);
        }
        if (anchor) slot = static_cast<std::uint32_t>(i + 1);
    }
    writer.literals(pending, end);
    writer.finish();
    return {};
}

}  // namespace sevenz
