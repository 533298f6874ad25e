// Front of house: the merchandise booth (a table with T-shirts and records, a backboard hung
// with shirts), the sound desk (a mixing console on a road case) and the two signs.
#include "parts.h"
#include "recipes.h"

namespace mdl {

namespace {

// A T-shirt seen from the front, its collar at y = 0, hanging down.
std::vector<Vec2> shirt_outline(float s) {
    const Vec2 points[] = {{-0.1f, 0},     {-0.25f, -0.03f}, {-0.36f, -0.2f}, {-0.28f, -0.27f}, {-0.24f, -0.21f},
                           {-0.24f, -0.7f}, {0.24f, -0.7f},  {0.24f, -0.21f}, {0.28f, -0.27f},  {0.36f, -0.2f},
                           {0.25f, -0.03f}, {0.1f, 0},       {0, -0.06f}};
    std::vector<Vec2> out;
    for (const Vec2& p : points) out.push_back({p.x * s, p.y * s});
    return out;
}

enum MerchSlot { kCloth, kBoard, kShirts, kPrints, kRecords, kMerchMetal };

}  // namespace

Model make_merch_booth() {
    Model m;
    m.name = "merch_booth";
    m.materials = {surface("cloth", {0.05f, 0.05f, 0.06f}, 0, 0.95f),
                   surface("board", {0.3f, 0.22f, 0.15f}, 0, 0.8f),
                   surface("shirts", {0.06f, 0.06f, 0.07f}, 0, 0.9f),
                   surface("prints", {0.9f, 0.85f, 0.75f}, 0, 0.6f, {0.05f, 0.05f, 0.04f}),
                   surface("records", {0.55f, 0.08f, 0.08f}, 0, 0.5f),
                   surface("metal", {0.55f, 0.56f, 0.58f}, 1, 0.35f)};
    const int root = m.add_node("merch_booth", -1);
    const float w = 1.8f, d = 0.75f, top = 0.78f;
    {
        MeshBuilder b = m.add_part("table", root);
        b.box(kCloth, Vec3{0, top - 0.02f, 0}, {w + 0.02f, 0.04f, d + 0.02f});
        // The cloth hangs to the floor at the front and the sides; legs show at the back.
        b.box(kCloth, Vec3{0, (top + 0.04f) / 2, -d / 2 - 0.008f}, {w + 0.04f, top - 0.04f, 0.012f});
        for (float side : {-1.0f, 1.0f}) b.box(kCloth, Vec3{side * (w / 2 + 0.014f), (top + 0.04f) / 2, 0}, {0.012f, top - 0.04f, d});
        for (float x : {-w / 2 + 0.05f, w / 2 - 0.05f}) b.box(kMerchMetal, Vec3{x, (top - 0.04f) / 2, d / 2 - 0.05f}, {0.04f, top - 0.04f, 0.04f});
    }
    {
        MeshBuilder b = m.add_part("shirts", root);
        // Three piles of folded shirts, the top one showing its print.
        for (int pile = 0; pile < 3; ++pile) {
            const float x = -0.7f + 0.34f * static_cast<float>(pile);
            for (int k = 0; k < 4 + pile % 2; ++k) {
                const float y = top + 0.013f + 0.026f * static_cast<float>(k);
                b.box(kShirts, at({x + 0.006f * static_cast<float>(k % 2), y, -0.12f}, rot_y(static_cast<float>((k * 7) % 5) - 2)),
                      {0.3f, 0.024f, 0.24f});
                if (k == 3 + pile % 2) b.box(kPrints, Vec3{x, y + 0.013f, -0.13f}, {0.14f, 0.002f, 0.12f});
            }
        }
    }
    {
        MeshBuilder b = m.add_part("records", root);
        // A crate of records, and two leaning up for show.
        const Vec3 crate{0.42f, top, -0.05f};
        b.box(kBoard, crate + Vec3{0, 0.01f, 0}, {0.36f, 0.02f, 0.4f});
        for (float side : {-1.0f, 1.0f}) b.box(kBoard, crate + Vec3{side * 0.17f, 0.1f, 0}, {0.02f, 0.2f, 0.4f});
        b.box(kBoard, crate + Vec3{0, 0.07f, 0.19f}, {0.36f, 0.14f, 0.02f});
        b.box(kBoard, crate + Vec3{0, 0.05f, -0.19f}, {0.36f, 0.1f, 0.02f});
        for (int k = 0; k < 12; ++k) {
            const float z = -0.16f + 0.028f * static_cast<float>(k);
            b.box(kRecords, at(crate + Vec3{0, 0.175f, z}, rot_x(-12)), {0.315f, 0.315f, 0.006f});
        }
        for (int k = 0; k < 2; ++k) {
            const Frame lean = at({0.78f, top + 0.16f, 0.08f + 0.1f * static_cast<float>(k)}, rot_x(-15) * rot_y(static_cast<float>(k) * -20));
            b.box(kRecords, lean, {0.315f, 0.315f, 0.006f});
            b.box(kPrints, lean * at({0, 0.02f, -0.004f}), {0.16f, 0.16f, 0.002f});
        }
        // The cash box.
        b.box(kMerchMetal, Vec3{-0.1f, top + 0.04f, 0.18f}, {0.25f, 0.08f, 0.18f});
    }
    {
        MeshBuilder b = m.add_part("backboard", root, {0, 0, d / 2 + 0.12f});
        b.box(kBoard, Vec3{0, 1.42f, 0}, {2.0f, 1.1f, 0.03f});
        for (float x : {-0.98f, 0.98f}) b.box(kMerchMetal, Vec3{x, 0.99f, 0.03f}, {0.05f, 1.98f, 0.05f});
        for (float x : {-0.98f, 0.98f}) b.box(kMerchMetal, Vec3{x, 0.01f, 0.03f}, {0.08f, 0.02f, 0.5f});
        // Three shirts hung flat, each with the band's name on it, and two records between.
        for (int k = 0; k < 3; ++k) {
            const float x = -0.62f + 0.62f * static_cast<float>(k);
            b.frame = at({x, 1.9f, -0.02f});
            b.extrude(kShirts, shirt_outline(0.72f), -0.012f, 0);
            b.frame = at({x, 1.6f, -0.032f});
            block_text(b, kPrints, "RIFF", 0.07f, 0, 0.002f);
            b.box(kPrints, Vec3{0, -0.1f, -0.001f}, {0.16f, 0.08f, 0.002f});
            b.box(kMerchMetal, Vec3{0, 0.3f, 0.01f}, {0.02f, 0.04f, 0.02f});
        }
        b.frame = {};
        for (float x : {-0.31f, 0.31f}) {
            b.box(kRecords, Vec3{x, 1.1f, -0.022f}, {0.315f, 0.315f, 0.012f});
            b.box(kPrints, Vec3{x, 1.1f, -0.03f}, {0.14f, 0.14f, 0.004f});
        }
    }
    return m;
}

// ---- Sound desk ---------------------------------------------------------------------------------

namespace {
enum DeskSlot { kConsole, kCase, kFaders, kKnobs, kLeds, kDeskMetal };
}

Model make_sound_desk() {
    Model m;
    m.name = "sound_desk";
    m.materials = {surface("console", {0.16f, 0.17f, 0.19f}, 0.3f, 0.5f),
                   surface("case", {0.03f, 0.03f, 0.035f}, 0, 0.7f),
                   surface("faders", {0.8f, 0.8f, 0.82f}, 0, 0.4f),
                   surface("knobs", {0.04f, 0.04f, 0.045f}, 0, 0.5f),
                   surface("leds", {0.2f, 1.0f, 0.3f}, 0, 0.3f, {0.15f, 0.85f, 0.25f}),
                   surface("metal", {0.6f, 0.6f, 0.62f}, 1, 0.35f)};
    const int root = m.add_node("sound_desk", -1);
    const float w = 1.6f, d = 0.8f, top = 0.76f;
    {
        MeshBuilder b = m.add_part("case", root);
        b.box(kCase, Vec3{0, (top + 0.08f) / 2, 0}, {w, top - 0.08f, d});
        corner_protectors(b, kDeskMetal, {0, (top + 0.08f) / 2, 0}, {w, top - 0.08f, d}, 0.06f);
        for (float y : {0.1f, top - 0.02f}) {
            b.box(kDeskMetal, Vec3{0, y, -d / 2 - 0.003f}, {w, 0.02f, 0.008f});
            b.box(kDeskMetal, Vec3{0, y, d / 2 + 0.003f}, {w, 0.02f, 0.008f});
        }
        for (float x : {-0.45f, 0.45f}) b.box(kDeskMetal, Vec3{x, 0.42f, -d / 2 - 0.006f}, {0.1f, 0.1f, 0.012f});
        for (int k = 0; k < 4; ++k) {
            const float x = (k & 1 ? 1.0f : -1.0f) * (w / 2 - 0.08f), z = (k & 2 ? 1.0f : -1.0f) * (d / 2 - 0.08f);
            b.frame = at({x, 0.04f, z}, rot_z(90));
            b.cylinder(kDeskMetal, 0.04f, 0.04f, -0.02f, 0.02f, 10);
            b.frame = {};
        }
    }
    MeshBuilder b = m.add_part("console", root, {0, top, 0});
    // The console's side profile (z, y): low at the front edge, rising toward the meter bridge.
    const float cw = 1.3f;
    {
        const Vec2 side_zy[] = {{-0.34f, 0}, {0.34f, 0}, {0.34f, 0.24f}, {0.22f, 0.25f}, {0.2f, 0.14f}, {-0.34f, 0.05f}};
        std::vector<Vec2> outline;
        for (const Vec2& p : side_zy) outline.push_back({-p.x, p.y});
        b.frame = at({0, 0, 0}, rot_y(90));  // local z across the width, local x toward -z
        b.extrude(kConsole, outline, -cw / 2, cw / 2);
        b.frame = {};
    }
    // The working surface: local x across, y up the slope, -z out of it.
    const Vec3 low{0, 0.05f, -0.34f}, high{0, 0.14f, 0.2f};
    const float slope_len = length(high - low);
    b.frame = at((low + high) * 0.5f, shortest_arc({0, 1, 0}, normalize(high - low)));
    const int channels = 16;
    const float strip = 0.062f, first = -cw / 2 + 0.07f;
    for (int c = 0; c < channels + 2; ++c) {
        const bool master = c >= channels;
        const float x = first + strip * static_cast<float>(c) + (master ? 0.08f : 0.0f);
        const float fader_y = -slope_len / 2 + 0.08f;
        b.box(kKnobs, Vec3{x, fader_y, -0.001f}, {0.006f, 0.11f, 0.002f});
        const float level = 0.3f + 0.5f * static_cast<float>((c * 37) % 11) / 10;
        b.box(kFaders, Vec3{x, fader_y - 0.05f + 0.1f * level, -0.008f}, {0.022f, 0.012f, 0.014f});
        // Mute button, then the knobs up the strip.
        b.box((c % 5 == 2) ? kLeds : kFaders, Vec3{x, fader_y + 0.085f, -0.004f}, {0.02f, 0.012f, 0.008f});
        const int knobs = master ? 2 : 5;
        // Plain four-sided knobs: there are ninety of them, and from the stage they are dots.
        for (int k = 0; k < knobs; ++k) {
            const Frame saved = b.frame;
            b.frame = saved * at({x, fader_y + 0.13f + 0.052f * static_cast<float>(k), 0}, rot_x(-90) * rot_y(45));
            b.cylinder(kKnobs, 0.011f, 0.009f, 0, 0.014f, 4);
            b.frame = saved;
        }
    }
    // The meter bridge: a ladder of lit segments per channel.
    b.frame = at({0, 0.195f, 0.215f});
    for (int c = 0; c < channels + 2; ++c) {
        const float x = first + strip * static_cast<float>(c) + (c >= channels ? 0.08f : 0.0f);
        const int lit = 3 + (c * 5) % 6;
        for (int k = 0; k < lit; ++k) front_face(b, kLeds, Vec3{x, -0.04f + 0.011f * static_cast<float>(k), -0.0025f}, {0.014f, 0.007f});
    }
    // A small screen at the master section.
    b.box(kLeds, Vec3{cw / 2 - 0.12f, 0.005f, -0.002f}, {0.14f, 0.06f, 0.003f});
    return m;
}

// ---- Signs --------------------------------------------------------------------------------------

namespace {

// A hanging sign: a board with raised block letters in a metal frame, two hanging cables above.
// Origin at the middle of the board's bottom edge.
Model sign(std::string name, std::string_view text) {
    enum { kBoardSlot, kLetters, kFrame };
    Model m;
    m.name = name;
    m.materials = {surface("board", {0.03f, 0.03f, 0.035f}, 0, 0.8f),
                   surface("letters", {1.0f, 0.78f, 0.3f}, 0, 0.4f, {0.9f, 0.6f, 0.15f}),
                   surface("frame", {0.6f, 0.6f, 0.62f}, 1, 0.35f)};
    const int root = m.add_node(name, -1);
    const float w = 2.0f, h = 0.8f, d = 0.06f;
    MeshBuilder b = m.add_part("board", root);
    b.box(kBoardSlot, Vec3{0, h / 2, 0}, {w, h, d});
    const float e = 0.035f;
    b.box(kFrame, Vec3{0, h - e / 2, 0}, {w + 0.01f, e, d + 0.014f});
    b.box(kFrame, Vec3{0, e / 2, 0}, {w + 0.01f, e, d + 0.014f});
    for (float side : {-1.0f, 1.0f}) b.box(kFrame, Vec3{side * (w / 2 - e / 2 + 0.005f), h / 2, 0}, {e, h - 2 * e, d + 0.014f});
    b.frame = at({0, (h - 0.42f) / 2, -d / 2});
    block_text(b, kLetters, text, 0.42f, 0, 0.025f);
    b.frame = {};
    for (float side : {-1.0f, 1.0f}) {
        b.box(kFrame, Vec3{side * 0.8f, h + 0.015f, 0}, {0.03f, 0.03f, 0.02f});
        b.rod(kFrame, {side * 0.8f, h + 0.03f, 0}, {side * 0.8f, h + 0.5f, 0}, 0.004f, 5);
    }
    return m;
}

}  // namespace

Model make_merch_sign() { return sign("merch_sign", "MERCH"); }
Model make_sound_sign() { return sign("sound_sign", "SOUND"); }

}  // namespace mdl
