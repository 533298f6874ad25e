// The shipped stage (build index 5) drawn headless as the player sees it, in low quality: each
// target lights up in its lit colour where the player sees its model, and the rig's beams show
// in the haze, come and go with the chase lights that carry them, and vanish without haze.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/draw/draw_list.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/render/haze.h"
#include "runtime/render/light.h"
#include "tests/game/flow_fixture.h"

namespace {

constexpr int width = 640, height = 360;
constexpr int stage_1 = 5;

rt::SceneObject& must_find(const std::string& name) {
    rt::SceneObject* o = test::object_named(name);
    if (!o) throw std::runtime_error("the stage has no object '" + name + "'");
    return *o;
}

class StageLook : public flow_test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        context = std::make_unique<rt::HeadlessContext>(width, height);
        ASSERT_TRUE(context->ok()) << context->error();
        renderer = std::make_unique<rt::SceneRenderer>(rt::DrawSettings{.quality = rt::DrawQuality::low});
        ASSERT_TRUE(renderer->ok()) << renderer->error();
        ASSERT_TRUE(rig.start_real(stage_1));
        rig.frames(30);
    }
    void draw() {
        context->bind();
        renderer->draw(rig.engine().world(), width, height);
        renderer->read_pixels(width, height, pixels);
    }
    // Red, green and blue of a pixel (top row first), 0 to 255 each.
    std::array<int, 3> rgb(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The brightness (r + g + b) of the 5 x 5 pixels round where a world point lands.
    int brightness_at(rt::Vec3 p) const {
        float x = 0, y = 0;
        if (!renderer->draw_list().project(p, x, y)) return -1;
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = std::clamp(static_cast<int>(x) + dx, 0, width - 1), py = std::clamp(static_cast<int>(y) + dy, 0, height - 1);
                const auto c = rgb(px, py);
                sum += c[0] + c[1] + c[2];
            }
        return sum / 25;
    }
    // The screen box of an object's collider (its unit box, scaled): x0, y0, x1, y1.
    std::array<int, 4> screen_box(const rt::SceneObject& o) const {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int i = 0; i < 8; ++i) {
            const rt::Vec3 corner = o.transform_point({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
            float x = 0, y = 0;
            if (!renderer->draw_list().project(corner, x, y)) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        return {std::max(0, static_cast<int>(x0)), std::max(0, static_cast<int>(y0)), std::min(width, static_cast<int>(x1)),
                std::min(height, static_cast<int>(y1))};
    }

    flow_test::Rig rig;
    std::unique_ptr<rt::HeadlessContext> context;
    std::unique_ptr<rt::SceneRenderer> renderer;
    std::vector<uint8_t> pixels;
};

TEST_F(StageLook, EachTargetLightsUpOverItsModelInItsLitColour) {
    struct Case {
        const char* target;  // the target's object name; its looks are <id>_lit and <id>_unlit
        const char* id;
        int strong, weak;    // the lit glow's strongest and weakest channel (0 red, 1 green, 2 blue)
        int pixels;          // at least this many pixels glow in its colour (of 640 x 360)
    };
    const Case cases[] = {
        {"PA Left", "pa_l", 0, 2, 1000},
        {"Monitor Right", "monitor_r", 0, 2, 400},
        {"Amp Left", "amp_l", 0, 2, 250},  // behind the PA and the sign, in part
        {"Bass Player", "musician_l", 2, 1, 150},
        {"Drummer", "musician_m", 2, 1, 100},  // far back, and the waiting ball hangs in front
        {"Merch Table", "merch_table", 1, 0, 1000},
        {"Sound Desk", "sound_table", 1, 0, 1000},
        {"Merch Sign", "merch_sign_l", 1, 2, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        rt::SceneObject& target = must_find(c.target);
        rt::SceneObject& lit = must_find(std::string(c.id) + "_lit");
        rt::SceneObject& unlit = must_find(std::string(c.id) + "_unlit");
        draw();
        const std::vector<uint8_t> before = pixels;
        // As a hit does: the lit look instead of the unlit one.
        lit.set_active(true);
        unlit.set_active(false);
        draw();
        lit.set_active(false);
        unlit.set_active(true);
        // Pixels of the target that took on the lit look's colour: brighter, and most in its
        // strongest channel.
        const auto [x0, y0, x1, y1] = screen_box(target);
        int glowing = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
                auto rise = [&](int k) { return pixels[i + static_cast<size_t>(k)] - before[i + static_cast<size_t>(k)]; };
                if (rise(0) + rise(1) + rise(2) >= 60 && rise(c.strong) >= rise(c.weak) + 30) ++glowing;
            }
        EXPECT_GT(glowing, c.pixels) << "of " << (x1 - x0) * (y1 - y0) << " in its box";
    }
}

// A point of a light's beam, `metres` from the light along it.
rt::Vec3 along_beam(const rt::SceneObject& light, float metres) {
    return light.world_position() + light.forward() * metres;
}

TEST_F(StageLook, TheRigsBeamsShowInTheHazeAndGoWithTheChaseThatCarriesThem) {
    rt::Haze& haze = *must_find("Haze").get<rt::Haze>();
    struct Case {
        const char* light;
        float metres;  // where along the beam to look: in the open air above the band
        bool chase;    // a chase light: its object comes and goes with the chase
    };
    for (const Case& c : {Case{"moving_head_1_beam", 1.2f, false}, Case{"moving_head_4_beam", 1.2f, false},
                          Case{"chase_3", 2.0f, true}, Case{"chase_5", 2.0f, true}}) {
        SCOPED_TRACE(c.light);
        rt::SceneObject& o = must_find(c.light);
        rt::Light& light = *o.get<rt::Light>();
        if (c.chase) o.set_active(true);
        const rt::Vec3 p = along_beam(o, c.metres);
        const float beam = light.beam;
        draw();
        const int with_beam = brightness_at(p);
        light.beam = 0;
        draw();
        const int without = brightness_at(p);
        light.beam = beam;
        EXPECT_GT(with_beam, without + 30) << "the beam shows in the haze";
        haze.enabled = false;
        draw();
        EXPECT_LT(brightness_at(p), without + 10) << "no haze, no beam";
        haze.enabled = true;
        if (c.chase) {
            o.set_active(false);
            draw();
            EXPECT_LT(brightness_at(p), without + 10) << "the chase's light off, its beam gone";
        }
    }
}

}  // namespace
