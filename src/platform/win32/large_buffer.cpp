#include <windows.h>

#include <cstdint>

#include "platform/large_buffer.h"

// Windows gives large pages only to accounts holding the right to lock memory; ordinary
// committed memory serves everyone else.
namespace large_memory {

void* allocate(std::size_t size) {
    if (size == 0) return nullptr;
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release(void* p, std::size_t) {
    if (p) ::VirtualFree(p, 0, MEM_RELEASE);
}

void discard(void* p, std::size_t size) {
    constexpr std::uintptr_t page = 4096;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + size) & ~(page - 1);
    // Decommitted pages leave the working set at once; the block is still released whole.
    if (end > first) ::VirtualFree(reinterpret_cast<void*>(first), end - first, MEM_DECOMMIT);
}

}  // namespace large_memory
