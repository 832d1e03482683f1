// Feeds arbitrary bytes to our LZMA2 decoder as the chunks of a piece and holds it against
// liblzma's decoder: what liblzma refuses ours refuses, what it decodes ours decodes to the
// same bytes and to no other size, and neither reads nor writes outside its buffers (each
// has exactly its size, so the address sanitizer sees one byte beyond).
#include <cstdint>
#include <vector>

#include "archive/lzma2_decoder.h"
#include "support/lzma2_reference.h"

namespace {

// Streams that decode to more are left out: they cost time and show nothing new.
constexpr std::size_t limit = 1u << 20;

bool ours(const std::vector<std::uint8_t>& packed, std::size_t size, std::uint32_t dict_size,
          std::vector<std::uint8_t>* out = nullptr) {
    std::vector<std::uint8_t> buffer(size);
    const bool ok = sevenz::decode_lzma2_chunks(packed, buffer, dict_size).has_value();
    if (out) *out = std::move(buffer);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the dictionary: 4 KiB to 512 KiB.
    const std::uint32_t dict_size = 4096u << (data[0] & 7);
    const std::vector<std::uint8_t> packed(data + 1, data + size);
    const auto theirs = lzma2_reference::decode(packed, limit, dict_size);
    if (theirs.full) return 0;
    std::vector<std::uint8_t> out;
    const bool ok = ours(packed, theirs.bytes.size(), dict_size, &out);
    if (ok != theirs.ok) __builtin_trap();
    if (!ok) return 0;
    if (out != theirs.bytes) __builtin_trap();
    if (ours(packed, out.size() + 1, dict_size)) __builtin_trap();
    if (!out.empty() && ours(packed, out.size() - 1, dict_size)) __builtin_trap();
    return 0;
}
