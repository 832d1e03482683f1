/*
 * Opens a 7z archive, decodes its header into an ArchiveDb, and from that either lists the entries
 * or writes them below a target folder. Both ways in go through open_archive, which hands back the
 * open file beside the database because extraction reads the blocks from that same file later.
 * Extraction goes over the entries twice: the first pass turns names into path parts and refuses
 * what must not be written, the second moves through blocks and entries in step and feeds each
 * stream through a counting source to the writer. Failures travel back as ArchiveError values.
 */
#include "archive/reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <new>

#include "archive/archive_db.h"
#include "archive/block_walk.h"
#include "archive/byte_io.h"
#include "archive/crc32.h"
#include "archive/entry_writer.h"
#include "archive/folder_source.h"
#include "archive/format.h"
#include "archive/restored_name.h"
#include "archive/stream_plan.h"
#include "archive/task_pool.h"
#include "platform/contained_create.h"
#include "platform/input_file.h"

namespace sevenz {

namespace {

// Decoded headers beyond this are refused rather than allocated.
constexpr std::uint64_t max_header_size = 1ull << 30;

// Takes the encoded header without its leading id byte: a streams description whose folder 0
// unpacks to the next header. A folder of size 0 skips the read loop and gives an empty vector,
// which read_archive_db then turns down as damaged.
std::expected<std::vector<std::uint8_t>, ArchiveError> decode_header(const InputFile& file, std::span<const std::uint8_t> info,
                                                                     std::uint64_t file_size, unsigned threads) {
    auto si = parse_streams_info(info, file_size);
    if (!si) return std::unexpected(si.error());
    if (si->folders.empty()) return std::unexpected(archive_fault("damaged archive header (no header block)"));
    auto offsets = pack_offsets(*si, file_size);
    if (!offsets) return std::unexpected(offsets.error());
    const std::uint64_t size = folder_unpack_size(si->folders[0]);
    if (size > max_header_size) return std::unexpected(archive_fault("archive header too large"));
    auto src = open_folder_at(file, *si, *offsets, 0, threads);
    if (!src) return std::unexpected(src.error());
    CheckedFolder folder(std::move(*src), si->folders[0].crc);
    std::vector<std::uint8_t> out;
    // Grown as data arrives, so a header that claims a huge size costs only what it holds.
    std::size_t used = 0;
    while (used < size) {
        // The new length always exceeds used, so read never gets an empty span and a result of 0
        // is taken as the end of the data. With a size of 200,000 and reads that fill the span,
        // the buffer goes 65,536, then 131,072, then 200,000; the outer min makes out exactly size
        // bytes long at the end.
        out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, std::max<std::size_t>(used * 2, 1 << 16))));
        auto n = folder.read(std::span(out).subspan(used));
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return std::unexpected(archive_fault("archive header ends early (damaged archive)"));
        used += *n;
    }
    // Checked before out is returned, so the caller parses nothing from a folder that failed here.
    if (auto ok = folder.finish(); !ok) return std::unexpected(ok.error());
    return out;
}

// Archive times count steps of 100 nanoseconds, hence the factor after the epoch is moved: a value
// 10,000,000 steps past filetime_unix_epoch becomes 1,000,000,000 nanoseconds, one second. An
// absent time stays absent rather than turning into the epoch.
std::optional<FileTime> from_filetime(std::optional<std::uint64_t> t) {
    if (!t) return std::nullopt;
    const FileTimeCount steps = FileTimeCount{*t} - FileTimeCount{filetime_unix_epoch};
    return FileTime(FileTime::duration(steps * 100));
}

ArchiveError link_refusal(const std::string& name) {
    return archive_fault("entry " + name + " is a symbolic link; links are not extracted");
}

// Tells of every byte the writer takes from the block, for the restore's progress.
class CountedSource : public ByteSource {
public:
    // Both arguments are kept as references and must outlive this object. The callback has to be a
    // named std::function, since a lambda passed directly would become a temporary that is gone
    // after the constructor.
    CountedSource(ByteSource& src, const std::function<void(std::uint64_t)>& counted) : src_(src), counted_(counted) {}
    std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) override {
        auto n = src_.read(out);
        if (n) counted_(*n);
        return n;
    }
    std::expected<std::span<const std::uint8_t>, ArchiveError> view(std::size_t max) override {
        auto v = src_.view(max);
        // A view counts in full when it is handed out, whatever the caller then does with it;
        // failed calls count nothing.
        if (v) counted_(v->size());
        return v;
    }

private:
    ByteSource& src_;
    const std::function<void(std::uint64_t)>& counted_;
};

}  // namespace

// Checks run from the outside in: signature and version, the CRC of the start header, the bounds
// of the header it points to, then that header's own CRC. Each stage uses only numbers the one
// before has accepted.
std::expected<ArchiveDb, ArchiveError> read_archive_db(const InputFile& file, unsigned threads) {
    auto size = file.size();
    if (!size) return std::unexpected(archive_error("cannot read archive", size.error()));
    const std::uint64_t file_size = *size;
    std::array<std::uint8_t, start_header_size> start{};
    auto got = file.read_at(0, start);
    if (!got) return std::unexpected(archive_error("cannot read archive", got.error()));
    if (*got < start.size() || !std::equal(signature.begin(), signature.end(), start.begin()))
        return std::unexpected(archive_fault("not a 7z archive"));
    if (start[6] != 0) return std::unexpected(archive_fault("unsupported 7z format version " + std::to_string(start[6])));
    ByteReader r{std::span<const std::uint8_t>(start).subspan(8)};
    const std::uint32_t start_crc = r.u32();
    // The CRC covers bytes 12 to 31, that is the offset, size and CRC of the next header, which
    // are read just below.
    if (crc32(std::span(start).subspan(12, 20)) != start_crc)
        return std::unexpected(archive_fault("start header CRC error (damaged archive)"));
    const std::uint64_t next_offset = r.u64(), next_size = r.u64();
    const std::uint32_t next_crc = r.u32();
    // An archive without entries has no header to read, so this returns before the offset and its
    // CRC are looked at.
    if (next_size == 0) {
        ArchiveDb empty;
        empty.file_size = file_size;
        return empty;
    }
    // The order keeps the unsigned arithmetic from wrapping: next_size is bounded before it is
    // subtracted from file_size, and next_offset before it is added to. In a file of 1000 bytes
    // with a 32-byte start header and a next_size of 100, the largest offset accepted is 868.
    if (next_offset > file_size || next_size > file_size - start_header_size ||
        start_header_size + next_offset > file_size - next_size)
        return std::unexpected(archive_fault("archive is truncated (header beyond its end)"));
    std::vector<std::uint8_t> header(static_cast<std::size_t>(next_size));
    got = file.read_at(start_header_size + next_offset, header);
    if (!got) return std::unexpected(archive_error("cannot read archive", got.error()));
    if (*got != header.size()) return std::unexpected(archive_fault("archive is truncated"));
    if (crc32(header) != next_crc)
        return std::unexpected(archive_fault("header CRC error (damaged archive)"));
    // An encoded header may in principle be encoded again; a few rounds are plenty.
    for (int round = 0; round < 4 && !header.empty() && header[0] == nid::encoded_header; ++round) {
        auto decoded = decode_header(file, std::span(header).subspan(1), file_size, threads);
        if (!decoded) return std::unexpected(decoded.error());
        header = std::move(*decoded);
    }
    // Also catches a header that is still encoded after the fourth round.
    if (header.empty() || header[0] != nid::header) return std::unexpected(archive_fault("damaged archive header"));
    auto db = parse_header(header, file_size);
    if (!db) return db;
    // The offsets are computed only for their check and dropped, so listing refuses bad ones too;
    // extract_all computes them again for its own use.
    if (auto offsets = pack_offsets(db->streams, file_size); !offsets) return std::unexpected(offsets.error());
    return db;
}

std::expected<OpenedArchive, ArchiveError> open_archive(const std::filesystem::path& path, unsigned threads) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(archive_error("cannot open archive", file.error()));
    auto db = read_archive_db(*file, threads);
    if (!db) return std::unexpected(db.error());
    return OpenedArchive{std::move(*file), std::move(*db)};
}

// Splits at both kinds of slash on every platform and drops empty and "." parts, so "a//./b\c"
// gives a, b, c. A ".." is refused wherever it stands, even in "a/../b", which would stay inside
// the target.
std::expected<std::vector<std::string>, ArchiveError> entry_path_parts(std::string_view name) {
    const std::string text(name);
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return std::unexpected(archive_fault("absolute entry name refused: " + text));
    // Setting bit 0x20 folds upper case onto lower, so "C:x" and "c:x" are both refused while
    // "1:x" passes.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z'))
        return std::unexpected(archive_fault("entry name with a drive refused: " + text));
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The bound includes name.size() because a trailing slash leaves at there; the rest is then an
    // empty part and the loop ends.
    while (at <= name.size()) {
        const std::size_t sep = name.find_first_of("/\\", at);
        const std::string_view part = name.substr(at, sep == std::string_view::npos ? std::string_view::npos : sep - at);
        if (part == "..") return std::unexpected(archive_fault("entry name leads out of the target folder: " + text));
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (sep == std::string_view::npos) break;
        at = sep + 1;
    }
    if (parts.empty()) return std::unexpected(archive_fault("entry without a usable name: \"" + text + "\""));
    return parts;
}

// Names are passed on as stored, without entry_path_parts, so entries that extract_all would
// refuse still show up here.
std::expected<std::vector<EntryInfo>, ArchiveError> list_entries(const std::filesystem::path& archive) {
    try {
        auto opened = open_archive(archive, 1);
        if (!opened) return std::unexpected(opened.error());
        const ArchiveDb& db = opened->db;
        std::vector<EntryInfo> out;
        out.reserve(db.entries.size());
        for (const auto& e : db.entries) {
            out.push_back(EntryInfo{e.name, e.size, e.is_dir, from_filetime(e.mtime), from_filetime(e.ctime),
                                    from_filetime(e.atime), e.crc, e.attributes, e.is_link()});
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(archive_fault("out of memory while reading the archive"));
    }
}

std::expected<void, ArchiveError> extract_all(const std::filesystem::path& archive, const std::filesystem::path& target,
                                              const ExtractOptions& options) {
    try {
        const unsigned threads = TaskPool::resolve(options.threads);
        auto opened = open_archive(archive, threads);
        if (!opened) return std::unexpected(opened.error());
        const auto& [file, db] = *opened;
        auto offsets = pack_offsets(db.streams, db.file_size);
        if (!offsets) return std::unexpected(offsets.error());

        // Every name and kind is checked before anything is written, so a hostile archive
        // leaves no trace at all.
        std::vector<std::vector<std::string>> paths;
        paths.reserve(db.entries.size());
        for (const auto& e : db.entries) {
            // The empty path keeps paths and db.entries in step by index, and marks the entry as
            // one that select is never asked about.
            if (e.is_anti) {
                paths.emplace_back();
                continue;
            }
            // This comes before the selection, so a link or a refused name stops the extraction
            // even if select would have left it out.
            if (e.is_link()) return std::unexpected(link_refusal(e.name));
            auto parts = entry_path_parts(e.name);
            if (!parts) return std::unexpected(parts.error());
            paths.push_back(std::move(*parts));
        }

        std::vector<char> selected(db.entries.size(), 1);
        if (options.select)
            for (std::size_t i = 0; i < paths.size(); ++i)
                selected[i] = !paths[i].empty() && options.select(paths[i], db.entries[i].is_dir);
        auto plan = plan_streams(db, selected);
        if (!plan) return std::unexpected(plan.error());
        std::uint64_t done_bytes = 0;
        // done_bytes counts only what the writer takes, to match selected_bytes; decoded_bytes
        // also gets the skipped bytes in seek_stream. The caller's counter is added to, never set
        // to zero.
        const std::function<void(std::uint64_t)> copied = [&](std::uint64_t n) {
            done_bytes += n;
            if (options.decoded_bytes) *options.decoded_bytes += n;
            if (options.on_progress) options.on_progress(done_bytes, plan->selected_bytes);
        };

        WrittenPaths own;
        WrittenPaths& written = options.written ? *options.written : own;
        auto tree = ContainedTree::open(target, [&written](std::span<const std::string> parts) {
            return written.contains(parts);
        });
        if (!tree) return std::unexpected(archive_error("cannot open the target folder", tree.error()));
        BlockWalk blocks(file, db.streams, *offsets, threads);

        // With a selection: opens the block of entry i's stream (leaving the previous one
        // where it is) and passes over the unselected streams before it.
        std::size_t taken = 0;
        const auto seek_stream = [&](std::size_t i) -> std::expected<void, ArchiveError> {
            const std::size_t block = plan->block_of_entry[i], ordinal = plan->ordinal_of_entry[i];
            // A block can only be read forwards, so a stream already passed means opening the
            // block again from its start.
            if (!blocks.is_open() || blocks.block() != block || taken > ordinal) {
                taken = 0;
                if (auto started = blocks.open(block); !started) return started;
            }
            // In one step, so that whole pieces of the block between here and there are dropped.
            std::uint64_t before = 0;
            // With streams of 100, 200 and 300 bytes and ordinals 0 and 2 selected, the first call
            // skips nothing and leaves taken at 1; the second skips 200 and leaves it at 3.
            for (; taken < ordinal; ++taken) before += plan->stream_size[plan->block_first[block] + taken];
            if (before > 0) {
                auto passed = blocks.source().skip(before);
                if (!passed) return std::unexpected(passed.error());
                if (options.decoded_bytes) *options.decoded_bytes += *passed;
            }
            // Counts the entry's own stream before it is read, so the next skip lands right only
            // if the writer takes all of it.
            ++taken;
            return {};
        };

        EntryWriter writer(*tree, written, threads);
        for (std::size_t i = 0; i < db.entries.size(); ++i) {
            const Entry& e = db.entries[i];
            if (e.is_anti || !selected[i]) continue;  // deletions are never carried out
            const std::vector<std::string> kept =
                options.keep_existing && !e.is_dir ? keep_existing_parts(target, paths[i], written) : std::vector<std::string>{};
            // An empty kept means the entry goes under its own path.
            const auto& parts = kept.empty() ? paths[i] : kept;
            if (e.is_dir) {
                if (auto made = writer.folder(e, parts); !made) return made;
                continue;
            }
            // The block is opened first, so that an unreadable one leaves no empty file behind.
            if (e.has_stream) {
                if (auto ok = options.select ? seek_stream(i) : blocks.next(); !ok) {
                    // A failure finish reports belongs to an earlier entry, so it takes precedence
                    // over the block's error.
                    if (auto earlier = writer.finish(); !earlier) return earlier;
                    return ok;
                }
            }
            std::optional<CountedSource> counted;
            // Built anew for each entry, as the source belongs to the block open at that moment.
            // Entries without a stream give the writer a null source.
            if (e.has_stream) counted.emplace(blocks.source(), copied);
            if (auto written_file = writer.file(e, parts, counted ? &*counted : nullptr); !written_file)
                return written_file;
        }
        if (auto done = writer.finish(); !done) return done;
        // A block left after its last selected file is not read to its end.
        if (blocks.is_open() && (!options.select || taken == db.streams.folders[blocks.block()].substreams)) {
            if (auto done = blocks.finish(); !done) return done;
        }
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected(archive_fault("out of memory while extracting"));
    } catch (const std::exception& e) {
        return std::unexpected(archive_fault(std::string("extraction failed: ") + e.what()));
    }
}

}  // namespace sevenz
