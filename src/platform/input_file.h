// A regular file opened for reading, sequentially or at given offsets. Anything else
// (folder, FIFO, device) fails to open.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

class InputFile {
public:
    static std::expected<InputFile, std::error_code> open(const std::filesystem::path& path);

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

private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};
