// Memory for large buffers that are filled completely and kept for a while (decoded
// pieces of an archive, coder tables). Where the system offers it, the memory is backed
// by huge pages: filling it then costs one page fault per 2 MiB instead of one per 4 KiB,
// which on a virtual machine is most of the cost of touching fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace large_memory {
// Null when the system has no memory for it; the contents are unspecified.
void* allocate(std::size_t size);
// Takes back what allocate gave, with the same size.
void release(void* p, std::size_t size);
// Gives the system back the whole pages inside [p, p + size) of a block from allocate,
// which stays allocated: for bytes that nobody reads again.
void discard(void* p, std::size_t size);
// The system's part of discard: length bytes of whole pages from first.
void discard_pages(void* first, std::size_t length);
}  // namespace large_memory

// An owned block of large memory; its contents are unspecified until written.
class LargeBuffer {
public:
    LargeBuffer() = default;
    // Throws std::bad_alloc when the memory is not there.
    explicit LargeBuffer(std::size_t size);
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    ~LargeBuffer();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};
