/*
 * Encodes and decodes the integers, bit vectors and byte ranges of archive headers. ByteWriter
 * appends to a vector, while ByteReader moves a position over a borrowed span. The integer reads
 * all go through u8, whose end check sets the shared failure flag.
 */
#include "archive/byte_io.h"

namespace sevenz {

void ByteWriter::number(std::uint64_t v) {
    int extra = 0;
    while (extra < 8 && v >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
    // 0x1234 needs one extra byte: first starts as 0x80, takes in the high bits 0x12 to give 0x92,
    // and 0x34 follows. With seven or eight extra bytes, first has no value bits left.
    std::uint8_t first = static_cast<std::uint8_t>(0xFF00 >> extra);
    if (extra < 7) first |= static_cast<std::uint8_t>(v >> (8 * extra));
    bytes_.push_back(first);
    for (int i = 0; i < extra; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::bits(const std::vector<bool>& v) {
    std::uint8_t cur = 0;
    int n = 0;
    for (bool b : v) {
        cur = static_cast<std::uint8_t>(cur | (b ? 0x80 >> n : 0));
        if (++n == 8) {
            bytes_.push_back(cur);
            cur = 0;
            n = 0;
        }
    }
    if (n != 0) bytes_.push_back(cur);
}

std::uint8_t ByteReader::u8() {
    if (!ok_ || pos_ >= data_.size()) {
        ok_ = false;
        return 0;
    }
    return data_[pos_++];
}

std::uint32_t ByteReader::u32() {
    std::uint32_t v = 0;
    // A value cut short keeps the bytes read before the end, so only ok() tells that it is
    // incomplete.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
    return v;
}

std::uint64_t ByteReader::u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{u8()} << (8 * i);
    return v;
}

std::uint64_t ByteReader::number() {
    const std::uint8_t first = u8();
    std::uint8_t mask = 0x80;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        if ((first & mask) == 0) {
            const std::uint64_t high = first & (mask - 1u);
            return v | (high << (8 * i));
        }
        v |= std::uint64_t{u8()} << (8 * i);
        mask >>= 1;
    }
    return v;
}

std::span<const std::uint8_t> ByteReader::take(std::uint64_t n) {
    // pos_ never passes the size, so this subtraction cannot wrap, as pos_ + n could.
    if (!ok_ || n > data_.size() - pos_) {
        ok_ = false;
        return {};
    }
    auto out = data_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return out;
}

std::vector<bool> ByteReader::bits(std::uint64_t n) {
    std::vector<bool> out;
    if (!ok_ || (n + 7) / 8 > remaining()) {
        ok_ = false;
        return out;
    }
    out.resize(static_cast<std::size_t>(n));
    std::uint8_t cur = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        // Ten bits take two bytes; the low six bits of the second are ignored.
        if (i % 8 == 0) cur = u8();
        out[static_cast<std::size_t>(i)] = (cur & (0x80 >> (i % 8))) != 0;
    }
    return out;
}

}  // namespace sevenz
