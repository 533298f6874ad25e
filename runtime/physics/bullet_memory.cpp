// Bullet's memory. Blocks of up to 4 KiB come from free lists of their size class and go back
// to them: Bullet's broadphase moves the box of anything moved by game code between its two
// trees, freeing and taking tree nodes every step, and that churn must not reach the heap.
// Larger blocks, and new blocks of a class whose list is empty, come from operator new, so the
// runtime's allocation accounting sees them.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/physics/physics_internal.h"

namespace rt::physics_detail {
namespace {

constexpr size_t header = 16;  // keeps the block as aligned as operator new's; holds the class
constexpr int classes = 9;     // 16 B, 32 B, ... 4 KiB
constexpr int large = -1;

struct FreeBlock {
    FreeBlock* next;
};

// Blocks made up front per class: the solver's arrays grow the first time a step meets more
// touching bodies than ever before (several balls in play at once), and that first time must not
// reach the heap in the middle of play either.
constexpr int blocks_made_up_front[classes] = {64, 64, 64, 32, 32, 16, 16, 16, 16};  // about 180 KiB

struct Pools {
    std::mutex mutex;  // Bullet runs on the main thread; this is for safety, never contended
    FreeBlock* free[classes] = {};
    Pools() {
        for (int k = 0; k < classes; ++k) {
            for (int i = 0; i < blocks_made_up_front[k]; ++i) {
                auto* block = static_cast<unsigned char*>(::operator new((size_t{16} << k) + header));
                std::memcpy(block, &k, sizeof k);
                auto* b = reinterpret_cast<FreeBlock*>(block + header);
                b->next = free[k];
                free[k] = b;
            }
        }
    }
};

Pools& pools() {
    static Pools* p = new Pools;  // never destroyed: blocks may be returned during static teardown
    return *p;
}

int class_of(size_t size) {
    size_t capacity = 16;
    for (int k = 0; k < classes; ++k, capacity <<= 1)
        if (size <= capacity) return k;
    return large;
}

void* take(size_t size) {
    const int k = class_of(size);
    if (k != large) {
        Pools& p = pools();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (FreeBlock* b = p.free[k]) {
            p.free[k] = b->next;
            return b;
        }
    }
    const size_t bytes = (k == large ? size : size_t{16} << k) + header;
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    std::memcpy(block, &k, sizeof k);
    return block + header;
}

void give_back(void* ptr) {
    if (!ptr) return;
    unsigned char* block = static_cast<unsigned char*>(ptr) - header;
    int k;
    std::memcpy(&k, block, sizeof k);
    if (k == large) {
        ::operator delete(block);
        return;
    }
    Pools& p = pools();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto* b = static_cast<FreeBlock*>(ptr);
    b->next = p.free[k];
    p.free[k] = b;
}

}  // namespace

void install_bullet_memory() {
    // Once per process, before Bullet allocates anything: a block must go back to the
    // allocator it came from.
    static const bool installed = [] {
        btAlignedAllocSetCustom(take, give_back);
        return true;
    }();
    (void)installed;
}

}  // namespace rt::physics_detail
