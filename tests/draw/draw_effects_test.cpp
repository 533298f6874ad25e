// Particle bursts, the pointer line and the video placeholder.
#include "runtime/components/video_player.h"
#include "runtime/pointer/pointer_line.h"
#include "runtime/render/particle_effect.h"
#include "tests/draw/draw_fixture.h"

namespace {

using test::DrawTest;

TEST_F(DrawTest, AParticleBurstIsDrawnWhilePlayingAndGrowsBeforeFading) {
    start(R"({"id": "boom", "transform": {"position": [0, 1.7, 3]},
              "components": [{"type": "ParticleEffect", "duration": 0.6, "color": [1, 0.5, 0.1, 1]}]})");
    draw();
    EXPECT_EQ(count_near(0, 0, width, height, {1, 0.5f, 0.1f, 1}, 90), 0);
    test::object_named("boom")->get<rt::ParticleEffect>()->play();
    h.frames(9);  // 0.1 s
    draw();
    const int early = count_near(0, 0, width, height, {1, 0.5f, 0.1f, 1}, 120);
    EXPECT_GT(early, 20);
    EXPECT_GT(at(rt::Vec3{0, 1.7f, 3}).brightness(), 300);  // the bright core
    h.seconds(0.6);
    draw();
    EXPECT_FALSE(test::object_named("boom")->get<rt::ParticleEffect>()->is_playing());
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 3}).brightness(), 30);
}

TEST_F(DrawTest, ThePointerLineIsDrawnInItsMaterialsColourWhileThereIsARay) {
    h.content().material("laser", {{"color", {1, 0, 0, 1}}, {"emission", {1, 0, 0, 1}}});
    start(R"({"id": "hand", "components": [{"type": "PointerLine", "material": "laser"}]})");
    auto* line = test::object_named("hand")->get<rt::PointerLine>();
    line->has_ray = true;
    line->start = {-1, 1.7f, 3};
    line->end = {1, 1.7f, 3};
    draw();
    EXPECT_GT(at(rt::Vec3{0, 1.7f, 3}).r, 230);
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 3}).g, 40);
    EXPECT_LT(at(rt::Vec3{0, 2.2f, 3}).brightness(), 30);
    EXPECT_EQ(list().stats.lines, 1u);
    line->color = {0, 1, 0, 1};  // the line's own colour multiplies the material's: red x green
    draw();
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 3}).brightness(), 30);
    line->has_ray = false;
    line->color = rt::Color::white();
    draw();
    EXPECT_EQ(list().stats.lines, 0u);
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 3}).brightness(), 30);
}

TEST_F(DrawTest, APlayingVideoShowsOnItsRawImage) {
    h.content().video("intro", 2);
    start(R"({"id": "screen", "transform": {"position": [0, 1.7, 3], "scale": [1.6, 0.9, 1]},
              "components": [{"type": "VideoPlayer", "clip": "intro"}, {"type": "RawImage", "color": [0.2, 0.2, 0.2, 1]}]})");
    draw();
    EXPECT_NEAR(at(rt::Vec3{0, 1.7f, 3}).r, 51, 6);  // stopped: the plain picture
    test::object_named("screen")->get<rt::VideoPlayer>()->play();
    h.frames(3);
    ASSERT_TRUE(test::object_named("screen")->get<rt::VideoPlayer>()->is_playing());
    draw();
    // The placeholder's bars: several colours across the screen, none of them the stopped grey.
    int distinct = 0;
    test::Rgb last{-1, -1, -1};
    for (float x = -0.75f; x <= 0.75f; x += 0.05f) {
        const test::Rgb p = at(rt::Vec3{x, 1.7f, 3});
        if (p.r != last.r || p.g != last.g || p.b != last.b) ++distinct;
        last = p;
    }
    EXPECT_GE(distinct, 4);
    h.seconds(2.1);
    draw();
    EXPECT_NEAR(at(rt::Vec3{0, 1.7f, 3}).r, 51, 6);  // over: back to the picture
}

}  // namespace
