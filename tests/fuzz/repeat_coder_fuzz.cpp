// Our coder of repeated packed data, round trip: the fuzzer's bytes are a recipe for data
// (new bytes and copies of what came before, near and far, short and long), cut into the
// history the decoder holds and the data to code. Whatever the recipe, liblzma's decoder
// and ours must give back exactly the history and the data.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/format.h"
#include "archive/lzma2_decoder.h"
#include "archive/lzma_codec.h"
#include "archive/repeat_coder.h"
#include "support/lzma2_reference.h"

namespace {

constexpr std::size_t limit = 1u << 20;

// Each step: a byte of kind and length, then either that many new bytes or a distance of
// two bytes (scaled by the kind) to copy from, up to several times the recipe's length.
std::vector<std::uint8_t> made_from(std::span<const std::uint8_t> recipe) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < recipe.size() && out.size() < limit) {
        const std::uint8_t op = recipe[at++];
        if (op < 0x80 || out.empty()) {
            const std::size_t n = std::min<std::size_t>((op & 0x3F) + 1, recipe.size() - at);
            out.insert(out.end(), recipe.begin() + static_cast<std::ptrdiff_t>(at),
                       recipe.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } else {
            if (recipe.size() - at < 2) break;
            const std::size_t scale = (op & 0x40) ? 64 : 1;
            const std::size_t distance = 1 + (recipe[at] | (recipe[at + 1] << 8)) * scale % out.size();
            at += 2;
            const std::size_t len = std::min<std::size_t>(((op & 0x3F) + 1) * ((op & 0x40) ? 300 : 3), limit - out.size());
            for (std::size_t i = 0; i < len; ++i) out.push_back(out[out.size() - distance]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::vector<std::uint8_t> all = made_from(std::span(data + 1, size - 1));
    // The first byte cuts the history off, at a multiple of 4 as in a stream.
    const std::size_t cut = all.size() * data[0] / 256 / 4 * 4;
    const std::span<const std::uint8_t> history(all.data(), cut), rest(all.data() + cut, all.size() - cut);

    std::vector<std::uint8_t> stream;
    if (!history.empty()) sevenz::append_stored_chunks(stream, history, true);
    if (!sevenz::encode_repeats(history, rest, cut, stream)) __builtin_trap();
    const auto theirs = lzma2_reference::decode(stream, all.size(), sevenz::dict_size);
    if (!theirs.ok || theirs.bytes != all) __builtin_trap();
    std::vector<std::uint8_t> ours(all.size());
    if (!sevenz::decode_lzma2_chunks(stream, ours, sevenz::dict_size) || ours != all) __builtin_trap();
    return 0;
}
