/*
 * Owns blocks of large memory and trims discards to whole pages. Pointer and size move together
 * because release needs both; a moved-from or zero-sized buffer holds null, so its destructor
 * releases nothing.
 */
#include "platform/large_buffer.h"

#include <cstdint>
#include <new>
#include <utility>

namespace large_memory {

void discard(void* p, std::size_t size) {
    constexpr std::uintptr_t page = 4096;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    // The start rounds up and the end down, sparing bytes on partly covered pages: 10000 bytes at
    // 5000 give first 8192 and end 12288, one page.
    const std::uintptr_t first = (at + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + size) & ~(page - 1);
    if (end > first) discard_pages(reinterpret_cast<void*>(first), end - first);
}

}  // namespace large_memory

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    if (size == 0) return;
    data_ = static_cast<std::uint8_t*>(large_memory::allocate(size));
    if (!data_) throw std::bad_alloc();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        if (data_) large_memory::release(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

LargeBuffer::~LargeBuffer() {
    if (data_) large_memory::release(data_, size_);
}
