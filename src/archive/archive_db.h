// What the reader learns from an archive's header: pack streams, blocks (folders) with
// their coders, and entries.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "platform/input_file.h"

namespace sevenz {

struct Coder {
    std::uint64_t method = 0;
    std::vector<std::uint8_t> props;
    std::uint64_t in_streams = 1, out_streams = 1;
};

struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bind_pairs;  // (in index, out index)
    std::vector<std::uint64_t> packed_streams;                         // in indexes fed from pack streams
    std::vector<std::uint64_t> unpack_sizes;                           // one per out stream
    std::optional<std::uint32_t> crc;
    std::uint64_t substreams = 1;
    std::uint64_t first_pack_stream = 0;  // index into StreamsInfo::pack_sizes
};

struct StreamsInfo {
    std::uint64_t pack_pos = 0;
    std::vector<std::uint64_t> pack_sizes;
    std::vector<Folder> folders;
    std::vector<std::uint64_t> substream_sizes;              // all folders' streams in order
    std::vector<std::optional<std::uint32_t>> substream_crcs;
};

struct Entry {
    std::string name;  // UTF-8 as stored
    bool has_stream = false;
    bool is_dir = false;
    bool is_anti = false;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> ctime, atime, mtime;  // 100 ns steps since 1601
    std::optional<std::uint32_t> attributes;
    bool is_link() const;
};

struct ArchiveDb {
    StreamsInfo streams;
    std::vector<Entry> entries;
    std::uint64_t file_size = 0;
};

// The output stream that leaves a folder (not bound to another coder), or an error.
std::expected<std::uint64_t, ArchiveError> folder_main_output(const Folder& folder);
std::uint64_t folder_unpack_size(const Folder& folder);

// Parses a plain header (starting with its kHeader byte). limit: the archive file's size,
// against which counts and sizes are checked before anything is allocated from them.
std::expected<ArchiveDb, ArchiveError> parse_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size);
// Parses the streams info of an encoded header (after its kEncodedHeader byte).
std::expected<StreamsInfo, ArchiveError> parse_streams_info(std::span<const std::uint8_t> bytes, std::uint64_t file_size);

// Reads start header and header (decoding an encoded header) of an open archive.
std::expected<ArchiveDb, ArchiveError> read_archive_db(const InputFile& file, unsigned threads);

// An archive opened and its header read; the file stays open for reading its blocks.
struct OpenedArchive {
    InputFile file;
    ArchiveDb db;
};
std::expected<OpenedArchive, ArchiveError> open_archive(const std::filesystem::path& path, unsigned threads);

}  // namespace sevenz
