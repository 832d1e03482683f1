/*
 * Goes over the entries up to three times: names and kinds first, which needs no decoding, then
 * the data, then the list for the caller. The data pass draws on one walk through the blocks, so
 * files are taken in the header's order. The first error ends the check, and no list is returned.
 */
#include "archive/archive_check.h"

#include <algorithm>
#include <new>

#include "archive/archive_db.h"
#include "archive/block_walk.h"
#include "archive/crc32.h"
#include "archive/folder_source.h"
#include "archive/format.h"
#include "archive/task_pool.h"
#include "platform/input_file.h"

namespace sevenz {

namespace {

// Decoded bytes are looked at in pieces of this size.
constexpr std::size_t kViewSize = 4u << 20;

// One file's bytes read from the block, checked against the file's own CRC.
std::expected<void, ArchiveError> check_file(ByteSource& block, const Entry& e) {
    // Each piece continues from the CRC of the one before, so the result covers the whole file; a
    // file without bytes keeps 0.
    std::uint32_t crc = 0;
    auto read = take_entry_data(block, e, kViewSize, [&](std::span<const std::uint8_t> v) -> std::expected<void, ArchiveError> {
        crc = crc32(v, crc);
        return {};
    });
    if (!read) return read;
    // A file stored without a CRC passes once its bytes could be read.
    if (e.crc && *e.crc != crc) return std::unexpected(crc_error(e));
    return {};
}

std::expected<void, ArchiveError> check_names(const ArchiveDb& db) {
    for (const Entry& e : db.entries) {
        // A deletion brings nothing to extract, so neither its kind nor its name is checked.
        if (e.is_anti) continue;
        if (e.is_link()) return std::unexpected(archive_fault("entry " + e.name + " is a symbolic link; links are not extracted"));
        if (auto parts = entry_path_parts(e.name); !parts) return std::unexpected(parts.error());
    }
    return {};
}

std::expected<void, ArchiveError> check_data(const InputFile& file, const ArchiveDb& db, unsigned threads) {
    auto offsets = pack_offsets(db.streams, db.file_size);
    if (!offsets) return std::unexpected(offsets.error());
    BlockWalk blocks(file, db.streams, *offsets, threads);
    for (const Entry& e : db.entries) {
        // These own no bytes in a block; moving the walk on for them would pair later files with
        // the wrong data.
        if (e.is_anti || e.is_dir || !e.has_stream) continue;
        if (auto next = blocks.next(); !next) return next;
        if (auto ok = check_file(blocks.source(), e); !ok) return ok;
    }
    // What the walk finds wrong after the last file is reported only here.
    return blocks.finish();
}

}  // namespace

std::expected<std::vector<EntryInfo>, ArchiveError> check_archive(const std::filesystem::path& archive,
                                                                  const ExtractOptions& options) {
    try {
        const unsigned threads = TaskPool::resolve(options.threads);
        auto opened = open_archive(archive, threads);
        if (!opened) return std::unexpected(opened.error());
        const auto& [file, db] = *opened;
        if (auto names = check_names(db); !names) return std::unexpected(names.error());
        if (auto data = check_data(file, db, threads); !data) return std::unexpected(data.error());

        std::vector<EntryInfo> entries;
        entries.reserve(db.entries.size());
        for (const Entry& e : db.entries) {
            // Positions can therefore differ from the header's: after one file and one deletion,
            // the next file has index 1, not 2.
            if (e.is_anti) continue;
            EntryInfo info;
            info.name = e.name;
            info.size = e.size;
            info.is_dir = e.is_dir;
            info.crc = e.crc;
            info.attributes = e.attributes;
            entries.push_back(std::move(info));
        }
        return entries;
    } catch (const std::bad_alloc&) {
        // Has to come before the general handler, which would match this exception too.
        return std::unexpected(archive_fault("out of memory while reading the archive"));
    } catch (const std::exception& e) {
        return std::unexpected(archive_fault(std::string("reading the archive failed: ") + e.what()));
    }
}

}  // namespace sevenz
