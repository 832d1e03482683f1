// Writes a 7z archive: files packed in order into solid LZMA2 blocks (compressed in
// parallel chunks), an LZMA-coded header and the start header.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_error.h"
#include "platform/file_info.h"
#include "platform/output_file.h"

namespace sevenz {

// A file's bytes as the writer reads them.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Up to out.size() bytes; 0 at the end.
    virtual std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> out) = 0;
    // Size and times of the file that was opened; readers that cannot tell fail with
    // function_not_supported, and the writer then asks the file system by path.
    virtual std::expected<FileInfo, std::error_code> stat() const;
};

using OpenFileFn = std::function<std::expected<std::unique_ptr<FileReader>, std::error_code>(const std::filesystem::path&)>;

struct WriterOptions {
    std::uint64_t block_limit = 4ull << 30;   // solid block bound, lowered only in tests
    unsigned threads = 0;                     // 0: all hardware threads
    // Data compressed as one job. Every job in flight holds its chunk, so short chunks keep
    // memory low and give every thread work on sources of a few chunks; each costs a
    // coder restart with part of the dictionary as history (8 MiB: 0.2 % on text).
    std::size_t chunk_size = 8u << 20;
    unsigned chunks_per_group = 4;            // chunks between dictionary resets, usually
    // Opens a file for reading; empty: the platform's files (regular files only, a final
    // link not followed). Lets tests stand in files that fail while they are read.
    OpenFileFn open_file;
};

struct PackInput {
    std::filesystem::path path;
    std::string name;  // UTF-8, '/' separators
};

enum class OpenFailure { skip, stop };  // caller's answer when a file cannot be packed

struct PackedFile {
    std::size_t index;         // into the input list
    FileInfo info;             // of the open file, taken when it was opened; size = bytes_read
    std::uint64_t bytes_read;  // what went into the archive (the entry's size)
};

struct SkippedFile {
    std::size_t index;
    std::error_code error;
};

struct AddCallbacks {
    // A file that cannot be opened, sized or read. Skipping a file that failed in the middle
    // of its data packs the other files of its block again, so none of them is lost.
    // Empty: stop.
    std::function<OpenFailure(std::size_t index, const std::error_code&)> on_open_error;
    // Called on the add_files thread, as data is read.
    std::function<void(std::uint64_t bytes)> on_bytes_read;
};

struct AddResult {
    std::vector<PackedFile> packed;  // only files whose block is registered in the archive
    std::vector<SkippedFile> skipped;
    std::optional<ArchiveError> error;  // set when the add phase ended early
};

struct WriterState;

class ArchiveWriter {
public:
    // file: created by the caller (so it can report its own creation error); the writer
    // positions it at offset 32 for the start header.
    static std::expected<ArchiveWriter, ArchiveError> open(OutputFile file, WriterOptions options = {});

    ArchiveWriter(ArchiveWriter&&) noexcept;
    ArchiveWriter& operator=(ArchiveWriter&&) noexcept;
    ~ArchiveWriter();

    // expected_bytes: the files' total size as far as the caller knows it (0: unknown); it
    // lets the writer share the last of the data out evenly among its threads.
    AddResult add_files(std::span<const PackInput> files, const AddCallbacks& callbacks = {},
                        std::uint64_t expected_bytes = 0);
    // The same for `count` files whose inputs are made only when the writer comes to each
    // (again for the files of a block that must be packed anew), so that a long list need
    // not be held as paths and names all at once.
    AddResult add_files(std::size_t count, const std::function<PackInput(std::size_t index)>& input_at,
                        const AddCallbacks& callbacks = {}, std::uint64_t expected_bytes = 0);
    // Header, start header, flush to disk, close. An error leaves an incomplete file.
    std::expected<void, ArchiveError> finish();

private:
    explicit ArchiveWriter(std::unique_ptr<WriterState> state);
    std::unique_ptr<WriterState> state_;
};

}  // namespace sevenz
