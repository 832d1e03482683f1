// The range coder of LZMA, encoding side: bits coded with 11-bit probabilities that adapt
// by a 32nd of their distance to the bound, bytes out whenever the range falls below 2^24
// (with the carry held back in cache and pending until it is known).
#pragma once

#include <cstdint>
#include <vector>

namespace sevenz {

inline constexpr unsigned bit_model_total = 1u << 11;
inline constexpr std::uint16_t bit_model_half = bit_model_total / 2;

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

    void bit(std::uint16_t& p, unsigned b) {
        const std::uint32_t bound = (range_ >> 11) * p;
        if (b == 0) {
            range_ = bound;
            p = static_cast<std::uint16_t>(p + ((bit_model_total - p) >> move_bits));
        } else {
            low_ += bound;
            range_ -= bound;
            p = static_cast<std::uint16_t>(p - (p >> move_bits));
        }
        normalize();
    }

    // Bits of value from the highest, through the tree of probabilities at probs[1..2^bits).
    void tree(std::uint16_t* probs, unsigned bits, unsigned value) {
        unsigned m = 1;
        for (unsigned i = bits; i-- > 0;) {
            const unsigned b = (value >> i) & 1;
            bit(probs[m], b);
            m = (m << 1) | b;
        }
    }

    // The same from the lowest bit.
    void reverse_tree(std::uint16_t* probs, unsigned bits, unsigned value) {
        unsigned m = 1;
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned b = value & 1;
            value >>= 1;
            bit(probs[m], b);
            m = (m << 1) | b;
        }
    }

    // Bits at even odds, without a probability, from the highest.
    void direct(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            range_ >>= 1;
            if ((value >> i) & 1) low_ += range_;
            normalize();
        }
    }

    void flush() {
        for (int i = 0; i < 5; ++i) shift_low();
    }

    // Bytes out so far and held back, and the most that flush adds to them.
    std::size_t size_when_flushed() const { return out_.size() + pending_ + 4; }

private:
    static constexpr unsigned move_bits = 5;

    void normalize() {
        while (range_ < (1u << 24)) {
            range_ <<= 8;
            shift_low();
        }
    }

    void shift_low() {
        if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const auto carry = static_cast<std::uint8_t>(low_ >> 32);
            std::uint8_t temp = cache_;
            do {
                out_.push_back(static_cast<std::uint8_t>(temp + carry));
                temp = 0xFF;
            } while (--pending_ != 0);
            cache_ = static_cast<std::uint8_t>(low_ >> 24);
        }
        ++pending_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    std::vector<std::uint8_t>& out_;
    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint8_t cache_ = 0;
    std::uint64_t pending_ = 1;
};

}  // namespace sevenz
