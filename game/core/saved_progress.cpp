#include "game/core/saved_progress.h"

#include "runtime/app/engine.h"

namespace saved_progress {

void save(const char* key, int32_t value) {
    rt::store().set(key, value);
    rt::store().save();
}

void load(const char* key, int32_t& field) {
    if (rt::store().has(key)) field = rt::store().get(key);
}

void load(const char* key, bool& field) {
    if (rt::store().has(key)) field = rt::store().get(key) != 0;
}

}  // namespace saved_progress
