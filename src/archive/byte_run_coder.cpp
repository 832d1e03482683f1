#include "archive/byte_run_coder.h"

#include <algorithm>

#include "archive/format.h"
#include "archive/lzma2_chunk.h"
#include "archive/range_encoder.h"

namespace sevenz {

namespace {

constexpr unsigned match_len_max = 273;
constexpr unsigned pos_mask = (1u << pb) - 1;

}  // namespace

std::expected<void, ArchiveError> ByteRunCoder::code(std::vector<std::uint8_t>& out, std::uint8_t value,
                                                     std::uint64_t count, std::uint64_t at, std::uint64_t since_reset,
                                                     std::optional<std::uint8_t> previous) {
    const bool reset = !previous;
    const bool continues = valid_ && !reset && at == end_ && value == value_;
    if (!continues) {
        if (auto flushed = flush(out); !flushed) return flushed;
        // What a state reset gives the decoder: every probability at one half, the first
        // state, and the last distance 1.
        p_.is_match.fill(bit_model_total / 2);
        p_.is_rep0_long.fill(bit_model_total / 2);
        p_.is_rep.fill(bit_model_total / 2);
        p_.is_rep_g0.fill(bit_model_total / 2);
        p_.literal.fill(bit_model_total / 2);
        p_.choice = p_.choice2 = bit_model_total / 2;
        p_.low.fill(bit_model_total / 2);
        p_.mid.fill(bit_model_total / 2);
        p_.high.fill(bit_model_total / 2);
        state_ = 0;
        // Distance 1 repeats the byte before, if the dictionary holds it and it is ours.
        literal_first_ = reset || *previous != value;
        literal_context_ = reset ? 0 : *previous >> (8 - lc);
        first_control_ = reset ? lzma2::kPackedResetAll : lzma2::kPackedNewProperties;
        held_ = 0;
        held_pos_ = since_reset;
        value_ = value;
        valid_ = true;
    }
    held_ += count;
    end_ = at + count;
    // Whole chunks of whole matches now; the rest waits for the next call or the flush.
    return code_held(out, false);
}

std::expected<void, ArchiveError> ByteRunCoder::flush(std::vector<std::uint8_t>& out) {
    if (held_ == 0) return {};
    return code_held(out, true);
}

std::expected<void, ArchiveError> ByteRunCoder::code_held(std::vector<std::uint8_t>& out, bool all) {
    std::vector<std::uint8_t> payload;
    while (held_ > 0) {
        // A chunk ends after a match of the longest length where it can: a shorter one
        // strays from what the probabilities have learnt and costs a byte or two.
        const std::uint64_t whole =
            literal_first_ + (lzma2::kMaxPackedUnpacked - literal_first_) / match_len_max * match_len_max;
        if (!all && held_ < whole) break;
        const std::uint64_t size = std::min(held_, whole);
        payload.clear();
        RangeEncoder rc(payload);
        std::uint64_t left = size, pos = held_pos_;
        if (literal_first_) {
            // After a reset the state is a literal's, which codes the byte plainly in the
            // context of the byte before it (lc 3, lp 0).
            const unsigned pos_state = static_cast<unsigned>(pos) & pos_mask;
            rc.bit(p_.is_match[state_ * 4 + pos_state], 0);
            rc.tree(&p_.literal[0x300 * literal_context_], 8, value_);
            state_ = 0;
            literal_first_ = false;
            --left;
            ++pos;
        }
        while (left > 0) {
            // The longest repeat of distance 1; a last single byte is a short repeat.
            const auto len = static_cast<unsigned>(std::min<std::uint64_t>(left, match_len_max));
            const unsigned pos_state = static_cast<unsigned>(pos) & pos_mask;
            rc.bit(p_.is_match[state_ * 4 + pos_state], 1);
            rc.bit(p_.is_rep[state_], 1);
            rc.bit(p_.is_rep_g0[state_], 0);
            if (len == 1) {
                rc.bit(p_.is_rep0_long[state_ * 4 + pos_state], 0);
                state_ = state_ < 7 ? 9 : 11;
            } else {
                rc.bit(p_.is_rep0_long[state_ * 4 + pos_state], 1);
                const unsigned l = len - 2;
                if (l < 8) {
                    rc.bit(p_.choice, 0);
                    rc.tree(&p_.low[pos_state * 8], 3, l);
                } else if (l < 16) {
                    rc.bit(p_.choice, 1);
                    rc.bit(p_.choice2, 0);
                    rc.tree(&p_.mid[pos_state * 8], 3, l - 8);
                } else {
                    rc.bit(p_.choice, 1);
                    rc.bit(p_.choice2, 1);
                    rc.tree(p_.high.data(), 8, l - 16);
                }
                state_ = state_ < 7 ? 8 : 11;
            }
            left -= len;
            pos += len;
        }
        rc.flush();
        if (payload.size() > lzma2::kMaxPackedPayload) {
            valid_ = false;
            held_ = 0;
            return std::unexpected(archive_fault("run of one byte codes too large"));
        }
        lzma2::write_packed_header(out, first_control_, size, payload.size(), lzma_properties_byte);
        out.insert(out.end(), payload.begin(), payload.end());
        first_control_ = lzma2::kPacked;
        held_ -= size;
        held_pos_ = pos;
    }
    return {};
}

}  // namespace sevenz
