// Writes LZMA2 streams of liblzma's encoder into the folder given as argument, each after
// the byte that picks the dictionary and the decoders: the decoder fuzzer's starting points.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/lzma2_reference.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// first: 4, a 64 KiB dictionary; 8, a 4 KiB one and the window decoder too.
void write(const fs::path& p, const Bytes& packed, char first = 4) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.put(first);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path out = argv[1];
    fs::create_directories(out);
    std::string s;
    for (int i = 0; i < 300; ++i) s += "line " + std::to_string(i % 17) + " of the seed text\n";
    const Bytes text(s.begin(), s.end());
    std::mt19937 gen(1);
    Bytes random(3000);
    for (auto& c : random) c = static_cast<std::uint8_t>(gen());
    Bytes mixed = text;
    mixed.insert(mixed.end(), random.begin(), random.end());
    mixed.insert(mixed.end(), text.begin(), text.end());

    const std::uint32_t dict = 64u << 10;
    write(out / "text", lzma2_reference::encode(text, {.dict_size = dict}));
    write(out / "text-lc0-lp4-pb4", lzma2_reference::encode(text, {.dict_size = dict, .lc = 0, .lp = 4, .pb = 4}));
    write(out / "zeros", lzma2_reference::encode(Bytes(100'000), {.dict_size = dict}));
    write(out / "one", lzma2_reference::encode(Bytes{'x'}, {.dict_size = dict}));
    write(out / "mixed", lzma2_reference::encode(mixed, {.dict_size = dict, .preset = 1}));
    // A stored chunk, then LZMA with new properties that continues it.
    Bytes joined = lzma2_reference::encode(random, {.dict_size = dict});
    const Bytes next = lzma2_reference::encode(text, {.dict_size = dict, .lc = 1, .lp = 1, .history = random});
    joined.insert(joined.end(), next.begin(), next.end());
    write(out / "stored-then-lzma", joined);
    // Long enough for the window to drop old history several times.
    Bytes long_mixed;
    for (int i = 0; i < 10; ++i) long_mixed.insert(long_mixed.end(), mixed.begin(), mixed.end());
    write(out / "window-mixed", lzma2_reference::encode(long_mixed, {.dict_size = 4096, .preset = 1}), 8);
    write(out / "window-zeros", lzma2_reference::encode(Bytes(300'000), {.dict_size = 4096}), 8);
    return 0;
}
