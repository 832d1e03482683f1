// Writes small archives of our writer into the folder given as argument: the fuzzer's
// starting points.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/writer.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before pack() reads it.
void write(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Makes one archive; false as soon as a step fails. finish() comes last, and its result counts
// too.
bool pack(const fs::path& archive, const std::vector<sevenz::PackInput>& inputs, std::uint64_t block_limit) {
    auto file = OutputFile::create_or_truncate(archive);
    if (!file) return false;
    sevenz::WriterOptions options;
    options.block_limit = block_limit;
    options.threads = 1;
    auto writer = sevenz::ArchiveWriter::open(std::move(*file), options);
    if (!writer) return false;
    if (writer->add_files(inputs).error) return false;
    return writer->finish().has_value();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path out = argv[1], work = out / ".files";
    fs::create_directories(work);
    // A fixed seed gives the same bytes on each run. They hardly compress, while the text repeats
    // after 17 lines.
    std::mt19937 gen(1);
    std::string random(3000, '\0');
    for (auto& c : random) c = static_cast<char>(gen());
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 17) + " of the seed text\n";
    write(work / "text", text);
    write(work / "random", random);
    write(work / "empty", "");
    write(work / "small", "x");
    const std::vector<sevenz::PackInput> all = {{work / "text", "docs/text.txt"},
                                                {work / "empty", "empty"},
                                                {work / "random", "bin/r\xC3\xA4ndom"},
                                                {work / "small", "a/b/c/small"}};
    bool ok = pack(out / "mixed.7z", all, 1ull << 32);
    // The text alone is about 4,900 bytes, far above this limit of 1000 and far below the 4 GiB of
    // the other calls. pack() stands left of && so that it runs even after an earlier failure.
    ok = pack(out / "blocks.7z", all, 1000) && ok;
    ok = pack(out / "nothing.7z", {}, 1ull << 32) && ok;
    ok = pack(out / "one.7z", {{work / "small", "one"}}, 1ull << 32) && ok;
    // The inputs can go now, as each archive has been finished or given up.
    fs::remove_all(work);
    return ok ? 0 : 1;
}
