// The sound system and the backline: the PA stack, the guitar amplifier's stack and its
// cabinet, and the floor monitor wedge.
#include "parts.h"
#include "recipes.h"

namespace mdl {

namespace {

// ---- PA stack ---------------------------------------------------------------------------------

enum PaSlot { kPaBody, kPaGrille, kPaCones, kPaMetal, kPaBadge };

// A PA cabinet standing on y = 0 of its node, front at z = -depth/2: the box, a rim round the
// front that the cones and the grille sit inside, handles, corners and a maker's badge.
void pa_cabinet(MeshBuilder& b, float w, float h, float d) {
    const float rim = 0.065f, edge = 0.035f, baffle = -d / 2 + rim;
    b.box(kPaBody, Vec3{0, h / 2, (baffle + d / 2) / 2}, {w, h, d / 2 - baffle});
    // The rim: four bars round the front.
    b.box(kPaBody, Vec3{0, h - edge / 2, -d / 2 + rim / 2}, {w, edge, rim});
    b.box(kPaBody, Vec3{0, edge / 2, -d / 2 + rim / 2}, {w, edge, rim});
    b.box(kPaBody, Vec3{-w / 2 + edge / 2, h / 2, -d / 2 + rim / 2}, {edge, h - 2 * edge, rim});
    b.box(kPaBody, Vec3{w / 2 - edge / 2, h / 2, -d / 2 + rim / 2}, {edge, h - 2 * edge, rim});
    corner_protectors(b, kPaMetal, {0, h / 2, 0}, {w, h, d}, 0.06f);
    // Recessed handles on both sides.
    for (float side : {-1.0f, 1.0f}) {
        b.box(kPaMetal, Vec3{side * (w / 2 + 0.004f), h * 0.62f, 0.05f}, {0.008f, 0.09f, 0.22f});
        b.box(kPaBody, Vec3{side * (w / 2 + 0.012f), h * 0.62f, 0.05f}, {0.012f, 0.025f, 0.16f});
    }
    b.box(kPaBadge, Vec3{w / 2 - edge - 0.09f, edge + 0.025f, -d / 2 - 0.003f}, {0.14f, 0.03f, 0.006f});
    b.box(kPaGrille, Vec3{0, h / 2, baffle + 0.002f}, {w - 2 * edge, h - 2 * edge, 0.004f});
}

void pa_grille(MeshBuilder& b, float w, float h, float d) {
    const float edge = 0.035f;
    grille_bars(b, kPaGrille, -w / 2 + edge, w / 2 - edge, edge, h - edge, -d / 2 + 0.006f, 0.055f);
}

}  // namespace

Model make_pa_stack() {
    Model m;
    m.name = "pa_stack";
    m.materials = {surface("body", {0.035f, 0.035f, 0.04f}, 0, 0.9f),
                   surface("grille", {0.09f, 0.09f, 0.1f}, 0.6f, 0.5f),
                   surface("cones", {0.05f, 0.05f, 0.055f}, 0, 0.7f),
                   surface("metal", {0.55f, 0.56f, 0.58f}, 1, 0.35f),
                   surface("badge", {0.75f, 0.75f, 0.78f}, 0.8f, 0.3f, {0.05f, 0.05f, 0.05f})};
    const int root = m.add_node("pa_stack", -1);
    const float w = 1.2f;
    {
        MeshBuilder b = m.add_part("dolly", root);
        b.box(kPaBody, Vec3{0, 0.085f, 0}, {w + 0.02f, 0.03f, 0.87f});
        for (int k = 0; k < 4; ++k) {
            const float x = (k & 1 ? 1.0f : -1.0f) * (w / 2 - 0.08f), z = (k & 2 ? 1.0f : -1.0f) * 0.33f;
            b.frame = at({x, 0.035f, z}, rot_z(90));
            b.cylinder(kPaMetal, 0.035f, 0.035f, -0.02f, 0.02f, 10);
            b.frame = {};
            b.box(kPaMetal, Vec3{x, 0.065f, z}, {0.06f, 0.015f, 0.06f});
        }
    }
    float y = 0.1f;
    for (int k = 1; k <= 2; ++k) {
        const float h = 0.75f, d = 0.85f;
        MeshBuilder b = m.add_part("sub_" + std::to_string(k), root, {0, y, 0});
        pa_cabinet(b, w, h, d);
        for (float x : {-0.29f, 0.29f}) speaker(b, kPaCones, kPaMetal, {x, h / 2}, -d / 2 + 0.065f, 0.225f, 14);
        pa_grille(b, w, h, d);
        y += h;
    }
    for (int k = 1; k <= 2; ++k) {
        const float h = 0.62f, d = 0.8f;
        MeshBuilder b = m.add_part("mid_" + std::to_string(k), root, {0, y, 0.025f});
        pa_cabinet(b, w, h, d);
        const float baffle = -d / 2 + 0.065f;
        for (float x : {-0.37f, 0.37f}) speaker(b, kPaCones, kPaMetal, {x, h / 2}, baffle, 0.16f, 14);
        horn(b, kPaCones, {0, h / 2}, baffle - 0.05f, {0.3f, 0.4f}, {0.06f, 0.05f}, 0.05f);
        pa_grille(b, w, h, d);
        y += h;
    }
    {
        const float h = 0.48f, d = 0.74f;
        MeshBuilder b = m.add_part("top", root, {0, y, 0.055f});
        pa_cabinet(b, w, h, d);
        horn(b, kPaCones, {0, h / 2}, -d / 2 + 0.015f, {1.02f, 0.34f}, {0.1f, 0.06f}, 0.05f);
        pa_grille(b, w, h, d);
    }
    return m;
}

// ---- Guitar amplifier: head and 4x12 cabinets ---------------------------------------------------

namespace {

enum AmpSlot { kAmpTolex, kAmpCloth, kAmpPiping, kAmpMetal, kAmpPanel, kAmpKnobs, kAmpLamp };

// A 4x12 cabinet standing on y = 0, front at z = -d/2: tolex, grille cloth framed in piping, a
// logo plate, corners and side handles. Slots as AmpSlot (the cabinet's file has no panel,
// knobs or lamp).
void amp_cabinet(MeshBuilder& b, float w, float h, float d, bool castors) {
    b.box(kAmpTolex, Vec3{0, h / 2, 0}, {w, h, d});
    const float inset = 0.04f, front = -d / 2;
    b.box(kAmpCloth, Vec3{0, h / 2, front - 0.002f}, {w - 2 * inset, h - 2 * inset, 0.004f});
    const float pw = 0.008f;
    const float x0 = -w / 2 + inset, x1 = w / 2 - inset, y0 = inset, y1 = h - inset;
    b.box(kAmpPiping, Vec3{0, y0, front - 0.004f}, {x1 - x0 + pw, pw, pw});
    b.box(kAmpPiping, Vec3{0, y1, front - 0.004f}, {x1 - x0 + pw, pw, pw});
    b.box(kAmpPiping, Vec3{x0, h / 2, front - 0.004f}, {pw, y1 - y0, pw});
    b.box(kAmpPiping, Vec3{x1, h / 2, front - 0.004f}, {pw, y1 - y0, pw});
    // The maker's plate, top left as the player sees it.
    b.box(kAmpPiping, Vec3{x0 + 0.11f, y1 - 0.06f, front - 0.006f}, {0.16f, 0.045f, 0.008f});
    corner_protectors(b, kAmpMetal, {0, h / 2, 0}, {w, h, d}, 0.05f);
    for (float side : {-1.0f, 1.0f}) b.box(kAmpTolex, Vec3{side * (w / 2 + 0.01f), h * 0.6f, 0}, {0.02f, 0.03f, 0.14f});
    if (castors)
        for (int k = 0; k < 4; ++k) {
            const float x = (k & 1 ? 1.0f : -1.0f) * (w / 2 - 0.07f), z = (k & 2 ? 1.0f : -1.0f) * (d / 2 - 0.07f);
            b.frame = at({x, -0.03f, z}, rot_z(90));
            b.cylinder(kAmpMetal, 0.03f, 0.03f, -0.015f, 0.015f, 10);
            b.frame = {};
        }
}

std::vector<Material> amp_materials(bool head) {
    std::vector<Material> all = {surface("tolex", {0.03f, 0.03f, 0.03f}, 0, 0.75f),
                                 surface("grille_cloth", {0.42f, 0.36f, 0.26f}, 0, 0.95f),
                                 surface("piping", {0.85f, 0.83f, 0.78f}, 0, 0.5f),
                                 surface("metal", {0.6f, 0.6f, 0.62f}, 1, 0.35f)};
    if (head) {
        all.push_back(surface("panel", {0.72f, 0.56f, 0.22f}, 1, 0.35f));
        all.push_back(surface("knobs", {0.05f, 0.05f, 0.05f}, 0, 0.4f));
        all.push_back(surface("lamp", {0.8f, 0.05f, 0.02f}, 0, 0.3f, {0.9f, 0.06f, 0.02f}));
    }
    return all;
}

}  // namespace

Model make_amp_cabinet() {
    Model m;
    m.name = "amp_cabinet";
    m.materials = amp_materials(false);
    const int root = m.add_node("amp_cabinet", -1);
    MeshBuilder b = m.add_part("cabinet", root, {0, 0.06f, 0});
    amp_cabinet(b, 0.76f, 0.76f, 0.36f, true);
    return m;
}

Model make_amp_stack() {
    Model m;
    m.name = "amp_stack";
    m.materials = amp_materials(true);
    const int root = m.add_node("amp_stack", -1);
    const float w = 0.76f, ch = 0.76f, cd = 0.36f;
    {
        MeshBuilder b = m.add_part("cabinet_bottom", root, {0, 0.06f, 0});
        amp_cabinet(b, w, ch, cd, true);
    }
    {
        MeshBuilder b = m.add_part("cabinet_top", root, {0, 0.06f + ch, 0});
        amp_cabinet(b, w, ch, cd, false);
    }
    const float hh = 0.27f, hd = 0.27f;
    MeshBuilder b = m.add_part("head", root, {0, 0.06f + 2 * ch, 0.03f});
    b.box(kAmpTolex, Vec3{0, hh / 2, 0}, {w, hh, hd});
    const float front = -hd / 2;
    // Lower front: grille cloth in piping, and the logo.
    b.box(kAmpCloth, Vec3{0, 0.075f, front - 0.002f}, {w - 0.07f, 0.1f, 0.004f});
    b.box(kAmpPiping, Vec3{0, 0.125f, front - 0.004f}, {w - 0.06f, 0.007f, 0.007f});
    b.box(kAmpPiping, Vec3{0, 0.025f, front - 0.004f}, {w - 0.06f, 0.007f, 0.007f});
    b.box(kAmpPiping, Vec3{-0.2f, 0.075f, front - 0.007f}, {0.18f, 0.045f, 0.008f});
    // Upper front: the control panel with its knobs, the power switch and the jewel lamp.
    const float panel_y = 0.195f;
    b.box(kAmpPanel, Vec3{0, panel_y, front - 0.003f}, {w - 0.05f, 0.085f, 0.006f});
    for (int k = 0; k < 9; ++k) {
        const float x = -0.3f + static_cast<float>(k) * 0.062f;
        knob(b, kAmpKnobs, kAmpPanel, {x, panel_y}, front - 0.006f, 0.013f, 0.022f, -120 + static_cast<float>((k * 67) % 240));
    }
    b.box(kAmpKnobs, Vec3{0.28f, panel_y, front - 0.012f}, {0.016f, 0.028f, 0.018f});
    {
        const Frame saved = b.frame;
        b.frame = at({0.325f, panel_y, front - 0.006f}, rot_x(-90));
        const Vec2 jewel[] = {{0.013f, 0}, {0.013f, 0.006f}, {0.009f, 0.014f}, {0, 0.017f}};
        b.lathe(kAmpLamp, jewel, 10);
        b.frame = saved;
    }
    corner_protectors(b, kAmpMetal, {0, hh / 2, 0}, {w, hh, hd}, 0.04f);
    // The carrying strap on top.
    b.box(kAmpTolex, Vec3{0, hh + 0.01f, 0}, {0.22f, 0.02f, 0.035f});
    for (float x : {-0.12f, 0.12f}) b.box(kAmpMetal, Vec3{x, hh + 0.006f, 0}, {0.03f, 0.012f, 0.045f});
    return m;
}

// ---- Floor monitor wedge ------------------------------------------------------------------------

namespace {
enum WedgeSlot { kWedgeBody, kWedgeGrille, kWedgeCone, kWedgeMetal, kWedgeBadge };
}

Model make_monitor_wedge() {
    Model m;
    m.name = "monitor_wedge";
    m.materials = {surface("body", {0.035f, 0.035f, 0.04f}, 0, 0.9f),
                   surface("grille", {0.1f, 0.1f, 0.11f}, 0.6f, 0.5f),
                   surface("cone", {0.05f, 0.05f, 0.055f}, 0, 0.7f),
                   surface("metal", {0.55f, 0.56f, 0.58f}, 1, 0.35f),
                   surface("badge", {0.75f, 0.75f, 0.78f}, 0.8f, 0.3f, {0.05f, 0.05f, 0.05f})};
    const int root = m.add_node("monitor_wedge", -1);
    const float w = 0.72f;
    MeshBuilder b = m.add_part("cabinet", root);
    // The side profile (depth z, height y): low at the front, the sloped face looking up at
    // whoever stands in front of it. Extruded along x.
    const Vec2 side_zy[] = {{-0.28f, 0.02f}, {0.28f, 0.02f}, {0.28f, 0.4f}, {0.16f, 0.42f}, {-0.28f, 0.12f}};
    {
        std::vector<Vec2> outline;
        for (const Vec2& p : side_zy) outline.push_back({-p.x, p.y});  // local x is -z once turned
        b.frame = at({0, 0, 0}, rot_y(90));  // local z across the width, local x toward -z
        b.extrude(kWedgeBody, outline, -w / 2, w / 2);
        b.frame = {};
    }
    // The sloped face, and the speaker, horn and grille on it.
    const Vec3 low{0, 0.12f, -0.28f}, high{0, 0.42f, 0.16f};
    const Vec3 slope = normalize(high - low);
    const Quat tilt = shortest_arc({0, 1, 0}, slope);  // local y up the slope, local -z out of it
    const float slope_len = length(high - low);
    const Frame face = at((low + high) * 0.5f, tilt);
    b.frame = face;
    speaker(b, kWedgeCone, kWedgeMetal, {-0.1f, 0}, 0, 0.17f);
    horn(b, kWedgeCone, {0.21f, 0}, -0.045f, {0.2f, 0.14f}, {0.05f, 0.035f}, 0.045f);
    grille_bars(b, kWedgeGrille, -w / 2 + 0.03f, w / 2 - 0.03f, -slope_len / 2 + 0.03f, slope_len / 2 - 0.03f, -0.062f, 0.045f);
    b.box(kWedgeBody, Vec3{0, -slope_len / 2 + 0.015f, -0.035f}, {w, 0.03f, 0.07f});
    b.box(kWedgeBody, Vec3{0, slope_len / 2 - 0.015f, -0.035f}, {w, 0.03f, 0.07f});
    for (float x : {-w / 2 + 0.015f, w / 2 - 0.015f}) b.box(kWedgeBody, Vec3{x, 0, -0.035f}, {0.03f, slope_len, 0.07f});
    b.frame = {};
    // Feet, side handles, the badge on the low front.
    for (int k = 0; k < 4; ++k)
        b.box(kWedgeMetal, Vec3{(k & 1 ? 1.0f : -1.0f) * (w / 2 - 0.06f), 0.01f, (k & 2 ? 1.0f : -1.0f) * 0.22f},
              {0.06f, 0.02f, 0.06f});
    for (float side : {-1.0f, 1.0f}) b.box(kWedgeMetal, Vec3{side * (w / 2 + 0.006f), 0.28f, 0.12f}, {0.012f, 0.05f, 0.16f});
    b.box(kWedgeBadge, Vec3{0.2f, 0.07f, -0.283f}, {0.13f, 0.03f, 0.006f});
    return m;
}

}  // namespace mdl
