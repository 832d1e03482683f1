// Our LZMA2 decoder against liblzma's on the same piece.
//   bench_lzma2_decode encode IN PIECE      codes IN (at most 64 MiB) as one piece, as a block
//                                           is coded (preset 6, nice length 96, 8 MiB window)
//   bench_lzma2_decode ours|liblzma PIECE   decodes it once, for valgrind --tool=callgrind:
//                                           instructions of the run / bytes decoded
//   bench_lzma2_decode both PIECE [ROUNDS]  alternates the two, prints the least time of each
//                                           and their ratio
// liblzma decodes as the reader used to: into a flat buffer in steps of 1 MiB.
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/lzma2_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The encoder and both decoders use this one value, 8 MiB, because a decoder with a smaller window
// could not follow matches that reach further back.
constexpr std::uint32_t dict_size = 8u << 20;

Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes a piece as eight bytes of unpacked size in the machine's own byte order, then the raw
// LZMA2 chunks; main takes it apart the same way.
bool encode(const char* from, const char* to) {
    Bytes data = read_file(from);
    data.resize(std::min<std::size_t>(data.size(), 64u << 20));
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 6);
    opt.nice_len = 96;
    opt.dict_size = dict_size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) return false;
    // Roomy enough for a single lzma_code call to finish even on data that does not compress: 64
    // MiB of input gets 4 MiB plus 4096 bytes beyond its own size and the header.
    Bytes out(8 + data.size() + data.size() / 16 + 4096);
    const std::uint64_t size = data.size();
    std::memcpy(out.data(), &size, 8);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data() + 8;
    s.avail_out = out.size() - 8;
    const bool ok = lzma_code(&s, LZMA_FINISH) == LZMA_STREAM_END;
    // avail_out is the unused tail; the one byte more is the zero control byte that closes an
    // LZMA2 stream, which decode_liblzma appends again.
    out.resize(out.size() - s.avail_out - 1);  // without the end marker
    lzma_end(&s);
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
    return ok;
}

bool decode_ours(const Bytes& packed, Bytes& out) {
    return sevenz::decode_lzma2_chunks(packed, out, dict_size).has_value();
}

bool decode_liblzma(const Bytes& packed, Bytes& out) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 0);
    opt.dict_size = dict_size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) return false;
    Bytes in = packed;
    // liblzma needs the closing zero byte that encode cut off in order to report the end of the
    // stream.
    in.push_back(0x00);
    s.next_in = in.data();
    s.avail_in = in.size();
    std::size_t produced = 0;
    lzma_ret ret = LZMA_OK;
    // Stops when out is full, on the end marker or on an error. Input that ends too early makes
    // liblzma return LZMA_BUF_ERROR once it can make no more progress, so the loop cannot hang.
    while (ret == LZMA_OK && produced < out.size()) {
        s.next_out = out.data() + produced;
        s.avail_out = std::min<std::size_t>(1u << 20, out.size() - produced);
        const std::size_t asked = s.avail_out;
        ret = lzma_code(&s, LZMA_FINISH);
        produced += asked - s.avail_out;
    }
    lzma_end(&s);
    // The last step may fill out before the marker has been read, so LZMA_OK is as good as
    // LZMA_STREAM_END here; the byte count decides.
    return produced == out.size() && (ret == LZMA_OK || ret == LZMA_STREAM_END);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "encode") == 0) return encode(argv[2], argv[3]) ? 0 : 1;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s encode IN PIECE | ours PIECE | liblzma PIECE | both PIECE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    Bytes file = read_file(argv[2]);
    std::uint64_t size = 0;
    if (file.size() < 8) return 1;
    std::memcpy(&size, file.data(), 8);
    const Bytes packed(file.begin() + 8, file.end());
    // Sized from the header before the clock starts, so allocating the output is not part of
    // either time.
    Bytes out(size);
    if (mode == "ours") return decode_ours(packed, out) ? 0 : 1;
    if (mode == "liblzma") return decode_liblzma(packed, out) ? 0 : 1;
    if (mode != "both") return 2;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    double best_ours = 1e9, best_liblzma = 1e9;
    // A second output buffer, so that liblzma's bytes can be compared with ours after the last
    // round.
    Bytes check(size);
    for (int i = 0; i < rounds; ++i) {
        // Taking turns within a round spreads changes in machine load over both decoders.
        for (const bool mine : {true, false}) {
            const auto start = std::chrono::steady_clock::now();
            const bool ok = mine ? decode_ours(packed, out) : decode_liblzma(packed, check);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", mine ? "ours" : "liblzma");
                return 1;
            }
            (mine ? best_ours : best_liblzma) = std::min(mine ? best_ours : best_liblzma, s);
        }
    }
    if (out != check) {
        std::fprintf(stderr, "outputs differ\n");
        return 1;
    }
    // A ratio below 1 means ours is faster: 0.5 s against 1.0 s prints 0.50.
    std::printf("%.1f MB from %.1f MB: ours %.3f s, liblzma %.3f s, ratio %.2f\n", size / 1e6, packed.size() / 1e6,
                best_ours, best_liblzma, best_ours / best_liblzma);
    return 0;
}
