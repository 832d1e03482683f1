/*
 * Matches entries to streams in one forward pass: the blocks' stream counts are summed into first
 * indexes, then entries with data fill those places in stored order.
 */
#include "archive/stream_plan.h"

namespace sevenz {

std::expected<StreamPlan, ArchiveError> plan_streams(const ArchiveDb& db, const std::vector<char>& selected) {
    const auto& blocks = db.streams.folders;
    StreamPlan plan;
    plan.block_of_entry.assign(db.entries.size(), kNoStream);
    plan.ordinal_of_entry.assign(db.entries.size(), 0);
    plan.block_first.reserve(blocks.size());
    std::uint64_t streams = 0;
    for (const Folder& block : blocks) {
        plan.block_first.push_back(streams);
        streams += block.substreams;
    }
    std::size_t block = 0;
    std::uint64_t ordinal = 0;
    for (std::size_t i = 0; i < db.entries.size(); ++i) {
        const Entry& e = db.entries[i];
        if (e.is_anti || e.is_dir || !e.has_stream) continue;
        // A loop, since a block may hold no streams: with counts 2, 0, 1 the third entry with data
        // leaves block 0, passes block 1 and gets block 2, ordinal 0.
        while (block < blocks.size() && ordinal >= blocks[block].substreams) {
            ++block;
            ordinal = 0;
        }
        if (block >= blocks.size()) return std::unexpected(archive_fault("damaged archive header (streams)"));
        plan.block_of_entry[i] = block;
        plan.ordinal_of_entry[i] = static_cast<std::size_t>(ordinal);
        plan.stream_size.push_back(e.size);
        // The index is unchecked, so selected needs a flag for every entry.
        if (selected[i]) plan.selected_bytes += e.size;
        ++ordinal;
    }
    return plan;
}

}  // namespace sevenz
