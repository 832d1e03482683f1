#include "archive/entry_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive/block_walk.h"
#include "archive/crc32.h"
#include "archive/disk_reservation.h"
#include "archive/format.h"

namespace sevenz {

namespace {

// Files up to this size go to the writing threads, whole; larger ones are written by the
// extracting thread, after those before them.
constexpr std::uint64_t small_file = 4u << 20;
// Bytes and files handed over and not yet in place: the memory an extraction may hold.
constexpr std::uint64_t max_pending_bytes = 32u << 20;
constexpr std::size_t max_pending_files = 512;
constexpr std::uint64_t none_failed = std::numeric_limits<std::uint64_t>::max();
// Memory of written files kept for the next ones (at most this much, in at most
// max_pending_files blocks): fresh memory costs a page fault per page, which on a virtual
// machine is more than copying the bytes into it.
constexpr std::uint64_t max_spare_bytes = max_pending_bytes / 2;

// A file's bytes on their way to its writing thread, in memory that may be larger than
// the file (it held a larger one before).
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> memory;
    std::size_t capacity = 0, size = 0;
    std::span<const std::uint8_t> view() const { return {memory.get(), size}; }
};

std::optional<FileTime> from_filetime(std::optional<std::uint64_t> t) {
    if (!t) return std::nullopt;
    const FileTimeCount steps = FileTimeCount{*t} - FileTimeCount{filetime_unix_epoch};
    return FileTime(FileTime::duration(steps * 100));
}

// The key of a path in the set of files being written. Names that differ only in the case
// of ASCII letters are one file on some systems, so they share a key.
std::string path_key(std::span<const std::string> parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += '/';
        for (char c : part) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Writes exactly e.size bytes of data into out, checking the entry's CRC. The bytes go from
// the decoder's memory straight to the file.
std::expected<void, ArchiveError> copy_entry(ByteSource& data, OutputFile& out, const Entry& e) {
    std::uint32_t crc = 0;
    DiskReservation reservation(out, e.size);
    auto copied = take_entry_data(data, e, 64u << 20, [&](std::span<const std::uint8_t> v) -> std::expected<void, ArchiveError> {
        reservation.before_writing(v.size());
        crc = crc32(v, crc);
        if (auto w = out.write(v); !w) return std::unexpected(write_error("cannot write", e.name, w.error()));
        return {};
    });
    if (!copied) return copied;
    if (e.crc && *e.crc != crc) return std::unexpected(crc_error(e));
    return {};
}

}  // namespace

ArchiveError write_error(const std::string& what, const std::string& name, const std::error_code& ec) {
    ArchiveError error = archive_error(what, ec, name);
    if (ec == std::errc::too_many_symbolic_link_levels) {
        error.context = "refusing to write";
        error.fault = "the target folder holds a symbolic link on its path";
    }
    return error;
}

// One small file on its way: read whole by the extracting thread, made and written by a
// writing thread, put in place by the extracting thread.
struct EntryWriter::Job {
    std::uint64_t order = 0;
    const Entry* entry = nullptr;
    std::vector<std::string> parts;
    std::string key;
    StagedFile staged;
    FileBytes data;
    std::uint64_t held = 0;            // the memory it counts in Shared::pending_bytes
    bool done = false;                 // guarded by Shared::mutex
    std::optional<ArchiveError> error;  // written by the thread, read once done

    explicit Job(StagedFile file) : staged(std::move(file)) {}

    void run(std::uint64_t first_failed) {
        const Entry& e = *entry;
        // A file after one that failed is never put in place: not made at all.
        if (order > first_failed) {
            error.emplace();
            return;
        }
        if (e.crc && *e.crc != crc32(data.view())) {
            error = crc_error(e);
            return;
        }
        if (auto made = staged.create(); !made) {
            error = write_error("cannot create", e.name, made.error());
            return;
        }
        if (auto w = staged.file().write(data.view()); !w) {
            error = write_error("cannot write", e.name, w.error());
            return;
        }
        // Times are set on the open file itself; failures to set them are ignored.
        if (e.has_stream) (void)staged.file().set_times(from_filetime(e.mtime), from_filetime(e.atime));
        if (auto closed = staged.file().close(); !closed) error = write_error("cannot create", e.name, closed.error());
    }
};

struct EntryWriter::Shared {
    std::mutex mutex;
    std::condition_variable work, done;
    std::deque<std::shared_ptr<Job>> todo;
    bool stopping = false;
    std::uint64_t first_failed = none_failed;
    std::vector<std::thread> threads;
    // Memory of files written, by capacity.
    std::multimap<std::size_t, std::unique_ptr<std::uint8_t[]>> spare;
    std::uint64_t spare_bytes = 0;

    // Memory for size bytes: the smallest spare block that holds them, unless it is much
    // larger (it would count as much against what may be in flight), else a new one.
    FileBytes take_memory(std::size_t size) {
        FileBytes out;
        out.size = size;
        if (size == 0) return out;
        {
            std::lock_guard lock(mutex);
            const auto it = spare.lower_bound(size);
            if (it != spare.end() && it->first <= std::max<std::size_t>(2 * size, 64u << 10)) {
                out.capacity = it->first;
                out.memory = std::move(it->second);
                spare_bytes -= out.capacity;
                spare.erase(it);
                return out;
            }
        }
        out.memory = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        out.capacity = size;
        return out;
    }
    // Called with the mutex held.
    void keep_memory(FileBytes& bytes) {
        if (bytes.capacity > 0 && spare_bytes + bytes.capacity <= max_spare_bytes && spare.size() < max_pending_files) {
            spare_bytes += bytes.capacity;
            spare.emplace(bytes.capacity, std::move(bytes.memory));
        }
        bytes = {};
    }

    // The extracting thread's side: in archive order, with what they hold.
    std::deque<std::shared_ptr<Job>> pending;
    std::uint64_t pending_bytes = 0;
    std::unordered_map<std::string, std::size_t> pending_keys;
    std::uint64_t next_order = 0;

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stopping || !todo.empty(); });
            if (todo.empty()) return;
            auto job = std::move(todo.front());
            todo.pop_front();
            const std::uint64_t failed = stopping ? 0 : first_failed;
            lock.unlock();
            try {
                job->run(failed);
            } catch (const std::bad_alloc&) {
                job->error = archive_fault("out of memory while extracting");
            } catch (const std::exception& ex) {
                job->error = archive_fault(std::string("extraction failed: ") + ex.what());
            } catch (...) {
                job->error = archive_fault("extraction failed");
            }
            lock.lock();
            keep_memory(job->data);
            if (job->error) first_failed = std::min(first_failed, job->order);
            job->done = true;
            done.notify_all();
        }
    }
};

EntryWriter::EntryWriter(ContainedTree& tree, WrittenPaths& written, unsigned threads)
    : tree_(tree), written_(written), shared_(std::make_shared<Shared>()) {
    if (threads <= 1) return;
    // A thread the system will not give leaves the work to those it did give, or to this one.
    try {
        for (unsigned i = 0; i < threads; ++i) shared_->threads.emplace_back([shared = shared_] { shared->serve(); });
    } catch (const std::system_error&) {
    }
}

EntryWriter::~EntryWriter() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->work.notify_all();
    for (auto& t : shared_->threads) t.join();
    // What is still pending goes with its jobs: files made and not placed are removed.
}

std::expected<void, ArchiveError> EntryWriter::folder(const Entry& e, std::span<const std::string> parts) {
    if (on_path_of_pending(parts)) {
        if (auto ok = settle_all(); !ok) return ok;
    }
    if (auto made = tree_.create_folders(parts); !made) {
        auto earlier = settle_all();
        if (!earlier) return earlier;
        return std::unexpected(write_error("cannot create folder", e.name, made.error()));
    }
    written_.add(parts);
    return {};
}

std::expected<void, ArchiveError> EntryWriter::file(const Entry& e, std::span<const std::string> parts,
                                                    ByteSource* data) {
    // A large file, or one whose place lies on the path of a file being written, waits for
    // every file before it; so do all files when nothing writes beside this thread.
    if (shared_->threads.empty() || e.size > small_file || on_path_of_pending(parts)) {
        if (auto ok = settle_all(); !ok) return ok;
    }
    if (shared_->threads.empty() || e.size > small_file) return write_here(e, parts, data);
    return hand_over(e, parts, data);
}

std::expected<void, ArchiveError> EntryWriter::finish() { return settle_all(); }

std::expected<void, ArchiveError> EntryWriter::write_here(const Entry& e, std::span<const std::string> parts,
                                                          ByteSource* data) {
    auto staged = tree_.create_staged(parts.first(parts.size() - 1), parts.back());
    if (!staged) return std::unexpected(write_error("cannot create", e.name, staged.error()));
    if (data) {
        if (auto copied = copy_entry(*data, staged->file(), e); !copied) return copied;
        // Times are set on the open file itself; failures to set them are ignored.
        (void)staged->file().set_times(from_filetime(e.mtime), from_filetime(e.atime));
    }
    if (auto placed = tree_.place(*staged); !placed)
        return std::unexpected(write_error("cannot create", e.name, placed.error()));
    written_.add(parts);
    return {};
}

std::expected<void, ArchiveError> EntryWriter::hand_over(const Entry& e, std::span<const std::string> parts,
                                                         ByteSource* data) {
    Shared& s = *shared_;
    while (!s.pending.empty() &&
           (s.pending_bytes + e.size > max_pending_bytes || s.pending.size() >= max_pending_files)) {
        if (auto ok = settle_oldest(); !ok) return ok;
    }
    // A failure here comes after every file before it, which are put in place first.
    const auto fail = [&](ArchiveError error) -> std::expected<void, ArchiveError> {
        auto earlier = settle_all();
        if (!earlier) return earlier;
        return std::unexpected(std::move(error));
    };
    FileBytes bytes = s.take_memory(static_cast<std::size_t>(e.size));
    if (data) {
        std::size_t at = 0;
        auto read = take_entry_data(*data, e, bytes.size, [&](std::span<const std::uint8_t> v) -> std::expected<void, ArchiveError> {
            std::memcpy(bytes.memory.get() + at, v.data(), v.size());
            at += v.size();
            return {};
        });
        if (!read) return fail(read.error());
    }
    auto staged = tree_.prepare(parts.first(parts.size() - 1), parts.back());
    if (!staged) return fail(write_error("cannot create", e.name, staged.error()));

    auto job = std::make_shared<Job>(std::move(*staged));
    job->order = s.next_order++;
    job->entry = &e;
    job->parts.assign(parts.begin(), parts.end());
    job->key = path_key(parts);
    job->data = std::move(bytes);
    job->held = job->data.capacity;
    s.pending_bytes += job->held;
    ++s.pending_keys[job->key];
    s.pending.push_back(job);
    {
        std::lock_guard lock(s.mutex);
        s.todo.push_back(std::move(job));
    }
    s.work.notify_one();
    return {};
}

std::expected<void, ArchiveError> EntryWriter::settle_oldest() {
    Shared& s = *shared_;
    std::shared_ptr<Job> job = std::move(s.pending.front());
    s.pending.pop_front();
    {
        std::unique_lock lock(s.mutex);
        s.done.wait(lock, [&] { return job->done; });
    }
    s.pending_bytes -= job->held;
    if (auto it = s.pending_keys.find(job->key); it != s.pending_keys.end() && --it->second == 0) s.pending_keys.erase(it);
    if (job->error) return std::unexpected(*job->error);
    if (auto placed = tree_.place(job->staged); !placed)
        return std::unexpected(write_error("cannot create", job->entry->name, placed.error()));
    written_.add(job->parts);
    return {};
}

std::expected<void, ArchiveError> EntryWriter::settle_all() {
    while (!shared_->pending.empty()) {
        if (auto ok = settle_oldest(); !ok) return ok;
    }
    return {};
}

bool EntryWriter::on_path_of_pending(std::span<const std::string> parts) const {
    if (shared_->pending_keys.empty()) return false;
    for (std::size_t n = 1; n <= parts.size(); ++n)
        if (shared_->pending_keys.contains(path_key(parts.first(n)))) return true;
    return false;
}

}  // namespace sevenz
