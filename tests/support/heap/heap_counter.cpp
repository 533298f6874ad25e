/*
 * Replaces the global new and delete of the program it is linked into with malloc and free. The
 * throwing forms of new pass through two helpers that note the allocation before making it, while
 * the shared atomics, which AllocationCounter resets and reads, say whether to count.
 */
#include "tests/support/heap/heap_counter.h"

#include <cstdlib>
#include <new>

namespace test::heap {
// Initialised at compile time, so the counters are valid even for allocations made while other
// globals are being constructed.
std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
std::atomic<size_t> first_size{0};
}  // namespace test::heap

namespace {
using namespace test::heap;

void note_allocation(std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    // fetch_add returns the count before the addition, so only the allocation that found 0 stores
    // its size.
    if (allocations.fetch_add(1, std::memory_order_relaxed) == 0) first_size.store(size, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    note_allocation(size);
    // malloc(0) may return null, which would pass for running out of memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    note_allocation(size);
    const auto a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment, so 20 bytes at 16 become 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every form is replaced, since libraries such as Mesa's shader compiler allocate through them too.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// free() also takes memory from aligned_alloc, so size and alignment can be ignored.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
