#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/large_buffer.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSTRIVO_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRIVO_HEAP_ONLY 1
#endif
#endif

namespace large_memory {

#ifdef OSTRIVO_HEAP_ONLY
// Sanitizer builds keep the heap, whose bounds the sanitizer checks.
void* allocate(std::size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void release(void* p, std::size_t) { std::free(p); }
void discard_pages(void*, std::size_t) {}
#else
namespace {

constexpr std::size_t huge_page = 2u << 20;

std::size_t whole_pages(std::size_t size) { return (size + huge_page - 1) & ~(huge_page - 1); }

}  // namespace

void* allocate(std::size_t size) {
    if (size == 0 || size > SIZE_MAX - 2 * huge_page) return nullptr;
    const std::size_t length = whole_pages(size);
    // One huge page more than needed, then the ends trimmed so that the block starts on a
    // huge-page boundary: only aligned 2 MiB ranges can be backed by huge pages.
    void* raw = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (at + huge_page - 1) & ~std::uintptr_t{huge_page - 1};
    const std::size_t head = start - at;
    if (head > 0) ::munmap(raw, head);
    ::munmap(reinterpret_cast<void*>(start + length), huge_page - head);
    void* block = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block is ordinary memory.
    ::madvise(block, length, MADV_HUGEPAGE);
#endif
    return block;
}

void release(void* p, std::size_t size) {
    if (p) ::munmap(p, whole_pages(size));
}

void discard_pages(void* first, std::size_t length) {
    // Only advice as well: where it fails, the pages stay until the block is released.
    ::madvise(first, length, MADV_DONTNEED);
}
#endif

}  // namespace large_memory
