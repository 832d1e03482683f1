// The chunks of a block's stream while they are read, coded and used as history, and the
// memory they hold. A chunk's bytes are needed by its own job until its coder has taken
// them in, and by the next chunk's job as history; each of the two says how far it is
// done, and the bytes below both marks go back to the system while the job still runs.
// The reader fills the next chunk in the room that makes, so a block holds about a chunk
// per coder and one history instead of every chunk in flight whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/large_buffer.h"

namespace sevenz {

// The resident bytes of a block's chunks, against a limit the reader waits on.
class ChunkBudget {
public:
    explicit ChunkBudget(std::size_t limit) : limit_(limit) {}
    // Waits until n more bytes fit under the limit, or until no job is left whose progress
    // could make room (then they are taken at once, so the reader never waits for nothing).
    void take(std::size_t n);
    void give_back(std::size_t n);
    void job_started();
    void job_ended();
    std::size_t resident() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::size_t limit_;
    std::size_t resident_ = 0;
    unsigned jobs_ = 0;
};

class StreamChunk {
public:
    // Throws std::bad_alloc when the memory is not there.
    StreamChunk(std::size_t capacity, std::shared_ptr<ChunkBudget> budget);
    StreamChunk(const StreamChunk&) = delete;
    StreamChunk& operator=(const StreamChunk&) = delete;
    ~StreamChunk();

    // Filling, before the chunk is handed to a job; the budget was taken by the caller.
    std::size_t size() const { return size_; }
    std::size_t room() const { return buffer_.size() - size_; }
    void append(std::span<const std::uint8_t> data);
    std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }

    // Marks, each only ever raised: the chunk's own job needs no byte below own, the next
    // chunk's job none below next. A chunk nobody follows is marked next = size().
    void own_done_below(std::size_t own);
    void next_done_below(std::size_t next);

private:
    void discard_below(std::size_t floor);  // with mutex_ held

    LargeBuffer buffer_;
    std::shared_ptr<ChunkBudget> budget_;
    std::size_t size_ = 0;
    std::mutex mutex_;
    std::size_t own_ = 0, next_ = 0, discarded_ = 0;
};

}  // namespace sevenz
