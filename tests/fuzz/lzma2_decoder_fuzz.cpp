// Feeds arbitrary bytes to our LZMA2 decoder as the chunks of a piece and holds it against
// liblzma's decoder: what liblzma refuses ours refuses, what it decodes ours decodes to the
// same bytes and to no other size, and neither reads nor writes outside its buffers (each
// has exactly its size, so the address sanitizer sees one byte beyond). The decoder that
// works through a window (given a small one, so that it drops old history often) decodes
// exactly what the flat one decodes.
#include <cstdint>
#include <optional>
#include <span>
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

// Everything the chunks make, fed to the window decoder in parts of a little more than a
// chunk; nothing when it fails or stops short of the end.
std::optional<std::vector<std::uint8_t>> through_window(const std::vector<std::uint8_t>& packed, std::uint32_t dict_size) {
    sevenz::Lzma2WindowDecoder decoder(dict_size, 64u << 10);
    std::vector<std::uint8_t> out;
    for (std::size_t in = 0; in < packed.size();) {
        const auto step = decoder.decode(std::span(packed).subspan(in, std::min<std::size_t>(packed.size() - in, 70'000)));
        if (!step || step->used == 0) return std::nullopt;
        out.insert(out.end(), step->out.begin(), step->out.end());
        if (out.size() > limit) return std::nullopt;
        in += step->used;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the dictionary (4 KiB to 512 KiB) and whether the window decoder
    // takes part too (a fresh window costs more than most inputs take to decode).
    const std::uint32_t dict_size = 4096u << (data[0] & 7);
    const bool window_too = (data[0] & 8) != 0;
    const std::vector<std::uint8_t> packed(data + 1, data + size);
    const auto theirs = lzma2_reference::decode(packed, limit, dict_size);
    if (theirs.full) return 0;
    std::vector<std::uint8_t> out;
    const bool ok = ours(packed, theirs.bytes.size(), dict_size, &out);
    if (ok != theirs.ok) __builtin_trap();
    const auto windowed = window_too ? through_window(packed, dict_size) : std::nullopt;
    if (windowed) {
        std::vector<std::uint8_t> flat;
        if (!ours(packed, windowed->size(), dict_size, &flat) || flat != *windowed) __builtin_trap();
    }
    if (!ok) return 0;
    if (window_too && windowed != out) __builtin_trap();
    if (out != theirs.bytes) __builtin_trap();
    if (ours(packed, out.size() + 1, dict_size)) __builtin_trap();
    if (!out.empty() && ours(packed, out.size() - 1, dict_size)) __builtin_trap();
    return 0;
}
