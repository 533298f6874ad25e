// The bindings file: what it refuses (naming the file, the profile and the field), and a profile
// added in it alone, with no code, driving every input the game reads.
#include "runtime/headset/bindings.h"
#include "runtime/headset/headset_actions.h"
#include "runtime/headset/headset_loop.h"
#include "tests/headset/headset_fixture.h"

namespace {

using test::json;

// Each case writes one faulty file and checks that reading fails with a message holding both the
// file's path and a fragment that points at the fault.
TEST(BindingsFile, RefusesWhatIsNotOneAndSaysWhere) {
    test::TempDir temp;
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    // Apart from the first three, the cases hold a well-formed list with a single fault in its one
    // profile, so the expected fragment can only come from that fault. Profiles are counted from
    // one in messages: the first entry of the list is "profile 1". To cover a new refusal, add a
    // row with one fault only.
    const Case cases[] = {
        {"not JSON", "{\"profiles\": [", "invalid JSON"},
        {"no list", R"({"profile": "/interaction_profiles/khr/simple_controller"})", "must hold {\"profiles\""},
        {"an empty list", R"({"profiles": []})", "lists no interaction profile"},
        {"a profile that is no path", R"({"profiles": [{"profile": "simple", "bindings": {}}]})", "profile 1: \"profile\" must be"},
        {"an unknown action", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
            "bindings": {"fire": "input/select/click"}}]})", "\"fire\" is not an action"},
        {"a path with capitals", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
            "bindings": {"trigger": "input/Select/click"}}]})", "\"trigger\" needs an input path"},
        {"a path above the hand", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
            "bindings": {"trigger": "/user/hand/left/input/select/click"}}]})", "\"trigger\" needs an input path"},
        {"a third hand", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
            "bindings": {"menu": {"middle": "input/menu/click"}}}]})", "not \"middle\""},
        {"a bad extension", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
            "extension": "touch", "bindings": {}}]})", "\"extension\" must name an OpenXR extension"},
        {"an unknown field", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
            "bindings": {}, "hands": 2}]})", "\"hands\" is not a field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = temp.path() / "bindings.json";
        test::write_file(file, c.text);
        // Fresh for every case, so a message left by the case before cannot satisfy the checks
        // below.
        std::vector<rt::headset::ProfileBindings> profiles;
        std::string error;
        EXPECT_FALSE(rt::headset::read_bindings(file, profiles, error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Reads the bindings the game ships with, so an edit to that file which drops one of the basic
// inputs fails here.
TEST(BindingsFile, TheShippedFileBindsThePointerTheTriggerAndTheMenuOfBothHands) {
    std::vector<rt::headset::ProfileBindings> profiles;
    std::string error;
    ASSERT_TRUE(rt::headset::read_bindings(std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content" / "vr" / "bindings.json",
                                           profiles, error))
        << error;
    ASSERT_FALSE(profiles.empty());
    // Order matters to this test: the simple controller must stay the first profile in the shipped
    // file, as the bindings looked through below are those of entry 0.
    EXPECT_EQ(profiles[0].profile, "/interaction_profiles/khr/simple_controller");
    std::vector<std::string> paths;
    // An action is stored as an index into action_table. Its name and the path are joined into one
    // string, such as "menu /user/hand/left/input/menu/click", so a single search checks both. The
    // paths carry the hand's prefix here, although the file must give them without it, as the
    // refused "path above the hand" shows.
    for (const rt::headset::Binding& b : profiles[0].bindings)
        paths.push_back(std::string(rt::headset::action_table[b.action].name) + " " + b.path);
    for (const char* wanted : {"pose /user/hand/left/input/aim/pose", "pose /user/hand/right/input/aim/pose",
                               "trigger /user/hand/right/input/select/click", "menu /user/hand/left/input/menu/click"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), wanted), paths.end()) << wanted;
}

class HeadsetBindings : public test::HeadsetTest {};

// Runs the game for ten frames on a profile that exists only in the test's own bindings file, then
// compares the buttons, touches and axes the game sees with the scripted input.
TEST_F(HeadsetBindings, AProfileAddedInTheFileAloneDrivesEveryInput) {
    const char* profile = "/interaction_profiles/riffball/test_controller";
    // A plain string binds the path on both hands; an object with "left" and "right" binds each
    // hand to its own path, or one hand alone, as for "menu" and "start". The trigger's value path
    // is bound twice: "trigger" makes a press of it and "trigger_value" keeps the amount. The grip
    // does the same with the squeeze.
    const json bindings = {{"profiles",
                            {{{"profile", "/interaction_profiles/khr/simple_controller"},
                              {"bindings", {{"pose", "input/aim/pose"}, {"trigger", "input/select/click"}}}},
                             {{"profile", profile},
                              {"bindings",
                               {{"pose", "input/aim/pose"},
                                {"trigger", "input/trigger/value"},
                                {"trigger_value", "input/trigger/value"},
                                {"trigger_touch", "input/trigger/touch"},
                                {"grip", "input/squeeze/value"},
                                {"grip_value", "input/squeeze/value"},
                                {"primary", {{"left", "input/x/click"}, {"right", "input/a/click"}}},
                                {"primary_touch", {{"left", "input/x/touch"}, {"right", "input/a/touch"}}},
                                {"secondary", {{"left", "input/y/click"}, {"right", "input/b/click"}}},
                                {"secondary_touch", {{"left", "input/y/touch"}, {"right", "input/b/touch"}}},
                                {"thumbstick", "input/thumbstick"},
                                {"thumbstick_click", "input/thumbstick/click"},
                                {"thumbstick_touch", "input/thumbstick/touch"},
                                {"menu", {{"left", "input/menu/click"}}},
                                {"start", {{"right", "input/system/click"}}},
                                {"thumb_rest_touch", "input/thumbrest/touch"},
                                {"touchpad_touch", "input/trackpad/touch"},
                                {"touchpad", "input/trackpad"}}}}}}};
    test::write_file(file("bindings.json"), bindings.dump(2));
    // Position, then quaternion, in OpenXR's space, where ahead is -z: 30 cm in front with no
    // rotation.
    const json held_pose = {0, 0, -0.3, 0, 0, 0, 1};
    // All input is set in frame 0 and no later entry changes it, so it still holds when the state
    // is read after the ten frames.
    script({{"profile", profile},
            {"frames",
             {{{"frame", 0},
               {"input",
                {{"/user/hand/left/input/aim/pose", held_pose},
                 {"/user/hand/right/input/aim/pose", held_pose},
                 {"/user/hand/right/input/trigger/value", 0.7},
                 {"/user/hand/right/input/a/click", true},
                 {"/user/hand/right/input/thumbstick/touch", true},
                 {"/user/hand/left/input/y/touch", true},
                 {"/user/hand/left/input/squeeze/value", 0.9},
                 {"/user/hand/left/input/thumbstick", {0.25, -0.5}},
                 {"/user/hand/left/input/menu/click", true},
                 {"/user/hand/right/input/system/click", true},
                 {"/user/hand/left/input/thumbrest/touch", true},
                 {"/user/hand/right/input/trackpad/touch", true},
                 {"/user/hand/right/input/trackpad", {-0.75, 0.5}}}}}}}});
    std::string error;
    // The file must be named here, since open() falls back to the shipped bindings when the
    // setting is empty. It must also be written before this call.
    auto backend = open(error, {.bindings_file = file("bindings.json")});
    ASSERT_TRUE(backend) << error;
    const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend), 1);
    ASSERT_TRUE(engine);
    std::string lost;
    // Sets `lost` if the session is lost. The check for an empty text comes first, because the
    // input below would mean nothing after a session that broke off.
    rt::run_in_headset(*engine, *window, *headset, {.frames = 10}, lost);
    ASSERT_EQ(lost, "");
    ASSERT_FALSE(report("profile").empty());
    // The last "profile" line of the report counts, as the profile may be reported more than once.
    EXPECT_EQ(report("profile").back()["profile"], profile);

    using rt::Button;
    using rt::bit;
    const rt::VrInput& in = engine->vr().input();
    // Both hands were given an aim pose, and that is what makes a controller active; the simple
    // controller's test below has a press without a pose and expects an inactive one.
    EXPECT_EQ(in.active, rt::left_hand_controller | rt::right_hand_controller);
    // A pull past half is a press; a press is a touch and a finger near; a touch on the stick
    // is a thumb near the face.
    EXPECT_EQ(in.right.held, bit(Button::trigger) | bit(Button::primary) | bit(Button::start));
    // The script touches only the stick and the touchpad on this hand. The trigger and primary
    // bits come from their presses: a pull of 0.7 and a click. Start is held as well but adds no
    // touch.
    EXPECT_EQ(in.right.touched,
              bit(Button::trigger) | bit(Button::primary) | bit(Button::thumbstick) | bit(Button::touchpad));
    // Nearness is kept for the trigger and the stick. The pressed primary button and the touched
    // pad set no bit of their own here.
    EXPECT_EQ(in.right.near_touched, bit(Button::trigger) | bit(Button::thumbstick));
    // The axis keeps the scripted 0.7; passing the press threshold does not round it up to 1.
    EXPECT_FLOAT_EQ(in.right.axes[static_cast<size_t>(rt::Axis::trigger)], 0.7f);
    // A squeeze of 0.9 is past half, so the grip counts as held, while its axis below still reads
    // 0.9.
    EXPECT_EQ(in.left.held, bit(Button::grip) | bit(Button::menu));
    // Unlike the right trigger's press, the presses of the grip and the menu button add no touch.
    // Both bits come from scripted touches.
    EXPECT_EQ(in.left.touched, bit(Button::secondary) | bit(Button::thumb_rest));
    // No touch of the left stick is scripted, yet the thumb counts as near. What the script gives
    // this thumb is a touch on Y, one on the thumb rest and a deflected stick.
    EXPECT_EQ(in.left.near_touched, bit(Button::thumbstick));
    EXPECT_FLOAT_EQ(in.left.axes[static_cast<size_t>(rt::Axis::grip)], 0.9f);
    EXPECT_FLOAT_EQ(in.left.axes[static_cast<size_t>(rt::Axis::thumbstick_x)], 0.25f);
    // The stick's y keeps its sign, unlike the pose's z, which is turned round on the way into the
    // game.
    EXPECT_FLOAT_EQ(in.left.axes[static_cast<size_t>(rt::Axis::thumbstick_y)], -0.5f);
    // Bound for this hand but not scripted, so it rests at zero. The right hand's 0.7 must not
    // leak across.
    EXPECT_FLOAT_EQ(in.left.axes[static_cast<size_t>(rt::Axis::trigger)], 0.0f);
    EXPECT_FLOAT_EQ(in.right.axes[static_cast<size_t>(rt::Axis::touchpad_x)], -0.75f);
    EXPECT_FLOAT_EQ(in.right.axes[static_cast<size_t>(rt::Axis::touchpad_y)], 0.5f);
    EXPECT_FLOAT_EQ(in.right.axes[static_cast<size_t>(rt::Axis::thumbstick_x)], 0.0f) << "the touchpad is not the stick";
    // The scripted z of -0.3 reads +0.3 here, because ahead is +z in the game.
    EXPECT_NEAR(in.left.pose.position.z, 0.3f, 1e-6f) << "30 cm ahead";
}

// The simple controller has a click and no analog trigger, so the axis has to be made from the
// press: true becomes 1.0.
TEST_F(HeadsetBindings, TheSimpleControllersPressIsAFullPull) {
    // Only the click is scripted. With no aim pose the controller counts as inactive, but its
    // button must still reach the game.
    script({{"frames", {{{"frame", 0}, {"input", {{"/user/hand/left/input/select/click", true}}}}}}});
    std::string error;
    // No bindings file is given, so open() uses the shipped one. The left hand is asked for so
    // that the check on the dominant hand has a chosen value to find.
    auto backend = open(error, {.hand = rt::Hand::left});
    ASSERT_TRUE(backend) << error;
    const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend), 1);
    ASSERT_TRUE(engine);
    std::string lost;
    rt::run_in_headset(*engine, *window, *headset, {.frames = 10}, lost);
    const rt::VrRuntime& vr = engine->vr();
    EXPECT_TRUE(vr.held(rt::Hand::left, rt::Button::trigger));
    EXPECT_FLOAT_EQ(vr.axis(rt::Hand::left, rt::Axis::trigger), 1.0f);
    EXPECT_EQ(vr.dominant_hand(), rt::Hand::left) << "the settings' hand: OpenXR has none";
    EXPECT_FALSE(vr.controller_active(rt::Hand::left)) << "an untracked controller";
}

}  // namespace
