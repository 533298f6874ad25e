/*
 * Brings the game up on the test OpenXR runtime and reads back what that runtime saw. A test calls
 * script() first, then open(), then start_game(), because the runtime finds its script through an
 * environment variable and the engine takes over the opened backend. The game's progress lives in
 * static Score_Mgr fields that outlast an engine, so they are set again before each engine is
 * made. Engines start in scene 0, the loading scene, which moves on to the scene in level_to_load.
 */
#include "tests/headset/headset_fixture.h"

#include <fstream>

#include "game/core/score_mgr.h"
#include "runtime/headset/headset_loop.h"
#include "runtime/object/scene_object.h"
#include "runtime/pointer/pointer.h"
#include "runtime/vr/head_camera.h"
#include "runtime/vr/scripted_vr.h"

namespace test {
namespace {

void reset_game_state(int first) {
    Score_Mgr::take = 1;
    Score_Mgr::remaining_collectibles = 0;
    Score_Mgr::play_time = 0;
    Score_Mgr::free_time = 0;
    Score_Mgr::level = 0;
    Score_Mgr::balls_in_play = 0;
    Score_Mgr::level_to_load = first;
}

// Saves stay in memory and no sound is played, so a run leaves nothing behind for the next one.
rt::EngineConfig shipped_game() {
    rt::EngineConfig config;
    config.content_dir = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content";
    config.store = rt::make_memory_store();
    config.audio_output = rt::AudioOutput::none;
    return config;
}

}  // namespace

json xr_pose(rt::VrPose p) {
    // The two spaces differ by a mirrored z axis. That negates the position's z and the
    // quaternion's x and y, and leaves its z and w alone: a point at z 0.3 becomes -0.3, and a
    // turn about y changes direction.
    return json::array({p.position.x, p.position.y, -p.position.z, -p.rotation.x, -p.rotation.y, p.rotation.z, p.rotation.w});
}

StageAim stage_aim(int frames) {
    reset_game_state(5);
    rt::set_log_to_stderr(false);
    rt::EngineConfig config = shipped_game();
    rt::Engine engine(std::move(config));
    engine.vr().scripted()->headset_paced = true;
    StageAim aim;
    // When the start fails, or the camera or ball is missing, the caller gets a pose with nothing
    // aimed, and no test failure is raised here.
    if (!engine.start(0)) return aim;
    for (int i = 0; i < frames; ++i) engine.frame();
    rt::set_log_to_stderr(true);
    const rt::SceneObject* camera = rt::head_camera();
    const rt::SceneObject* ball = engine.world().find_with_tag("ball");
    if (!camera || !ball) return aim;
    aim.camera = camera->world_position();
    // The aim is worked out in the world, from the camera towards the ball, and then moved into
    // tracking space, where controller poses live.
    aim.at_ball = rt::world_to_tracking({aim.camera, rt::look_rotation(ball->world_position() - aim.camera)});
    return aim;
}

void HeadsetTest::SetUp() {
    display = std::make_unique<XvfbDisplay>();
    // The skip also returns from SetUp, and the test's body does not run.
    if (!display->ok()) GTEST_SKIP() << display->problem();
    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("XR_RUNTIME_JSON", RIFFBALL_TEST_XR_MANIFEST, 1);
    ::unsetenv("RIFFBALL_TEST_XR_SCRIPT");
    // Made after DISPLAY is set, since that names the server the window opens on.
    window = std::make_unique<rt::Window>(rt::WindowSettings{.width = 320, .height = 180, .vsync = false});
    ASSERT_TRUE(window->ok()) << window->error();
}

void HeadsetTest::TearDown() {
    rt::set_log_to_stderr(true);
    ::unsetenv("RIFFBALL_TEST_XR_SCRIPT");
}

void HeadsetTest::script(json doc) {
    // Relative to the script's folder, which is where report() looks for it.
    doc["report"] = "report.jsonl";
    write_file(file("script.json"), doc.dump(2));
    ::setenv("RIFFBALL_TEST_XR_SCRIPT", file("script.json").c_str(), 1);
}

std::unique_ptr<rt::OpenXrVr> HeadsetTest::open(std::string& error, rt::OpenXrSettings settings) {
    if (settings.bindings_file.empty())
        settings.bindings_file = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content" / "vr" / "bindings.json";
    auto made = rt::OpenXrVr::open(settings, error);
    // A backend that opens but cannot begin is dropped, so callers need only test for null and
    // read `error`.
    if (made && !made->begin(error)) made.reset();
    return made;
}

std::unique_ptr<rt::Engine> HeadsetTest::start_game(std::unique_ptr<rt::OpenXrVr> backend, int first,
                                                    std::filesystem::path record) {
    std::string error;
    if (!rt::start_headset_session(*window, *backend, nullptr, error)) {
        ADD_FAILURE() << "the session did not begin: " << error;
        return nullptr;
    }
    reset_game_state(first);
    rt::set_log_to_stderr(false);
    rt::EngineConfig config = shipped_game();
    config.simulated_clock = false;
    // Read once the session has begun and before the backend is moved into the config.
    config.frame_rate = backend->display_rate();
    config.vr.record_file = std::move(record);
    // Taken before the move below empties `backend`. It is valid only as long as the engine lives.
    headset = backend.get();
    config.vr_backend = std::move(backend);
    auto engine = std::make_unique<rt::Engine>(std::move(config));
    if (!engine->start(0)) {
        ADD_FAILURE() << engine->error();
        return nullptr;
    }
    return engine;
}

std::vector<json> HeadsetTest::report() const {
    std::vector<json> lines;
    std::ifstream in(file("report.jsonl"));
    // A line that does not parse becomes a discarded value instead of an exception, and
    // report(event) skips it because it is no object. With no file yet, the list is empty.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

std::vector<json> HeadsetTest::report(const std::string& event) const {
    std::vector<json> lines;
    for (const json& j : report())
        if (j.is_object() && j.value("event", "") == event) lines.push_back(j);
    return lines;
}

}  // namespace test
