// A file being written: created new or truncated, written at a position, flushed to disk,
// closed. Errors are the operating system's.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "platform/file_info.h"

class OutputFile {
public:
    // Fails when the file already exists.
    static std::expected<OutputFile, std::error_code> create_new(const std::filesystem::path& path);
    static std::expected<OutputFile, std::error_code> create_or_truncate(const std::filesystem::path& path);
    // Takes over an open handle of the platform (a descriptor on POSIX).
    static OutputFile adopt(std::intptr_t native_handle);

    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // closes, ignoring errors

    bool is_open() const { return handle_ >= 0; }
    // Writes all bytes at the current position.
    std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::error_code> seek(std::uint64_t offset);
    std::expected<void, std::error_code> truncate(std::uint64_t size);
    // Sets disk space aside for the file's first size bytes without changing its size, so
    // that its data is placed in one stretch up front rather than as the system writes it
    // out. Fails where the system offers no such thing; nothing is changed then.
    std::expected<void, std::error_code> reserve(std::uint64_t size);
    std::expected<void, std::error_code> sync();
    // Times of the open file itself, so no path is looked up again.
    std::expected<void, std::error_code> set_times(std::optional<FileTime> modified,
                                                   std::optional<FileTime> accessed);
    std::expected<void, std::error_code> close();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};
