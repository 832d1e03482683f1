// Little-endian and 7z NUMBER coding of header bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sevenz {

class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // First byte: as many leading one bits as extra bytes follow, the rest high bits.
    void number(std::uint64_t v);
    void append(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    // MSB-first bit vector, padded to whole bytes.
    void bits(const std::vector<bool>& v);
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads with a sticky failure: once past the end, every read yields 0 and ok() is false,
// so parsers check once per section instead of after every byte.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::uint64_t number();
    std::span<const std::uint8_t> take(std::uint64_t n);
    // n bits, MSB first; n must have been checked against remaining() by the caller.
    std::vector<bool> bits(std::uint64_t n);

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace sevenz
