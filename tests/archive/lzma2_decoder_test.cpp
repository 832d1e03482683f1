/*
 * Tests the LZMA2 decoder against a reference coder, which packs the inputs and also judges them.
 * Valid streams must decode to the source data in both decoders, and broken ones must be refused
 * by both, so a wrong expectation in a test shows up as a disagreement with the reference. One
 * test feeds the windowed decoder piece by piece, and another follows the progress callback. The
 * inputs are generated from fixed seeds and formulas, so each run sees the same bytes.
 */
#include "archive/lzma2_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/lzma2_chunk.h"
#include "support/lzma2_reference.h"

namespace {

using namespace sevenz;
using Bytes = std::vector<std::uint8_t>;

// Compressible lines that depend on i alone, so a shorter text is a prefix of a longer one. Tests
// rely on this where a later part should match the data before it.
Bytes text(std::size_t size) {
    std::string s;
    for (unsigned i = 0; s.size() < size; ++i)
        s += "line " + std::to_string(i % 97) + " of the text, word " + std::to_string(i * 7919 % 1013) + "\n";
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// The same seed gives the same bytes, with a shorter result being a prefix of a longer one.
// Callers repeat a seed to plant a distant match and change it to avoid one.
Bytes random_bytes(std::size_t size, unsigned seed = 1) {
    std::mt19937 gen(seed);
    Bytes b(size);
    for (auto& c : b) c = static_cast<std::uint8_t>(gen());
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The output buffer is sized up front, so size is part of what is tested: a stream that holds more
// or fewer bytes must be refused.
std::optional<Bytes> ours(std::span<const std::uint8_t> packed, std::size_t size, std::uint32_t dict_size) {
    Bytes out(size);
    if (!decode_lzma2_chunks(packed, out, dict_size)) return std::nullopt;
    return out;
}

// The reference reports how much it decoded, so a length other than size is turned into a refusal
// here to make the result comparable with that of ours().
std::optional<Bytes> theirs(std::span<const std::uint8_t> packed, std::size_t size, std::uint32_t dict_size) {
    auto decoded = lzma2_reference::decode(packed, size, dict_size);
    if (!decoded.ok || decoded.bytes.size() != size) return std::nullopt;
    return decoded.bytes;
}

// Hops from header to header without decoding payloads. The stream must consist of whole, valid
// chunks, since the parsed header is used unchecked, and an end marker would count as a chunk that
// is not stored.
bool has_chunk(std::span<const std::uint8_t> packed, bool stored) {
    for (std::size_t at = 0; at < packed.size();) {
        const auto header = lzma2::parse_header(packed.subspan(at));
        if (header->is_stored() == stored) return true;
        at += header->header_size + header->payload_size;
    }
    return false;
}

struct Stream {
    std::string name;
    Bytes data;
    Bytes packed;
    std::uint32_t dict_size = 1u << 20;
};

// One stream after another, the later ones coded with the data before them as history, so
// that they continue it without a dictionary reset and with their own properties.
Stream continued(std::string name, std::initializer_list<std::pair<Bytes, lzma2_reference::Settings>> parts) {
    Stream s;
    s.name = std::move(name);
    // Each pair is copied because the list's elements are const and settings is changed below.
    for (auto [data, settings] : parts) {
        if (!s.data.empty()) settings.history = s.data;
        const Bytes packed = lzma2_reference::encode(data, settings);
        s.packed.insert(s.packed.end(), packed.begin(), packed.end());
        s.data.insert(s.data.end(), data.begin(), data.end());
    }
    return s;
}

Stream plain(std::string name, Bytes data, lzma2_reference::Settings settings = {}) {
    // Packing has to come before the return, which moves data away.
    Bytes packed = lzma2_reference::encode(data, settings);
    return {std::move(name), std::move(data), std::move(packed), settings.dict_size};
}

TEST(Lzma2Decoder, DecodesAsLiblzmaDoes) {
    const Bytes chunk_limit = text((2u << 20) + 1);  // an LZMA chunk holds at most 2 MiB
    const Bytes far = random_bytes(300, 2);
    const Bytes stored_first = random_bytes(5000, 3);
    // The checks after the loop pick streams 5 and 10 by position, so new entries belong at the
    // end. In "the longest distance" the second copy of far starts 300 + (65536 - 300) = 65536
    // bytes after the first, exactly the dictionary size.
    std::vector<Stream> streams = {
        plain("text", text(1u << 20)),
        plain("random bytes", random_bytes(200'000)),
        plain("zeros", Bytes(3u << 20)),
        plain("one byte", {0x42}),
        plain("a chunk's full size and one byte more", chunk_limit, {.preset = 1}),
        plain("stored chunks among LZMA chunks", join({text(100'000), random_bytes(150'000), text(100'000)})),
        // A match reaching back the whole dictionary, and one to the first byte of the stream.
        plain("the longest distance", join({far, random_bytes((64u << 10) - far.size(), 4), far}), {.dict_size = 64u << 10}),
        plain("lc 4, lp 0, pb 4", text(300'000), {.lc = 4, .lp = 0, .pb = 4}),
        plain("lc 0, lp 4, pb 0", text(300'000), {.lc = 0, .lp = 4, .pb = 0}),
        continued("new properties mid-stream", {{text(200'000), {}}, {text(150'000), {.lc = 0, .lp = 2, .pb = 1}},
                                                {random_bytes(70'000), {.lc = 1, .lp = 3, .pb = 4}}}),
        continued("a stored chunk first, LZMA after it", {{stored_first, {}}, {join({stored_first, text(10'000)}), {}}}),
    };
    // A dictionary reset in the middle: matches cannot reach back past it.
    Stream two = plain("two streams one after the other", text(50'000));
    // Packed without history, so it opens with a dictionary reset of its own and can simply be
    // appended.
    const Bytes second = lzma2_reference::encode(text(60'000), {.lc = 2});
    two.packed.insert(two.packed.end(), second.begin(), second.end());
    const Bytes second_data = text(60'000);
    two.data.insert(two.data.end(), second_data.begin(), second_data.end());
    streams.push_back(two);

    for (const Stream& s : streams) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.packed.empty());
        // The reference goes first: if it fails or differs from the source, the test stream itself
        // is wrong and our decoder is not the one to look at.
        const auto expected = theirs(s.packed, s.data.size(), s.dict_size);
        ASSERT_TRUE(expected);
        ASSERT_EQ(*expected, s.data);
        const auto got = ours(s.packed, s.data.size(), s.dict_size);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == s.data);
    }
    // Confirms that the encoder really mixed stored and LZMA chunks in these two streams;
    // otherwise they would not test the switch between them.
    EXPECT_TRUE(has_chunk(streams[5].packed, true) && has_chunk(streams[5].packed, false));
    EXPECT_TRUE(has_chunk(streams[10].packed, true) && has_chunk(streams[10].packed, false));
}

// A stream longer than the window, fed a little more than the longest chunk at a time:
// matches reach across each place where the window drops old history, literals and
// matches depend on their position's low bits (lp 2, pb 4), and a dictionary reset falls
// between two of those places.
TEST(Lzma2Decoder, DecodesALongStreamThroughItsWindow) {
    constexpr std::size_t block = 300'000;
    Bytes far_matches;
    // Seeds cycle through 0, 1 and 2, so each block recurs 900,000 bytes later, and matches have
    // to reach that far back.
    for (unsigned i = 0; far_matches.size() < (24u << 20); ++i) {
        // Four bits of noise a byte: chunks end where their packed size runs out, at odd sizes.
        Bytes b = random_bytes(block, i % 3);
        for (auto& c : b) c = static_cast<std::uint8_t>('a' + (c & 15));
        far_matches.insert(far_matches.end(), b.begin(), b.end());
    }
    Stream s = plain("far matches", far_matches, {.lc = 2, .lp = 2, .pb = 4, .preset = 1});
    const Stream after_reset = plain("text", text(18u << 20), {.preset = 1});
    s.packed.insert(s.packed.end(), after_reset.packed.begin(), after_reset.packed.end());
    s.data.insert(s.data.end(), after_reset.data.begin(), after_reset.data.end());

    Lzma2WindowDecoder decoder(s.dict_size);
    Bytes got;
    for (std::size_t in = 0; in < s.packed.size();) {
        // The longest chunk takes 65536 bytes of payload and a 6-byte header, so 100,003 bytes
        // hold at least one whole chunk but never two of the longest. An offer can therefore end
        // inside a chunk; the unused tail is offered again, as in advances only by what was used.
        const auto offered = std::span(s.packed).subspan(in, std::min<std::size_t>(100'003, s.packed.size() - in));
        const auto step = decoder.decode(offered);
        ASSERT_TRUE(step) << error_text(step.error());
        // Without progress the loop would never end.
        ASSERT_GT(step->used, 0u) << "at " << in;
        got.insert(got.end(), step->out.begin(), step->out.end());
        in += step->used;
    }
    ASSERT_EQ(got.size(), s.data.size());
    EXPECT_TRUE(got == s.data);
}

TEST(Lzma2Decoder, ReportsEachChunkAsItIsDone) {
    const Stream s = plain("text", join({text(1u << 20), random_bytes(200'000)}), {.preset = 1});
    Bytes out(s.data.size());
    std::vector<std::size_t> done;
    ASSERT_TRUE(decode_lzma2_chunks(s.packed, out, s.dict_size, [&](std::size_t n) {
        // Everything reported is final already.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), s.data.begin()));
        done.push_back(n);
    }));
    // The 200,000 random bytes do not compress, and a chunk's payload is at most 65536 bytes, so
    // at least four chunks are needed.
    ASSERT_GT(done.size(), 2u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), s.data.size());
}

// Offsets into a stream of a stored chunk with reset (5 bytes of data), then an LZMA chunk
// with new properties and nothing else reset, then its payload.
constexpr std::size_t kLzmaControl = 8, kLzmaPacked = kLzmaControl + 3, kLzmaProps = kLzmaControl + 5,
                      kLzmaPayload = kLzmaControl + 6;

TEST(Lzma2Decoder, RefusesWhatLiblzmaRefuses) {
    const Bytes head = {'h', 'e', 'l', 'l', 'o'};
    const Stream good = continued("good", {{head, {}}, {join({head, text(20'000), head}), {}}});
    // The cases below patch bytes at fixed offsets, so the layout is checked first: a stored chunk
    // of 3 + 5 bytes, then a single LZMA chunk that runs to the end of the stream.
    ASSERT_EQ(good.packed[0], lzma2::kStoredWithReset);
    ASSERT_EQ(good.packed[kLzmaControl] & 0xE0, lzma2::kPackedNewProperties);
    // The packed size is big-endian and held minus one.
    const std::size_t payload_size = (std::size_t{good.packed[kLzmaPacked]} << 8 | good.packed[kLzmaPacked + 1]) + 1;
    ASSERT_EQ(kLzmaPayload + payload_size, good.packed.size()) << "one LZMA chunk";
    const std::size_t last = good.packed.size() - 1;

    // A stream whose matches reach into history it does not have.
    const Bytes history = text(40'000);
    // The data equals its history, so it is coded as matches reaching 40,000 bytes back.
    Bytes no_history = lzma2_reference::encode(text(40'000), {.history = history});
    ASSERT_EQ(no_history[0] & 0xE0, lzma2::kPackedNewProperties);
    // Setting the reset bits makes this a legal first chunk, leaving the matches into absent
    // history as the reason for refusal.
    no_history[0] |= lzma2::kPackedResetAll;
    // Matches 48 KiB back, with a dictionary of 32 KiB.
    const Bytes repeated = join({random_bytes(48u << 10, 5), random_bytes(48u << 10, 5)});
    const Bytes too_far = lzma2_reference::encode(repeated, {.dict_size = 64u << 10});

    struct Case {
        std::string name;
        Bytes packed;
        std::size_t size;
        std::uint32_t dict_size = 1u << 20;
    };
    // Each change works on a fresh copy of the good stream, so a case carries only its own damage.
    auto changed = [&](std::function<void(Bytes&)> change) {
        Bytes b = good.packed;
        change(b);
        return b;
    };
    const std::size_t n = good.data.size();
    // The properties byte is (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224, so 225 is
    // the first value out of range; the next case has pb 2, lp 2 and lc 3, whose lc + lp is 5. The
    // stream cut in a header asks for 5 bytes, which the stored chunk alone supplies, so a full
    // output must not hide the torn header.
    const std::vector<Case> cases = {
        {"fewer bytes than the header says", good.packed, n + 1},
        {"more bytes than the header says", good.packed, n - 1},
        {"cut short in the payload", changed([](Bytes& b) { b.pop_back(); }), n},
        {"cut short in a chunk header", Bytes(good.packed.begin(), good.packed.begin() + kLzmaControl + 4), 5},
        {"first chunk without dictionary reset", changed([](Bytes& b) { b[0] = lzma2::kStored; }), n},
        {"no such control byte", changed([](Bytes& b) { b[kLzmaControl] = 0x03; }), n},
        {"an end marker before the end", changed([&](Bytes& b) { b.insert(b.begin() + kLzmaControl, 0x00); }), n},
        {"properties out of range", changed([](Bytes& b) { b[kLzmaProps] = 225; }), n},
        {"lc + lp above 4", changed([](Bytes& b) { b[kLzmaProps] = (2 * 5 + 2) * 9 + 3; }), n},
        {"LZMA without properties after a dictionary reset",
         changed([](Bytes& b) {
             // The low five bits belong to the unpacked size and are kept. This kind of header has
             // no properties byte, so that byte is removed to leave the payload right behind the
             // header.
             b[kLzmaControl] = lzma2::kPackedStateReset | (b[kLzmaControl] & lzma2::kUnpackedSizeHighMask);
             b.erase(b.begin() + kLzmaProps);
         }),
         n},
        {"range coder not starting with zero", changed([](Bytes& b) { b[kLzmaPayload] = 1; }), n},
        {"packed size one short", changed([&](Bytes& b) {
             // Subtracts one across two bytes: 0x1200 becomes 0x12FF, and the 0xFF signals the
             // borrow that makes it 0x11FF. Dropping the last payload byte keeps header and stream
             // length in agreement.
             b[kLzmaPacked + 1] = static_cast<std::uint8_t>(b[kLzmaPacked + 1] - 1);
             if (b[kLzmaPacked + 1] == 0xFF) --b[kLzmaPacked];
             b.pop_back();
         }),
         n},
        {"packed size one long", changed([&](Bytes& b) {
             // Adds one with a carry, 0x12FF becoming 0x1300, and supplies the extra byte the
             // header now promises.
             if (++b[kLzmaPacked + 1] == 0) ++b[kLzmaPacked];
             b.push_back(0);
         }),
         n},
        {"unpacked size of a chunk one short", changed([](Bytes& b) { --b[kLzmaControl + 2]; }), n - 1},
        {"damaged in the middle", changed([&](Bytes& b) { b[kLzmaPayload + payload_size / 2] ^= 0x10; }), n},
        {"damaged in the last byte", changed([&](Bytes& b) { b[last] ^= 0x01; }), n},
        {"a match before the first byte", no_history, 40'000},
        {"a match beyond the dictionary", too_far, repeated.size(), 32u << 10},
    };
    // The unchanged streams must be accepted, the far matches with their own 64 KiB dictionary;
    // only then do the refusals below follow from the change made in each case.
    ASSERT_TRUE(theirs(good.packed, n, 1u << 20));
    ASSERT_TRUE(ours(good.packed, n, 1u << 20));
    ASSERT_TRUE(theirs(too_far, repeated.size(), 64u << 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(theirs(c.packed, c.size, c.dict_size));
        EXPECT_FALSE(ours(c.packed, c.size, c.dict_size));
    }
}

}  // namespace
