// A whole session in the headset: the test runtime begins it, gives focus, the game draws both
// eyes (their pictures checked), a scripted trigger press strikes the ball, focus goes and comes
// back (a tethered headset type pauses the game meanwhile), the game and then the runtime
// recenter, and the runtime ends the session.
#include <stb_image.h>

#include <cmath>

#include "game/stage/ball_hit.h"
#include "runtime/audio/audio.h"
#include "runtime/headset/headset_loop.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/time/clock.h"
#include "tests/headset/headset_fixture.h"

namespace {

using test::json;

constexpr float pi = 3.14159265f;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool load(const std::filesystem::path& file) {
        int channels = 0;
        stbi_uc* p = stbi_load(file.c_str(), &width, &height, &channels, 4);
        if (!p) return false;
        rgba.assign(p, p + static_cast<size_t>(width) * height * 4);
        stbi_image_free(p);
        return true;
    }
    // Pixels brighter than the clear colour's near black: the stage, not the empty view.
    double lit_share() const {
        size_t lit = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 60;
        return static_cast<double>(lit) / static_cast<double>(rgba.size() / 4);
    }
};

class HeadsetSession : public test::HeadsetTest {};

TEST_F(HeadsetSession, StartsFocusesDrawsBothEyesStrikesPausesRecentersAndEndsWhenTheRuntimeAsks) {
    const test::StageAim aim = test::stage_aim(50);
    ASSERT_NE(aim.at_ball.rotation, rt::Quat{}) << "no ball in the stage";
    const float yaw = 40 * pi / 180;
    const json moved_head = {0.3, 0.1, -0.2, 0, std::sin(yaw / 2), 0, std::cos(yaw / 2)};
    script({{"eye_size", {256, 256}},
            {"frames",
             {{{"frame", 0}, {"input", {{"/user/hand/right/input/aim/pose", test::xr_pose(aim.at_ball)}}}},
              {{"frame", 40}, {"capture", "eyes"}},
              {{"frame", 50}, {"input", {{"/user/hand/right/input/select/click", true}}}},
              {{"frame", 55}, {"input", {{"/user/hand/right/input/select/click", false}}}},
              {{"frame", 80}, {"state", "visible"}},
              {{"frame", 100}, {"state", "focused"}},
              {{"frame", 110}, {"head", moved_head}},
              {{"frame", 130}, {"recenter", true}},
              {{"frame", 150}, {"exit", true}}}}});
    std::string error;
    auto backend = open(error);
    ASSERT_TRUE(backend) << error;
    const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend));
    ASSERT_TRUE(engine);
    EXPECT_DOUBLE_EQ(headset->display_rate(), 90);
    auto run = [&](uint64_t frames) {
        std::string lost;
        rt::run_in_headset(*engine, *window, *headset, {.frames = frames}, lost);
        EXPECT_EQ(lost, "");
    };

    // Focused: input and VR focus, the desktop model reported, both hands' profile bound.
    run(60);
    const rt::VrRuntime& vr = engine->vr();
    EXPECT_TRUE(vr.input_focus());
    EXPECT_TRUE(vr.vr_focus());
    EXPECT_EQ(vr.headset_type(), 4096);
    EXPECT_EQ(vr.pointer_hand(), rt::Hand::right);
    EXPECT_TRUE(vr.controller_active(rt::Hand::right));
    EXPECT_FALSE(vr.controller_active(rt::Hand::left)) << "the script tracks the right hand only";
    EXPECT_EQ(engine->clock().frame_count(), 60u);
    EXPECT_EQ(engine->clock().target_frame_rate(), 90) << "the display's rate";
    EXPECT_FLOAT_EQ(engine->clock().frame_time(), 0.0111f) << "the stage's maximum frame time holds paced frames";

    // Struck by the scripted press.
    const rt::SceneObject* ball = engine->world().find_with_tag("ball");
    ASSERT_TRUE(ball);
    const Ball_Hit* hit = ball->get<Ball_Hit>();
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->is_ball_hit) << "the trigger press while pointing at the ball strikes it";
    const rt::RigidBody* body = ball->get<rt::RigidBody>();
    ASSERT_TRUE(body);
    EXPECT_GT(rt::length(body->velocity()), 1.0f);

    // Both eyes drawn at frame 40: the stage in each, a little apart.
    Picture left, right;
    ASSERT_TRUE(left.load(file("eyes_left.png")));
    ASSERT_TRUE(right.load(file("eyes_right.png")));
    EXPECT_EQ(left.width, 256);
    EXPECT_EQ(right.height, 256);
    EXPECT_GT(left.lit_share(), 0.3);
    EXPECT_GT(right.lit_share(), 0.3);
    EXPECT_NEAR(left.lit_share(), right.lit_share(), 0.1) << "the same view from two eyes";
    EXPECT_NE(left.rgba, right.rgba) << "the eyes stand 64 mm apart";

    // Visible without focus: a tethered type pauses time and sound.
    run(30);
    EXPECT_FALSE(vr.input_focus());
    EXPECT_TRUE(vr.vr_focus());
    EXPECT_EQ(engine->clock().time_scale(), 0.0f);
    EXPECT_TRUE(engine->audio().paused());
    const double paused_at = engine->clock().game_time();
    run(5);
    EXPECT_EQ(engine->clock().game_time(), paused_at);

    // Focused again: the game goes on.
    run(15);
    EXPECT_TRUE(vr.input_focus());
    EXPECT_EQ(engine->clock().time_scale(), 1.0f);
    EXPECT_FALSE(engine->audio().paused());
    EXPECT_GT(engine->clock().game_time(), paused_at);

    // The game recenters on the moved head: the local space is made anew there (yaw only).
    run(10);  // frame 120: the head stands moved
    EXPECT_NEAR(vr.head_pose().position.x, 0.3f, 1e-4f);
    EXPECT_NEAR(vr.head_pose().position.z, 0.2f, 1e-4f) << "OpenXR's -z ahead is the game's +z";
    engine->vr().recenter();
    run(1);
    EXPECT_NEAR(rt::length(vr.head_pose().position), 0.0f, 1e-4f);
    EXPECT_NEAR(std::abs(vr.head_pose().rotation.w), 1.0f, 1e-4f);
    const std::vector<json> spaces = report("space");
    ASSERT_FALSE(spaces.empty());
    const json& local = spaces.back();
    EXPECT_EQ(local["type"], 2) << "a local space";
    EXPECT_NEAR(local["offset"][0].get<double>(), 0.3, 1e-4);
    EXPECT_NEAR(local["offset"][2].get<double>(), -0.2, 1e-4);
    EXPECT_NEAR(local["offset"][4].get<double>(), std::sin(yaw / 2), 1e-4);

    // The runtime recenters by itself: the game's space starts over from its new local space,
    // which stands at the head as well.
    run(15);
    EXPECT_EQ(report("space").size(), spaces.size() + 1);
    EXPECT_NEAR(report("space").back()["offset"][0].get<double>(), 0.0, 1e-6);
    EXPECT_NEAR(rt::length(vr.head_pose().position), 0.0f, 1e-4f);

    // The runtime ends the session: the game quits cleanly.
    run(0);
    EXPECT_TRUE(engine->quit_requested());
    EXPECT_EQ(engine->exit_status(), 0);
    std::vector<std::string> states;
    for (const json& s : report("state")) states.push_back(s["state"]);
    const std::vector<std::string> expected{"IDLE", "READY", "SYNCHRONIZED", "VISIBLE", "FOCUSED", "VISIBLE", "FOCUSED",
                                            "VISIBLE", "SYNCHRONIZED", "STOPPING", "IDLE", "EXITING"};
    EXPECT_EQ(states, expected);
    // Every frame shown was handed over with both eyes; none was refused.
    EXPECT_TRUE(report("error").empty()) << report("error").front().dump();
    size_t shown = 0;
    for (const json& f : report("frame")) {
        const std::string state = f["state"];
        if (state == "VISIBLE" || state == "FOCUSED") {
            EXPECT_EQ(f["layers"], 1) << f.dump();
            EXPECT_EQ(f["views"], 2) << f.dump();
            ++shown;
        }
    }
    EXPECT_GT(shown, 140u);
    ASSERT_EQ(report("capture").size(), 1u);
    EXPECT_TRUE(report("capture")[0]["ok"].get<bool>());
}

TEST_F(HeadsetSession, ALostInstanceIsReportedAndEndsTheGameWithStatusOne) {
    script({{"frames", {{{"frame", 30}, {"lose_instance", true}}}}});
    std::string error;
    auto backend = open(error);
    ASSERT_TRUE(backend) << error;
    const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend));
    ASSERT_TRUE(engine);
    std::string lost;
    rt::run_in_headset(*engine, *window, *headset, {}, lost);
    EXPECT_NE(lost.find("OpenXR runtime"), std::string::npos) << lost;
    EXPECT_TRUE(engine->quit_requested());
    EXPECT_EQ(engine->exit_status(), 1);
    EXPECT_LT(engine->clock().frame_count(), 40u);
}

TEST_F(HeadsetSession, TheGamesQuitEndsTheSessionThroughTheRuntime) {
    script({});
    std::string error;
    auto backend = open(error);
    ASSERT_TRUE(backend) << error;
    const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend));
    ASSERT_TRUE(engine);
    std::string lost;
    rt::run_in_headset(*engine, *window, *headset, {.frames = 10}, lost);
    engine->vr().show_quit_confirmation();  // the menu's quit button
    rt::run_in_headset(*engine, *window, *headset, {.frames = 20}, lost);
    EXPECT_EQ(lost, "");
    EXPECT_TRUE(engine->quit_requested());
    EXPECT_EQ(engine->exit_status(), 0);
    ASSERT_EQ(report("exit_requested").size(), 1u);
    EXPECT_EQ(report("exit_requested")[0]["by"], "game");
    EXPECT_EQ(report("state").back()["state"], "EXITING");
}

}  // namespace
