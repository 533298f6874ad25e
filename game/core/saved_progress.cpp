#include "game/core/saved_progress.h"

#include <algorithm>

#include "runtime/app/engine.h"

namespace saved_progress {

void save(const char* key, int32_t value) {
    rt::store().set(key, value);
    rt::store().save();
}

void load(const char* key, int32_t& field) {
    // Counters never go below 0; a damaged or edited save that holds less starts from 0.
    if (rt::store().has(key)) field = std::max(rt::store().get(key), int32_t{0});
}

void load(const char* key, bool& field) {
    if (rt::store().has(key)) field = rt::store().get(key) != 0;
}

}  // namespace saved_progress
