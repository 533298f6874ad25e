// Shared pieces of the game-state and scene-flow tests: a snapshot of the game state record,
// a store that remembers every call made on it, and a headless engine that can run either a
// test's own scenes or the game's real content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/storage/key_value_store.h"
#include "tests/support/test_engine.h"

namespace flow_test {

namespace fs = std::filesystem;
using nlohmann::json;

inline const fs::path real_content_dir = fs::path(RIFFBALL_SOURCE_DIR) / "content";

// Every field of the game state record.
struct RecordSnapshot {
    int32_t take, remaining_collectibles, play_time, free_time, level, level_to_load, headbangs, balls_in_play;
    bool win_level_1_won, win_level_2_won, win_level_3_won, win_level_4_won;
    bool listen_song_1_completed, listen_song_2_completed, headbang_100_completed, win_13_completed;
    bool is_visor_avatar_initialized, is_visor_avatar_texture_loaded;

    static RecordSnapshot capture() {
        using S = Score_Mgr;
        return {S::take, S::remaining_collectibles, S::play_time, S::free_time, S::level, S::level_to_load,
                S::headbangs, S::balls_in_play, S::win_level_1_won, S::win_level_2_won, S::win_level_3_won,
                S::win_level_4_won, S::listen_song_1_completed, S::listen_song_2_completed,
                S::headbang_100_completed, S::win_13_completed, S::is_visor_avatar_initialized,
                S::is_visor_avatar_texture_loaded};
    }
    void restore() const {
        using S = Score_Mgr;
        S::take = take;
        S::remaining_collectibles = remaining_collectibles;
        S::play_time = play_time;
        S::free_time = free_time;
        S::level = level;
        S::level_to_load = level_to_load;
        S::headbangs = headbangs;
        S::balls_in_play = balls_in_play;
        S::win_level_1_won = win_level_1_won;
        S::win_level_2_won = win_level_2_won;
        S::win_level_3_won = win_level_3_won;
        S::win_level_4_won = win_level_4_won;
        S::listen_song_1_completed = listen_song_1_completed;
        S::listen_song_2_completed = listen_song_2_completed;
        S::headbang_100_completed = headbang_100_completed;
        S::win_13_completed = win_13_completed;
        S::is_visor_avatar_initialized = is_visor_avatar_initialized;
        S::is_visor_avatar_texture_loaded = is_visor_avatar_texture_loaded;
    }
    friend bool operator==(const RecordSnapshot&, const RecordSnapshot&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const RecordSnapshot& r) {
    return os << "{take " << r.take << ", remaining_collectibles " << r.remaining_collectibles << ", play_time "
              << r.play_time << ", free_time " << r.free_time << ", level " << r.level << ", level_to_load "
              << r.level_to_load << ", headbangs " << r.headbangs << ", balls_in_play " << r.balls_in_play
              << ", won " << r.win_level_1_won << r.win_level_2_won << r.win_level_3_won << r.win_level_4_won
              << ", songs " << r.listen_song_1_completed << r.listen_song_2_completed << ", headbang_100 "
              << r.headbang_100_completed << ", win_13 " << r.win_13_completed << ", avatar "
              << r.is_visor_avatar_initialized << r.is_visor_avatar_texture_loaded << "}";
}

// The record as the process found it: taken during static initialisation, before any test (or
// anything else) has touched it.
inline const RecordSnapshot record_at_process_start = RecordSnapshot::capture();

// Puts the record back to its state at process start, so tests run alike in one process or many.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override { record_at_process_start.restore(); }
    void TearDown() override { record_at_process_start.restore(); }
};

// A memory store that writes down every set and save, in order: "set level=3", "save".
class RecordingStore final : public rt::KeyValueStore {
public:
    explicit RecordingStore(std::vector<std::string>& calls) : calls_(calls) {}
    void set(std::string_view key, int32_t value) override {
        values_[std::string(key)] = value;
        calls_.push_back("set " + std::string(key) + "=" + std::to_string(value));
    }
    int32_t get(std::string_view key) const override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? 0 : it->second;
    }
    bool has(std::string_view key) const override { return values_.count(std::string(key)) != 0; }
    void save() override { calls_.push_back("save"); }
    // Fills the store before the run, without a record of it.
    void preset(const std::string& key, int32_t value) { values_[key] = value; }

private:
    std::map<std::string, int32_t> values_;
    std::vector<std::string>& calls_;
};

// One headless engine at 90 frames a second on a simulated clock, on the test's own scenes
// (content()) or on the game's real content folder.
class Rig {
public:
    static constexpr double fps = 90;
    static constexpr double frame = 1.0 / fps;

    Rig() : content_(temp_.path() / "content") {}
    ~Rig() { engine_.reset(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    test::TestContent& content() { return content_; }
    // The run's store: fill it with preset() before start(); it stays reachable afterwards.
    RecordingStore& store() { return *store_; }
    const std::vector<std::string>& store_calls() const { return calls_; }

    // Starts on the test's scenes (build table written from them).
    bool start(int first_scene) {
        content_.write_build_table();
        return start_on(content_.dir(), first_scene);
    }
    // Starts on the game's real content folder.
    bool start_real(int first_scene = 0) { return start_on(real_content_dir, first_scene); }

    rt::Engine& engine() { return *engine_; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame();
    }
    void seconds(double s) { frames(static_cast<int>(s * fps + 0.5)); }
    double now() const { return engine_->clock().game_time(); }

    // Runs frames until `done` holds after one, at most `max_frames`; true when it came to hold.
    template <class Pred>
    bool run_until(Pred done, int max_frames) {
        for (int i = 0; i < max_frames; ++i) {
            engine_->frame();
            if (done()) return true;
        }
        return false;
    }

    std::vector<json> events() const {
        std::vector<json> out;
        std::ifstream in(temp_.path() / "events.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(json::parse(line));
        return out;
    }
    std::vector<json> scene_loads() const {
        std::vector<json> out;
        for (auto& e : events())
            if (e["event"] == "scene_loaded") out.push_back(e);
        return out;
    }
    // Build indices of every scene_loaded event so far, in order.
    std::vector<int> loaded_indices() const {
        std::vector<int> out;
        for (auto& e : scene_loads()) out.push_back(e["index"].get<int>());
        return out;
    }
    // Game time of the n-th (from 0) load of scene `index`; empty when there was none.
    std::optional<double> load_time(int index, int nth = 0) const {
        for (auto& e : scene_loads())
            if (e["index"] == index && nth-- == 0) return e["time"].get<double>();
        return std::nullopt;
    }
    // Build indices of the scenes loaded right now.
    std::vector<int> scenes_now() const {
        std::vector<int> out;
        for (auto& s : engine_->scenes().loaded()) out.push_back(s.build_index);
        return out;
    }

private:
    bool start_on(const fs::path& content_dir, int first_scene) {
        if (!owned_store_) {
            ADD_FAILURE() << "a rig starts once; make a new one for another run";
            return false;
        }
        rt::EngineConfig config;
        config.content_dir = content_dir;
        config.store = std::move(owned_store_);
        config.events_file = temp_.path() / "events.jsonl";
        config.simulated_clock = true;
        config.frame_rate = fps;
        engine_ = std::make_unique<rt::Engine>(std::move(config));
        return engine_->start(first_scene);
    }

    test::TempDir temp_;
    test::TestContent content_;
    std::vector<std::string> calls_;
    std::unique_ptr<RecordingStore> owned_store_ = std::make_unique<RecordingStore>(calls_);
    RecordingStore* store_ = owned_store_.get();
    std::unique_ptr<rt::Engine> engine_;
};

// The loading scene as the game has it: one object with LoadingScene.
inline const char* const loading_scene = R"({"objects": [{"id": "loading", "name": "Loading",
    "behaviours": [{"type": "LoadingScene"}]}]})";

// A scene with a single empty object called `name`, to tell scenes apart.
inline std::string plain_scene(const std::string& name) {
    return json{{"objects", json::array({json{{"id", "marker"}, {"name", name}}})}}.dump();
}

}  // namespace flow_test
