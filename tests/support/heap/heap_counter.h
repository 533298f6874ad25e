// Test support: counting heap allocations. A binary that links riffball_heap_counter has every
// form of global new and delete replaced by plain malloc and free that count while asked to.
// (Not part of the common test support: the window tests' GL driver must keep the usual heap.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace test::heap {

extern std::atomic<bool> counting;
extern std::atomic<int64_t> allocations;
extern std::atomic<size_t> first_size;  // size of the first counted allocation, for messages

/// Counts heap allocations from construction to `count()`.
class AllocationCounter {
public:
    AllocationCounter() {
        allocations = 0;
        first_size = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int64_t count() {
        counting = false;
        return allocations;
    }
};

}  // namespace test::heap
