// A steady frame of drawing allocates nothing, and the screenshot flags of the program.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "runtime/platform/avatar.h"
#include "runtime/pointer/pointer_line.h"
#include "runtime/render/particle_effect.h"
#include "runtime/scene/type_registry.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/heap/heap_counter.h"

using test::heap::allocations;
using test::heap::counting;

namespace {

using test::DrawTest;

// The tests of steady frames here share one pattern: a few frames to warm up, then twenty with the
// heap counter switched on, then checks that the frame had real content. This scene mixes an
// opaque and a see-through box, a light, text, particles, a pointer line and a fullscreen image.
TEST_F(DrawTest, ASteadyFrameOfDrawingAllocatesNothing) {
    h.content().material("lit", {{"color", {1, 0.4f, 0, 1}}, {"emission", {1, 0.4f, 0, 1}}});
    h.content().material("glass", {{"color", {1, 1, 1, 0.5f}}});
    start(test::box("a", "lit", {-1, 1.7f, 4}) + ", " + test::box("b", "glass", {1, 1.7f, 4}) + R"(,
          {"id": "lamp", "transform": {"position": [0, 3, 3]}, "components": [{"type": "Light", "kind": "spot"}]},
          {"id": "label", "transform": {"position": [0, 2.5, 4]}, "components": [{"type": "TextLabel", "text": "TAKE 1"}]},
          {"id": "boom", "transform": {"position": [0, 1, 3]},
           "components": [{"type": "ParticleEffect", "looping": true, "play_on_create": true}]},
          {"id": "hand", "components": [{"type": "PointerLine", "material": "lit"}]},
          {"id": "flash", "components": [{"type": "Canvas", "fullscreen": true}, {"type": "Image", "color": [1, 1, 1, 0.2]}]})");
    auto* line = test::object_named("hand")->get<rt::PointerLine>();
    // The test sets the ray by hand, and it stays set through all the frames below.
    line->has_ray = true;
    line->start = {0, 1.5f, 0.5f};
    line->end = {0, 1.7f, 4};
    renderer->set_overlay_text("frame 11.1 ms");
    // Buffers and caches may grow during these first frames; only what comes after them has to be
    // free of allocations.
    for (int i = 0; i < 3; ++i) {
        h.frames(1);
        draw();
    }
    // Reset before counting starts, so that nothing from the setup or the warm-up is included.
    allocations = 0;
    counting = true;
    // Only drawing is measured: the world is not advanced, and the pixels are not read back.
    for (int i = 0; i < 20; ++i) {
        context->bind();
        renderer->draw(h.engine().world(), width, height);
    }
    // Switched off before the checks, whose own allocations would otherwise be counted.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // An empty frame would allocate nothing either, so these counts prove that the drawing took
    // place.
    EXPECT_EQ(list().stats.meshes, 2u);
    EXPECT_EQ(list().stats.labels, 1u);
    EXPECT_EQ(list().stats.lines, 1u);
    EXPECT_GT(list().stats.quads, 20u);
}

TEST_F(DrawTest, ASteadyFrameOfTheFullLookAllocatesNothing) {
    // High quality: models, a skinned figure playing a clip, instanced copies, haze, beams, a
    // mirror ball and many lights.
    set_quality(rt::DrawQuality::high);
    test::GltfBuilder arm;
    const int glow = arm.material("skin", {1, 1, 1, 1}, {1, 1, 1, 1});
    // The last argument is the joint that moves the box, as an index into the list given to
    // skin(): 0 is the shoulder, 1 the elbow.
    arm.box({0, 0.5f, 0}, {0.3f, 1, 0.3f}, 0);
    arm.box({0, 1.5f, 0}, {0.3f, 1, 0.3f}, 1);
    arm.primitive(glow);
    const int mesh = arm.mesh("arm");
    const int shoulder = arm.node("shoulder", -1, {0, 0, 0});
    const int elbow = arm.node("elbow", shoulder, {0, 1, 0});
    arm.node("arm", -1, {0, 0, 0}, {}, mesh, arm.skin({shoulder, elbow}));
    // Each time has its own rotation: the elbow bends 1.5 radians by half a second and is back at
    // rest at one second, so the pose keeps changing while frames are counted.
    arm.rotation_clip("wave", elbow, {0, 0.5f, 1}, {rt::Quat{}, rt::angle_axis(1.5f, {0, 0, 1}), rt::Quat{}});
    std::string error;
    ASSERT_TRUE(arm.write(h.content().dir() / "models" / "arm.glb", error)) << error;
    h.content().material("grey", {{"color", {0.5, 0.5, 0.5, 1}}});
    std::string objects = R"({"id": "smoke", "components": [{"type": "Haze"}]},
        {"id": "ball", "transform": {"position": [0, 3, 4]},
         "components": [{"type": "Light", "kind": "mirror_ball", "intensity": 2, "spots": 200, "spot_angle": 3}]})";
    // Each round adds an animated arm, a spot light with a beam and a box, spread from x = -4 to
    // 3.8. The list above already has entries, so every addition starts with a comma.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i), x = std::to_string(-4 + 0.2f * static_cast<float>(i));
        objects += R"(, {"id": "fan)" + n + R"(", "transform": {"position": [)" + x + R"(, 0, 5], "scale": 0.3},
            "components": [{"type": "SkinnedMeshRenderer", "model": "arm"}, {"type": "Animator", "default_state": "wave"}]})";
        objects += R"(, {"id": "spot)" + n + R"(", "transform": {"position": [)" + x + R"(, 4, 6], "euler": [90, 0, 0]},
            "components": [{"type": "Light", "kind": "spot", "color": [1, 0.2, 0.1], "intensity": 2, "range": 6, "beam": 1}]})";
        objects += ", " + test::box("prop" + n, "grey", {-4 + 0.2f * static_cast<float>(i), 3, 7}, 0.15f);
    }
    start(objects);
    for (int i = 0; i < 3; ++i) {
        h.frames(1);
        draw();
    }
    allocations = 0;
    counting = true;
    for (int i = 0; i < 20; ++i) {
        // Unlike the first test, the world advances inside the counted loop, so animating the arms
        // must not allocate either.
        h.frames(1);
        context->bind();
        renderer->draw(h.engine().world(), width, height);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // 40 arms and 40 boxes make 80 meshes, and the two batches show that the arms share one call
    // and the boxes another, even though the arms are skinned.
    EXPECT_EQ(list().stats.meshes, 80u);
    EXPECT_EQ(list().stats.batches, 2u);
    EXPECT_GT(list().stats.beams, 20u);
    EXPECT_GT(list().stats.lights, 20u);
}

// A pose driver the test moves: the hands in front of the camera, fingers closing and opening.
class Waving_Driver : public rt::AvatarDriver {
public:
    // Counts updates and serves as the clock, so the movement is the same on every run.
    int frame = 0;
    // Fills in current_pose and then hands it to the avatar; the call at the end has to come after
    // the fields are set, or the avatar would be given the previous update's pose.
    void UpdateTransforms(rt::Avatar& avatar) override {
        const float t = static_cast<float>(frame++) * 0.1f;
        current_pose.head_rotation = rt::angle_axis(0.3f * std::sin(t), {0, 1, 0});
        current_pose.left_hand_position = {-0.35f, 1.55f + 0.05f * std::sin(t), 0.7f};
        current_pose.right_hand_position = {0.35f, 1.55f, 0.7f};
        for (rt::AvatarControllerPose* c : {&current_pose.left_controller, &current_pose.right_controller}) {
            c->active = true;
            // Shifts the sine from -1..1 into 0..1, from an open hand to a full squeeze.
            c->hand_trigger = 0.5f + 0.5f * std::sin(t);
            // The counter has already gone up here, so updates 1 to 9 point, 10 to 19 touch the
            // index trigger, and 20 starts pointing again. The counted frames thus include changes
            // of finger pose.
            c->touches = frame % 20 < 10 ? rt::avatar_touch_pointing : rt::avatar_touch_index;
        }
        update_transforms_from_pose(avatar);
    }
};
// Makes the type available to scenes under this name, which must match the behaviour in the scene
// below.
const rt::Registration<Waving_Driver> waving_driver("Waving_Driver");

TEST_F(DrawTest, AnAvatarIsDrawnAndASteadyFrameOfItAllocatesNothing) {
    // The avatar faces the camera from 1.5 m, mirrored by its object's scale as a mirror does.
    start(R"({"id": "image", "transform": {"position": [0, 0, 1.5], "scale": [1, 1, -1]},
              "components": [{"type": "Avatar", "user_id": "3"}], "behaviours": [{"type": "Waving_Driver"}]})");
    for (int i = 0; i < 3; ++i) {
        h.frames(1);
        draw();
    }
    // The probes come before the counted loop. That loop moves the avatar without reading pixels
    // back, so afterwards the positions would no longer match the picture.
    const rt::Avatar& avatar = *test::object_named("image")->get<rt::Avatar>();
    ASSERT_TRUE(avatar.shown());
    EXPECT_GT(at(avatar.head()->world_position()).brightness(), 150) << "the head";
    for (rt::Hand hand : {rt::Hand::left, rt::Hand::right}) {
        // The palm, a little behind the controller's point.
        const rt::SceneObject& palm = *avatar.hand(hand)->children()[0];
        EXPECT_GT(at(palm.world_position()).brightness(), 150) << "the hand " << static_cast<int>(hand);
    }
    EXPECT_LT(at(rt::Vec3{0, 1.2f, 1.5f}).brightness(), 30) << "nothing between the hands";
    // That is 2 + 32 = 34 at the least.
    EXPECT_GE(list().stats.meshes, 2u + 2 * 16u) << "head, visor, and palm and fifteen segments a hand";
    allocations = 0;
    counting = true;
    for (int i = 0; i < 20; ++i) {
        h.frames(1);
        context->bind();
        renderer->draw(h.engine().world(), width, height);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

// --- The program's --screenshot and --screenshot-every ---

struct PngSize {
    // Zeros stand for a file that is missing, too short or not a PNG.
    int width = 0, height = 0;
};

PngSize png_size(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    // A file of fewer than 24 bytes puts the stream in a failed state, which the check below
    // catches along with a file that did not open.
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(signature, signature + 8, head)) return {};
    // Joins four bytes, highest first: 0, 0, 0, 64 gives 64. The width starts at byte 16 and the
    // height at byte 20.
    auto be = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    return {be(16), be(20)};
}

// Returns the exit status, or -1 if the command did not end normally, so that cannot pass for an
// expected status. The arguments go through the shell unquoted, so paths must not contain spaces.
int run(const std::string& args) {
    const int status = std::system((std::string(RIFFBALL_BIN) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Screenshots, TheProgramWritesThePictureAndTheSeriesAskedFor) {
    test::TempDir dir;
    test::TestContent content(dir.path() / "content");
    content.scene_text(0, "s", R"({"objects": [{"id": "head", "tag": "MainCamera"}]})");
    // The program runs as a separate process and reads its content from disk, so everything must
    // be written before run().
    content.write_build_table();
    const auto shot = dir.path() / "shot.png";
    const auto series = dir.path() / "series";
    ASSERT_EQ(run("--headless --content " + content.dir().string() + " --data-dir " + dir.path().string() +
                  " --seconds 1 --screenshot " + shot.string() + " --size 64x48 --screenshot-every 0.25 " +
                  series.string()),
              0);
    EXPECT_EQ(png_size(shot).width, 64);
    EXPECT_EQ(png_size(shot).height, 48);
    // At 90 frames per second: frames 23, 45, 68 and 90 are the first at or past each quarter.
    for (const char* name : {"frame_000023.png", "frame_000045.png", "frame_000068.png", "frame_000090.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(png_size(series / name).width, 64);
    }
    // Exactly four pictures: one for each quarter of the single second, and none for the start.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(series), std::filesystem::directory_iterator()), 4);
}

// Status 2 means the flags were refused, and status 1 that the run itself failed.
TEST(Screenshots, BadPictureFlagsAreRefused) {
    test::TempDir dir;
    const std::string out = (dir.path() / "x.png").string();
    EXPECT_EQ(run("--headless --screenshot " + out), 2);  // no --seconds
    EXPECT_EQ(run("--headless --seconds 1 --screenshot " + out + " --size 64by48"), 2);
    EXPECT_EQ(run("--headless --seconds 1 --screenshot-every 0 " + dir.path().string()), 2);
    EXPECT_EQ(run("--headless --seconds 1 --screenshot-every 1"), 2);  // no folder
    EXPECT_FALSE(std::filesystem::exists(out));
    // A folder that cannot be made: a clear error and status 1.
    test::TempDir content_dir;
    test::TestContent content(content_dir.path() / "content");
    content.scene_text(0, "s", R"({"objects": []})");
    content.write_build_table();
    // An ordinary file takes the place of the folder, so creating a folder there fails whatever
    // the permissions are.
    test::write_file(dir.path() / "file", "x");
    // The flags and content are valid this time, so the only thing left to fail is the picture's
    // folder.
    EXPECT_EQ(run("--headless --content " + content.dir().string() + " --data-dir " + dir.path().string() +
                  " --seconds 0.1 --screenshot " + (dir.path() / "file" / "x.png").string()),
              1);
}

}  // namespace
