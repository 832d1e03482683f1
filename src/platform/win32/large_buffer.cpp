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

}  // namespace large_memory
