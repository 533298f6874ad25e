// Models from glTF files: their hierarchy, materials and slots, skins following clips, a broken
// file refused at load; and instanced copies.
#include <cstdlib>
#include <utility>

#include "runtime/anim/animator.h"
#include "runtime/object/world.h"
#include "runtime/render/renderer.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/gltf_builder.h"

namespace {

using test::DrawTest;

constexpr rt::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1}, black{0, 0, 0, 1};

// An amp: a red glowing cabinet (material 0) turned a quarter about glTF's z, with a blue
// glowing knob (material 1) 0.9 m along the cabinet's x, so the turn puts the knob on top.
test::GltfBuilder amp_model() {
    test::GltfBuilder b;
    const int cabinet = b.material("cabinet", red, red);
    const int knob = b.material("knob", blue, blue);
    b.box({0, 0, 0}, {1, 1, 1});
    b.primitive(cabinet);
    const int cabinet_mesh = b.mesh("cabinet");
    b.box({0, 0, 0}, {0.4f, 0.4f, 0.4f});
    b.primitive(knob);
    const int knob_mesh = b.mesh("knob");
    const int root = b.node("cabinet", -1, {0, 0, 0}, rt::angle_axis(3.14159265f / 2, {0, 0, 1}), cabinet_mesh);
    b.node("knob", root, {0.9f, 0, 0}, {}, knob_mesh);
    return b;
}

// An arm of two glowing white boxes on two joints: the shoulder at the origin, the elbow 1 m up.
// Clip "wave" bends the elbow a quarter turn about glTF's z over a second (the forearm then
// points along glTF's -x, the game's +x).
test::GltfBuilder arm_model() {
    test::GltfBuilder b;
    const int glow = b.material("skin", white, white);
    b.box({0, 0.5f, 0}, {0.3f, 1, 0.3f}, 0);
    b.box({0, 1.5f, 0}, {0.3f, 1, 0.3f}, 1);
    b.primitive(glow);
    const int mesh = b.mesh("arm");
    const int shoulder = b.node("shoulder", -1, {0, 0, 0});
    const int elbow = b.node("elbow", shoulder, {0, 1, 0});
    const int skin = b.skin({shoulder, elbow});
    b.node("arm", -1, {0, 0, 0}, {}, mesh, skin);
    b.rotation_clip("wave", elbow, {0, 1}, {rt::Quat{}, rt::angle_axis(3.14159265f / 2, {0, 0, 1})});
    return b;
}

void write_model(test::EngineHarness& h, const std::string& name, test::GltfBuilder b) {
    std::string error;
    ASSERT_TRUE(b.write(h.content().dir() / "models" / (name + ".glb"), error)) << error;
}

TEST_F(DrawTest, AModelIsDrawnWithItsHierarchyAndMaterials) {
    write_model(h, "amp", amp_model());
    start(R"({"id": "amp", "transform": {"position": [0, 1.7, 4]}, "components": [{"type": "MeshRenderer", "model": "amp"}]})");
    const rt::Model& model = *test::object_named("amp")->get<rt::MeshRenderer>()->model.get();
    ASSERT_EQ(model.nodes.size(), 2u);
    EXPECT_EQ(model.nodes[1].parent, 0);
    ASSERT_EQ(model.materials.size(), 2u);
    EXPECT_EQ(model.materials[1].name, "knob");
    draw();
    const test::Rgb body = at(rt::Vec3{0, 1.7f, 3.5f}), knob = at(rt::Vec3{0, 2.6f, 3.75f});
    EXPECT_GT(body.r, 200);
    EXPECT_LT(body.b, 60);
    EXPECT_GT(knob.b, 200);  // the parent's turn carried the knob on top
    EXPECT_LT(knob.r, 60);
    EXPECT_LT(at(rt::Vec3{0.9f, 1.7f, 3.75f}).brightness(), 30);
    EXPECT_LT(at(rt::Vec3{-0.9f, 1.7f, 3.75f}).brightness(), 30);
    EXPECT_EQ(list().stats.meshes, 1u);
    EXPECT_EQ(list().stats.instances, 1u);  // its parts merged into one
    EXPECT_EQ(list().stats.batches, 1u);
}

// A model's still, plain parts go in one call, each in its own material: they must look exactly
// as they do drawn a part per call. A scene material in slot 1 that repeats the knob's own
// material sends the renderer back to a call per part, the same picture expected.
TEST_F(DrawTest, AModelsMergedPartsLookAsTheyDoDrawnAPartPerCall) {
    write_model(h, "amp", amp_model());
    h.content().material("knob", {{"color", {0, 0, 1, 1}}, {"emission", {0, 0, 1, 1}}});
    start(R"({"id": "amp", "transform": {"position": [0, 1.7, 4]},
              "components": [{"type": "MeshRenderer", "model": "amp", "materials": [null, "knob"]}]})");
    auto* r = test::object_named("amp")->get<rt::MeshRenderer>();
    const rt::MaterialRef knob = r->materials.at(1);
    ASSERT_TRUE(knob);
    ASSERT_EQ(r->model.get()->materials[1].metallic, 0.0f) << "the fixture's knob: not metal";
    for (rt::DrawQuality q : {rt::DrawQuality::low, rt::DrawQuality::high}) {
        SCOPED_TRACE(q == rt::DrawQuality::low ? "low" : "high");
        set_quality(q);
        r->materials.clear();
        draw();
        ASSERT_EQ(list().stats.batches, 1u);
        ASSERT_EQ(list().opaque_batches[0].key.part, rt::draw::merged_parts);
        const std::vector<uint8_t> merged = pixels;
        r->materials = {nullptr, knob};
        draw();
        ASSERT_EQ(list().stats.batches, 2u);
        int differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i) differing += std::abs(pixels[i] - merged[i]) > 2 ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

// Swapping slot 0 (a target's lit and unlit looks, a flasher) lights the body of a merged model
// and leaves its details in their own colours, copies still sharing one call.
TEST_F(DrawTest, SlotZeroOfAMergedModelLightsItsBodyOnly) {
    write_model(h, "amp", amp_model());
    h.content().material("unlit", {{"color", {0.1, 0.1, 0.1, 1}}, {"emission", {0, 0, 0, 1}}});
    start(R"({"id": "amp", "transform": {"position": [-0.8, 1.7, 4]}, "components": [{"type": "MeshRenderer", "model": "amp", "materials": ["unlit"]}]},
             {"id": "copy", "transform": {"position": [0.8, 1.7, 4]}, "components": [{"type": "MeshRenderer", "model": "amp", "materials": ["unlit"]}]})");
    rt::Material* lit = test::object_named("amp")->get<rt::MeshRenderer>()->material();
    ASSERT_NE(lit, nullptr);
    lit->set_color("_Color", {0, 1, 0, 1});
    lit->set_color("_EmissionColor", {0, 1, 0, 1});
    draw();
    EXPECT_EQ(list().stats.batches, 1u);
    const test::Rgb glowing = at(rt::Vec3{-0.8f, 1.7f, 3.5f}), dark = at(rt::Vec3{0.8f, 1.7f, 3.5f});
    EXPECT_GT(glowing.g, 200);
    EXPECT_LT(glowing.r, 60);
    EXPECT_LT(dark.brightness(), 150);
    for (float x : {-0.8f, 0.8f}) {
        const test::Rgb knob = at(rt::Vec3{x, 2.6f, 3.75f});
        EXPECT_GT(knob.b, 200) << x;
        EXPECT_LT(knob.g, 60) << x;
    }
}

// A part whose node a clip moves is drawn on its own and follows the clip.
TEST_F(DrawTest, APartAClipMovesIsNotMerged) {
    test::GltfBuilder b = amp_model();
    b.rotation_clip("turn", 1, {0, 1}, {rt::Quat{}, rt::angle_axis(3.14159265f, {0, 0, 1})});
    write_model(h, "amp", std::move(b));
    start(R"({"id": "amp", "transform": {"position": [0, 1.7, 4]}, "components": [{"type": "MeshRenderer", "model": "amp"}]})");
    const rt::Model& model = *test::object_named("amp")->get<rt::MeshRenderer>()->model.get();
    EXPECT_EQ(model.merged_index_count, 0u);  // one still part is nothing to merge
    EXPECT_FALSE(model.primitives[0].merged);
    EXPECT_FALSE(model.primitives[1].merged);
}

TEST_F(DrawTest, SceneMaterialsStandInForTheModelsMaterialOfTheirSlot) {
    write_model(h, "amp", amp_model());
    h.content().material("unlit", {{"color", {0.1, 0.1, 0.1, 1}}, {"emission", {0, 0, 0, 1}}});
    h.content().material("green", {{"color", {0, 1, 0, 1}}, {"emission", {0, 1, 0, 1}}});
    start(R"({"id": "amp", "transform": {"position": [0, 1.7, 4]},
              "components": [{"type": "MeshRenderer", "model": "amp", "materials": ["unlit", "green"]}]})");
    draw();
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 3.5f}).brightness(), 150);  // slot 0: the cabinet, unlit
    const test::Rgb knob = at(rt::Vec3{0, 2.6f, 3.75f});
    EXPECT_GT(knob.g, 200);
    EXPECT_LT(knob.b, 60);
    // Game code lights the model's first material through the renderer's own copy, as it lights a box.
    test::object_named("amp")->get<rt::MeshRenderer>()->material()->set_color("_EmissionColor", {1, 1, 0, 1});
    draw();
    const test::Rgb lit = at(rt::Vec3{0, 1.7f, 3.5f});
    EXPECT_GT(lit.r, 200);
    EXPECT_GT(lit.g, 200);
    // An empty slot shows the model's own material.
    test::object_named("amp")->get<rt::MeshRenderer>()->materials[1] = nullptr;
    draw();
    EXPECT_GT(at(rt::Vec3{0, 2.6f, 3.75f}).b, 200);
}

TEST_F(DrawTest, AModelsOwnPictureIsItsTexture) {
    test::GltfBuilder b;
    const int picture = b.image(8, 8, {1, 0, 0, 1}, {0, 1, 0, 1});
    const int painted = b.material("painted", black, white, picture);
    b.box({0, 0, 0}, {1, 1, 1});
    b.primitive(painted);
    b.node("sign", -1, {0, 0, 0}, {}, b.mesh("sign"));
    write_model(h, "sign", b);
    start(R"({"id": "sign", "transform": {"position": [0, 1.7, 4], "scale": 2}, "components": [{"type": "MeshRenderer", "model": "sign"}]})");
    draw();
    // The picture's halves split the face facing the eye.
    const rt::Color r{1, 0, 0, 1}, g{0, 1, 0, 1};
    float x = 0, y = 0;
    ASSERT_TRUE(list().project({0, 1.7f, 3}, x, y));
    const int reds = count_near(static_cast<int>(x) - 15, static_cast<int>(y) - 15, static_cast<int>(x) + 15, static_cast<int>(y) + 15, r);
    const int greens = count_near(static_cast<int>(x) - 15, static_cast<int>(y) - 15, static_cast<int>(x) + 15, static_cast<int>(y) + 15, g);
    EXPECT_GT(reds, 200);
    EXPECT_GT(greens, 200);
}

struct ArmCase {
    const char* name;
    rt::DrawQuality quality;
};

TEST_F(DrawTest, ASkinnedFigureTakesThePoseOfItsClip) {
    for (const ArmCase& c : {ArmCase{"low", rt::DrawQuality::low}, ArmCase{"high", rt::DrawQuality::high}}) {
        SCOPED_TRACE(c.name);
        test::EngineHarness fresh;
        write_model(fresh, "arm", arm_model());
        test::write_file(fresh.content().dir() / "anim" / "arm.json", R"({"states": [{"name": "wave", "clip": "wave"}]})");
        fresh.content().scene_text(0, "s", R"({"objects": [
            {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}},
            {"id": "figure", "transform": {"position": [0, 0.7, 4]},
             "components": [{"type": "SkinnedMeshRenderer", "model": "arm"}, {"type": "Animator", "animations": "arm"}]}]})");
        ASSERT_TRUE(fresh.start(0));
        set_quality(c.quality);
        auto frame = [&] {
            context->bind();
            renderer->draw(fresh.engine().world(), width, height);
            renderer->read_pixels(width, height, pixels);
        };
        const rt::Vec3 forearm_up{0, 2.2f, 3.85f}, forearm_out{0.55f, 1.7f, 3.85f};
        frame();
        EXPECT_GT(at(forearm_up).brightness(), 600);  // the rest pose: straight up
        EXPECT_LT(at(forearm_out).brightness(), 150);  // dark (high quality: a little glow spills)
        test::object_named("figure")->get<rt::Animator>()->play("wave");
        fresh.seconds(1.2);  // past its end: it holds the last pose
        frame();
        EXPECT_LT(at(forearm_up).brightness(), 150);
        EXPECT_GT(at(forearm_out).brightness(), 600);  // bent out to the side
        EXPECT_GT(at(rt::Vec3{0, 1.2f, 3.85f}).brightness(), 600);  // the upper arm stays
    }
}

struct BrokenCase {
    const char* name;
    std::string model;          // what the scene names
    std::string write_as;       // the file written, empty for none
    std::string bytes;          // its contents; empty: a model whose indices reach past its buffer
    std::string expected;       // in the error
};

TEST_F(DrawTest, ABrokenOrMissingModelFailsTheLoadNamingTheFile) {
    const BrokenCase cases[] = {
        {"missing", "nothere", "", "", "models/nothere.glb"},
        {"not glTF", "junk", "junk.glb", "this is not a model", "models/junk.glb: not a readable glTF 2.0 model"},
        {"indices past the buffer", "bad", "bad.glb", "", "models/bad.glb: mesh 'box' primitive 0 indices: the accessor reaches past its buffer"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::EngineHarness fresh;
        if (!c.write_as.empty() && !c.bytes.empty()) {
            test::write_file(fresh.content().dir() / "models" / c.write_as, c.bytes);
        } else if (!c.write_as.empty()) {
            test::GltfBuilder b;
            b.box({0, 0, 0}, {1, 1, 1});
            b.primitive(-1);
            b.node("box", -1, {0, 0, 0}, {}, b.mesh("box"));
            b.model.accessors[static_cast<size_t>(b.model.meshes[0].primitives[0].indices)].count += 1000;
            std::string error;
            ASSERT_TRUE(b.write(fresh.content().dir() / "models" / c.write_as, error)) << error;
        }
        fresh.content().scene_text(0, "s", R"({"objects": [{"id": "amp", "components": [{"type": "MeshRenderer", "model": ")" +
                                                 c.model + R"("}]}]})");
        rt::set_log_to_stderr(false);
        EXPECT_FALSE(fresh.start(0));
        rt::set_log_to_stderr(true);
        const std::string error = fresh.engine().error();
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find("amp"), std::string::npos) << error;  // the object
        // check_content's check says the same without loading.
        std::string checked;
        EXPECT_FALSE(fresh.engine().scenes().check(0, checked));
        EXPECT_NE(checked.find(c.expected), std::string::npos) << checked;
    }
}

TEST_F(DrawTest, CopiesOfAMeshAreDrawnTogether) {
    write_model(h, "amp", amp_model());
    h.content().material("grey", {{"color", {0.5, 0.5, 0.5, 1}}});
    std::string objects;
    for (int i = 0; i < 60; ++i)
        objects += (i ? ", " : "") + std::string(R"({"id": "amp)") + std::to_string(i) +
                   R"(", "transform": {"position": [)" + std::to_string(-3 + static_cast<float>(i % 10) * 0.6f) + ", " +
                   std::to_string(0.5f + static_cast<float>(i / 10) * 0.5f) + R"(, 6], "scale": 0.2},
                      "components": [{"type": "MeshRenderer", "model": "amp"}]})";
    for (int i = 0; i < 40; ++i)
        objects += ", " + test::box("box" + std::to_string(i), "grey", {-3 + static_cast<float>(i % 10) * 0.6f, 3.5f + static_cast<float>(i / 10) * 0.3f, 6}, 0.2f);
    start(objects);
    draw();
    EXPECT_EQ(list().stats.meshes, 100u);
    EXPECT_EQ(list().stats.instances, 100u);
    EXPECT_EQ(list().stats.batches, 2u);  // amps (their parts merged), boxes
    EXPECT_GT(at(rt::Vec3{-3, 0.5f, 5.9f}).r, 150);  // the first amp is there
}

// Batches as near as each other are drawn in the order the walk finds their objects, whatever
// the addresses of their models: two objects in one place, their models swapped between two
// frames, so that once the first object's model lies at the lower address and once at the
// higher. Coplanar faces take their colour from the order, so an address-dependent one gave
// different pictures from run to run.
TEST_F(DrawTest, BatchesAsNearAsEachOtherGoInTheOrderTheirObjectsAreFound) {
    write_model(h, "amp", amp_model());
    write_model(h, "amp_b", amp_model());
    start(R"({"id": "first", "transform": {"position": [0, 1.7, 4]}, "components": [{"type": "MeshRenderer", "model": "amp"}]},
             {"id": "second", "transform": {"position": [0, 1.7, 4]}, "components": [{"type": "MeshRenderer", "model": "amp_b"}]})");
    auto* first = test::object_named("first")->get<rt::MeshRenderer>();
    auto* second = test::object_named("second")->get<rt::MeshRenderer>();
    ASSERT_NE(first->model.get(), second->model.get());
    for (int swapped = 0; swapped < 2; ++swapped) {
        SCOPED_TRACE(swapped ? "models swapped" : "as loaded");
        if (swapped) std::swap(first->model, second->model);
        draw();
        const rt::Model* a = first->model.get();
        const rt::Model* b = second->model.get();
        const auto& batches = list().opaque_batches;
        ASSERT_EQ(batches.size(), 2u);  // each model's merged parts
        const std::pair<const rt::Model*, uint32_t> expected[] = {{a, rt::draw::merged_parts}, {b, rt::draw::merged_parts}};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(batches[i].key.model, expected[i].first) << "batch " << i;
            EXPECT_EQ(batches[i].key.part, expected[i].second) << "batch " << i;
        }
    }
}

}  // namespace
