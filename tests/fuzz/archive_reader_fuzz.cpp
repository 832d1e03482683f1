// Feeds arbitrary bytes to the archive reader as a file: listing and extracting must fail
// cleanly or succeed, never crash, hang or write outside the target.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/reader.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = fs::temp_directory_path() / ("ostrivo_fuzz_" + std::to_string(::getpid()));
    static const fs::path archive = dir / "in.7z";
    static const fs::path target = dir / "out";
    std::error_code ec;
    fs::create_directories(dir, ec);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)sevenz::list_entries(archive);
    fs::remove_all(target, ec);
    fs::create_directories(target, ec);
    (void)sevenz::extract_all(archive, target, {.threads = 2});
    // Anything beside the archive and the target would have escaped the target.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path() != archive && e.path() != target) __builtin_trap();
    return 0;
}
