// Light and atmosphere: many lights at once, glow beyond the edges in high quality, beams in the
// haze, a mirror ball's spots.
#include "runtime/object/scene_object.h"
#include "runtime/render/light.h"
#include "tests/draw/draw_fixture.h"

namespace {

using test::DrawTest;

// Centred at z = 4 and 0.1 thick, so its front face is at 3.95. It names the material "white",
// which a test has to register before loading it.
constexpr const char* wall = R"({"id": "wall", "transform": {"position": [0, 1.7, 4], "scale": [12, 4, 0.1]},
                                 "components": [{"type": "MeshRenderer", "materials": ["white"]}]})";

TEST_F(DrawTest, ALitTargetGlowsBeyondItsEdgesInHighQuality) {
    h.content().material("lit", {{"color", {1, 0.45, 0.05, 1}}, {"emission", {1, 0.45, 0.05, 1}}});
    start(test::box("target", "lit", {0, 1.7f, 4}));
    float x = 0, y = 0;
    // Reads x and y by reference, so it is meaningful only once project() has filled them in. The
    // camera and the box stay put, so the same edge serves for both qualities.
    auto glow_at = [&](int beyond) { return at(static_cast<int>(x) + beyond, static_cast<int>(y)).brightness(); };
    draw();
    // A box of size 1 centred at (0, 1.7, 4) has its front at z = 3.5 and its right side at x =
    // 0.5.
    ASSERT_TRUE(list().project({0.5f, 1.7f, 3.5f}, x, y));  // the right edge of its front
    const int low_inside = glow_at(-4), low_near = glow_at(4), low_far = glow_at(12);
    set_quality(rt::DrawQuality::high);
    draw();
    const int high_inside = glow_at(-4), high_near = glow_at(4), high_far = glow_at(12);
    EXPECT_LT(low_near, 30);  // low quality: a hard edge on the dark
    EXPECT_GT(high_near, low_near + 25) << high_near;  // high: the glow spills past the edge
    EXPECT_GT(high_near, high_far);                    // and fades with the distance from it
    EXPECT_GT(high_far, low_far);
    EXPECT_GT(high_inside, 400);
    EXPECT_NEAR(high_inside, low_inside, 120);  // the target itself looks the same
}

// One row of the beam test. `light` is pasted in as the last fields of the light's JSON object, so
// it must be complete fields without a comma at the end.
struct BeamCase {
    const char* name;
    bool haze;
    std::string light;  // fields of the spot light
    bool visible;
};

TEST_F(DrawTest, ASpotLightsBeamShowsInTheHaze) {
    // The first row has everything a beam needs, and each other row takes away one thing, so a
    // beam that still shows points to the condition that was ignored.
    const BeamCase cases[] = {
        {"beam in haze", true, R"("beam": 1)", true},
        {"no haze", false, R"("beam": 1)", false},
        {"no beam", true, R"("beam": 0)", false},
        {"light off", true, R"("beam": 1, "enabled": false)", false},
    };
    for (const rt::DrawQuality quality : {rt::DrawQuality::low, rt::DrawQuality::high}) {
        for (const BeamCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (quality == rt::DrawQuality::low ? " (low)" : " (high)"));
            // Each of the eight runs loads its own scene into its own engine. The fixture's draw()
            // would show the world of `h`, so the steps of drawing and reading back are written
            // out below.
            test::EngineHarness fresh;
            fresh.content().scene_text(0, "s", std::string(R"({"objects": [
                {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}},)") +
                (c.haze ? R"({"id": "smoke", "components": [{"type": "Haze", "density": 0.08}]},)" : "") +
                R"({"id": "spot", "transform": {"position": [0, 4, 5], "euler": [90, 0, 0]},
                 "components": [{"type": "Light", "kind": "spot", "color": [0.3, 0.5, 1], "intensity": 3, "range": 6,
                                 "spot_angle": 30, )" + c.light + "}]}]}");
            ASSERT_TRUE(fresh.start(0));
            set_quality(quality);
            context->bind();
            renderer->draw(fresh.engine().world(), width, height);
            renderer->read_pixels(width, height, pixels);
            // The scene has no surfaces, so any light here comes from the haze. The first point is
            // 1.5 m straight below the lamp; the second is as far to the side, 45 degrees off the
            // axis and outside the cone.
            const test::Rgb in_beam = at(rt::Vec3{0, 2.5f, 5}), beside = at(rt::Vec3{1.5f, 2.5f, 5});
            if (c.visible) {
                EXPECT_GT(in_beam.b, beside.b + 40) << in_beam.b;
                EXPECT_GT(in_beam.b, in_beam.r);  // in the light's colour
                EXPECT_EQ(list().stats.beams, 1u);
            } else {
                // Compared with the point beside it and not with black, since haze may tint both
                // alike.
                EXPECT_LT(in_beam.brightness(), beside.brightness() + 10);
                EXPECT_EQ(list().stats.beams, 0u);
            }
        }
    }
}

TEST_F(DrawTest, DozensOfLightsEachLightTheirPartOfAWall) {
    set_quality(rt::DrawQuality::high);
    h.content().material("white", {{"color", {0.8, 0.8, 0.8, 1}}});
    std::string objects = wall;
    const int count = 16;
    // The lamps stand at x = -4.5 to 4.5 in steps of 0.6, within the 12 m wall and 0.15 m in front
    // of its face.
    for (int i = 0; i < count; ++i)
        objects += R"(, {"id": "lamp)" + std::to_string(i) + R"(", "transform": {"position": [)" +
                   std::to_string(-4.5f + 0.6f * static_cast<float>(i)) +
                   R"(, 1.7, 3.8]}, "components": [{"type": "Light", "color": [1, 0, 0], "intensity": 2, "range": 0.35}]})";
    start(objects);
    draw();
    // Every lamp has to reach the renderer; a cap below 16 would fail here before any pixel is
    // looked at.
    EXPECT_EQ(list().stats.lights, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const float x = -4.5f + 0.6f * static_cast<float>(i);
        // Halfway is 0.3 m along and 0.15 m behind the nearest lamp, about 0.335 m away. That is
        // almost the whole range of 0.35, so hardly any red is left there.
        const test::Rgb lit = at(rt::Vec3{x, 1.7f, 3.94f}), between = at(rt::Vec3{x + 0.3f, 1.7f, 3.94f});
        EXPECT_GT(lit.r, lit.g + 60);
        EXPECT_NEAR(between.r, between.g, 12);  // grey between the lamps
    }
}

TEST_F(DrawTest, AMirrorBallThrowsSpotsThatTurnWithIt) {
    h.content().material("white", {{"color", {0.8, 0.8, 0.8, 1}}});
    start(std::string(wall) + R"(, {"id": "ball", "transform": {"position": [0, 1.7, 2]},
          "components": [{"type": "Light", "kind": "mirror_ball", "color": [1, 1, 1], "intensity": 3, "range": 8,
                          "spots": 300, "spot_angle": 3}]})");
    // Draws the world afresh, marks each bright pixel in `lit` (row by row, y * width + x) and
    // returns how many there are. 400 is a little over half of the largest sum, 765.
    auto spots = [&](std::vector<bool>& lit) {
        draw();
        lit.assign(static_cast<size_t>(width * height), false);
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y).brightness() > 400) lit[static_cast<size_t>(y * width + x)] = true, ++n;
        return n;
    };
    std::vector<bool> before, after;
    const int lit_before = spots(before);
    // Spots, not a wash: a part of the wall in light, most of it dark.
    EXPECT_GT(lit_before, width * height / 100);
    // In numbers: more than 300 and fewer than 10000 of the 30000 pixels.
    EXPECT_LT(lit_before, width * height / 3);
    // Many separate ones along a row through the middle.
    int runs = 0;
    // A run is counted where a lit pixel follows a dark one, so dark, lit, lit, dark, lit makes
    // two.
    for (int x = 1; x < width; ++x)
        if (before[static_cast<size_t>(height / 2 * width + x)] && !before[static_cast<size_t>(height / 2 * width + x - 1)]) ++runs;
    // A second row, a third of the way along the picture's height, is added in, so the result does
    // not hang on where the spots happen to cross one row.
    EXPECT_GT(runs + [&] {
        int r = 0;
        for (int x = 1; x < width; ++x)
            if (before[static_cast<size_t>(height / 3 * width + x)] && !before[static_cast<size_t>(height / 3 * width + x - 1)]) ++r;
        return r;
    }(), 3);
    test::object_named("ball")->set_local_rotation(rt::from_euler_degrees({0, 7, 0}));
    spots(after);
    int moved = 0;
    // Counts pixels that went dark as well as those newly lit, so a spot that moves clear of its
    // old place counts about twice its size.
    for (size_t i = 0; i < before.size(); ++i) moved += before[i] != after[i];
    EXPECT_GT(moved, lit_before / 2);  // the spots swept on with the ball
}

}  // namespace
