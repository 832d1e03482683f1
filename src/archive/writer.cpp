#include "archive/writer.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <new>

#include "archive/block_encoder.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "archive/header_build.h"
#include "archive/lzma_codec.h"
#include "archive/task_pool.h"
#include "platform/input_file.h"

namespace sevenz {

namespace {

class PlatformReader : public FileReader {
public:
    explicit PlatformReader(InputFile file) : file_(std::move(file)) {}
    std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> out) override { return file_.read(out); }
    std::expected<FileInfo, std::error_code> stat() const override { return file_.stat(); }

private:
    InputFile file_;
};

std::expected<std::unique_ptr<FileReader>, std::error_code> open_platform_file(const std::filesystem::path& path) {
    // A name swapped for a link since the walk must not bring in what the link points to.
    auto file = InputFile::open_no_follow(path);
    if (!file) return std::unexpected(file.error());
    return std::make_unique<PlatformReader>(std::move(*file));
}

// 7z times count 100 ns steps from 1601 in 64 bits; a zero time or one the format cannot
// hold is left out.
std::optional<std::uint64_t> to_filetime(std::optional<FileTime> t) {
    if (!t || t->time_since_epoch().count() == 0) return std::nullopt;
    const FileTimeCount ns = t->time_since_epoch().count();
    FileTimeCount steps = ns / 100;
    if (ns % 100 < 0) --steps;  // towards the past, as the file system's own step would
    steps += FileTimeCount{filetime_unix_epoch};
    if (steps < 0 || steps > FileTimeCount{std::numeric_limits<std::uint64_t>::max()}) return std::nullopt;
    return static_cast<std::uint64_t>(steps);
}

}  // namespace

std::expected<FileInfo, std::error_code> FileReader::stat() const {
    return std::unexpected(std::make_error_code(std::errc::function_not_supported));
}

struct WriterState {
    OutputFile file;
    WriterOptions options;
    std::unique_ptr<TaskPool> pool;
    std::uint64_t registered_end = start_header_size;  // file offset after the last registered block
    std::vector<BlockRecord> blocks;
    std::vector<EntryRecord> entries;
    bool finished = false;
};

namespace {

struct PendingEntry {
    PackedFile packed;
    EntryRecord record;
};

// The block being filled and the entries that become valid with it.
class OpenBlock {
public:
    // expected: the bytes still to come in this call, as far as known (0: unknown).
    OpenBlock(WriterState& s, std::uint64_t expected) : s_(s), expected_(expected) {}

    std::uint64_t planned() const { return planned_; }
    bool empty() const { return entries_.empty(); }

    std::expected<void, ArchiveError> begin_file() {
        if (!encoder_) {
            auto placed = s_.file.seek(s_.registered_end);
            if (!placed) return std::unexpected(archive_error("cannot write archive", placed.error()));
            const std::uint64_t left = expected_ > read_ ? expected_ - read_ : 0;
            encoder_.emplace(*s_.pool, s_.file, s_.options.chunk_size, s_.options.chunks_per_group,
                             std::min(left, s_.options.block_limit));
        }
        return {};
    }
    std::expected<void, ArchiveError> write(std::span<const std::uint8_t> data) {
        read_ += data.size();
        return encoder_->write(data);
    }
    void add(PendingEntry e, std::uint64_t planned_size) {
        planned_ += planned_size;
        entries_.push_back(std::move(e));
    }

    // Writes the block out and registers it with its entries.
    std::expected<void, ArchiveError> close(AddResult& result) {
        BlockRecord block;
        if (encoder_ && encoder_->unpacked() > 0) {
            auto packed = encoder_->finish();
            if (!packed) {
                drop(result);
                return std::unexpected(packed.error());
            }
            block.packed_size = *packed;
            block.unpacked_size = encoder_->unpacked();
            for (const auto& e : entries_) block.streams += e.record.size > 0 ? 1 : 0;
            s_.blocks.push_back(block);
            s_.registered_end += block.packed_size;
        }
        for (auto& e : entries_) register_entry(result, e);
        reset();
        return {};
    }

    // The block's stream is not usable: only its empty files stay. Returns the input
    // indexes of the files whose data was lost with it, in order.
    std::vector<std::size_t> drop(AddResult& result) {
        std::vector<std::size_t> lost;
        for (auto& e : entries_) {
            if (e.record.size == 0)
                register_entry(result, e);
            else
                lost.push_back(e.packed.index);
        }
        reset();
        return lost;
    }

private:
    void register_entry(AddResult& result, PendingEntry& e) {
        s_.entries.push_back(std::move(e.record));
        result.packed.push_back(e.packed);
    }
    void reset() {
        encoder_.reset();
        entries_.clear();
        planned_ = 0;
    }

    WriterState& s_;
    std::optional<BlockEncoder> encoder_;
    std::vector<PendingEntry> entries_;
    std::uint64_t planned_ = 0;
    std::uint64_t expected_;
    std::uint64_t read_ = 0;  // in this call, into every block
};

enum class Outcome { added, skipped, stop };

// One file of the add phase: how it was read and what became of it.
struct AddStep {
    WriterState& s;
    OpenBlock& block;
    const AddCallbacks& callbacks;
    AddResult& result;
    std::vector<std::uint8_t>& buffer;
    std::deque<std::size_t>& queue;  // files still to add; a lost block's files go back in front

    // The caller's answer to a file that cannot be packed.
    Outcome fail(std::size_t index, const PackInput& input, const char* what, const std::error_code& error) {
        const OpenFailure answer = callbacks.on_open_error ? callbacks.on_open_error(index, error) : OpenFailure::stop;
        if (answer == OpenFailure::skip) {
            result.skipped.push_back({index, error});
            return Outcome::skipped;
        }
        result.error = archive_error(what, error, input.name);
        return Outcome::stop;
    }

    // Reads one file into the block, up to the size it had when it was opened: a file that
    // keeps growing cannot hold the run, and the entry's size is what was read.
    Outcome add(std::size_t index, const PackInput& input) {
        const OpenFileFn& open = s.options.open_file ? s.options.open_file : OpenFileFn(open_platform_file);
        auto reader = open(input.path);
        if (!reader) return fail(index, input, "cannot open", reader.error());
        auto info = (*reader)->stat();
        if (!info && info.error() == std::errc::function_not_supported) info = stat_path(input.path, true);
        if (!info) return fail(index, input, "cannot read the size of", info.error());
        const std::uint64_t size = info->size;

        const std::uint64_t limit = s.options.block_limit;
        const bool alone = size >= limit;
        if (!block.empty() && (alone || block.planned() + size >= limit)) {
            if (auto closed = block.close(result); !closed) {
                result.error = closed.error();
                return Outcome::stop;
            }
        }
        if (auto begun = block.begin_file(); !begun) {
            result.error = begun.error();
            block.drop(result);
            return Outcome::stop;
        }
        std::uint32_t crc = 0;
        std::uint64_t total = 0;
        while (total < size) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - total));
            auto n = (*reader)->read(std::span(buffer.data(), want));
            if (!n) {
                if (total == 0) return fail(index, input, "cannot read", n.error());
                // Bytes already in the stream would belong to no entry: the block is given up.
                // Skipped, the file's block-mates are packed again into a fresh one.
                const Outcome outcome = fail(index, input, "cannot read", n.error());
                const std::vector<std::size_t> lost = block.drop(result);
                if (outcome == Outcome::skipped) queue.insert(queue.begin(), lost.begin(), lost.end());
                return outcome;
            }
            if (*n == 0) break;  // shrunk since it was opened: stored as read
            const std::span<const std::uint8_t> data(buffer.data(), *n);
            crc = crc32(data, crc);
            total += *n;
            if (auto written = block.write(data); !written) {
                result.error = written.error();
                block.drop(result);
                return Outcome::stop;
            }
            if (callbacks.on_bytes_read) callbacks.on_bytes_read(*n);
        }
        PendingEntry entry{PackedFile{index, *info, total}, EntryRecord{input.name, total, crc, {}, {}, {}}};
        entry.packed.info.size = total;
        entry.record.mtime = to_filetime(info->modified);
        entry.record.ctime = to_filetime(info->created);
        entry.record.atime = to_filetime(info->accessed);
        block.add(std::move(entry), total);
        if (alone) {
            if (auto closed = block.close(result); !closed) {
                result.error = closed.error();
                return Outcome::stop;
            }
        }
        return Outcome::added;
    }
};

}  // namespace

ArchiveWriter::ArchiveWriter(std::unique_ptr<WriterState> state) : state_(std::move(state)) {}
ArchiveWriter::ArchiveWriter(ArchiveWriter&&) noexcept = default;
ArchiveWriter& ArchiveWriter::operator=(ArchiveWriter&&) noexcept = default;
ArchiveWriter::~ArchiveWriter() = default;

std::expected<ArchiveWriter, ArchiveError> ArchiveWriter::open(OutputFile file, WriterOptions options) {
    if (!file.is_open()) return std::unexpected(archive_fault("archive file is not open"));
    if (options.block_limit == 0) options.block_limit = 1;
    if (options.chunk_size < 64 * 1024) options.chunk_size = 64 * 1024;
    // Zeros stand in for the start header until finish() writes it.
    const std::array<std::uint8_t, start_header_size> zeros{};
    if (auto placed = file.seek(0); !placed) return std::unexpected(archive_error("cannot write archive", placed.error()));
    if (auto written = file.write(zeros); !written)
        return std::unexpected(archive_error("cannot write archive", written.error()));
    try {
        auto state = std::make_unique<WriterState>();
        state->file = std::move(file);
        state->options = std::move(options);
        state->pool = std::make_unique<TaskPool>(state->options.threads);
        return ArchiveWriter(std::move(state));
    } catch (const std::exception& e) {
        return std::unexpected(archive_fault(std::string("cannot start the writer: ") + e.what()));
    }
}

AddResult ArchiveWriter::add_files(std::span<const PackInput> files, const AddCallbacks& callbacks,
                                   std::uint64_t expected_bytes) {
    return add_files(files.size(), [&](std::size_t i) { return files[i]; }, callbacks, expected_bytes);
}

AddResult ArchiveWriter::add_files(std::size_t count, const std::function<PackInput(std::size_t index)>& input_at,
                                   const AddCallbacks& callbacks, std::uint64_t expected_bytes) {
    AddResult result;
    if (!state_ || state_->finished) {
        result.error = archive_fault("the archive is already finished");
        return result;
    }
    WriterState& s = *state_;
    try {
        OpenBlock block(s, expected_bytes);
        std::vector<std::uint8_t> buffer(256u << 10);
        std::deque<std::size_t> queue;
        for (std::size_t i = 0; i < count; ++i) queue.push_back(i);
        AddStep step{s, block, callbacks, result, buffer, queue};
        while (!queue.empty()) {
            const std::size_t i = queue.front();
            queue.pop_front();
            if (step.add(i, input_at(i)) == Outcome::stop) break;
        }
        // Whatever was read completely stays, also when the phase ended early.
        if (auto closed = block.close(result); !closed && !result.error) result.error = closed.error();
    } catch (const std::bad_alloc&) {
        result.error = archive_fault("out of memory");
    } catch (const std::exception& e) {
        result.error = archive_fault(e.what());
    }
    return result;
}

std::expected<void, ArchiveError> ArchiveWriter::finish() {
    if (!state_ || state_->finished) return std::unexpected(archive_fault("the archive is already finished"));
    WriterState& s = *state_;
    s.finished = true;
    // Every block is written: the workers' coders go before the header's own is made.
    s.pool.reset();
    const auto fail = [](const char* what, const std::error_code& ec) { return std::unexpected(archive_error(what, ec)); };
    try {
        const auto header = build_header(s.blocks, s.entries);
        auto coded = encode_lzma(header);
        if (!coded) {
            coded.error().context = "cannot compress the header";
            return std::unexpected(std::move(coded.error()));
        }
        const std::uint64_t coded_pos = s.registered_end - start_header_size;
        const auto info = build_encoded_header_info(coded_pos, coded->size(), header.size(),
                                                    crc32(header));
        if (auto r = s.file.seek(s.registered_end); !r) return fail("cannot write archive", r.error());
        if (auto r = s.file.write(*coded); !r) return fail("cannot write archive", r.error());
        if (auto r = s.file.write(info); !r) return fail("cannot write archive", r.error());
        // A block that failed half-way may have left bytes beyond the header.
        const std::uint64_t end = s.registered_end + coded->size() + info.size();
        if (auto r = s.file.truncate(end); !r) return fail("cannot write archive", r.error());
        const auto start = build_start_header(end - info.size() - start_header_size, info.size(),
                                              crc32(info));
        if (auto r = s.file.seek(0); !r) return fail("cannot write archive", r.error());
        if (auto r = s.file.write(start); !r) return fail("cannot write archive", r.error());
        if (auto r = s.file.sync(); !r) return fail("cannot flush archive", r.error());
        if (auto r = s.file.close(); !r) return fail("cannot close archive", r.error());
    } catch (const std::bad_alloc&) {
        return std::unexpected(archive_fault("out of memory while writing the header"));
    }
    // The records are in the file now; a writer may be kept until its caller's run ends.
    s.entries = {};
    s.blocks = {};
    return {};
}

}  // namespace sevenz
