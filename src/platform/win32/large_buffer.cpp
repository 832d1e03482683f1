#include <windows.h>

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

void discard_pages(void* first, std::size_t length) {
    // Decommitted pages leave the working set at once; the block is still released whole.
    ::VirtualFree(first, length, MEM_DECOMMIT);
}

}  // namespace large_memory
