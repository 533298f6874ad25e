// Drawing tests: tiny scenes drawn headless through EGL, checked a few pixels at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/draw/draw_list.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "tests/support/test_engine.h"

namespace test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    int brightness() const { return r + g + b; }
};

/// A head camera at (0, 1.7, 0) looking along +z, plus the objects a test gives. Draws in low
/// quality (exact colours, no bloom) unless a test asks for high.
class DrawTest : public ::testing::Test {
protected:
    static constexpr int width = 200, height = 150;

    void SetUp() override;
    /// Loads a scene of the camera and `objects` (JSON object texts joined by commas).
    void start(const std::string& objects);
    /// Draws the running world and reads the picture back.
    void draw();
    void set_quality(rt::DrawQuality q) { renderer->settings().quality = q; }
    Rgb at(int x, int y) const;
    /// The pixel where a world point lands.
    Rgb at(rt::Vec3 world_point) const;
    /// Pixels of a rectangle (x0 <= x < x1, y0 <= y < y1) close to `colour` (each channel
    /// within `tolerance` of 255 times it).
    int count_near(int x0, int y0, int x1, int y1, rt::Color colour, int tolerance = 40) const;
    const rt::draw::DrawList& list() const { return renderer->draw_list(); }

    EngineHarness h;
    std::unique_ptr<rt::HeadlessContext> context;
    std::unique_ptr<rt::SceneRenderer> renderer;
    std::vector<uint8_t> pixels;
};

/// An object with a box renderer of `material` at `position`, scaled by `scale`.
std::string box(const std::string& id, const std::string& material, rt::Vec3 position, float scale = 1);

}  // namespace test
