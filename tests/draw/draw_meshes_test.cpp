// Meshes, materials and lights as they appear on screen.
#include "runtime/object/world.h"
#include "runtime/render/renderer.h"
#include "tests/draw/draw_fixture.h"

namespace {

using test::DrawTest;

// Boxes sit side by side at eye height, and each probe lies half a metre nearer than its box's
// centre, so it lands on the side facing the camera. Materials are written into the content before
// start, since the scene names them.
TEST_F(DrawTest, AnEmissiveTargetGlowsWhereAnUnlitOneStaysDark) {
    h.content().material("lit", {{"color", {0.9, 0.2, 1, 1}}, {"emission", {0.9, 0.2, 1, 1}}});
    h.content().material("unlit", {{"color", {0.2, 0.12, 0.25, 1}}, {"emission", {0, 0, 0, 1}}});
    start(test::box("left", "lit", {-1, 1.7f, 4}) + ", " + test::box("right", "unlit", {1, 1.7f, 4}));
    draw();
    const test::Rgb lit = at(rt::Vec3{-1, 1.7f, 3.5f}), unlit = at(rt::Vec3{1, 1.7f, 3.5f});
    EXPECT_GT(lit.r, 200);
    EXPECT_GT(lit.b, 200);
    // Brightness is the sum of the three channels, so full white is 765 and this bound is about a
    // fifth of it.
    EXPECT_LT(unlit.brightness(), 150);
    EXPECT_GT(unlit.brightness(), 15);  // dark, but still there against the background
    // The bounds above only guarantee a gap of 402 - 149 = 253, so this line asks for more than
    // they do together.
    EXPECT_GT(lit.brightness(), unlit.brightness() + 300);
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 4}).brightness(), 30);  // between them: the clear colour
}

// The swap happens on a running scene: the next draw must pick up the new material without a
// reload.
TEST_F(DrawTest, SwappingToTheLitMaterialLightsTheTargetUp) {
    h.content().material("lit", {{"color", {1, 0.45, 0.05, 1}}, {"emission", {1, 0.45, 0.05, 1}}});
    h.content().material("unlit", {{"color", {0.16, 0.16, 0.18, 1}}});
    start(test::box("target", "unlit", {0, 1.7f, 4}));
    draw();
    // Taken as a plain number before the second draw, which replaces the pixels that at() reads.
    const int before = at(rt::Vec3{0, 1.7f, 3.5f}).brightness();
    test::object_named("target")->get<rt::MeshRenderer>()->set_shared_material(rt::load_material("lit"));
    draw();
    const test::Rgb after = at(rt::Vec3{0, 1.7f, 3.5f});
    EXPECT_GT(after.r, 230);
    EXPECT_GT(after.brightness(), before + 250);
}

// Covers both directions of sharing: an edit to one renderer's own copy must not leak out, and an
// edit to the shared material must not reach the copy.
TEST_F(DrawTest, ARenderersOwnMaterialChangesOnlyThatRenderer) {
    h.content().material("shared", {{"color", {0.5, 0.5, 0.5, 1}}, {"emission", {0.3, 0.3, 0.3, 1}}});
    start(test::box("a", "shared", {-1, 1.7f, 4}) + ", " + test::box("b", "shared", {1, 1.7f, 4}));
    // Asking for material() gives "a" its own copy, so from here on it no longer follows "shared".
    test::object_named("a")->get<rt::MeshRenderer>()->material()->set_color("_EmissionColor", {0, 0, 1, 1});
    draw();
    const test::Rgb a = at(rt::Vec3{-1, 1.7f, 3.5f}), b = at(rt::Vec3{1, 1.7f, 3.5f});
    EXPECT_GT(a.b, a.r + 100);
    // Had the blue leaked into the shared material, "b" would show the same gap of over 100
    // between blue and red as "a" does.
    EXPECT_NEAR(b.r, b.b, 10);
    // The shared one changes every renderer that still shows it.
    rt::load_material("shared")->set_color("_EmissionColor", {0, 1, 0, 1});
    draw();
    EXPECT_GT(at(rt::Vec3{1, 1.7f, 3.5f}).g, 230);
    // The copy keeps its grey colour, which can still reflect some green light, so the limit is
    // well above black.
    EXPECT_LT(at(rt::Vec3{-1, 1.7f, 3.5f}).g, 200);
}

TEST_F(DrawTest, EveryShapeIsDrawnAtItsPlace) {
    h.content().material("glow", {{"color", {1, 1, 1, 1}}, {"emission", {1, 1, 1, 1}}});
    for (const char* shape : {"box", "sphere", "capsule", "cylinder", "plane"}) {
        SCOPED_TRACE(shape);
        // Each shape gets its own engine and content, while the context, renderer and pixel buffer
        // are the fixture's. That is why the frame is drawn and read back by hand below, from the
        // world of this engine.
        test::EngineHarness fresh;
        // A plane lies flat, so tilt it up to face the camera; the others stand as they are.
        const std::string euler = std::string(shape) == "plane" ? "[-90, 0, 0]" : "[0, 0, 0]";
        fresh.content().material("glow", {{"color", {1, 1, 1, 1}}, {"emission", {1, 1, 1, 1}}});
        fresh.content().scene_text(0, "s", std::string(R"({"objects": [
            {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}},
            {"id": "shape", "transform": {"position": [0, 1.7, 4], "euler": )") + euler +
            R"(, "scale": 0.2}, "components": [{"type": "MeshRenderer", "shape": ")" + shape +
            R"(", "materials": ["glow"]}]}]})");
        ASSERT_TRUE(fresh.start(0));
        context->bind();
        renderer->draw(fresh.engine().world(), width, height);
        renderer->read_pixels(width, height, pixels);
        // The head is at height 1.7 looking along z, so this point is on its axis and lands in the
        // middle of the picture whatever its depth.
        EXPECT_GT(at(rt::Vec3{0, 1.7f, 3.9f}).brightness(), 600);
        // At 2 m across, the plane ends at x = 1, which leaves this probe 0.4 m outside the widest
        // shape.
        EXPECT_LT(at(rt::Vec3{1.4f, 1.7f, 4}).brightness(), 30);  // the plane is 2 m across at this scale
    }
}

struct TintCase {
    const char* name;
    std::string light;  // the light object's transform and component
    // Used as a channel mask as well: {1, 0, 0} picks out red as the channel to measure.
    rt::Color colour;
    bool tints;
};

TEST_F(DrawTest, ALightsColourTintsTheSurfacesItReaches) {
    // The wall is at z = 4. The red light at z = 3 with range 4 reaches it from about 1 m, while
    // the one at z = -3 with range 2 stops some 5 m short. The last three cases each fail to light
    // the wall for a different reason: direction, range, and being disabled.
    const TintCase cases[] = {
        {"red point light in front", R"("transform": {"position": [0, 1.7, 3]}, "components": [{"type": "Light", "kind": "point", "color": [1, 0, 0], "intensity": 2, "range": 4}])", {1, 0, 0, 1}, true},
        {"green directional light", R"("transform": {"euler": [0, 0, 0]}, "components": [{"type": "Light", "kind": "directional", "color": [0, 1, 0], "intensity": 1.5}])", {0, 1, 0, 1}, true},
        {"blue spot aimed at it", R"("transform": {"position": [0, 1.7, 2]}, "components": [{"type": "Light", "kind": "spot", "color": [0, 0, 1], "intensity": 3, "range": 6, "spot_angle": 40}])", {0, 0, 1, 1}, true},
        {"blue spot aimed away", R"("transform": {"position": [0, 1.7, 2], "euler": [0, 180, 0]}, "components": [{"type": "Light", "kind": "spot", "color": [0, 0, 1], "intensity": 3, "range": 6, "spot_angle": 40}])", {0, 0, 1, 1}, false},
        {"red point light out of range", R"("transform": {"position": [0, 1.7, -3]}, "components": [{"type": "Light", "kind": "point", "color": [1, 0, 0], "intensity": 2, "range": 2}])", {1, 0, 0, 1}, false},
        {"disabled red light", R"("transform": {"position": [0, 1.7, 3]}, "components": [{"type": "Light", "enabled": false, "color": [1, 0, 0], "intensity": 2}])", {1, 0, 0, 1}, false},
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::EngineHarness fresh;
        // Equal channels, so a difference between them in the picture can only come from the
        // light.
        fresh.content().material("white", {{"color", {0.8, 0.8, 0.8, 1}}});
        fresh.content().scene_text(0, "s", R"({"objects": [
            {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}},
            {"id": "wall", "transform": {"position": [0, 1.7, 4], "scale": [3, 3, 0.1]},
             "components": [{"type": "MeshRenderer", "materials": ["white"]}]},
            {"id": "light", )" + c.light + "}]}");
        ASSERT_TRUE(fresh.start(0));
        context->bind();
        renderer->draw(fresh.engine().world(), width, height);
        renderer->read_pixels(width, height, pixels);
        const test::Rgb p = at(width / 2, height / 2);
        // With the mask {1, 0, 0}, a pixel of (200, 60, 60) gives tinted = 200 and others = 120.
        const int tinted = static_cast<int>(c.colour.r * static_cast<float>(p.r) + c.colour.g * static_cast<float>(p.g) +
                                            c.colour.b * static_cast<float>(p.b));
        const int others = p.brightness() - tinted;
        if (c.tints) {
            // Half of others is the mean of the two remaining channels. For (200, 60, 60) the test
            // is 200 > 60 + 60, which passes.
            EXPECT_GT(tinted, others / 2 + 60) << p.r << " " << p.g << " " << p.b;
        } else {
            // A grey of (90, 90, 90) gives 90 - 180 / 2 = 0; the margin of 12 allows for rounding
            // and a slight cast.
            EXPECT_LT(std::abs(tinted - others / 2), 12) << p.r << " " << p.g << " " << p.b;  // grey
        }
    }
}

// The white back box has to stay behind both probes along the line of sight, or they would show
// the clear colour instead of a blend and an untouched white.
TEST_F(DrawTest, SeeThroughMaterialsBlendAndInvisibleObjectsAreNotDrawn) {
    h.content().material("glow", {{"color", {1, 1, 1, 1}}, {"emission", {1, 1, 1, 1}}});
    h.content().material("half", {{"color", {0, 0, 0, 0.5}}});
    h.content().material("gone", {{"color", {1, 1, 1, 0}}, {"emission", {1, 1, 1, 1}}});
    start(test::box("back", "glow", {0, 1.7f, 6}, 2) + ", " + test::box("front", "half", {-0.5f, 1.7f, 3}, 0.5f) +
          ", " + test::box("ghost", "gone", {0.5f, 1.7f, 3}, 0.5f) + ", " +
          R"({"id": "off", "active": false, "transform": {"position": [0, 1.7, 2], "scale": 0.5},
              "components": [{"type": "MeshRenderer", "materials": ["glow"]}]})");
    draw();
    const int half = at(rt::Vec3{-0.5f, 1.7f, 2.7f}).brightness();
    // Black at alpha 0.5 over white leaves about half of 765, or 382. An opaque front box would
    // fall below the range and an undrawn one above it.
    EXPECT_GT(half, 250);
    EXPECT_LT(half, 520);
    EXPECT_GT(at(rt::Vec3{0.5f, 1.7f, 2.7f}).brightness(), 700);  // alpha 0: not drawn at all
    // Only "back" and "front" count. The ghost is as white as the box behind it, so this count is
    // what shows that it was skipped, and likewise the inactive object.
    EXPECT_EQ(list().stats.meshes, 2u);
    // Blending leaves the picture itself opaque.
    for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4;
}

TEST_F(DrawTest, WithoutAHeadCameraOnlyTheClearColourIsDrawn) {
    h.content().material("glow", {{"color", {1, 1, 1, 1}}, {"emission", {1, 1, 1, 1}}});
    // The scene is written directly because start() supplies a head camera, which this test must
    // do without.
    h.content().scene_text(0, "s", R"({"objects": [)" + test::box("b", "glow", {0, 0, 1}, 5) + "]}");
    ASSERT_TRUE(h.start(0));
    draw();
    EXPECT_FALSE(list().stats.has_camera);
    EXPECT_EQ(list().stats.meshes, 0u);
    // The frame is still cleared when there is no camera to draw from.
    EXPECT_LT(at(width / 2, height / 2).brightness(), 30);
}

TEST_F(DrawTest, ATexturedMaterialShowsItsPicture) {
    // A 2x2 picture, all one orange, written with the same PNG writer the screenshots use.
    const std::vector<uint8_t> orange = {255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255};
    // The picture goes straight to disk, so its folder has to exist first; the material then names
    // the file without folder or extension.
    std::filesystem::create_directories(h.content().dir() / "textures");
    std::string error;
    ASSERT_TRUE(rt::write_png(h.content().dir() / "textures" / "orange.png", 2, 2, orange, error)) << error;
    // A black colour keeps reflected light out of the result, so what shows is the white emission
    // multiplied by the picture: about (255, 128, 0).
    h.content().material("painted", {{"color", {0, 0, 0, 1}}, {"emission", {1, 1, 1, 1}}, {"texture", "orange"}});
    h.content().material("missing", {{"color", {1, 1, 1, 1}}, {"emission", {1, 1, 1, 1}}, {"texture", "nothing"}});
    start(test::box("a", "painted", {-1, 1.7f, 4}) + ", " + test::box("b", "missing", {1, 1.7f, 4}));
    draw();
    const test::Rgb a = at(rt::Vec3{-1, 1.7f, 3.5f}), b = at(rt::Vec3{1, 1.7f, 3.5f});
    EXPECT_GT(a.r, 230);
    EXPECT_NEAR(a.g, 128, 12);  // the glow takes the picture's colour
    EXPECT_LT(a.b, 60);
    EXPECT_GT(b.brightness(), 700);  // a missing texture draws the plain colour
}

}  // namespace
