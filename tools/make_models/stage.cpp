// The stage deck and the drum riser: platforms of deck panels on an understructure, a pleated
// cloth skirt round the sides the audience sees, a metal edge and a light strip along the front.
#include <cmath>
#include <span>
#include <vector>

#include "recipes.h"

namespace mdl {

namespace {

enum DeckSlot { kDeck, kSkirt, kEdge, kStrip };

// A pleated curtain from `a` to `c` (on the floor), `height` high, its folds standing out
// toward `out`. Cloth has two sides: where curtains meet at a corner, either may show.
void skirt(MeshBuilder& b, Vec3 a, Vec3 c, float height, Vec3 out) {
    const int folds = std::max(2, static_cast<int>(length(c - a) / 0.15f));
    std::vector<Vec3> line;
    for (int k = 0; k <= folds * 2; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(folds * 2);
        line.push_back(lerp(a, c, t) + out * (k % 2 ? 0.022f : 0.0f));
    }
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const Vec3 p = line[k], q = line[k + 1];
        const Vec3 corners[] = {p, q, q + Vec3{0, height, 0}, p + Vec3{0, height, 0}};
        Vec3 n = normalize(cross(q - p, Vec3{0, 1, 0}));
        if (dot(n, out) < 0) n = -n;
        b.polygon(kSkirt, corners, n);
        // The inner side a few millimetres in, so the two never fight over the same depth.
        const Vec3 in = out * -0.004f;
        const Vec3 inner[] = {p + in, q + in, q + in + Vec3{0, height, 0}, p + in + Vec3{0, height, 0}};
        b.polygon(kSkirt, inner, -n);
    }
}

Model platform(std::string name, float w, float h, float d, int across, int deep, bool back_skirt) {
    Model m;
    m.name = name;
    m.materials = {surface("deck", {0.07f, 0.07f, 0.075f}, 0, 0.85f), surface("skirt", {0.02f, 0.02f, 0.025f}, 0, 1),
                   surface("edge", {0.5f, 0.5f, 0.52f}, 1, 0.4f),
                   surface("strip", {0.9f, 0.9f, 1.0f}, 0, 0.3f, {0.25f, 0.25f, 0.3f})};
    const int root = m.add_node(name, -1);
    MeshBuilder b = m.add_part("platform", root);
    const float panel = 0.02f;
    // The understructure shows dark through the gaps between the panels.
    b.box(kSkirt, Vec3{0, (h - panel) / 2, 0}, {w - 0.04f, h - panel, d - 0.04f});
    for (int i = 0; i < across; ++i)
        for (int k = 0; k < deep; ++k) {
            const float pw = w / static_cast<float>(across), pd = d / static_cast<float>(deep);
            b.box(kDeck, Vec3{-w / 2 + pw * (static_cast<float>(i) + 0.5f), h - panel / 2, -d / 2 + pd * (static_cast<float>(k) + 0.5f)},
                  {pw - 0.012f, panel, pd - 0.012f});
        }
    const float top = h - panel;
    // The front (and back) curtains run past the corners, over the ends of the side ones.
    const float past = w / 2 + 0.035f;
    skirt(b, {-past, 0, -d / 2 - 0.01f}, {past, 0, -d / 2 - 0.01f}, top, {0, 0, -1});
    for (float side : {-1.0f, 1.0f})
        skirt(b, {side * (w / 2 + 0.01f), 0, -d / 2}, {side * (w / 2 + 0.01f), 0, d / 2}, top, {side, 0, 0});
    if (back_skirt) skirt(b, {-past, 0, d / 2 + 0.01f}, {past, 0, d / 2 + 0.01f}, top, {0, 0, 1});
    // The metal nosing on the front edge, and the light strip under it.
    b.box(kEdge, Vec3{0, h - 0.02f, -d / 2 - 0.015f}, {w + 0.02f, 0.04f, 0.03f});
    b.box(kStrip, Vec3{0, h - 0.055f, -d / 2 - 0.025f}, {w, 0.012f, 0.012f});
    for (float side : {-1.0f, 1.0f}) b.box(kEdge, Vec3{side * (w / 2 + 0.015f), h - 0.02f, 0}, {0.03f, 0.04f, d});
    return m;
}

// A closed outline with every corner rounded off by `radius` (a quadratic curve of `steps`).
std::vector<Vec2> rounded(std::span<const Vec2> corners, float radius, int steps) {
    std::vector<Vec2> out;
    const size_t n = corners.size();
    auto toward = [](Vec2 from, Vec2 to, float d) {
        const float dx = to.x - from.x, dy = to.y - from.y, l = std::sqrt(dx * dx + dy * dy);
        return l > 0 ? Vec2{from.x + dx / l * d, from.y + dy / l * d} : from;
    };
    for (size_t i = 0; i < n; ++i) {
        const Vec2 p = corners[i], a = toward(p, corners[(i + n - 1) % n], radius), b = toward(p, corners[(i + 1) % n], radius);
        for (int k = 0; k <= steps; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(steps), u = 1 - t;
            out.push_back({u * u * a.x + 2 * u * t * p.x + t * t * b.x, u * u * a.y + 2 * u * t * p.y + t * t * b.y});
        }
    }
    return out;
}

}  // namespace

Model make_stage_deck() { return platform("stage_deck", 7.2f, 0.8f, 4.5f, 6, 5, false); }
Model make_drum_riser() { return platform("drum_riser", 3.4f, 0.4f, 1.4f, 2, 2, true); }

// The arrow over a target that lights when the target is hit: one unit across, high and deep
// like the built-in box, pointing up (+y) (the scene turns it to point at its target). The face
// at the front is the slot the scenes' arrow looks swap; a dark rim behind sets it off.
Model make_target_arrow() {
    enum { kFace, kRim };
    Model m;
    m.name = "target_arrow";
    m.materials = {surface("face", {0.9f, 0.2f, 0.1f}, 0, 0.5f, {0.5f, 0.05f, 0.02f}), surface("rim", {0.03f, 0.03f, 0.035f}, 0.3f, 0.5f)};
    const int root = m.add_node("target_arrow", -1);
    MeshBuilder b = m.add_part("arrow", root);
    auto arrow = [](float inset) {
        const Vec2 corners[] = {{0, 0.5f - inset},           {0.5f - inset, -0.02f + inset * 0.4f}, {0.18f - inset * 0.4f, -0.02f + inset * 0.4f},
                                {0.18f - inset * 0.4f, -0.5f + inset}, {-0.18f + inset * 0.4f, -0.5f + inset},
                                {-0.18f + inset * 0.4f, -0.02f + inset * 0.4f}, {-0.5f + inset, -0.02f + inset * 0.4f}};
        return rounded(corners, 0.05f, 4);
    };
    b.extrude(kRim, arrow(0), -0.1f, 0.5f);
    b.extrude(kFace, arrow(0.06f), -0.5f, -0.1f);
    return m;
}

}  // namespace mdl
