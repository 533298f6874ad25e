/*
 * Hands out and takes back the slots behind weak handles. Both acquire() and release() raise a
 * slot's generation, so handles from an earlier use stop matching: a new slot is issued as
 * generation 1, becomes 2 on release and 3 when reused.
 */
#include "runtime/base/handle.h"

namespace rt::detail {

HandleTable& handle_table() {
    static HandleTable table;
    return table;
}

Handle HandleTable::acquire(Referable* target) {
    uint32_t index;
    if (!free_slots.empty()) {
        index = free_slots.back();
        free_slots.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.push_back({});
    }
    HandleSlot& s = slots[index];
    s.target = target;
    if (++s.generation == 0) s.generation = 1;  // 0 is reserved for the empty handle
    return {index, s.generation};
}

void HandleTable::release(Handle h) {
    if (h.index == 0 || h.index >= slots.size()) return;
    HandleSlot& s = slots[h.index];
    // A handle already released no longer matches, so its slot cannot enter free_slots twice.
    if (s.generation != h.generation) return;
    s.target = nullptr;
    if (++s.generation == 0) s.generation = 1;
    free_slots.push_back(h.index);
}

void empty_reference_used(const char* type_hint) {
    std::fprintf(stderr, "fatal: an empty reference was used (%s); test it before use\n", type_hint);
    std::abort();
}

}  // namespace rt::detail
