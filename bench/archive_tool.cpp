// Our side of the archive benchmarks: `pack DIR OUT.7z` packs every regular file below DIR
// (links skipped, names relative to DIR); `unpack IN.7z DIR` extracts everything into DIR.
// Optional last argument: the number of threads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "archive/reader.h"
#include "archive/writer.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

static int pack(const fs::path& dir, const fs::path& out, unsigned threads) {
    std::vector<sevenz::PackInput> inputs;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink() || !it->is_regular_file()) continue;
        inputs.push_back({it->path(), path_text(it->path().lexically_relative(dir))});
    }
    // The peer orders files by extension, then name; the same order here compares
    // the coders on the same byte sequence.
    const auto key = [](const sevenz::PackInput& in) {
        return std::tuple(in.path.extension().string(), in.name);
    };
    std::sort(inputs.begin(), inputs.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    auto file = OutputFile::create_or_truncate(out);
    if (!file) {
        std::fprintf(stderr, "create: %s\n", file.error().message().c_str());
        return 1;
    }
    sevenz::WriterOptions options;
    options.threads = threads;
    auto writer = sevenz::ArchiveWriter::open(std::move(*file), options);
    if (!writer) {
        std::fprintf(stderr, "open: %s\n", sevenz::error_text(writer.error()).c_str());
        return 1;
    }
    const auto added = writer->add_files(inputs);
    if (added.error) {
        std::fprintf(stderr, "add: %s\n", sevenz::error_text(*added.error).c_str());
        return 1;
    }
    if (auto done = writer->finish(); !done) {
        std::fprintf(stderr, "finish: %s\n", sevenz::error_text(done.error()).c_str());
        return 1;
    }
    return 0;
}

static int unpack(const fs::path& in, const fs::path& dir, unsigned threads) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    auto done = sevenz::extract_all(in, dir, {.threads = threads});
    if (!done) {
        std::fprintf(stderr, "extract: %s\n", sevenz::error_text(done.error()).c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s pack DIR OUT.7z [THREADS] | unpack IN.7z DIR [THREADS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const unsigned threads = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 0;
    if (mode == "pack") return pack(argv[2], argv[3], threads);
    if (mode == "unpack") return unpack(argv[2], argv[3], threads);
    return 2;
}
