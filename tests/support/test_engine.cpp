/*
 * Runs the real engine on content that a test makes up. The test writes scenes, prefabs, sounds
 * and videos into a temporary folder, then start() adds the scene table and boots an engine on a
 * simulated clock. From there the test steps frames and reads the outcome from the world or from
 * the events file. Content and settings have to be in place before start(), which hands them to
 * the engine.
 */
#include "tests/support/test_engine.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/video/video_writer.h"

namespace test {

TempDir::TempDir() {
    static std::atomic<int> serial{0};
    // The process id keeps test processes running at once apart, and the serial keeps folders
    // within one process apart.
    path_ = std::filesystem::temp_directory_path() /
            ("riffball-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // Process ids come round again, so an earlier process may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away write permission on the folder, which would stop its removal. The
    // error_code forms are used because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Writes the text as given, so a scene need not be valid JSON. The index is only remembered here
// and reaches the disk in write_build_table().
void TestContent::scene_text(int index, const std::string& name, const std::string& text) {
    scenes_[index] = name + ".json";
    write_file(dir_ / "scenes" / (name + ".json"), text);
}

void TestContent::scene(int index, const std::string& name, const nlohmann::json& document) {
    scene_text(index, name, document.dump(2));
}

void TestContent::prefab(const std::string& name, const nlohmann::json& document) {
    write_file(dir_ / "prefabs" / (name + ".json"), document.dump(2));
}

// The remainder keeps each channel within 40 to 215. Frame 0 is (40, 130, 70) and frame 1 is (107,
// 159, 183).
std::array<uint8_t, 3> fixture_video_color(int frame) {
    // Far apart from one frame to the next, and never near black or white.
    return {static_cast<uint8_t>(40 + (frame * 67) % 176), static_cast<uint8_t>(40 + (frame * 29 + 90) % 176),
            static_cast<uint8_t>(40 + (frame * 113 + 30) % 176)};
}

// A failed ASSERT leaves only this function, with the failure recorded; the calling test goes on.
void write_fixture_video(const std::filesystem::path& file, const FixtureVideo& video) {
    std::filesystem::create_directories(file.parent_path());
    rt::VideoWriterSettings settings;
    settings.width = video.width;
    settings.height = video.height;
    settings.frame_rate = video.frame_rate;
    settings.sound = video.sound;
    settings.index_first = video.index_first;
    rt::VideoWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(file, settings, error)) << error;
    const auto frames = static_cast<int>(std::lround(video.length * video.frame_rate));
    std::vector<uint8_t> rgba(static_cast<size_t>(video.width) * static_cast<size_t>(video.height) * 4);
    // One frame's worth of sound, as interleaved left and right samples: 48000 Hz at 30 frames a
    // second would give 1600 pairs, or 3200 floats.
    std::vector<float> tone(static_cast<size_t>(settings.sample_rate / video.frame_rate) * 2);
    // Counts on across frames, so the sine continues smoothly from one block to the next.
    int64_t sample = 0;
    for (int i = 0; i < frames; ++i) {
        const auto c = fixture_video_color(i);
        for (size_t p = 0; p < rgba.size(); p += 4) {
            rgba[p] = c[0];
            rgba[p + 1] = c[1];
            rgba[p + 2] = c[2];
            rgba[p + 3] = 255;
        }
        ASSERT_TRUE(writer.write_frame(rgba.data(), error)) << error;
        for (size_t k = 0; k < tone.size(); k += 2, ++sample)
            tone[k] = tone[k + 1] = static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(sample) / settings.sample_rate));
        ASSERT_TRUE(writer.write_sound(tone, error)) << error;
    }
    ASSERT_TRUE(writer.close(error)) << error;
}

void TestContent::video(const std::string& name, double length) {
    FixtureVideo v;
    v.length = length;
    video(name, v);
}

void TestContent::video(const std::string& name, const FixtureVideo& video) {
    write_fixture_video(dir_ / "video" / (name + ".mp4"), video);
}

void TestContent::audio_clip(const std::string& name, double length) {
    write_file(dir_ / "audio" / (name + ".json"), nlohmann::json{{"length", length}}.dump());
}

// Writes a WAV file by hand: a 44-byte header, then 16-bit mono samples. The amplitude should be
// at most 1, as larger peaks do not fit 16 bits.
void TestContent::audio_tone(const std::string& name, double length, double frequency, double amplitude) {
    constexpr uint32_t rate = 48000;
    const auto frames = static_cast<uint32_t>(std::lround(length * rate));
    std::string data;
    auto put = [&data](uint32_t v, int bytes) {
        // Lowest byte first, as WAV wants, whatever the byte order of the machine.
        for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
    };
    data += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the samples; one
    // second gives 36 + 96000.
    put(36 + frames * 2, 4);
    data += "WAVEfmt ";
    put(16, 4);
    put(1, 2);         // PCM
    put(1, 2);         // mono
    put(rate, 4);
    put(rate * 2, 4);  // bytes per second
    put(2, 2);         // bytes per frame
    put(16, 2);        // bits
    data += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * 3.14159265358979 * frequency * i / rate);
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
    }
    write_file(dir_ / "audio" / (name + ".wav"), data);
}

void TestContent::material(const std::string& name, const nlohmann::json& document) {
    write_file(dir_ / "materials" / (name + ".json"), document.dump(2));
}

void TestContent::write_build_table() const {
    nlohmann::json table = {{"scenes", nlohmann::json::object()}};
    // JSON object keys are strings, so the scene indices are written as text.
    for (const auto& [index, file] : scenes_) table["scenes"][std::to_string(index)] = file;
    write_file(dir_ / "scenes" / "build.json", table.dump(2));
}

EngineHarness::EngineHarness() : content_(temp_.path() / "content") {}

EngineHarness::~EngineHarness() = default;

// May be called again to restart on the same folder. Each start gets a new memory store filled
// only from saved_at_start, so what an earlier engine saved there is gone.
bool EngineHarness::start(int first_scene, double frame_rate) {
    content_.write_build_table();
    frame_rate_ = frame_rate;
    rt::EngineConfig config;
    config.content_dir = content_.dir();
    config.store = rt::make_memory_store();
    for (const auto& [key, value] : saved_at_start) config.store->set(key, value);
    config.stats = stats;
    // The transport is moved out, so a second start needs a new one.
    config.stats_transport = std::move(stats_transport);
    config.events_file = temp_.path() / "events.jsonl";
    config.simulated_clock = true;
    config.frame_rate = frame_rate;
    config.vr = vr;
    config.profile = profile;
    config.audio_output = audio_output;
    config.audio_device = audio_device;
    // The old engine is destroyed before the next is built, so two never exist at once.
    engine_.reset();
    engine_ = std::make_unique<rt::Engine>(std::move(config));
    return engine_->start(first_scene);
}

void EngineHarness::frames(int n) {
    for (int i = 0; i < n; ++i) engine_->frame();
}

// Uses the rate given to start(), so 1.5 seconds at 60 are 90 frames.
void EngineHarness::seconds(double s) { frames(static_cast<int>(std::llround(s * frame_rate_))); }

// Reads the whole file afresh on each call. A missing file gives an empty list, and a line that is
// not JSON throws.
std::vector<nlohmann::json> EngineHarness::events() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(temp_.path() / "events.jsonl");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Lists loads in the order they were logged, with a scene loaded twice appearing twice.
std::vector<int> EngineHarness::loaded_indices() const {
    std::vector<int> out;
    for (const auto& e : events())
        if (e["event"] == "scene_loaded") out.push_back(e["index"].get<int>());
    return out;
}

rt::SceneObject* object_named(const std::string& name) {
    rt::SceneObject* found = nullptr;
    rt::world().for_each_object([&](rt::SceneObject& o) {
        // The walk does not stop at a match, so the check on found keeps the first one. The
        // pointer belongs to the world and is null if no living object has the name.
        if (!found && !o.destroyed() && o.name() == name) found = &o;
    });
    return found;
}

}  // namespace test
