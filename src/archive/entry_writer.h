// Writes the entries of one extraction into its target, in archive order as far as anyone
// can tell: small files are made and written on a few threads, each file whole by one of
// them, and put in place in archive order by the extracting thread, which also reports the
// first failure in archive order. A file that must replace something, or lies on the path
// of a file still being written, waits for those before it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "archive/archive_db.h"
#include "archive/folder_source.h"
#include "archive/written_paths.h"
#include "platform/contained_create.h"

namespace sevenz {

class EntryWriter {
public:
    // threads: how many write files beside the extracting thread; 1 writes each file on
    // the caller's thread before the next call returns.
    EntryWriter(ContainedTree& tree, WrittenPaths& written, unsigned threads);
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;
    // Waits for its threads; files not put in place by then are removed.
    ~EntryWriter();

    std::expected<void, ArchiveError> folder(const Entry& e, std::span<const std::string> parts);
    // data: the block the file's bytes come next from, null for a file without data.
    std::expected<void, ArchiveError> file(const Entry& e, std::span<const std::string> parts, ByteSource* data);
    // Every file handed over put in place, or the first failure in archive order.
    std::expected<void, ArchiveError> finish();

private:
    struct Job;
    struct Shared;
    std::expected<void, ArchiveError> write_here(const Entry& e, std::span<const std::string> parts, ByteSource* data);
    std::expected<void, ArchiveError> hand_over(const Entry& e, std::span<const std::string> parts, ByteSource* data);
    // Puts the oldest file in place once its thread is done with it.
    std::expected<void, ArchiveError> settle_oldest();
    std::expected<void, ArchiveError> settle_all();
    bool on_path_of_pending(std::span<const std::string> parts) const;

    ContainedTree& tree_;
    WrittenPaths& written_;
    std::shared_ptr<Shared> shared_;
};

// The error of a failed write.
ArchiveError write_error(const std::string& what, const std::string& name, const std::error_code& ec);

}  // namespace sevenz
