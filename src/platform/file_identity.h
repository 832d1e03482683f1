// Which file or folder a path stands for, whatever its spelling: two paths name the same
// place exactly when their identities are equal (device and inode; on Windows the volume's
// serial number and the file ID).
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Follows links, as the path would be used.
std::expected<FileIdentity, std::error_code> file_identity(const std::filesystem::path& path);
