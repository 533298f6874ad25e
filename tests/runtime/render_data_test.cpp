// Renderers, lights and canvases as scene files set them, and the rule of shared materials
// against a renderer's own copy.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/log.h"
#include "runtime/render/canvas.h"
#include "runtime/render/light.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/test_engine.h"

namespace {

using rt::Color;

// Each channel is exact in binary, 0.5 included, so the tests can compare colours read from JSON
// with plain equality.
constexpr Color red{1, 0, 0, 1}, glow{0, 0.5f, 1, 1}, green{0, 1, 0, 1};

// A stage scene with the materials "red" and "fx/glow".
struct Stage {
    // `objects` is the inside of the JSON array, without brackets. The materials and the scene
    // file are written before the engine starts, because loading scene 0 looks the materials up by
    // name. Returns false when that load fails.
    bool start(const std::string& objects) {
        h.content().material("red", {{"color", {1, 0, 0, 1}}, {"emission", {0, 0, 0}}});
        h.content().material("fx/glow", {{"emission", {0, 0.5, 1, 1}}, {"texture", "sparks"}});
        h.content().scene_text(0, "stage", R"({"objects": [)" + objects + "]}");
        return h.start(0);
    }
    // The object must exist and hold a T: neither pointer is checked before it is followed.
    template <class T>
    T& part(const char* id) {
        return *test::object_named(id)->get<T>();
    }
    // The load error of a scene of `objects`, with the log kept quiet.
    std::string load_error(const std::string& objects) {
        rt::set_log_to_stderr(false);
        // The result is kept so that the log can be switched back on for both outcomes. A scene
        // that loads after all gives "(it loaded)", which then shows up in the failed text check.
        const bool started = start(objects);
        rt::set_log_to_stderr(true);
        return started ? "(it loaded)" : h.engine().error();
    }
    test::EngineHarness h;
};

// Stage stays separate from the fixture so that a test can also create extra stages of its own, as
// the loop over bad fields does.
class RenderData : public ::testing::Test, public Stage {};

// Both cubes name the same material, which is what the tests of sharing and copying build on.
// There are no outer brackets because start adds them.
constexpr const char* two_cubes = R"(
    {"id": "cube_a", "components": [{"type": "MeshRenderer", "materials": ["red"]}]},
    {"id": "cube_b", "components": [{"type": "MeshRenderer", "materials": ["red"]}]})";

TEST_F(RenderData, ASceneFileSetsRenderersLightsAndCanvases) {
    // The model has to be on disk before the scene loads. Its name in the scene, "band/singer", is
    // its path under models without the extension.
    test::GltfBuilder singer_model;
    singer_model.box({0, 0, 0}, {0.5f, 1.8f, 0.3f});
    singer_model.primitive(-1);
    singer_model.node("body", -1, {0, 0.9f, 0}, {}, singer_model.mesh("body"));
    std::string error;
    ASSERT_TRUE(singer_model.write(h.content().dir() / "models" / "band" / "singer.glb", error)) << error;
    ASSERT_TRUE(start(R"(
        {"id": "drum", "components": [{"type": "MeshRenderer", "shape": "cylinder", "materials": ["red", "fx/glow", null]}]},
        {"id": "singer", "components": [{"type": "SkinnedMeshRenderer", "model": "band/singer", "enabled": false,
                                         "materials": ["fx/glow"]}]},
        {"id": "spot", "components": [{"type": "Light", "kind": "spot", "color": [1, 0, 0], "intensity": 2.5,
                                       "range": 12, "spot_angle": 45}]},
        {"id": "panel", "components": [{"type": "Canvas", "enabled": false},
                                       {"type": "Image", "sprite": "tile", "color": [0, 1, 0, 1]},
                                       {"type": "RawImage", "texture": "screen"}]})"));
    const auto& drum = part<rt::MeshRenderer>("drum");
    EXPECT_EQ(drum.shape, rt::MeshShape::cylinder);
    // Stops the test here if the count is off, since the lines below index up to 2.
    ASSERT_EQ(drum.materials.size(), 3u);
    EXPECT_EQ(drum.materials[0]->color, red);
    EXPECT_EQ(drum.materials[1]->name, "fx/glow");
    EXPECT_EQ(drum.materials[1]->emission, glow);
    EXPECT_EQ(drum.materials[1]->texture, "sparks");
    // A null in the list keeps its place as an empty slot, so later materials would not shift
    // down. It is also written back as null further on.
    EXPECT_EQ(drum.materials[2], nullptr);
    // The shared material is the first slot of the list.
    EXPECT_EQ(drum.shared_material(), drum.materials[0]);

    const auto& singer = part<rt::SkinnedMeshRenderer>("singer");
    // A disabled renderer still gets its model and materials loaded, as the next checks show.
    EXPECT_FALSE(singer.enabled);
    EXPECT_EQ(singer.model.name, "band/singer");
    ASSERT_TRUE(singer.model);
    EXPECT_EQ(singer.model->primitives.size(), 1u);
    // The scene gives the singer no shape, so this is the default.
    EXPECT_EQ(singer.shape, rt::MeshShape::box);
    EXPECT_EQ(singer.materials[0], drum.materials[1]);  // one material per name

    const auto& light = part<rt::Light>("spot");
    EXPECT_EQ(light.kind, rt::Light::Kind::spot);
    // The file gives three numbers, and the missing alpha becomes 1.
    EXPECT_EQ(light.color, red);
    EXPECT_EQ(light.intensity, 2.5f);
    EXPECT_EQ(light.range, 12.0f);
    EXPECT_EQ(light.spot_angle, 45.0f);

    EXPECT_FALSE(part<rt::Canvas>("panel").enabled);
    EXPECT_EQ(part<rt::Image>("panel").sprite, "tile");
    EXPECT_EQ(part<rt::Image>("panel").color, green);
    EXPECT_EQ(part<rt::RawImage>("panel").texture, "screen");

    // Written back as a scene file names them.
    const rt::TypeInfo* type = drum.type();
    // write returns JSON text, so the quotes belong to the expected string. An enum is written as
    // its name, not its number.
    EXPECT_EQ(type->field("shape")->write(drum), "\"cylinder\"");
    EXPECT_EQ(type->field("materials")->write(drum), R"(["red","fx/glow",null])");
    EXPECT_EQ(light.type()->field("kind")->write(light), "\"spot\"");
}

TEST_F(RenderData, AChangeToTheSharedMaterialShowsOnEveryRendererOfIt) {
    ASSERT_TRUE(start(two_cubes));
    auto& a = part<rt::MeshRenderer>("cube_a");
    auto& b = part<rt::MeshRenderer>("cube_b");
    // Compares which material the two renderers hold, not its colours; the rest of the test means
    // nothing unless it is the same one.
    ASSERT_EQ(a.shared_material(), b.shared_material());
    a.shared_material()->set_color("_EmissionColor", glow);
    EXPECT_EQ(b.shared_material()->get_color("_EmissionColor"), glow);
    // The file on disk still says emission 0, 0, 0. Getting glow back shows that loading by name
    // returns the live material and does not read the file again.
    EXPECT_EQ(rt::load_material("red")->emission, glow);

    // Changes which material b points to. If it wrote into the material instead, a would change
    // its name too.
    b.set_shared_material(rt::load_material("fx/glow"));
    EXPECT_EQ(b.shared_material()->name, "fx/glow");
    EXPECT_EQ(a.shared_material()->name, "red");
}

TEST_F(RenderData, ARenderersOwnCopyChangesThatRendererOnly) {
    ASSERT_TRUE(start(two_cubes));
    auto& a = part<rt::MeshRenderer>("cube_a");
    auto& b = part<rt::MeshRenderer>("cube_b");
    // The first call to material() replaces the renderer's shared material with a private copy.
    // From then on shared_material() on this renderer returns that copy, which is why it reads
    // green below while cube_b and the loaded "red" stay red.
    rt::Material* own = a.material();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(a.material(), own);  // made once
    own->set_color("_Color", green);
    EXPECT_EQ(a.shared_material()->color, green);
    EXPECT_EQ(b.shared_material()->color, red);
    EXPECT_EQ(rt::load_material("red")->color, red);

    // A copy given with set_material is private too.
    const rt::MaterialRef glow_material = rt::load_material("fx/glow");
    // glow_material keeps hold of the loaded material, so the checks can compare it with what b
    // has. After the write b's emission is red, while the loaded one is still glow.
    b.set_material(glow_material);
    b.material()->set_color("_EmissionColor", red);
    EXPECT_EQ(glow_material->emission, glow);
    EXPECT_EQ(b.shared_material()->emission, red);

    // Back on a shared material, the next material() copies again.
    a.set_shared_material(glow_material);
    // cube_a had a private copy before, so set_shared_material must also make the renderer forget
    // that. Otherwise material() would hand out glow_material itself and this write would turn it
    // red for every user.
    a.material()->set_color("_Color", red);
    // The "fx/glow" file sets no colour, so white is the default.
    EXPECT_EQ(glow_material->color, Color::white());

    // With no material there is nothing to copy, so material() gives null too and does not create
    // one.
    b.set_material(nullptr);
    EXPECT_EQ(b.shared_material(), nullptr);
    EXPECT_EQ(b.material(), nullptr);
}

TEST_F(RenderData, AnUnknownColourNameWarnsAndChangesNothing) {
    ASSERT_TRUE(start(two_cubes));
    // This is the material both cubes use, not a copy.
    rt::Material& m = *rt::load_material("red");
    rt::LogCapture log;
    // Only the output to stderr is silenced; the capture still receives the lines.
    rt::set_log_to_stderr(false);
    m.set_color("_TintColor", green);
    const Color read = m.get_color("_TintColor");
    rt::set_log_to_stderr(true);
    EXPECT_EQ(m.color, red);
    EXPECT_EQ(m.emission, Color::black());
    EXPECT_EQ(read, Color::black());
    // One warning comes from the set and one from the get, which falls back to black.
    EXPECT_EQ(log.count(rt::LogLevel::warning), 2);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "'_TintColor'"));
}

TEST_F(RenderData, BadRenderFieldsFailTheLoadNamingFileObjectAndField) {
    struct Case {
        std::string component;
        // Type and field as the error names them, for example "Light.kind".
        std::string where;
        std::string message;
    };
    // List positions in messages count from zero: in ["red", "missing"] the bad name is element 1.
    // A fault inside a material's own file is reported at the field that uses it, with the
    // material's file name in the message.
    const Case cases[] = {
        {R"({"type": "MeshRenderer", "materials": ["red", "missing"]})", "MeshRenderer.materials",
         "element 1: no material named 'missing'"},
        {R"({"type": "SkinnedMeshRenderer", "materials": "red"})", "SkinnedMeshRenderer.materials", "expected an array"},
        {R"({"type": "PointerLine", "material": "missing"})", "PointerLine.material", "no material named 'missing'"},
        {R"({"type": "PointerLine", "material": 3})", "PointerLine.material", "expected the name of a material"},
        {R"({"type": "MeshRenderer", "materials": ["broken"]})", "MeshRenderer.materials",
         "broken.json: \"color\": expected [r, g, b] or [r, g, b, a]"},
        {R"({"type": "MeshRenderer", "shape": "cone"})", "MeshRenderer.shape",
         R"("cone" is not one of "box", "sphere", "capsule", "cylinder", "plane")"},
        {R"({"type": "MeshRenderer", "shape": 2})", "MeshRenderer.shape", "expected one of \"box\""},
        {R"({"type": "Light", "kind": "area"})", "Light.kind", R"("area" is not one of "directional", "point", "spot")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        // Each case gets its own engine and content directory, so no failed load can affect the
        // next case.
        Stage fresh;
        // The colour is a string where an array is needed. It must be written before the load;
        // only the case that names "broken" runs into it.
        fresh.h.content().material("broken", {{"color", "red"}});
        const std::string error = fresh.load_error(R"({"id": "thing", "components": [)" + c.component + "]}");
        // For the "area" light this looks for "stage.json: object 'thing': Light.kind: ", so file,
        // object and field must appear together and in that order.
        EXPECT_NE(error.find("stage.json: object 'thing': " + c.where + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
