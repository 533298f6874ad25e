// Saved progress: a durable store of 32-bit integers by string key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

/// The key-value store as the game uses it. Main thread only.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    /// Sets `key` to `value` in memory; durable only after `save`.
    virtual void set(std::string_view key, int32_t value) = 0;
    /// The value under `key`, 0 when absent.
    virtual int32_t get(std::string_view key) const = 0;
    virtual bool has(std::string_view key) const = 0;
    /// Makes every earlier `set` durable before it returns. A failure is logged as an error and
    /// the values stay in memory, so the game goes on; nothing saved earlier is lost.
    virtual void save() = 0;
};

/// Opens (or creates) the store in `file`. A file that is corrupt or not a store is moved aside
/// with a timestamp and a fresh store takes its place; a folder that cannot be written gives a
/// store that keeps values in memory and logs each failed save. Never fails.
std::unique_ptr<KeyValueStore> open_sqlite_store(const std::filesystem::path& file);

/// A store that lives in memory only, for tests and tools.
std::unique_ptr<KeyValueStore> make_memory_store();

/// $XDG_DATA_HOME/riffball, or ~/.local/share/riffball when XDG_DATA_HOME is unset or empty.
std::filesystem::path default_data_dir();

/// The name of the save file inside the data folder.
inline constexpr std::string_view save_file_name = "progress.db";

}  // namespace rt
