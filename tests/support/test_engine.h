// Test support: a headless engine on a temporary content folder, with a memory store and an
// event stream, stepped frame by frame on the simulated clock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/app/engine.h"
#include "runtime/vr/scripted_vr.h"

namespace test {

/// A fresh folder under the system's temporary folder, removed with its contents afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::string& text);

/// A small real video clip for tests: H.264, each frame one plain colour, fixture_video_color(i)
/// for frame i, with a 440 Hz tone as its sound.
struct FixtureVideo {
    double length = 1;  // seconds, whole frames
    int frame_rate = 30;
    int width = 64, height = 36;
    bool sound = true;
    bool index_first = false;  // the file's index in front of its pictures
};
std::array<uint8_t, 3> fixture_video_color(int frame);
void write_fixture_video(const std::filesystem::path& file, const FixtureVideo& video);

/// Content written for one test: scenes by build index, templates, video and audio clips,
/// materials.
class TestContent {
public:
    explicit TestContent(std::filesystem::path dir) : dir_(std::move(dir)) {}
    const std::filesystem::path& dir() const { return dir_; }
    /// Scene `index` named `name`, from a JSON text (raw, so tests can write broken files).
    void scene_text(int index, const std::string& name, const std::string& text);
    void scene(int index, const std::string& name, const nlohmann::json& document);
    void prefab(const std::string& name, const nlohmann::json& document);
    /// A fixture clip content/video/NAME.mp4 of `length` seconds (see FixtureVideo).
    void video(const std::string& name, double length);
    void video(const std::string& name, const FixtureVideo& video);
    /// A silent clip of `length` seconds (length-only; exact to the game's clock).
    void audio_clip(const std::string& name, double length);
    /// A sounding clip: a sine tone of `frequency` Hz at `amplitude` (0 to 1), as a 16-bit mono
    /// WAV file at 48000 Hz; its length is whole samples.
    void audio_tone(const std::string& name, double length, double frequency = 440, double amplitude = 0.5);
    /// Material `name` from its JSON ({"color": [r, g, b, a], "emission": [...], "texture": "..."}).
    void material(const std::string& name, const nlohmann::json& document);
    /// Writes scenes/build.json for the scenes given so far.
    void write_build_table() const;

private:
    std::filesystem::path dir_;
    std::map<int, std::string> scenes_;
};

class EngineHarness {
public:
    EngineHarness();
    ~EngineHarness();

    TestContent& content() { return content_; }
    /// Writes the build table and starts the engine in `first_scene`. False when it fails to start.
    bool start(int first_scene = 0, double frame_rate = 90);
    rt::Engine& engine() { return *engine_; }
    void frames(int n);
    /// Runs whole frames for `s` seconds of game time.
    void seconds(double s);
    /// Every line of the event stream so far.
    std::vector<nlohmann::json> events() const;
    /// Build indices of the scene_loaded events so far, in order.
    std::vector<int> loaded_indices() const;
    /// Stops the engine (unload callbacks run).
    void stop() { engine_.reset(); }
    rt::KeyValueStore* store_for_next_start = nullptr;
    /// The VR runtime's settings for the next start.
    rt::VrSettings vr;
    /// The player the local platform reports, for the next start (achievements stay in memory).
    rt::PlatformProfile profile;
    /// The sound output for the next start: the loopback, mixed in step with the frames.
    rt::AudioOutput audio_output = rt::AudioOutput::loopback;
    /// The sound device by name, when audio_output is a device (empty: the system's default).
    std::string audio_device;
    /// Keys the memory store holds at the next start, as a save file of an earlier run would.
    std::map<std::string, int32_t> saved_at_start;
    /// The statistics client for the next start: offline unless stats.http.url is set, logging
    /// in as "test-device".
    rt::StatsSettings stats = default_stats();
    /// Where the next start's statistics client sends instead (a scripted service); taken then.
    std::unique_ptr<rt::StatsTransport> stats_transport;
    static rt::StatsSettings default_stats() {
        rt::StatsSettings s;
        s.device_id = "test-device";
        return s;
    }
    /// The scripted VR backend of the running engine (null when it replays a recording).
    rt::ScriptedVr* input() { return engine_->vr().scripted(); }

private:
    TempDir temp_;
    TestContent content_;
    std::unique_ptr<rt::Engine> engine_;
    double frame_rate_ = 90;
};

/// The first object with `name` among the live objects, or null.
rt::SceneObject* object_named(const std::string& name);

}  // namespace test
