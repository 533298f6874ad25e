// Particle bursts, the pointer line and the video player's picture.
#include <cmath>

#include "runtime/components/video_player.h"
#include "runtime/render/canvas.h"
#include "runtime/render/renderer.h"
#include "runtime/time/clock.h"
#include "runtime/pointer/pointer_line.h"
#include "runtime/render/particle_effect.h"
#include "tests/draw/draw_fixture.h"

namespace {

using test::DrawTest;

TEST_F(DrawTest, AParticleBurstIsDrawnWhilePlayingAndGrowsBeforeFading) {
    start(R"({"id": "boom", "transform": {"position": [0, 1.7, 3]},
              "components": [{"type": "ParticleEffect", "duration": 0.6, "color": [1, 0.5, 0.1, 1]}]})");
    draw();
    // A black pixel is 255 away from the burst's red, far over the tolerance of 90, so the
    // background cannot be counted here.
    EXPECT_EQ(count_near(0, 0, width, height, {1, 0.5f, 0.1f, 1}, 90), 0);
    test::object_named("boom")->get<rt::ParticleEffect>()->play();
    h.frames(9);  // 0.1 s
    draw();
    // The wider tolerance takes in particles blended with the dark, yet red must still reach 135
    // (255 - 120), so the bare background stays out.
    const int early = count_near(0, 0, width, height, {1, 0.5f, 0.1f, 1}, 120);
    EXPECT_GT(early, 20);
    EXPECT_GT(at(rt::Vec3{0, 1.7f, 3}).brightness(), 300);  // the bright core
    // With the 0.1 s before, this makes 0.7 s since play(), past the duration of 0.6.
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
    // White is restored along with dropping the ray: if the line stayed green, red times green
    // would leave the pixel dark even with a line drawn.
    line->color = rt::Color::white();
    draw();
    EXPECT_EQ(list().stats.lines, 0u);
    EXPECT_LT(at(rt::Vec3{0, 1.7f, 3}).brightness(), 30);
}

// The picture a 30 fps fixture clip shows at `seconds` of play, as the test expects it drawn.
test::Rgb fixture_picture(double seconds) {
    // The small addition keeps a time that rounding left just short of a frame's start in that
    // frame: 0.5 s may come out as 14.9999999999, which must give picture 15 and not 14.
    const auto c = test::fixture_video_color(static_cast<int>(std::floor(seconds * 30 + 1e-9)));
    return {c[0], c[1], c[2]};
}
void expect_near(test::Rgb got, test::Rgb want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(DrawTest, APlayingVideoShowsItsPictureOnItsRawImage) {
    h.content().video("intro", 2);
    start(R"({"id": "screen", "transform": {"position": [0, 1.7, 3], "scale": [1.6, 0.9, 1]},
              "components": [{"type": "VideoPlayer", "clip": "intro"}, {"type": "RawImage", "color": [0.2, 0.2, 0.2, 1]}]})");
    draw();
    // 0.2 of 255 is 51, the raw image's own grey.
    EXPECT_NEAR(at(rt::Vec3{0, 1.7f, 3}).r, 51, 6);  // stopped: the plain picture
    auto* player = test::object_named("screen")->get<rt::VideoPlayer>();
    player->play();
    h.frames(1);
    // Taken after the first frame that follows play(), so the due picture is counted from that
    // frame and not from the call.
    const double started = rt::time().game_time();
    h.seconds(0.5);
    ASSERT_TRUE(player->is_playing());
    draw();
    // The due picture, tinted by the raw image's colour.
    const test::Rgb due = fixture_picture(rt::time().game_time() - started);
    // Dividing by 5 applies the tint of 0.2: a channel of 200 should be drawn as 40. The tolerance
    // also covers what the whole-number division drops.
    expect_near(at(rt::Vec3{0, 1.7f, 3}), {due.r / 5, due.g / 5, due.b / 5}, 4);
    // With the 0.5 s above this is 2.1 s of play, just past the end of the clip.
    h.seconds(1.6);
    draw();
    EXPECT_NEAR(at(rt::Vec3{0, 1.7f, 3}).r, 51, 6);  // over: back to the picture
}

TEST_F(DrawTest, ARawImageOrMaterialNamingAPlayersTextureShowsItsPicture) {
    h.content().video("intro", 2);
    // A black base colour leaves the emission as the only way for the panel to show the picture.
    h.content().material("screen_glow", {{"color", {0, 0, 0, 1}}, {"emission", {1, 1, 1, 1}}});
    start(R"({"id": "player", "components": [{"type": "VideoPlayer", "clip": "intro", "draws_on_object": false}]},
             {"id": "image", "transform": {"position": [-0.6, 1.7, 3], "scale": [0.8, 0.8, 1]},
              "components": [{"type": "RawImage"}]},
             {"id": "panel", "transform": {"position": [0.6, 1.7, 3], "scale": [0.8, 0.8, 0.01]},
              "components": [{"type": "MeshRenderer", "shape": "box", "materials": ["screen_glow"]}]})");
    auto* player = test::object_named("player")->get<rt::VideoPlayer>();
    // The texture's name comes from the running player, so both users are linked to it after the
    // scene has loaded.
    test::object_named("image")->get<rt::RawImage>()->texture = player->texture_name();
    auto* panel = test::object_named("panel")->get<rt::MeshRenderer>();
    panel->material()->texture = player->texture_name();
    player->play();
    h.frames(1);
    const double started = rt::time().game_time();
    h.seconds(1.2);
    draw();
    const test::Rgb due = fixture_picture(rt::time().game_time() - started);
    // No tint is given for this image, so the picture is expected at full strength, unlike the
    // test above.
    expect_near(at(rt::Vec3{-0.6f, 1.7f, 3}), due, 6);
    EXPECT_GT(at(rt::Vec3{0.6f, 1.7f, 3}).brightness(), due.brightness() / 2) << "the material glows in the picture";
    // The image and the panel both end at a height of 2.1 m, so this point lies clear above them.
    EXPECT_LT(at(rt::Vec3{0, 2.6f, 3}).brightness(), 30) << "no quad of its own: it does not draw on its object";
}

}  // namespace
