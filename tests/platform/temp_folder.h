// A fresh folder per test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace test_support {

// The same path in a form that Windows accepts beyond MAX_PATH even in std::filesystem,
// so fixtures can build and remove deep trees there; elsewhere the path itself.
inline std::filesystem::path long_capable(const std::filesystem::path& p) {
#ifdef _WIN32
    return std::filesystem::path(L"\\\\?\\" + std::filesystem::absolute(p).make_preferred().native());
#else
    return p;
#endif
}

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("ostrivo_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(long_capable(path_), ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Names of the folder's entries (not recursive).
    std::set<std::filesystem::path> names() const {
        std::set<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(long_capable(path_))) out.insert(e.path().filename());
        return out;
    }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(long_capable(p), std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(long_capable(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace test_support
