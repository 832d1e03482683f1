#include "archive/archive_check.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "archive/archive_db.h"
#include "archive/crc32.h"
#include "archive/folder_source.h"
#include "archive/format.h"
#include "archive/task_pool.h"
#include "platform/input_file.h"

namespace sevenz {

namespace {

// Decoded bytes are looked at in pieces of this size.
constexpr std::size_t kViewSize = 4u << 20;

std::expected<std::uint64_t, ArchiveError> pack_offset(const StreamsInfo& si, const Folder& folder,
                                                       std::uint64_t file_size) {
    const auto pack = static_cast<std::size_t>(folder.first_pack_stream);
    if (pack >= si.pack_sizes.size()) return std::unexpected(archive_fault("damaged archive header (pack streams)"));
    std::uint64_t at = start_header_size + si.pack_pos;
    for (std::size_t i = 0; i < pack; ++i) at += si.pack_sizes[i];
    if (at > file_size || si.pack_sizes[pack] > file_size - at)
        return std::unexpected(archive_fault("archive is truncated or damaged (pack data beyond its end)"));
    return at;
}

// One block read from start to end: the files' bytes in order, then its own CRC.
class BlockCheck {
public:
    BlockCheck(std::unique_ptr<ByteSource> source, std::optional<std::uint32_t> crc)
        : source_(std::move(source)), want_(crc) {}

    std::expected<void, ArchiveError> file(const Entry& e) {
        std::uint64_t left = e.size;
        std::uint32_t crc = 0;
        while (left > 0) {
            auto v = source_->view(static_cast<std::size_t>(std::min<std::uint64_t>(left, kViewSize)));
            if (!v) return std::unexpected(in_entry(v.error(), e.name));
            if (v->empty()) return std::unexpected(archive_fault("damaged archive: data of " + e.name + " ends early"));
            crc = crc32(*v, crc);
            if (want_) block_crc_ = crc32(*v, block_crc_);
            left -= v->size();
        }
        if (e.crc && *e.crc != crc) return std::unexpected(archive_fault("CRC error in " + e.name + " (damaged archive)"));
        return {};
    }

    std::expected<void, ArchiveError> finish() {
        std::array<std::uint8_t, 1> probe{};
        auto n = source_->read(probe);
        if (!n) return std::unexpected(n.error());
        if (*n != 0) return std::unexpected(archive_fault("damaged archive (block holds more data than its files)"));
        if (want_ && *want_ != block_crc_)
            return std::unexpected(archive_fault("CRC error in a compressed block (damaged archive)"));
        return {};
    }

private:
    std::unique_ptr<ByteSource> source_;
    std::optional<std::uint32_t> want_;
    std::uint32_t block_crc_ = 0;
};

std::expected<void, ArchiveError> check_names(const ArchiveDb& db) {
    for (const Entry& e : db.entries) {
        if (e.is_anti) continue;
        if (e.is_link()) return std::unexpected(archive_fault("entry " + e.name + " is a symbolic link; links are not extracted"));
        if (auto parts = entry_path_parts(e.name); !parts) return std::unexpected(parts.error());
    }
    return {};
}

std::expected<void, ArchiveError> check_data(const InputFile& file, const ArchiveDb& db, unsigned threads) {
    const auto& folders = db.streams.folders;
    std::size_t folder = 0;
    std::uint64_t left_in_folder = 0;
    std::optional<BlockCheck> block;
    for (const Entry& e : db.entries) {
        if (e.is_anti || e.is_dir || !e.has_stream) continue;
        while (left_in_folder == 0) {
            if (block) {
                if (auto done = block->finish(); !done) return done;
                block.reset();
                ++folder;
            }
            if (folder >= folders.size()) return std::unexpected(archive_fault("damaged archive header (streams)"));
            if (folders[folder].substreams == 0) {
                ++folder;
                continue;
            }
            auto at = pack_offset(db.streams, folders[folder], db.file_size);
            if (!at) return std::unexpected(at.error());
            const std::uint64_t pack_size = db.streams.pack_sizes[static_cast<std::size_t>(folders[folder].first_pack_stream)];
            auto source = open_folder(file, folders[folder], *at, pack_size, threads);
            if (!source) return std::unexpected(source.error());
            block.emplace(std::move(*source), folders[folder].crc);
            left_in_folder = folders[folder].substreams;
        }
        --left_in_folder;
        if (auto ok = block->file(e); !ok) return ok;
    }
    if (block) return block->finish();
    return {};
}

}  // namespace

std::expected<std::vector<EntryInfo>, ArchiveError> check_archive(const std::filesystem::path& archive,
                                                                  const ExtractOptions& options) {
    try {
        const unsigned threads = TaskPool::resolve(options.threads);
        auto file = InputFile::open(archive);
        if (!file) return std::unexpected(archive_error("cannot open archive", file.error()));
        auto db = read_archive_db(*file, threads);
        if (!db) return std::unexpected(db.error());
        if (auto names = check_names(*db); !names) return std::unexpected(names.error());
        if (auto data = check_data(*file, *db, threads); !data) return std::unexpected(data.error());

        std::vector<EntryInfo> entries;
        entries.reserve(db->entries.size());
        for (const Entry& e : db->entries) {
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
        return std::unexpected(archive_fault("out of memory while reading the archive"));
    } catch (const std::exception& e) {
        return std::unexpected(archive_fault(std::string("reading the archive failed: ") + e.what()));
    }
}

}  // namespace sevenz
