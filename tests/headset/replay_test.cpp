// The display's clock is the game's, and a recording of a headset session replays headless
// exactly: the same frame times (a missed refresh included), the same input, the recentering
// the device did, so the same game.
#include <fstream>

#include "game/core/score_mgr.h"
#include "runtime/headset/headset_loop.h"
#include "runtime/object/scene_object.h"
#include "runtime/time/clock.h"
#include "runtime/vr/input_replay.h"
#include "tests/headset/headset_fixture.h"

namespace {

using test::json;

class HeadsetClock : public test::HeadsetTest {};

// Checks at three display rates that the engine takes its target rate from the headset and that
// each frame advances the clock by the display's period.
TEST_F(HeadsetClock, TheDisplaysRateIsTheFrameRateAndItsPeriodEachFramesTime) {
    struct Case {
        double rate;
        int64_t period_ns;  // as the runtime rounds it
    };
    // The periods are whole nanoseconds: 1e9 / 72 is 13888888.9, rounded up to 13888889, while 1e9
    // / 90 and 1e9 / 120 round down.
    for (const Case c : {Case{72, 13888889}, Case{90, 11111111}, Case{120, 8333333}}) {
        SCOPED_TRACE(c.rate);
        script({{"refresh_rate", c.rate}});
        std::string error;
        auto backend = open(error);
        ASSERT_TRUE(backend) << error;
        const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend), 1);  // the welcome scene: no frame limit
        ASSERT_TRUE(engine);
        EXPECT_DOUBLE_EQ(headset->display_rate(), c.rate);
        std::string lost;
        rt::run_in_headset(*engine, *window, *headset, {.frames = 30}, lost);
        EXPECT_EQ(engine->clock().target_frame_rate(), static_cast<int>(c.rate));
        // The tolerance is tight enough to tell the rounded period from 1 / rate. At 72 Hz they
        // differ by about 0.11 ns a frame, or 3.3 ns over 30 frames, far above 1e-12 s.
        EXPECT_NEAR(engine->clock().real_time(), 30 * static_cast<double>(c.period_ns) * 1e-9, 1e-12);
        // Real time runs on unclamped, but the frame time is capped. With a cap of 0.0111 s, 72 Hz
        // frames of 13.9 ms read as the cap and 120 Hz frames of 8.3 ms stay as they are.
        EXPECT_FLOAT_EQ(engine->clock().unscaled_frame_time(),
                        std::min(static_cast<float>(static_cast<double>(c.period_ns) * 1e-9), engine->clock().max_frame_time()));
        // The engine owns the backend and is destroyed at the end of this pass, so the pointer
        // must not outlive it.
        headset = nullptr;
    }
}

// What both runs are compared on. The values must match to the last bit, so it holds the raw
// clock, ball and pose values without rounding.
struct Snapshot {
    uint64_t frame = 0;
    double game_time = 0;
    float frame_time = 0;
    rt::Vec3 ball;
    rt::VrPose head, hand;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(rt::Engine& engine) {
    Snapshot s;
    s.frame = engine.clock().frame_count();
    s.game_time = engine.clock().game_time();
    s.frame_time = engine.clock().frame_time();
    // Without a ball in the scene the position keeps its default, which is then the same in both
    // runs.
    if (const rt::SceneObject* ball = engine.world().find_with_tag("ball")) s.ball = ball->world_position();
    s.head = engine.vr().head_pose();
    s.hand = engine.vr().controller_pose(rt::Hand::right);
    return s;
}

TEST_F(HeadsetClock, ARecordedSessionReplaysHeadlessExactly) {
    // The controller's pose has to be in the script before the session opens, so a headless run
    // finds out first where the ball will be after 20 frames, when the trigger is pulled.
    const test::StageAim aim = test::stage_aim(20);
    const float yaw = 0.5f;
    // The events fall in different batches of the run below. The shot (20 to 24) and the head's
    // move (30) come before the first snapshot at 40 frames, and the missed refresh (45) falls
    // between those at 44 and 46. The head's turn of 0.5 rad about y is the quaternion (0, 0.247,
    // 0, 0.969).
    script({{"refresh_rate", 72},
            {"eye_size", {64, 64}},
            {"frames",
             {{{"frame", 0}, {"input", {{"/user/hand/right/input/aim/pose", test::xr_pose(aim.at_ball)}}}},
              {{"frame", 20}, {"input", {{"/user/hand/right/input/select/click", true}}}},
              {{"frame", 24}, {"input", {{"/user/hand/right/input/select/click", false}}}},
              {{"frame", 30}, {"head", {0.1, 0.05, -0.3, 0, std::sin(yaw / 2), 0, std::cos(yaw / 2)}}},
              {{"frame", 45}, {"late", 1}}}}});
    std::string error;
    auto backend = open(error);
    ASSERT_TRUE(backend) << error;
    const std::filesystem::path recording = file("input.jsonl");
    std::vector<Snapshot> played;
    {
        const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend), 5, recording);
        ASSERT_TRUE(engine);
        rt::HeadsetLoop loop(*engine, *window, *headset);
        auto run = [&](int frames) {
            // A fatal assert in a lambda leaves only the lambda. A failed step therefore adds no
            // snapshot, and the count checked after this block stops the test.
            for (int i = 0; i < frames; ++i) ASSERT_TRUE(loop.step());
            played.push_back(snapshot(*engine));
        };
        run(40);
        engine->vr().recenter();  // as the menu's recenter button would
        run(4);
        run(2);  // the late frame
        run(30);
        std::string lost;
        // Finishes the recording while the engine still lives; the file is read back below.
        ASSERT_TRUE(engine->finish_outputs(lost)) << lost;
    }
    ASSERT_EQ(played.size(), 4u);
    EXPECT_GT(played[0].ball.z, 0.0f);
    EXPECT_NE(played[0].ball, played[3].ball) << "the struck ball flies";
    EXPECT_FLOAT_EQ(played[2].frame_time, 0.0111f) << "a missed refresh is clamped like any stall";

    rt::RecordingClock clock;
    ASSERT_TRUE(rt::read_recording_clock(recording, clock));
    EXPECT_EQ(clock.frame_rate, 72);
    EXPECT_FALSE(clock.simulated);
    EXPECT_TRUE(clock.paced);
    // The recentering was done by the device, and the recording has to say so for the replay to
    // treat the poses the same way.
    EXPECT_TRUE(clock.device_origin);

    // Headless, on a simulated clock at the recording's rate: the same frames.
    Score_Mgr::take = 1;
    Score_Mgr::remaining_collectibles = 0;
    Score_Mgr::play_time = 0;
    Score_Mgr::free_time = 0;
    Score_Mgr::level = 0;
    Score_Mgr::balls_in_play = 0;
    Score_Mgr::level_to_load = 5;
    rt::EngineConfig config;
    config.content_dir = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content";
    config.store = rt::make_memory_store();
    config.audio_output = rt::AudioOutput::none;
    // Must equal the recording's rate, as a replay at another rate is refused.
    config.frame_rate = 72;
    config.vr.replay_file = recording;
    rt::Engine replay(std::move(config));
    ASSERT_TRUE(replay.start(0)) << replay.error();
    std::vector<Snapshot> replayed;
    // The same batches as in the live run, with the recentering after the same 40 frames, so that
    // snapshot i of one run belongs to snapshot i of the other.
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) replay.frame();
        replayed.push_back(snapshot(replay));
    };
    run(40);
    replay.vr().recenter();
    run(4);
    run(2);
    run(30);
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        // Exact comparison, floats included: a small drift in time or input would grow into a
        // different game.
        EXPECT_EQ(replayed[i].frame, played[i].frame);
        EXPECT_EQ(replayed[i].game_time, played[i].game_time);
        EXPECT_EQ(replayed[i].frame_time, played[i].frame_time);
        EXPECT_EQ(replayed[i].ball, played[i].ball);
        EXPECT_EQ(replayed[i].head, played[i].head);
        EXPECT_EQ(replayed[i].hand, played[i].hand);
    }
    // The head was moved to (0.1, 0.05, -0.3) at frame 30. Four frames after the recentering it
    // reads as the origin on all three axes, height included.
    EXPECT_NEAR(rt::length(played[1].head.position), 0.0f, 1e-4f) << "recentered on the moved head";
}

}  // namespace
