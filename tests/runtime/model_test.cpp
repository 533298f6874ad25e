// Models read from glTF files, without drawing: the turn into the game's space, the hierarchy,
// baked clips, what a broken file is told; and animators playing a model's clips.
#include <gtest/gtest.h>

#include <string>

#include "runtime/anim/animation.h"
#include "runtime/anim/animator.h"
#include "runtime/base/log.h"
#include "runtime/render/model.h"
#include "runtime/render/renderer.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/test_engine.h"

namespace {

constexpr float quarter = 3.14159265f / 2;

// A root at glTF (1, 2, 3) turned a quarter about glTF's y, with a child 1 m along the root's z;
// the child's box spins a quarter about its z over 2 s in clip "spin".
std::shared_ptr<const rt::Model> load(test::GltfBuilder& b, std::string& error) {
    test::TempDir dir;
    if (!b.write(dir.path() / "m.glb", error)) return nullptr;
    return rt::load_model_file(dir.path() / "m.glb", error);
}

TEST(Model, AModelComesIntoTheGamesSpaceMirroredAlongX) {
    test::GltfBuilder b;
    b.box({0.25f, 0, 0}, {0.5f, 1, 1});  // reaching out to the model's left (glTF +x)
    b.primitive(b.material("m", {1, 1, 1, 1}));
    const int root = b.node("root", -1, {1, 2, 3}, rt::angle_axis(quarter, {0, 1, 0}), b.mesh("box"));
    const int child = b.node("child", root, {0, 0, 1});
    b.rotation_clip("spin", child, {0, 2}, {rt::Quat{}, rt::angle_axis(quarter, {0, 0, 1})});
    std::string error;
    auto m = load(b, error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->nodes.size(), 2u);
    // glTF +x is the model's left; in the game it lands on -x, and a turn about y turns the other way.
    EXPECT_EQ(m->nodes[0].translation.x, -1);
    EXPECT_EQ(m->nodes[0].translation.y, 2);
    const rt::Vec3 child_at = m->node_frames[1].transform_point({0, 0, 0});
    // glTF: the root turned +90 degrees about y puts its +z on glTF +x (1 + 1, 2, 3): in the game x = -2.
    EXPECT_NEAR(child_at.x, -2, 1e-5);
    EXPECT_NEAR(child_at.y, 2, 1e-5);
    EXPECT_NEAR(child_at.z, 3, 1e-5);
    // Every vertex of the box lies on the game's -x side of its node.
    for (const rt::ModelVertex& v : m->vertices) EXPECT_LE(v.px, 1e-6f);
    // Faces still turn outwards: each triangle's winding agrees with its normal.
    for (size_t t = 0; t < m->indices.size(); t += 3) {
        const rt::ModelVertex &a = m->vertices[m->indices[t]], &p = m->vertices[m->indices[t + 1]], &c = m->vertices[m->indices[t + 2]];
        const rt::Vec3 n = cross(rt::Vec3{p.px - a.px, p.py - a.py, p.pz - a.pz}, rt::Vec3{c.px - a.px, c.py - a.py, c.pz - a.pz});
        EXPECT_GT(dot(n, rt::Vec3{a.nx, a.ny, a.nz}), 0);
    }
    // The clip is baked at 60 poses a second, its last at its end.
    ASSERT_EQ(m->clips.size(), 1u);
    EXPECT_EQ(m->clips[0].name, "spin");
    EXPECT_FLOAT_EQ(m->clips[0].duration, 2);
    EXPECT_EQ(m->clips[0].frame_count, 121u);
    EXPECT_EQ(m->frame_count, 122u);
    EXPECT_EQ(m->find_clip("spin"), &m->clips[0]);
    EXPECT_EQ(m->find_clip("nope"), nullptr);
}

struct BadModel {
    const char* name;
    void (*spoil)(test::GltfBuilder& b);
    const char* expected;
};

TEST(Model, ABrokenFileIsRefusedSayingWhatIsWrong) {
    const BadModel cases[] = {
        {"nothing to show", [](test::GltfBuilder& b) { b.model.nodes[0].mesh = -1; }, "it has no meshes to show"},
        {"a material that is not there", [](test::GltfBuilder& b) { b.model.meshes[0].primitives[0].material = 7; }, "names material 7, which does not exist"},
        {"positions past the buffer",
         [](test::GltfBuilder& b) { b.model.accessors[static_cast<size_t>(b.model.meshes[0].primitives[0].attributes["POSITION"])].count += 50; },
         "POSITION: the accessor reaches past its buffer"},
        {"lines", [](test::GltfBuilder& b) { b.model.meshes[0].primitives[0].mode = TINYGLTF_MODE_LINE; }, "only triangles are drawn"},
        {"a node that is its own child", [](test::GltfBuilder& b) { b.model.nodes[0].children.push_back(0); }, "has two parents"},
    };
    for (const BadModel& c : cases) {
        SCOPED_TRACE(c.name);
        test::GltfBuilder b;
        b.box({0, 0, 0}, {1, 1, 1});
        b.primitive(b.material("m", {1, 1, 1, 1}));
        b.node("root", -1, {0, 0, 0}, {}, b.mesh("box"));
        c.spoil(b);
        std::string error;
        EXPECT_FALSE(load(b, error));
        EXPECT_NE(error.find("m.glb: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(Model, AGltfFileReadsItsBufferFromBesideIt) {
    test::GltfBuilder b;
    b.box({0, 0, 0}, {1, 1, 1});
    b.primitive(b.material("m", {1, 0, 0, 1}));
    b.node("root", -1, {0, 0, 0}, {}, b.mesh("box"));
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(b.write(dir.path() / "models" / "m.gltf", error, false)) << error;
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "models" / "m.bin"));
    auto m = rt::load_model_file(dir.path() / "models" / "m.gltf", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->vertices.size(), 24u);
    EXPECT_EQ(m->materials[0].color.r, 1);
}

TEST(Model, AGltfFileMayNotReachOutOfItsFolder) {
    test::TempDir dir;
    test::write_file(dir.path() / "secret.bin", std::string(64, 'x'));
    test::write_file(dir.path() / "models" / "m.gltf", R"({"asset": {"version": "2.0"},
        "buffers": [{"uri": "../secret.bin", "byteLength": 64}]})");
    std::string error;
    EXPECT_FALSE(rt::load_model_file(dir.path() / "models" / "m.gltf", error));
    EXPECT_NE(error.find("outside the model's folder"), std::string::npos) << error;
}

// An animator playing a model's clips: by a state that names the clip, or by the clip's name.
class ModelClips : public ::testing::Test {
protected:
    void SetUp() override {
        test::GltfBuilder b;
        b.box({0, 0, 0}, {1, 1, 1});
        b.primitive(b.material("m", {1, 1, 1, 1}));
        const int root = b.node("root", -1, {0, 0, 0}, {}, b.mesh("box"));
        b.rotation_clip("spin", root, {0, 2}, {rt::Quat{}, rt::angle_axis(quarter, {0, 1, 0})});
        std::string error;
        ASSERT_TRUE(b.write(h.content().dir() / "models" / "fan.glb", error)) << error;
        test::write_file(h.content().dir() / "anim" / "fan.json",
                         R"({"states": [{"name": "fast", "clip": "spin", "speed": 2, "loop": true},
                                        {"name": "nod", "duration": 1, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 1, 0]}]}]})");
    }
    bool start(const std::string& animator_fields) {
        h.content().scene_text(0, "s", R"({"objects": [{"id": "fan", "components": [
            {"type": "Animator", )" + animator_fields + R"(}]},
            {"id": "body", "parent": "fan", "components": [{"type": "MeshRenderer", "model": "fan"}]}]})");
        if (!h.start(0)) return false;
        animator = test::object_named("fan")->get<rt::Animator>();
        body = test::object_named("body")->get<rt::MeshRenderer>();
        return true;
    }
    test::EngineHarness h;
    rt::Animator* animator = nullptr;
    rt::MeshRenderer* body = nullptr;
};

TEST_F(ModelClips, AStateNamingAClipPosesTheModelBelowTheAnimator) {
    ASSERT_TRUE(start(R"("animations": "fan", "default_state": "fast")"));
    EXPECT_EQ(animator->current_state(), "fast") << "the state, not the clip it plays";
    h.seconds(0.5);
    EXPECT_EQ(body->clip, 0);
    EXPECT_NEAR(body->clip_seconds, 1.0f, 0.03f);  // twice as fast
    EXPECT_NEAR(animator->normalized_time(), 0.5f, 0.02f);
    h.seconds(0.75);  // looping: 2.5 s into a 2 s clip
    EXPECT_NEAR(body->clip_seconds, 0.5f, 0.03f);
    // A keyframed state of the same set still moves the object itself.
    animator->play("nod", 1);
    h.seconds(0.5);
    EXPECT_NEAR(test::object_named("fan")->local_position().y, 0.5f, 0.03f);
    EXPECT_EQ(animator->current_state(1), "nod");
}

TEST_F(ModelClips, AClipPlaysByItsNameWithoutASetAndAnUnknownOneIsWarnedAbout) {
    ASSERT_TRUE(start(R"("default_state": "spin")"));
    h.seconds(0.5);
    EXPECT_EQ(body->clip, 0);
    EXPECT_NEAR(body->clip_seconds, 0.5f, 0.03f);
    animator->stop();
    const float held = body->clip_seconds;
    h.seconds(0.5);
    EXPECT_EQ(body->clip_seconds, held);  // stopped where it was
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    animator->play("dance");
    rt::set_log_to_stderr(true);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "no state or clip 'dance'"));
    EXPECT_EQ(animator->current_state(), "");
}

TEST(ClipStates, ABadClipStateIsRefusedAtLoad) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"states": [{"name": "a", "clip": "x", "keys": [{"time": 0, "position": [0, 0, 0]}]}]})", "give \"clip\" or \"keys\", not both"},
        {R"({"states": [{"name": "a", "clip": ""}]})", "\"clip\" names a clip of the model"},
        {R"({"states": [{"name": "a", "clip": "x", "speed": 0}]})", "\"speed\" is a number more than 0"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(rt::parse_animation_set(nlohmann::json::parse(text), "anim/a.json", error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

}  // namespace
