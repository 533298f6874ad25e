// The VR runtime: recentering, one snapshot per frame, the choice of the pointer controller,
// the start-up reading and the requests the game makes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "runtime/scene/type_registry.h"
#include "runtime/vr/scripted_vr.h"
#include "runtime/vr/vr.h"
#include "tests/runtime/probe.h"
#include "tests/support/test_engine.h"
#include "tests/support/expect_math.h"

namespace {

using rt::Button;
using rt::Hand;
using rt::Quat;
using rt::Vec3;
using rt::VrPose;

constexpr float degrees = 3.14159265358979f / 180.0f;

using test::expect_near;

// The product applies roll first, then pitch, then yaw about the vertical axis. Taking the yaw off
// from the left therefore leaves exactly head_rotation(0, pitch, roll), which the recentering test
// relies on.
Quat head_rotation(float yaw, float pitch, float roll) {
    return rt::angle_axis(yaw * degrees, {0, 1, 0}) * rt::angle_axis(pitch * degrees, {1, 0, 0}) *
           rt::angle_axis(roll * degrees, {0, 0, 1});
}

// A VR runtime on a scripted backend, without an engine.
struct Rig {
    // Must stay declared before vr: members are initialised in this order, and vr takes ownership
    // of the pointer. It is valid for as long as the Rig is.
    rt::ScriptedVr* script = new rt::ScriptedVr;
    rt::VrRuntime vr{std::unique_ptr<rt::VrBackend>(script)};
};

struct RecenterCase {
    const char* what;
    Vec3 head_position;
    float yaw, pitch, roll;  // degrees
};

// Recentering takes away the head's position and its yaw but keeps pitch and roll, so the floor
// stays level. The same change has to apply to the head, the eye and both controllers, or the
// hands would drift away from the head.
TEST(VrRecenter, MakesTheHeadPositionAndFacingTheOriginForHeadAndControllers) {
    // Looking straight down is the hard case: at a pitch of 90 the forward axis is vertical and
    // has no heading of its own, yet the yaw of 30 must still be found and removed.
    const RecenterCase cases[] = {
        {"level, turned", {1.5f, 1.7f, -2}, 70, 0, 0},
        {"turned the other way", {-0.3f, 1.2f, 0.4f}, -135, 0, 0},
        {"tilted and rolled: only the yaw goes", {0, 1.6f, 1}, 40, 30, -20},
        {"looking straight down", {2, 1.8f, 2}, 30, 90, 0},
        {"facing backwards", {0, 1, 0}, 180, -10, 0},
    };
    for (const RecenterCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const Quat head = head_rotation(c.yaw, c.pitch, c.roll);
        // The heading alone, used to place the controllers relative to where the head faces and
        // not to where it tilts.
        const Quat yaw = rt::angle_axis(c.yaw * degrees, {0, 1, 0});
        // The right controller half a metre ahead of the head, a little right and down, in the
        // direction the head faces; the left one held as the head is.
        rig.script->next.head = {c.head_position, head};
        rig.script->next.centre_eye_rotation = head;
        rig.script->set_pose(Hand::right, {c.head_position + yaw * Vec3{0.2f, -0.3f, 0.5f}, yaw});
        rig.script->set_pose(Hand::left, {c.head_position + yaw * Vec3{-0.2f, 0, 0}, head});
        rig.vr.read_frame(0);

        rig.vr.recenter();
        // Objects that read the pose earlier in the frame must agree with those that read it
        // later, so the new origin waits for the next read_frame.
        expect_near(rig.vr.head_pose().position, c.head_position);  // this frame's snapshot stays

        rig.vr.read_frame(0);
        const VrPose h = rig.vr.head_pose();
        expect_near(h.position, {0, 0, 0});
        // What is left of the head's rotation is its tilt and roll, facing +z.
        const Quat untilted = head_rotation(0, c.pitch, c.roll);
        // Forward and up together fix a rotation. Comparing them avoids comparing quaternions,
        // where q and -q stand for the same rotation but differ in each component that is not
        // zero.
        expect_near(h.rotation * Vec3{0, 0, 1}, untilted * Vec3{0, 0, 1});
        expect_near(h.rotation * Vec3{0, 1, 0}, untilted * Vec3{0, 1, 0});
        expect_near(rig.vr.centre_eye_rotation() * Vec3{0, 0, 1}, untilted * Vec3{0, 0, 1});
        // The raw position was the head's plus the turned offset, so taking off the head's
        // position and undoing the yaw gives the plain offset back.
        expect_near(rig.vr.controller_pose(Hand::right).position, {0.2f, -0.3f, 0.5f});
        expect_near(rig.vr.controller_pose(Hand::right).rotation * Vec3{0, 0, 1}, {0, 0, 1});
        expect_near(rig.vr.controller_pose(Hand::left).position, {-0.2f, 0, 0});
        // The left controller was given the head's full rotation, so it must keep the same tilt
        // and roll as the head.
        expect_near(rig.vr.controller_pose(Hand::left).rotation * Vec3{0, 1, 0}, untilted * Vec3{0, 1, 0});

        // Later readings keep the origin: a step forward in the old facing is a step along +z.
        rig.script->next.head.position = c.head_position + yaw * Vec3{0, 0, 1};
        rig.vr.read_frame(0);
        // The raw head moved one metre along the direction it used to face. With the origin still
        // in place, that reads as one metre along +z.
        expect_near(rig.vr.head_pose().position, {0, 0, 1});

        // Recentering again where the head stands now moves the origin there, not further.
        rig.vr.recenter();
        // No frame is read between the two calls, so the snapshot still has the head at z = 1.
        // Adding that to the origin a second time would put the head at z = -1 after the next
        // read.
        rig.vr.recenter();
        rig.vr.read_frame(0);
        expect_near(rig.vr.head_pose().position, {0, 0, 0});
        // The controller did not move. It was 0.5 ahead of the old origin, and the new origin is 1
        // ahead of the old one, so it is now 0.5 - 1 = -0.5.
        expect_near(rig.vr.controller_pose(Hand::right).position, {0.2f, -0.3f, -0.5f});
    }
}

// raw_pose turns a pose measured from the recentered origin into the one a backend would report. A
// script can then place a hand where the game should see it, whatever the origin is. The round
// trip through read_frame must give the wanted pose back.
TEST(VrRecenter, RawPoseIsTheInverseOfTheOrigin) {
    Rig rig;
    rig.script->next.head = {{1, 1.7f, 2}, head_rotation(50, 10, 0)};
    rig.vr.read_frame(0);
    rig.vr.recenter();
    const VrPose wanted{{0.1f, -0.2f, 0.6f}, head_rotation(-20, 15, 5)};
    rig.script->set_pose(Hand::left, rig.vr.raw_pose(wanted));
    rig.vr.read_frame(0);
    const VrPose got = rig.vr.controller_pose(Hand::left);
    expect_near(got.position, wanted.position);
    expect_near(got.rotation * Vec3{0, 0, 1}, wanted.rotation * Vec3{0, 0, 1});
    expect_near(got.rotation * Vec3{0, 1, 0}, wanted.rotation * Vec3{0, 1, 0});
}

struct PointerHandCase {
    rt::ControllerSet active;
    Hand dominant;
    Hand pointer;
    bool left_active, right_active, remotes;
};

TEST(VrControllers, ThePointerIsTheDominantHandsControllerOrTheOnlyActiveOne) {
    using rt::left_hand_controller, rt::right_hand_controller, rt::left_tracked_remote, rt::right_tracked_remote;
    const rt::ControllerSet both = left_hand_controller | right_hand_controller;
    // With both controllers active the dominant hand points, and the right one does when no hand
    // is dominant. With one active, that one points whatever the setting, and with none there is
    // no pointer. A single tracked remote is enough for remotes to be true, even beside a hand
    // controller.
    const PointerHandCase cases[] = {
        {both, Hand::right, Hand::right, true, true, false},
        {both, Hand::left, Hand::left, true, true, false},
        {both, Hand::none, Hand::right, true, true, false},
        {left_hand_controller, Hand::right, Hand::left, true, false, false},
        {right_hand_controller, Hand::left, Hand::right, false, true, false},
        {left_tracked_remote, Hand::none, Hand::left, true, false, true},
        {right_tracked_remote, Hand::right, Hand::right, false, true, true},
        {left_hand_controller | right_tracked_remote, Hand::left, Hand::left, true, true, true},
        {0, Hand::right, Hand::none, false, false, false},
    };
    for (const PointerHandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << ", dominant " << static_cast<int>(c.dominant));
        Rig rig;
        rig.script->next.active = c.active;
        rig.script->next.dominant_hand = c.dominant;
        rig.vr.read_frame(0);
        EXPECT_EQ(rig.vr.pointer_hand(), c.pointer);
        EXPECT_EQ(rig.vr.controller_active(Hand::left), c.left_active);
        EXPECT_EQ(rig.vr.controller_active(Hand::right), c.right_active);
        EXPECT_EQ(rig.vr.tracked_remotes_in_use(), c.remotes);
        // The setting is reported as it was given, even where the pointer goes to the other hand.
        EXPECT_EQ(rig.vr.dominant_hand(), c.dominant);
    }
}

TEST(VrSnapshot, EveryBehaviourInAFrameReadsTheSameValues) {
    // The journal is shared between tests, so notes left by an earlier one have to go.
    test::journal().clear();
    test::EngineHarness h;
    h.content().scene_text(0, "fixture", R"({"objects": [
        {"id": "first", "behaviours": [{"type": "Probe", "label": "first"}]},
        {"id": "second", "behaviours": [{"type": "Probe", "label": "second"}]}
    ]})");
    ASSERT_TRUE(h.start(0));
    // Runs one frame before the hooks are set. The probes' frame count is then 2 in the first of
    // the four frames below, which is where the numbers in the journal come from.
    h.frames(1);

    // `first` changes the script in the middle of a frame; `second`, later in the same frame,
    // must still read what the frame began with.
    auto read = [](test::Probe& p) {
        const rt::VrRuntime& vr = rt::vr();
        p.note(rt::cat(vr.controller_pose(Hand::right).position.x, vr.held(Hand::right, Button::trigger) ? " held" : "",
                       vr.pressed(Hand::right, Button::trigger) ? " pressed" : "",
                       vr.released(Hand::right, Button::trigger) ? " released" : "", " ",
                       vr.axis(Hand::right, rt::Axis::trigger)));
    };
    // The change comes after its own reading, so `first` notes the old values and `second` would
    // be the one to notice a change within the frame.
    test::object_named("first")->get<test::Probe>()->on_frame_do = [&](test::Probe& p) {
        read(p);
        const bool press = p.frames == 2 || p.frames == 3;
        h.input()->set_pose(Hand::right, {{static_cast<float>(p.frames), 0, 0}, {}});
        h.input()->set_button(Hand::right, Button::trigger, press);
        h.input()->set_axis(Hand::right, rt::Axis::trigger, press ? 1.0f : 0.0f);
    };
    test::object_named("second")->get<test::Probe>()->on_frame_do = read;
    test::journal().clear();
    h.frames(4);
    // Each frame shows what was set in the frame before. Frame 2 reads the initial zeros and sets
    // x = 2 with the trigger down; frame 3 shows that as a new press and frame 4 as a plain hold.
    // The release made in frame 4 shows in frame 5. Pressed and released therefore each last one
    // frame, for both objects.
    EXPECT_EQ(test::journal_of(),
              "first:0 0 second:0 0 "
              "first:2 held pressed 1 second:2 held pressed 1 "
              "first:3 held 1 second:3 held 1 "
              "first:4 released 0 second:4 released 0");
}

// Reads the VR runtime when it is created, before any frame has run.
struct StartUpReading {
    // No case uses -1, so this value still standing means on_create did not run. The hand could
    // not show that, since one case expects Hand::none.
    int32_t headset_type = -1;
    Hand hand = Hand::none;
} start_up;

class VrStartUpReader : public rt::Behaviour {
public:
    // The engine creates the behaviour from the scene, so the reading goes into a variable of this
    // file, where the test can find it.
    void on_create() override { start_up = {rt::vr().headset_type(), rt::vr().dominant_hand()}; }
};
// Registers the type while the program's static objects are set up, under the name the scene below
// gives as its "type".
const rt::Registration<VrStartUpReader> start_up_reader_type("VrStartUpReader");

TEST(VrSnapshot, TheFirstScenesCreationAlreadyReadsTheSettings) {
    struct Case {
        int32_t headset_type;
        Hand hand;
    };
    for (const Case c : {Case{4097, Hand::left}, Case{3, Hand::none}, Case{0, Hand::right}}) {
        SCOPED_TRACE(c.headset_type);
        // Clears the last case's reading so that it cannot pass for this one's.
        start_up = {};
        test::EngineHarness h;
        h.vr.headset_type = c.headset_type;
        h.vr.dominant_hand = c.hand;
        h.content().scene_text(0, "fixture", R"({"objects": [{"id": "reader", "behaviours": [{"type": "VrStartUpReader"}]}]})");
        // No frame is run after the start, so the values must already be in place while the first
        // scene's objects are being created.
        ASSERT_TRUE(h.start(0));
        EXPECT_EQ(start_up.headset_type, c.headset_type);
        EXPECT_EQ(start_up.hand, c.hand);
    }
    EXPECT_TRUE(rt::is_desktop_headset(4097));
    EXPECT_FALSE(rt::is_standalone_headset(4097));
    EXPECT_TRUE(rt::is_standalone_headset(3));
    // 0 belongs to neither kind, so code must not take "not a desktop headset" to mean standalone.
    EXPECT_FALSE(rt::is_desktop_headset(0) || rt::is_standalone_headset(0));
}

// Keeps what the game asked of the platform.
class RequestSpy : public rt::ScriptedVr {
public:
    // -2 differs both from the runtime's initial -1 and from the levels set in the test, so the
    // spy shows whether it was called and with what.
    int32_t cpu = -2, gpu = -2;
    int quit_confirmations = 0;
    void set_performance_levels(int32_t c, int32_t g) override {
        cpu = c;
        gpu = g;
    }
    void show_quit_confirmation() override { ++quit_confirmations; }
};

TEST(VrRequests, PerformanceLevelsAndTheQuitConfirmationAreKeptAndPassedOn) {
    // The runtime owns the spy; this pointer is for looking at what arrived and is good while vr
    // lives.
    auto* spy = new RequestSpy;
    rt::VrRuntime vr{std::unique_ptr<rt::VrBackend>(spy)};
    EXPECT_EQ(vr.cpu_level(), -1);
    EXPECT_EQ(vr.gpu_level(), -1);
    vr.set_cpu_level(2);
    EXPECT_EQ(spy->cpu, 2);
    // The two levels travel in one call, so setting the first passes the other on as -1, meaning
    // the game has not set it yet.
    EXPECT_EQ(spy->gpu, -1);
    vr.set_gpu_level(3);
    EXPECT_EQ(vr.cpu_level(), 2);
    EXPECT_EQ(vr.gpu_level(), 3);
    // Setting the GPU level must repeat the CPU level chosen earlier, not reset it.
    EXPECT_EQ(spy->cpu, 2);
    EXPECT_EQ(spy->gpu, 3);

    EXPECT_EQ(vr.quit_confirmations_shown(), 0);
    vr.show_quit_confirmation();
    vr.show_quit_confirmation();
    EXPECT_EQ(vr.quit_confirmations_shown(), 2);
    // The runtime's own count and the backend's must agree: each request is passed on, and repeats
    // are not merged. The desktop backend relies on this, since there a second request confirms
    // quitting.
    EXPECT_EQ(spy->quit_confirmations, 2);
    EXPECT_EQ(vr.scripted(), spy);
}

TEST(VrRequests, FocusTouchesAndNearTouchesAreRead) {
    Rig rig;
    rig.script->next.input_focus = false;
    rig.script->next.vr_focus = true;
    rig.script->next.left.touched = rt::bit(Button::thumbstick);
    rig.script->next.left.near_touched = rt::bit(Button::trigger);
    rig.script->set_axis(Hand::left, rt::Axis::thumbstick_y, -0.5f);
    rig.vr.read_frame(0);
    EXPECT_FALSE(rig.vr.input_focus());
    EXPECT_TRUE(rig.vr.vr_focus());
    EXPECT_TRUE(rig.vr.touched(Hand::left, Button::thumbstick));
    EXPECT_FALSE(rig.vr.touched(Hand::right, Button::thumbstick));
    // A finger near the trigger is not a touch. The two sets are kept apart, and the near one is
    // read through near_touched.
    EXPECT_FALSE(rig.vr.touched(Hand::left, Button::trigger));
    EXPECT_TRUE(rig.vr.near_touched(Hand::left, Button::trigger));
    EXPECT_FLOAT_EQ(rig.vr.axis(Hand::left, rt::Axis::thumbstick_y), -0.5f);
    // Hand::none is a valid argument that reads as zero and as not touched, so a caller can pass
    // on the result of pointer_hand without checking it when no controller is active.
    EXPECT_FLOAT_EQ(rig.vr.axis(Hand::none, rt::Axis::thumbstick_y), 0);
    EXPECT_FALSE(rig.vr.touched(Hand::none, Button::thumbstick));
}

}  // namespace
