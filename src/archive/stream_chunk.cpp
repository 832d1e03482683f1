/*
 * Counts the bytes that stream chunks hold and returns them as two marks advance. The caller
 * charges the budget with take() before filling a chunk; raising the lower mark discards the
 * memory below it and gives those bytes back, which wakes a waiting take(). The destructor returns
 * the rest.
 */
#include "archive/stream_chunk.h"

#include <algorithm>
#include <cstring>

namespace sevenz {

void ChunkBudget::take(std::size_t n) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return resident_ + n <= limit_ || jobs_ == 0; });
    resident_ += n;
}

void ChunkBudget::give_back(std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        // Clamped, since the unsigned count would otherwise wrap below zero.
        resident_ -= std::min(n, resident_);
    }
    room_.notify_all();
}

void ChunkBudget::job_started() {
    std::lock_guard lock(mutex_);
    ++jobs_;
}

void ChunkBudget::job_ended() {
    {
        std::lock_guard lock(mutex_);
        --jobs_;
    }
    // With no job left, a waiter goes on even over the limit.
    room_.notify_all();
}

std::size_t ChunkBudget::resident() const {
    std::lock_guard lock(mutex_);
    return resident_;
}

StreamChunk::StreamChunk(std::size_t capacity, std::shared_ptr<ChunkBudget> budget)
    : buffer_(capacity), budget_(std::move(budget)) {}

// Discarded bytes were given back already, so only the remainder counts.
StreamChunk::~StreamChunk() { budget_->give_back(size_ - discarded_); }

void StreamChunk::append(std::span<const std::uint8_t> data) {
    std::memcpy(buffer_.data() + size_, data.data(), data.size());
    size_ += data.size();
}

void StreamChunk::own_done_below(std::size_t own) {
    std::lock_guard lock(mutex_);
    own_ = std::max(own_, std::min(own, size_));
    discard_below(std::min(own_, next_));
}

void StreamChunk::next_done_below(std::size_t next) {
    std::lock_guard lock(mutex_);
    next_ = std::max(next_, std::min(next, size_));
    discard_below(std::min(own_, next_));
}

void StreamChunk::discard_below(std::size_t floor) {
    // Whole pages only: a page that still holds a needed byte stays.
    constexpr std::size_t step = 64 * 1024;
    // A floor of 100000 becomes 65536, but one equal to size_ stays, so the last partial step goes
    // too.
    if (floor < size_) floor &= ~(step - 1);
    if (floor <= discarded_) return;
    large_memory::discard(buffer_.data() + discarded_, floor - discarded_);
    budget_->give_back(floor - discarded_);
    discarded_ = floor;
}

}  // namespace sevenz
