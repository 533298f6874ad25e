// Labels, canvases and images as they appear on screen.
#include "runtime/components/text_label.h"
#include "runtime/render/canvas.h"
#include "tests/draw/draw_fixture.h"

namespace {

using test::DrawTest;

// Where a label's text may appear: its projected centre, a margin around the text's width.
struct Box {
    int x0, y0, x1, y1;
};

TEST_F(DrawTest, ALabelsTextIsDrawnInItsColourInsideItsBoxOnly) {
    start(R"({"id": "label", "transform": {"position": [0, 1.7, 3], "scale": 3},
              "components": [{"type": "TextLabel", "text": "HELLO", "color": [0, 1, 0, 1]}]})");
    draw();
    float cx = 0, cy = 0;
    ASSERT_TRUE(list().project({0, 1.7f, 3}, cx, cy));
    const int x = static_cast<int>(cx), y = static_cast<int>(cy);
    const rt::Color green{0, 1, 0, 1};
    // Line height 0.045 per metre of distance, times the scale of 3: 0.4 m, about 10 pixels here.
    const int inside = count_near(x - 40, y - 10, x + 40, y + 10, green);
    EXPECT_GT(inside, 40);
    const int everywhere = count_near(0, 0, width, height, green);
    EXPECT_EQ(everywhere, count_near(x - 45, y - 14, x + 45, y + 14, green));  // nothing outside
    // Its letters leave gaps: not a filled rectangle.
    EXPECT_LT(inside, 80 * 20 * 2 / 3);
    EXPECT_EQ(list().stats.labels, 1u);
    EXPECT_EQ(list().stats.glyphs, 5u);
}

TEST_F(DrawTest, ALabelReadsAlongItsForwardAxisAndChangesWithItsText) {
    start(R"({"id": "label", "transform": {"position": [0, 1.7, 3], "scale": 3},
              "components": [{"type": "TextLabel", "text": "I", "color": [1, 1, 1, 1]}]})");
    draw();
    const int one = count_near(0, 0, width, height, rt::Color::white());
    test::object_named("label")->get<rt::TextLabel>()->text = "IIII";
    draw();
    EXPECT_GT(count_near(0, 0, width, height, rt::Color::white()), one * 3);
    // Turned to face away, it is seen from behind: still drawn (mirrored), never culled away.
    test::object_named("label")->set_local_rotation(rt::from_euler_degrees({0, 180, 0}));
    draw();
    EXPECT_GT(count_near(0, 0, width, height, rt::Color::white()), one * 3);
    test::object_named("label")->get<rt::TextLabel>()->text = "";
    draw();
    EXPECT_EQ(count_near(0, 0, width, height, rt::Color::white()), 0);
}

TEST_F(DrawTest, ALongLabelShrinksToStayInView) {
    // At its automatic size this tip would be wider than the view.
    start(R"({"id": "tip", "parent": "head", "transform": {"position": [0, 0, 0.5]},
              "components": [{"type": "TextLabel", "text": "POINT AT THE PINBALL AND PULL THE TRIGGER TO HIT IT, THEN LIGHT UP ALL THIRTEEN BEFORE TIME RUNS OUT"}]})");
    draw();
    // The letters are a pixel or two tall in this small view: measure the laid-out glyphs.
    float first = width, last = -1;
    for (const rt::draw::SpriteVertex& v : list().world_sprites.vertices) {
        float x = 0, y = 0;
        ASSERT_TRUE(list().project({v.x, v.y, v.z}, x, y));
        first = std::min(first, x);
        last = std::max(last, x);
    }
    EXPECT_GT(first, 0);
    EXPECT_LT(last, width - 1);
    EXPECT_GT(last - first, width / 3.0f);
}

TEST_F(DrawTest, ACanvasDrawsItsPartsOnlyWhileEnabled) {
    start(R"({"id": "panel", "transform": {"position": [0, 1.7, 3]},
              "components": [{"type": "Canvas"}]},
             {"id": "picture", "parent": "panel", "transform": {"position": [-0.6, 0, 0], "scale": [0.8, 0.8, 1]},
              "components": [{"type": "Image", "color": [1, 0, 0, 1]}]},
             {"id": "caption", "parent": "panel", "transform": {"position": [0.6, 0, 0], "scale": 3},
              "components": [{"type": "TextLabel", "text": "ON", "color": [0, 0, 1, 1]}]})");
    draw();
    EXPECT_GT(at(rt::Vec3{-0.6f, 1.7f, 3}).r, 230);
    EXPECT_GT(count_near(0, 0, width, height, {0, 0, 1, 1}), 10);
    test::object_named("panel")->get<rt::Canvas>()->enabled = false;
    draw();
    EXPECT_EQ(count_near(0, 0, width, height, {1, 0, 0, 1}), 0);
    EXPECT_EQ(count_near(0, 0, width, height, {0, 0, 1, 1}), 0);
    EXPECT_EQ(list().stats.quads + list().stats.labels, 0u);
}

TEST_F(DrawTest, AFullscreenCanvasCoversTheViewWithItsImage) {
    h.content().material("glow", {{"color", {1, 1, 1, 1}}, {"emission", {1, 1, 1, 1}}});
    start(test::box("wall", "glow", {0, 1.7f, 4}, 10) + R"(,
             {"id": "flash", "components": [{"type": "Canvas", "fullscreen": true},
                                            {"type": "Image", "color": [1, 0, 0, 0.5]}]})");
    draw();
    // Half red over white, in every corner.
    for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}}) {
        const test::Rgb p = at(x, y);
        EXPECT_GT(p.r, 240);
        EXPECT_NEAR(p.g, 128, 20);
    }
    test::object_named("flash")->get<rt::Image>()->enabled = false;
    draw();
    EXPECT_GT(at(width / 2, height / 2).g, 240);
}

TEST_F(DrawTest, AWorldImageIsARectangleOfItsObjectsSize) {
    start(R"({"id": "sign", "transform": {"position": [0, 1.7, 3], "scale": [1, 0.5, 1]},
              "components": [{"type": "RawImage", "color": [1, 1, 0, 1]}]})");
    draw();
    EXPECT_GT(at(rt::Vec3{0.45f, 1.7f + 0.2f, 3}).brightness(), 500);
    EXPECT_LT(at(rt::Vec3{0.55f, 1.7f, 3}).brightness(), 30);
    EXPECT_LT(at(rt::Vec3{0, 1.7f + 0.3f, 3}).brightness(), 30);
}

}  // namespace

namespace {

// The world-space extent of glyph quads `first` to `last` (vertices). A quad reaches a little past
// its letter: the distance field's margin, about 0.14 line heights.
struct Extent {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    float cy() const { return (y0 + y1) / 2; }
};
constexpr float margin = 0.016f;  // of a 0.1 m line
Extent glyph_extent(const std::vector<rt::draw::SpriteVertex>& vertices, size_t first, size_t last) {
    Extent e;
    for (size_t i = first; i < last; ++i) {
        e.x0 = std::min(e.x0, vertices[i].x);
        e.x1 = std::max(e.x1, vertices[i].x);
        e.y0 = std::min(e.y0, vertices[i].y);
        e.y1 = std::max(e.y1, vertices[i].y);
    }
    return e;
}

}  // namespace

TEST_F(DrawTest, BoardColumnsHangFromTheirTopsWithOneLineHeightWhateverTheirDistance) {
    // Three columns of a board, the outer ones farther from the eye than the middle one.
    start(R"({"id": "city", "transform": {"position": [-2, 2, 4]},
              "components": [{"type": "TextLabel", "text": "Berlin\nOslo\n", "anchor": "top_left", "line_height": 0.1}]},
             {"id": "country", "transform": {"position": [0, 2, 4]},
              "components": [{"type": "TextLabel", "text": "DE\nNO\n", "anchor": "top", "line_height": 0.1}]},
             {"id": "value", "transform": {"position": [2, 2, 4]},
              "components": [{"type": "TextLabel", "text": "12\n9\n", "anchor": "top_right", "line_height": 0.1}]})");
    draw();
    const auto& v = list().world_sprites.vertices;
    ASSERT_EQ(v.size(), 6u * (10 + 4 + 3));
    const Extent city = glyph_extent(v, 0, 60), country = glyph_extent(v, 60, 84), value = glyph_extent(v, 84, 102);
    // The same two rows in each: tops at the objects, two lines of 0.1 m below them.
    for (const Extent* e : {&city, &country, &value}) {
        EXPECT_LE(e->y1, 2.0f + margin);
        EXPECT_GT(e->y1, 2.0f - 0.04f);
        EXPECT_GT(e->y0, 2.0f - 0.2f - margin);
        EXPECT_LT(e->y0, 2.0f - 0.1f);
    }
    EXPECT_NEAR(city.y1, country.y1, 0.02f);
    EXPECT_NEAR(country.y1, value.y1, 0.02f);
    // Left-aligned from the object, centred on it, right-aligned to it.
    EXPECT_NEAR(city.x0, -2.0f, margin);
    EXPECT_NEAR((country.x0 + country.x1) / 2, 0.0f, 0.03f);
    EXPECT_NEAR(value.x1, 2.0f, margin);
}

TEST_F(DrawTest, AWrappedLabelGoesOnInBlocksSideBySide) {
    start(R"({"id": "list", "transform": {"position": [-1, 2, 4]},
              "components": [{"type": "TextLabel", "text": "A\nB\nC\nD\nE", "anchor": "top_left",
                              "line_height": 0.1, "wrap_lines": 2, "wrap_step": 0.8}]})");
    draw();
    const auto& v = list().world_sprites.vertices;
    ASSERT_EQ(v.size(), 6u * 5);
    const Extent a = glyph_extent(v, 0, 6), b = glyph_extent(v, 6, 12), c = glyph_extent(v, 12, 18),
                 e = glyph_extent(v, 24, 30);
    EXPECT_NEAR(c.x0 - a.x0, 0.8f, 0.02f) << "the third line starts the second block";
    EXPECT_NEAR(c.y1, a.y1, 0.005f) << "at the top again (letters differ a little in height)";
    EXPECT_NEAR(a.cy() - b.cy(), 0.1f, 0.01f) << "the second line one line under the first";
    EXPECT_NEAR(e.x0 - a.x0, 1.6f, 0.02f);
}
