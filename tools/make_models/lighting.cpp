// The lighting rig: a box truss section, the moving head and the par can that hang from it,
// and the mirror ball. Hung things have their origin at the point they hang from, at their top.
#include "recipes.h"

namespace mdl {

namespace {

// A clip that turns `node` about `axis` through `degrees(t)`, sampled `keys` times over `seconds`.
template <class F>
Track turning(int node, Vec3 axis, float seconds, int keys, F degrees, Quat base = {}) {
    Track t;
    t.node = node;
    t.path = Track::Path::rotation;
    for (int k = 0; k <= keys; ++k) {
        const float s = seconds * static_cast<float>(k) / static_cast<float>(keys);
        t.times.push_back(s);
        t.rotations.push_back(base * axis_angle(axis, degrees(s) * pi / 180));
    }
    return t;
}

}  // namespace

// ---- Box truss ----------------------------------------------------------------------------------

Model make_truss_section() {
    enum { kAluminium, kCoupler };
    Model m;
    m.name = "truss_section";
    m.materials = {surface("aluminium", {0.78f, 0.79f, 0.8f}, 1, 0.35f), surface("coupler", {0.35f, 0.36f, 0.38f}, 1, 0.4f)};
    const int root = m.add_node("truss_section", -1);
    MeshBuilder b = m.add_part("truss", root);
    const float half_length = 1.5f, h = 0.13f, chord = 0.024f, brace = 0.009f;
    const Vec2 corners[4] = {{h, h}, {h, -h}, {-h, -h}, {-h, h}};  // (y, z) of the four chords
    for (const Vec2& c : corners) {
        b.rod(kAluminium, {-half_length, c.x, c.y}, {half_length, c.x, c.y}, chord, 8);
        // Conical couplers where one section bolts to the next.
        for (float end : {-1.0f, 1.0f})
            b.rod(kCoupler, {end * (half_length - 0.05f), c.x, c.y}, {end * (half_length + 0.005f), c.x, c.y}, chord * 1.35f, 8);
    }
    // Each face zigzags from one chord to the other; each end closes in a square.
    const int bays = 10;
    for (int f = 0; f < 4; ++f) {
        const Vec2 a = corners[f], c = corners[(f + 1) % 4];
        for (int k = 0; k < bays; ++k) {
            const float x0 = -half_length + 0.06f + (2 * half_length - 0.12f) * static_cast<float>(k) / bays;
            const float x1 = -half_length + 0.06f + (2 * half_length - 0.12f) * static_cast<float>(k + 1) / bays;
            const Vec2 from = k % 2 ? c : a, to = k % 2 ? a : c;
            b.rod(kAluminium, {x0, from.x, from.y}, {x1, to.x, to.y}, brace, 5, false);
        }
        for (float end : {-1.0f, 1.0f})
            b.rod(kAluminium, {end * (half_length - 0.06f), a.x, a.y}, {end * (half_length - 0.06f), c.x, c.y}, brace, 5, false);
    }
    return m;
}

// ---- Moving head --------------------------------------------------------------------------------

Model make_moving_head() {
    enum { kHousing, kLens, kMetal };
    Model m;
    m.name = "moving_head";
    m.materials = {surface("housing", {0.04f, 0.04f, 0.045f}, 0.2f, 0.5f),
                   surface("lens", {0.95f, 0.95f, 1.0f}, 0, 0.1f, {0.9f, 0.9f, 1.0f}),
                   surface("metal", {0.6f, 0.6f, 0.62f}, 1, 0.35f)};
    const int root = m.add_node("moving_head", -1);
    {
        MeshBuilder b = m.add_part("base", root);
        b.box(kMetal, Vec3{0, -0.02f, 0}, {0.05f, 0.04f, 0.08f});
        b.box(kMetal, Vec3{0, -0.045f, 0}, {0.3f, 0.012f, 0.05f});
        b.box(kHousing, Vec3{0, -0.12f, 0}, {0.36f, 0.13f, 0.28f});
        b.box(kLens, Vec3{0.1f, -0.12f, -0.142f}, {0.07f, 0.035f, 0.004f});  // the menu display
    }
    const int yoke = static_cast<int>(m.nodes.size());
    {
        MeshBuilder b = m.add_part("yoke", root, {0, -0.185f, 0});
        b.box(kHousing, Vec3{0, -0.02f, 0}, {0.34f, 0.04f, 0.11f});
        for (float side : {-1.0f, 1.0f}) b.box(kHousing, Vec3{side * 0.15f, -0.15f, 0}, {0.04f, 0.26f, 0.1f});
    }
    const int head = static_cast<int>(m.nodes.size());
    {
        MeshBuilder b = m.add_part("head", yoke, {0, -0.2f, 0});
        // The beam leaves through the lens along -y.
        const Vec2 body[] = {{0.1f, -0.145f}, {0.125f, -0.14f}, {0.12f, -0.1f}, {0.115f, 0.06f}, {0.08f, 0.1f}, {0, 0.1f}};
        b.lathe(kHousing, body, 20);
        const Vec2 lens[] = {{0, -0.152f}, {0.05f, -0.15f}, {0.1f, -0.145f}};
        b.lathe(kLens, lens, 20);
        for (float side : {-1.0f, 1.0f}) b.rod(kMetal, {side * 0.11f, 0, 0}, {side * 0.13f, 0, 0}, 0.035f, 10);
    }
    // "sweep": pans and tilts through a figure of eight, one loop in 4 seconds.
    Clip sweep{"sweep", {}};
    sweep.tracks.push_back(turning(yoke, {0, 1, 0}, 4, 32, [](float s) { return 55 * std::sin(s * pi / 2); }));
    sweep.tracks.push_back(turning(head, {1, 0, 0}, 4, 32, [](float s) { return 35 + 25 * std::sin(s * pi); }));
    m.clips.push_back(sweep);
    return m;
}

// ---- Par can ------------------------------------------------------------------------------------

Model make_par_can() {
    enum { kBody, kLens, kMetal };
    Model m;
    m.name = "par_can";
    m.materials = {surface("body", {0.04f, 0.04f, 0.045f}, 0.3f, 0.45f),
                   surface("lens", {1.0f, 0.85f, 0.6f}, 0, 0.1f, {1.0f, 0.8f, 0.5f}),
                   surface("metal", {0.6f, 0.6f, 0.62f}, 1, 0.35f)};
    const int root = m.add_node("par_can", -1);
    {
        MeshBuilder b = m.add_part("yoke", root);
        b.box(kMetal, Vec3{0, -0.025f, 0}, {0.05f, 0.05f, 0.07f});
        b.box(kMetal, Vec3{0, -0.055f, 0}, {0.3f, 0.012f, 0.04f});
        for (float side : {-1.0f, 1.0f}) b.box(kMetal, Vec3{side * 0.145f, -0.13f, 0}, {0.012f, 0.16f, 0.04f});
    }
    MeshBuilder b = m.add_part("can", root, {0, -0.2f, 0});
    const Vec2 can[] = {{0.1f, -0.165f}, {0.125f, -0.16f}, {0.11f, -0.12f}, {0.105f, 0.14f}, {0.07f, 0.17f}, {0, 0.16f}};
    b.lathe(kBody, can, 18);
    const Vec2 lens[] = {{0, -0.168f}, {0.1f, -0.165f}};
    b.lathe(kLens, lens, 18);
    // The colour frame's holder round the lens, and the pivots.
    for (float side : {-1.0f, 1.0f}) {
        b.box(kMetal, Vec3{side * 0.12f, -0.172f, 0}, {0.03f, 0.008f, 0.27f});
        b.box(kMetal, Vec3{0, -0.172f, side * 0.12f}, {0.21f, 0.008f, 0.03f});
    }
    for (float side : {-1.0f, 1.0f}) b.rod(kMetal, {side * 0.105f, 0, 0}, {side * 0.15f, 0, 0}, 0.02f, 8);
    return m;
}

// ---- Mirror ball --------------------------------------------------------------------------------

Model make_mirror_ball() {
    enum { kMirror, kCore, kMetal };
    Model m;
    m.name = "mirror_ball";
    m.materials = {surface("mirror", {0.92f, 0.92f, 0.96f}, 1, 0.05f), surface("core", {0.05f, 0.05f, 0.06f}, 0, 0.8f),
                   surface("metal", {0.6f, 0.6f, 0.62f}, 1, 0.35f)};
    const int root = m.add_node("mirror_ball", -1);
    const float r = 0.25f;
    {
        MeshBuilder b = m.add_part("motor", root);
        b.box(kMetal, Vec3{0, -0.01f, 0}, {0.1f, 0.02f, 0.1f});
        b.rod(kMetal, {0, -0.02f, 0}, {0, -0.13f, 0}, 0.012f, 8);
        b.cylinder(kCore, 0.045f, 0.045f, -0.2f, -0.13f, 14);
        b.rod(kMetal, {0, -0.2f, 0}, {0, -0.235f, 0}, 0.008f, 6);
    }
    const int ball = static_cast<int>(m.nodes.size());
    MeshBuilder b = m.add_part("ball", root, {0, -0.235f - r, 0});
    b.sphere(kCore, {}, {r * 0.985f, r * 0.985f, r * 0.985f}, 16, 10);
    // Flat square mirrors in rings of latitude, a thin dark gap between them.
    const int rings = 24;
    const float band = pi / static_cast<float>(rings), tile = r * band;
    for (int i = 0; i < rings; ++i) {
        const float lat = -pi / 2 + band * (static_cast<float>(i) + 0.5f);
        const int count = std::max(4, static_cast<int>(std::lround(2 * pi * r * std::cos(lat) / tile)));
        const float step = 2 * pi / static_cast<float>(count);
        const float offset = static_cast<float>(i % 2) * step * 0.5f;  // every other ring staggered, like laid tiles
        for (int k = 0; k < count; ++k) {
            const float lon = offset + step * static_cast<float>(k);
            auto on_ball = [&](float la, float lo) {
                return Vec3{std::cos(la) * std::cos(lo), std::sin(la), std::cos(la) * std::sin(lo)} * r;
            };
            const float dl = band * 0.45f, dg = step * 0.45f;
            const Vec3 a = on_ball(lat - dl, lon - dg), c = on_ball(lat - dl, lon + dg), d = on_ball(lat + dl, lon + dg),
                       e = on_ball(lat + dl, lon - dg);
            const Vec3 corners[] = {a, c, d, e};
            const Vec3 out = on_ball(lat, lon);
            Vec3 n = normalize(cross(c - a, e - a));
            if (dot(n, out) < 0) n = -n;
            b.polygon(kMirror, corners, n);
        }
    }
    // "spin": one slow turn about the hanging rod every 8 seconds.
    Clip spin{"spin", {}};
    spin.tracks.push_back(turning(ball, {0, 1, 0}, 8, 16, [](float s) { return 45 * s; }));
    m.clips.push_back(spin);
    return m;
}

}  // namespace mdl
