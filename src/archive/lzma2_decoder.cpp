#include "archive/lzma2_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "archive/lzma2_chunk.h"

namespace sevenz {

namespace {

const std::string damaged = "corrupt LZMA2 data";

// The range coder: probabilities of 11 bits, adapted by a 32nd of their distance to the
// bound; the coder takes a byte whenever its range falls below 2^24.
using Prob = std::uint16_t;
constexpr unsigned kProbBits = 11;
constexpr std::uint32_t kProbTotal = 1u << kProbBits;
constexpr Prob kProbInit = kProbTotal / 2;
constexpr unsigned kMoveBits = 5;
constexpr std::uint32_t kTopValue = 1u << 24;
constexpr std::size_t kRangeInitBytes = 5;  // a zero byte, then the first code

// The LZMA model.
constexpr unsigned kStates = 12;
constexpr unsigned kLiteralStates = 7;  // states below follow a literal
constexpr unsigned kPosStatesMax = 16;  // 1 << pb for pb up to 4
constexpr unsigned kMatchMinLen = 2;
constexpr unsigned kLenStates = 4;  // distance models, by match length 2, 3, 4, 5+
constexpr unsigned kDistSlotBits = 6;
constexpr unsigned kStartPosModel = 4;  // slots below are the distance itself
constexpr unsigned kEndPosModel = 14;   // slots from here take their middle bits unmodelled
constexpr unsigned kFullDistances = 1u << (kEndPosModel / 2);
constexpr unsigned kAlignBits = 4;
constexpr unsigned kLiteralCoderSize = 0x300;
constexpr unsigned kMaxLcPlusLp = 4;
constexpr unsigned kPropertiesLimit = 9 * 5 * 5;  // (pb * 5 + lp) * 9 + lc, pb and lp below 5

// A length model: two choice bits, then 3 bits by position state (lengths 2-9 and 10-17)
// or 8 bits for all (18-273).
constexpr unsigned kLenChoice = 0;
constexpr unsigned kLenChoice2 = 1;
constexpr unsigned kLenLow = 2;
constexpr unsigned kLenMid = kLenLow + kPosStatesMax * 8;
constexpr unsigned kLenHigh = kLenMid + kPosStatesMax * 8;
constexpr unsigned kLenModelSize = kLenHigh + 256;

// Every probability in one array, each model at its offset.
constexpr unsigned kIsMatch = 0;  // [state][pos state]
constexpr unsigned kIsRep = kIsMatch + kStates * kPosStatesMax;
constexpr unsigned kIsRepG0 = kIsRep + kStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kStates;  // [state][pos state]
constexpr unsigned kDistSlot = kIsRep0Long + kStates * kPosStatesMax;  // [length state][tree]
constexpr unsigned kDistSpecial = kDistSlot + (kLenStates << kDistSlotBits);
constexpr unsigned kAlign = kDistSpecial + kFullDistances - kEndPosModel + 1;
constexpr unsigned kMatchLen = kAlign + (1u << kAlignBits);
constexpr unsigned kRepLen = kMatchLen + kLenModelSize;
constexpr unsigned kLiteral = kRepLen + kLenModelSize;  // [context][tree of 0x300]
constexpr unsigned kProbsMax = kLiteral + (kLiteralCoderSize << kMaxLcPlusLp);

// No symbol takes more than 48 bits (a match with a distance of the top slot), each bit at
// most one byte of input: a symbol that starts this far before the end of a chunk's
// bytes cannot read past them.
constexpr std::size_t kSymbolInputMax = 64;

// What decoding keeps from one LZMA chunk to the next.
struct LzmaState {
    std::unique_ptr<Prob[]> probs = std::make_unique<Prob[]>(kProbsMax);
    unsigned lc = 0, lp = 0, pb = 0;
    unsigned state = 0;
    std::uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;

    bool set_properties(std::uint8_t props) {
        if (props >= kPropertiesLimit) return false;
        lc = props % 9;
        lp = props / 9 % 5;
        pb = props / 45;
        return lc + lp <= kMaxLcPlusLp;
    }

    void reset() {
        std::fill_n(probs.get(), kLiteral + (kLiteralCoderSize << (lc + lp)), kProbInit);
        state = 0;
        rep0 = rep1 = rep2 = rep3 = 0;
    }
};

// The range decoder's steps, on the locals range, code and in of the function that uses them.
#define RC_NORMALIZE()                   \
    if (range < kTopValue) {             \
        range <<= 8;                     \
        code = (code << 8) | *in++;      \
    }

// One bit coded with the probability at p, which adapts towards the bit's value.
#define RC_BIT(p, bit)                                     \
    do {                                                   \
        Prob* const p_ = (p);                              \
        RC_NORMALIZE();                                    \
        const std::uint32_t bound_ = (range >> kProbBits) * *p_; \
        if (code < bound_) {                               \
            range = bound_;                                \
            *p_ = static_cast<Prob>(*p_ + ((kProbTotal - *p_) >> kMoveBits)); \
            bit = 0;                                       \
        } else {                                           \
            range -= bound_;                               \
            code -= bound_;                                \
            *p_ = static_cast<Prob>(*p_ - (*p_ >> kMoveBits)); \
            bit = 1;                                       \
        }                                                  \
    } while (0)

// The same without a branch on the bit, for the bits of a literal, which are hard to
// predict and only select the next probability: a mispredicted branch costs more than the
// selects.
#define RC_BIT_SELECT(p, bit)                                          \
    do {                                                               \
        Prob* const p_ = (p);                                          \
        RC_NORMALIZE();                                                \
        const std::uint32_t prob_ = *p_;                               \
        const std::uint32_t bound_ = (range >> kProbBits) * prob_;     \
        const bool one_ = code >= bound_;                              \
        range = one_ ? range - bound_ : bound_;                        \
        code = one_ ? code - bound_ : code;                            \
        *p_ = static_cast<Prob>(one_ ? prob_ - (prob_ >> kMoveBits)    \
                                     : prob_ + ((kProbTotal - prob_) >> kMoveBits)); \
        bit = one_;                                                    \
    } while (0)

// A value of n bits coded high bit first along a tree of probabilities at probs[1..2^n).
#define RC_TREE(probs, n, result)                           \
    do {                                                    \
        Prob* const t_ = (probs);                           \
        unsigned m_ = 1, b_;                                \
        _Pragma("GCC unroll 8")                             \
        for (unsigned i_ = 0; i_ < (n); ++i_) {             \
            RC_BIT(&t_[m_], b_);                            \
            m_ = (m_ << 1) | b_;                            \
        }                                                   \
        result = m_ - (1u << (n));                          \
    } while (0)

// The same, low bit first, added to result.
#define RC_TREE_REVERSE(probs, n, result)                   \
    do {                                                    \
        Prob* const t_ = (probs);                           \
        unsigned m_ = 1, b_;                                \
        _Pragma("GCC unroll 4")                             \
        for (unsigned i_ = 0; i_ < (n); ++i_) {             \
            RC_BIT(&t_[m_], b_);                            \
            m_ = (m_ << 1) | b_;                            \
            result |= b_ << i_;                             \
        }                                                   \
    } while (0)

// A match length less the minimum, from the length model at model.
#define RC_LENGTH(model, pos_state, len)                               \
    do {                                                               \
        Prob* const l_ = (model);                                      \
        unsigned c_;                                                   \
        RC_BIT(l_ + kLenChoice, c_);                                   \
        if (c_ == 0) {                                                 \
            RC_TREE(l_ + kLenLow + (pos_state) * 8, 3, len);           \
        } else {                                                       \
            RC_BIT(l_ + kLenChoice2, c_);                              \
            if (c_ == 0) {                                             \
                RC_TREE(l_ + kLenMid + (pos_state) * 8, 3, len);       \
                len += 8;                                              \
            } else {                                                   \
                RC_TREE(l_ + kLenHigh, 8, len);                        \
                len += 16;                                             \
            }                                                          \
        }                                                              \
    } while (0)

// A match of len bytes from dist bytes back; everything up to limit may be written, so
// where the distance allows, the copy goes in steps of 16 or 8 bytes and may run past the
// match (the bytes after it are decoded over later).
inline void copy_match(std::uint8_t* dst, std::size_t dist, std::size_t len, const std::uint8_t* limit) {
    const std::uint8_t* src = dst - dist;
    std::uint8_t* const stop = dst + len;
    if (dist >= 16 && static_cast<std::size_t>(limit - dst) >= len + 15) {
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < stop);
    } else if (dist >= 8 && static_cast<std::size_t>(limit - dst) >= len + 7) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < stop);
    } else if (dist == 1) {
        std::memset(dst, *src, len);
    } else {
        while (dst < stop) *dst++ = *src++;
    }
}

// One LZMA chunk: payload (the range coder's bytes) decodes to base[pos, end). base is
// where the dictionary was last reset; limit is the end of the whole output. True when the
// chunk is sound: every match within the history, and the range coder ending clean exactly
// at the end of the payload.
bool decode_lzma_chunk(LzmaState& s, std::span<const std::uint8_t> payload, std::uint8_t* base, std::size_t pos,
                       const std::size_t end, const std::size_t dict_max, const std::uint8_t* limit) {
    if (payload.size() < kRangeInitBytes || payload[0] != 0) return false;
    std::uint32_t range = 0xFFFFFFFF;
    std::uint32_t code = (std::uint32_t{payload[1]} << 24) | (std::uint32_t{payload[2]} << 16) |
                         (std::uint32_t{payload[3]} << 8) | payload[4];
    const std::uint8_t* in = payload.data() + kRangeInitBytes;
    const std::uint8_t* const in_end = payload.data() + payload.size();

    // Symbols start below guard. Near the end the rest of the payload is moved into tail,
    // with room behind it for one symbol, so that a damaged chunk reads no further; there a
    // symbol that starts beyond the payload's end fails the chunk.
    std::uint8_t tail[2 * kSymbolInputMax];
    std::size_t tail_from = 0;  // offset in payload of tail[0], once in use
    const std::uint8_t* guard = in_end - std::min<std::size_t>(kSymbolInputMax, payload.size());
    bool in_tail = false;
    auto enter_tail = [&] {
        const std::size_t left = static_cast<std::size_t>(in_end - in);
        std::memcpy(tail, in, left);
        std::memset(tail + left, 0, sizeof tail - left);
        tail_from = static_cast<std::size_t>(in - payload.data());
        in = tail;
        guard = tail + left + 1;
        in_tail = true;
    };
    if (in >= guard) enter_tail();

    Prob* const probs = s.probs.get();
    const unsigned lc = s.lc;
    const std::size_t lp_mask = (std::size_t{1} << s.lp) - 1;
    const std::size_t pb_mask = (std::size_t{1} << s.pb) - 1;
    unsigned state = s.state;
    std::uint32_t rep0 = s.rep0, rep1 = s.rep1, rep2 = s.rep2, rep3 = s.rep3;
    unsigned bit;

    while (pos < end) {
        if (in >= guard) [[unlikely]] {
            if (in_tail) return false;
            enter_tail();
        }
        const unsigned pos_state = static_cast<unsigned>(pos & pb_mask);
        RC_BIT(probs + kIsMatch + state * kPosStatesMax + pos_state, bit);
        if (bit == 0) {
            const unsigned prev = pos > 0 ? base[pos - 1] : 0;
            Prob* const lit =
                probs + kLiteral + kLiteralCoderSize * (((pos & lp_mask) << lc) + (prev >> (8 - lc)));
            unsigned symbol = 1;
            if (state >= kLiteralStates) {
                // After a match the byte at the last distance predicts this one, bit by bit
                // until the first bit that differs.
                unsigned match_byte = base[pos - rep0 - 1];
                unsigned offs = 0x100;
                do {
                    match_byte <<= 1;
                    const unsigned match_bit = match_byte & offs;
                    RC_BIT_SELECT(lit + offs + match_bit + symbol, bit);
                    symbol = (symbol << 1) | bit;
                    offs &= bit ? match_bit : ~match_bit;
                } while (symbol < 0x100);
            } else {
#pragma GCC unroll 8
                for (int i = 0; i < 8; ++i) {
                    RC_BIT_SELECT(lit + symbol, bit);
                    symbol = (symbol << 1) | bit;
                }
            }
            base[pos++] = static_cast<std::uint8_t>(symbol);
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }

        unsigned len = 0;
        RC_BIT(probs + kIsRep + state, bit);
        if (bit == 0) {
            RC_LENGTH(probs + kMatchLen, pos_state, len);
            state = state < kLiteralStates ? 7 : 10;
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            unsigned slot;
            RC_TREE(probs + kDistSlot + (std::min(len, kLenStates - 1) << kDistSlotBits), kDistSlotBits, slot);
            if (slot < kStartPosModel) {
                rep0 = slot;
            } else {
                const unsigned direct = (slot >> 1) - 1;
                std::uint32_t dist = (2 | (slot & 1)) << direct;
                if (slot < kEndPosModel) {
                    RC_TREE_REVERSE(probs + kDistSpecial + dist - slot, direct, dist);
                } else {
                    std::uint32_t middle = 0;
                    for (unsigned i = direct - kAlignBits; i > 0; --i) {
                        RC_NORMALIZE();
                        range >>= 1;
                        code -= range;
                        const std::uint32_t t = 0u - (code >> 31);  // all ones when the bit is 0
                        code += range & t;
                        middle = (middle << 1) + (t + 1);
                    }
                    dist += middle << kAlignBits;
                    RC_TREE_REVERSE(probs + kAlign, kAlignBits, dist);
                }
                rep0 = dist;
            }
            // Also refuses the end marker (all ones), which no LZMA2 chunk holds.
            if (rep0 >= pos || rep0 >= dict_max) return false;
        } else {
            if (pos == 0) return false;  // no history to repeat
            RC_BIT(probs + kIsRepG0 + state, bit);
            if (bit == 0) {
                RC_BIT(probs + kIsRep0Long + state * kPosStatesMax + pos_state, bit);
                if (bit == 0) {
                    state = state < kLiteralStates ? 9 : 11;
                    base[pos] = base[pos - rep0 - 1];
                    ++pos;
                    continue;
                }
            } else {
                std::uint32_t dist;
                RC_BIT(probs + kIsRepG1 + state, bit);
                if (bit == 0) {
                    dist = rep1;
                } else {
                    RC_BIT(probs + kIsRepG2 + state, bit);
                    if (bit == 0) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            RC_LENGTH(probs + kRepLen, pos_state, len);
            state = state < kLiteralStates ? 8 : 11;
        }
        len += kMatchMinLen;
        if (len > end - pos) return false;  // a match does not run on into the next chunk
        copy_match(base + pos, std::size_t{rep0} + 1, len, limit);
        pos += len;
    }

    RC_NORMALIZE();
    s.state = state;
    s.rep0 = rep0;
    s.rep1 = rep1;
    s.rep2 = rep2;
    s.rep3 = rep3;
    const std::size_t used =
        in_tail ? tail_from + static_cast<std::size_t>(in - tail) : static_cast<std::size_t>(in - payload.data());
    return used == payload.size() && code == 0;
}

#undef RC_NORMALIZE
#undef RC_BIT
#undef RC_BIT_SELECT
#undef RC_TREE
#undef RC_TREE_REVERSE
#undef RC_LENGTH

// A dictionary holds at least 4 KiB and is kept in steps of 16 bytes: that is how far
// back a match may reach.
std::size_t dict_reach(std::uint32_t dict_size) { return (std::max<std::size_t>(dict_size, 4096) + 15) & ~std::size_t{15}; }

}  // namespace

// What the chunks of a stream carry from one to the next: where the dictionary was last
// reset, and the coder's state and properties.
struct Lzma2ChunkWalk {
    explicit Lzma2ChunkWalk(std::size_t reach) : dict_max(reach) {}

    std::size_t dict_max;
    std::unique_ptr<LzmaState> lzma;
    std::size_t dict_start = 0;  // in the output, where the dictionary was last reset
    bool need_reset = true, need_properties = true;

    // The chunk at the front of packed, if packed holds all of it (else nothing), decoded
    // to out at at. Fails for a damaged chunk or one that would not fit out.
    std::expected<std::optional<lzma2::ChunkHeader>, ArchiveError> decode(std::span<const std::uint8_t> packed,
                                                                          std::span<std::uint8_t> out, std::size_t at) {
        if (packed.empty()) return std::nullopt;
        const std::uint8_t control = packed[0];
        const auto header_size = lzma2::header_size(control);
        if (!header_size || control == lzma2::kEndOfStream) return std::unexpected(archive_fault(damaged));
        if (*header_size > packed.size()) return std::nullopt;
        const lzma2::ChunkHeader chunk = *lzma2::parse_header(packed.first(*header_size));
        if (chunk.payload_size > packed.size() - chunk.header_size) return std::nullopt;
        if (lzma2::resets_dictionary(control)) {
            dict_start = at;
            need_reset = false;
            need_properties = true;
        } else if (need_reset) {
            return std::unexpected(archive_fault(damaged));
        }
        if (chunk.unpacked_size > out.size() - at)
            return std::unexpected(archive_fault(damaged + " (size differs from the header)"));
        const auto payload = packed.subspan(chunk.header_size, chunk.payload_size);
        if (chunk.is_stored()) {
            std::memcpy(out.data() + at, payload.data(), payload.size());
            return chunk;
        }
        if (!lzma) lzma = std::make_unique<LzmaState>();
        if (control >= lzma2::kPackedNewProperties) {
            if (!lzma->set_properties(packed[chunk.header_size - 1])) return std::unexpected(archive_fault(damaged));
            need_properties = false;
            lzma->reset();
        } else if (need_properties) {
            return std::unexpected(archive_fault(damaged));
        } else if (control >= lzma2::kPackedStateReset) {
            lzma->reset();
        }
        std::uint8_t* const base = out.data() + dict_start;
        if (!decode_lzma_chunk(*lzma, payload, base, at - dict_start, at - dict_start + chunk.unpacked_size, dict_max,
                               out.data() + out.size()))
            return std::unexpected(archive_fault(damaged));
        return chunk;
    }
};

std::expected<void, ArchiveError> decode_lzma2_chunks(std::span<const std::uint8_t> packed,
                                                      std::span<std::uint8_t> out, std::uint32_t dict_size,
                                                      const std::function<void(std::size_t)>& chunk_done) {
    Lzma2ChunkWalk walk(dict_reach(dict_size));
    std::size_t in = 0, at = 0;
    while (in < packed.size()) {
        auto chunk = walk.decode(packed.subspan(in), out, at);
        if (!chunk) return std::unexpected(chunk.error());
        if (!*chunk) return std::unexpected(archive_fault(damaged));
        in += (*chunk)->header_size + (*chunk)->payload_size;
        at += (*chunk)->unpacked_size;
        if (chunk_done) chunk_done(at);
    }
    if (at != out.size()) return std::unexpected(archive_fault(damaged + " (size differs from the header)"));
    return {};
}

// The window: the dictionary's reach of history, then room for what the next calls make,
// then the longest chunk and the bytes a match copy may run past its end.
constexpr std::size_t longest_chunk = lzma2::kMaxPackedUnpacked;
constexpr std::size_t copy_overrun = 64;

Lzma2WindowDecoder::Lzma2WindowDecoder(std::uint32_t dict_size, std::size_t room)
    : walk_(std::make_unique<Lzma2ChunkWalk>(dict_reach(dict_size))), room_(std::max<std::size_t>(room, 64)),
      step_(room_ / 4), window_(walk_->dict_max + room_ + longest_chunk + copy_overrun) {}

Lzma2WindowDecoder::~Lzma2WindowDecoder() = default;

std::expected<Lzma2WindowDecoder::Step, ArchiveError> Lzma2WindowDecoder::decode(std::span<const std::uint8_t> packed) {
    const std::span<std::uint8_t> window(window_.data(), window_.size());
    if (at_ > walk_->dict_max + room_ - step_) {
        // Keeps the dictionary's reach before at_, cut where the positions since the last
        // reset keep their low bits (a chunk's position bits take up to 4 of them).
        std::size_t cut = at_ - std::min(at_ - walk_->dict_start, walk_->dict_max);
        if (cut > walk_->dict_start) {
            cut = walk_->dict_start + ((cut - walk_->dict_start) & ~std::size_t{15});
            walk_->dict_start = 0;
        } else {
            walk_->dict_start -= cut;
        }
        std::memmove(window.data(), window.data() + cut, at_ - cut);
        at_ -= cut;
    }
    const std::size_t from = at_;
    std::size_t used = 0;
    while (at_ - from < step_) {
        auto chunk = walk_->decode(packed.subspan(used), window.first(walk_->dict_max + room_ + longest_chunk), at_);
        if (!chunk) return std::unexpected(chunk.error());
        if (!*chunk) break;
        used += (*chunk)->header_size + (*chunk)->payload_size;
        at_ += (*chunk)->unpacked_size;
    }
    return Step{used, window.subspan(from, at_ - from)};
}

}  // namespace sevenz
