/*
 * Gives each drawing test an offscreen context, a renderer and a small scene, and turns the drawn
 * frame into pixels the test can question. SetUp() makes the context and renderer, start() loads
 * the scene, and draw() fills `pixels`, which both at() forms and count_near() read. Those
 * look-ups therefore describe the last picture read back, and a change to the world shows only
 * after another draw().
 */
#include "tests/draw/draw_fixture.h"

#include <cmath>
#include <cstdlib>

namespace test {

namespace {
std::string vec(rt::Vec3 v) {
    std::string s = "[";
    s.append(std::to_string(v.x)).append(", ").append(std::to_string(v.y)).append(", ").append(std::to_string(v.z));
    return s.append("]");
}
}  // namespace

void DrawTest::SetUp() {
    // The context comes first because the renderer is built on it; as members they are destroyed
    // the other way round, renderer before context.
    context = std::make_unique<rt::HeadlessContext>(width, height);
    // Never skip: a machine without EGL must fail here (CI installs Mesa through scripts/deps).
    ASSERT_TRUE(context->ok()) << context->error();
    renderer = std::make_unique<rt::SceneRenderer>(rt::DrawSettings{.quality = rt::DrawQuality::low});
    ASSERT_TRUE(renderer->ok()) << renderer->error();
}

void DrawTest::start(const std::string& objects) {
    h.content().scene_text(0, "draw",
                           R"({"objects": [{"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}})" +
                               std::string(objects.empty() ? "" : ", ") + objects + "]}");
    ASSERT_TRUE(h.start(0));
}

void DrawTest::draw() {
    context->bind();
    renderer->draw(h.engine().world(), width, height);
    renderer->read_pixels(width, height, pixels);
}

Rgb DrawTest::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty()) return {-1, -1, -1};
    // Rows of four bytes a pixel: (10, 2) starts at (2 * 200 + 10) * 4 = 1640.
    const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

Rgb DrawTest::at(rt::Vec3 p) const {
    float x = 0, y = 0;
    // A point that cannot be projected gives the same -1 colour as a pixel outside the picture,
    // whose brightness of -3 is below that of black.
    if (!list().project(p, x, y)) return {-1, -1, -1};
    return at(static_cast<int>(x), static_cast<int>(y));
}

int DrawTest::count_near(int x0, int y0, int x1, int y1, rt::Color c, int tolerance) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const Rgb p = at(x, y);
            // All three channels must match: 0.5 with a tolerance of 40 accepts 88 to 168.
            if (std::abs(p.r - static_cast<int>(std::lround(c.r * 255))) <= tolerance &&
                std::abs(p.g - static_cast<int>(std::lround(c.g * 255))) <= tolerance &&
                std::abs(p.b - static_cast<int>(std::lround(c.b * 255))) <= tolerance)
                ++n;
        }
    return n;
}

std::string box(const std::string& id, const std::string& material, rt::Vec3 position, float scale) {
    return R"({"id": ")" + id + R"(", "transform": {"position": )" + vec(position) +
           R"(, "scale": )" + std::to_string(scale) + R"(}, "components": [{"type": "MeshRenderer", "shape": "box", "materials": [")" +
           material + R"("]}]})";
}

}  // namespace test
