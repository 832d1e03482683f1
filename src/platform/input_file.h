// A regular file opened for reading, sequentially or at given offsets. Anything else
// (folder, FIFO, device) fails to open.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/file_info.h"

class InputFile {
public:
    static std::expected<InputFile, std::error_code> open(const std::filesystem::path& path) {
        return open_regular(path, false);
    }
    // As open, but a final symbolic link (on Windows any name-surrogate reparse point) is
    // refused rather than followed: what is read is the entry the name stands for now.
    static std::expected<InputFile, std::error_code> open_no_follow(const std::filesystem::path& path) {
        return open_regular(path, true);
    }

    InputFile() = default;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Reads up to out.size() bytes at the current position; 0 at the end of the file.
    std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> out);
    // Reads up to out.size() bytes at offset, short only at the end of the file.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    std::expected<std::uint64_t, std::error_code> size() const;
    // Kind, size and times of the open file itself, whatever its name stands for meanwhile.
    std::expected<FileInfo, std::error_code> stat() const;

private:
    static std::expected<InputFile, std::error_code> open_regular(const std::filesystem::path& path, bool no_follow);
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};
