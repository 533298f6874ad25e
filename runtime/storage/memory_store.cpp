/*
 * Implements the key-value store over a hash map, so values last only as long as the object.
 */
#include "runtime/storage/key_value_store.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace rt {
namespace {

// With `is_transparent` here and in `std::equal_to<>`, `find` takes a string_view without building
// a std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class MemoryStore final : public KeyValueStore {
public:
    void set(std::string_view key, int32_t value) override {
        const auto it = values_.find(key);
        if (it != values_.end()) {
            it->second = value;
        } else {
            values_.emplace(std::string(key), value);
        }
    }

    // A stored 0 and an absent key both give 0; `has` tells them apart.
    int32_t get(std::string_view key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }

    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }

    // Nothing to do: there is no file behind this store.
    void save() override {}

private:
    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> values_;
};

}  // namespace

std::unique_ptr<KeyValueStore> make_memory_store() { return std::make_unique<MemoryStore>(); }

}  // namespace rt
