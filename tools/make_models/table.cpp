// The full table's features, as a touring stage would carry them: ramps of chequer plate with
// tube rails, drop targets made of road-case lids, wind machines for the fan mission, the
// multiball locks as open flight cases with a beacon each, and the five METAL letter targets
// as case fronts with their letter bolted on.
#include <string>

#include "parts.h"
#include "recipes.h"

namespace mdl {

namespace {

// Road-case colours every piece of the table shares.
Material case_body(std::string name) { return surface(std::move(name), {0.05f, 0.05f, 0.055f}, 0, 0.7f); }
Material aluminium(std::string name) { return surface(std::move(name), {0.72f, 0.73f, 0.75f}, 1, 0.35f); }
Material steel(std::string name) { return surface(std::move(name), {0.45f, 0.46f, 0.48f}, 1, 0.4f); }

// An aluminium edge round a rectangle of `size` (x, y) centred at `centre`, `depth` deep
// along z and `width` wide on the face.
void edge_frame(MeshBuilder& b, int slot, Vec3 centre, Vec2 size, float depth, float width) {
    for (float side : {-1.0f, 1.0f}) {
        b.box(slot, centre + Vec3{0, side * (size.y - width) / 2, 0}, {size.x, width, depth});
        b.box(slot, centre + Vec3{side * (size.x - width) / 2, 0, 0}, {width, size.y - 2 * width, depth});
    }
}

// A road-case latch (a plate with a twist handle) on a face at z = `face_z`, facing `toward`
// (-1: the front, +1: the back).
void latch(MeshBuilder& b, int slot, Vec2 centre, float face_z, float toward, Vec2 plate, float proud) {
    b.box(slot, Vec3{centre.x, centre.y, face_z + toward * proud / 2}, {plate.x, plate.y, proud});
    b.box(slot, Vec3{centre.x, centre.y, face_z + toward * proud * 1.5f}, {plate.x * 0.7f, plate.y * 0.22f, proud});
}

}  // namespace

// ---- Ramps --------------------------------------------------------------------------------------

// The ramp's deck: a unit of chequer plate (one across, high and deep like the built-in box, so
// that the deck's collider sizes it), channels along both sides and a lip at each end. The ramp
// climbs along +z; the top face is +y.
Model make_ramp() {
    enum { kPlate, kChannel, kTread };
    Model m;
    m.name = "ramp";
    m.materials = {surface("plate", {0.32f, 0.33f, 0.35f}, 1, 0.45f), steel("channel"),
                   surface("tread", {0.55f, 0.56f, 0.58f}, 1, 0.3f)};
    const int root = m.add_node("ramp", -1);
    MeshBuilder b = m.add_part("deck", root);
    b.box(kPlate, Vec3{0, -0.1f, 0}, {0.9f, 0.8f, 0.96f});
    // Raised treads across the plate, the diamonds of chequer plate seen from a distance.
    const int rows = 24;
    for (int k = 0; k < rows; ++k) {
        const float z = -0.48f + 0.96f * (static_cast<float>(k) + 0.5f) / rows;
        for (int c = 0; c < 5; ++c) {
            const float x = -0.36f + 0.18f * static_cast<float>(c) + (k % 2 ? 0.09f : 0.0f);
            if (x > 0.42f) continue;
            b.box(kTread, at({x, 0.35f, z}, rot_y(k % 2 ? 35.0f : -35.0f)), {0.1f, 0.2f, 0.012f});
        }
    }
    // The side channels stand a little above the plate and keep the ball on the deck.
    for (float side : {-1.0f, 1.0f}) b.box(kChannel, Vec3{side * 0.475f, 0, 0}, {0.05f, 1.0f, 1.0f});
    for (float end : {-1.0f, 1.0f}) b.box(kChannel, Vec3{0, -0.2f, end * 0.49f}, {0.9f, 0.6f, 0.02f});
    return m;
}

// One rail along a ramp's side: a tube on posts, 2.5 m long along z, its origin at the middle
// of its bottom line. Slot 0, the tube, is what the ramp's lit look recolours.
Model make_ramp_rail() {
    enum { kTube, kPosts };
    Model m;
    m.name = "ramp_rail";
    m.materials = {aluminium("tube"), steel("posts")};
    const int root = m.add_node("ramp_rail", -1);
    MeshBuilder b = m.add_part("rail", root);
    const float half = 1.24f, top = 0.11f;
    b.rod(kTube, {0, top, -half}, {0, top, half}, 0.016f, 10);
    b.rod(kTube, {0, top * 0.45f, -half}, {0, top * 0.45f, half}, 0.009f, 8);
    for (int k = 0; k <= 6; ++k) {
        const float z = -half + 0.04f + (2 * half - 0.08f) * static_cast<float>(k) / 6;
        b.rod(kPosts, {0, 0, z}, {0, top, z}, 0.01f, 6);
        b.box(kPosts, Vec3{0, 0.004f, z}, {0.04f, 0.008f, 0.05f});
    }
    return m;
}

// ---- Drop targets -------------------------------------------------------------------------------

// A road-case lid, a unit across, high and deep like the built-in box so that the target's
// collider sizes it: the lid's face (slot 0, what the target's lit look swaps) framed in
// aluminium with ball corners, a latch top and bottom, the same on both sides.
Model make_drop_target() {
    enum { kLid, kEdge, kCorners, kLatches };
    Model m;
    m.name = "drop_target";
    m.materials = {surface("lid", {0.06f, 0.06f, 0.065f}, 0, 0.6f), aluminium("edge"), steel("corners"),
                   surface("latches", {0.8f, 0.8f, 0.82f}, 1, 0.25f)};
    const int root = m.add_node("drop_target", -1);
    MeshBuilder b = m.add_part("lid", root);
    b.box(kLid, Vec3{}, {0.92f, 0.92f, 0.9f});
    edge_frame(b, kEdge, {}, {1.0f, 1.0f}, 0.96f, 0.08f);
    for (int k = 0; k < 8; ++k) {
        const Vec3 c{(k & 1 ? 0.44f : -0.44f), (k & 2 ? 0.44f : -0.44f), (k & 4 ? 0.4f : -0.4f)};
        b.sphere(kCorners, c, {0.09f, 0.09f, 0.12f}, 8, 4);
    }
    for (float face : {-1.0f, 1.0f})
        for (float y : {-0.3f, 0.3f}) latch(b, kLatches, {0, y}, face * 0.45f, face, {0.22f, 0.12f}, 0.03f);
    return m;
}

// ---- Fans ---------------------------------------------------------------------------------------

// A wind machine on its stand, blowing at the player: a guard of wire rings and spokes in a
// housing ring closed at the back, five blades on the hub, a yoke and a base plate. Slot 0 is the housing, the
// surface a fan's wild look recolours; `spin` turns the `blades` twice a second.
Model make_stage_fan() {
    enum { kHousing, kBlades, kCage, kStand };
    Model m;
    m.name = "stage_fan";
    m.materials = {surface("housing", {0.08f, 0.08f, 0.09f}, 0.3f, 0.5f), surface("blades", {0.75f, 0.76f, 0.78f}, 1, 0.3f),
                   surface("cage", {0.5f, 0.5f, 0.52f}, 1, 0.35f), steel("stand")};
    const int root = m.add_node("stage_fan", -1);
    // The cage is about as wide as the fan's collider is high, on a stand that brings the hub to
    // the collider's middle; `size` scales the pieces drawn for a cage of 0.3 m.
    const float hub_y = 0.66f, r = 0.19f, size = r / 0.3f, arm = r + 0.055f;
    {
        MeshBuilder b = m.add_part("stand", root);
        b.box(kStand, Vec3{0, 0.015f, 0}, {0.44f, 0.03f, 0.36f});
        b.rod(kStand, {0, 0.03f, 0}, {0, 0.2f, 0}, 0.03f, 8);
        // The yoke: a bar across under the housing and an arm up each side to its pivots.
        b.box(kStand, Vec3{0, 0.21f, 0}, {2 * arm + 0.03f, 0.03f, 0.05f});
        for (float side : {-1.0f, 1.0f}) {
            b.box(kStand, Vec3{side * arm, (0.21f + hub_y) / 2, 0}, {0.03f, hub_y - 0.21f, 0.05f});
            b.frame = at({side * (arm - 0.015f), hub_y, 0}, rot_z(90));
            b.cylinder(kStand, 0.03f, 0.03f, -0.02f, 0.02f, 8);
            b.frame = {};
        }
    }
    const int cage = m.add_node("cage", root, {0, hub_y, 0});
    {
        MeshBuilder b = m.add_part("housing", cage);
        // The housing ring, a short drum round the blades.
        b.frame = at({}, rot_x(90));
        const Vec2 drum[] = {{r, -0.09f}, {r + 0.025f, -0.09f}, {r + 0.025f, 0.09f}, {r, 0.09f}, {r, -0.09f}};
        b.lathe(kHousing, drum, 24);
        b.frame = {};
        // The motor behind the hub.
        b.frame = at({0, 0, 0.06f}, rot_x(90));
        b.cylinder(kHousing, 0.08f * size, 0.07f * size, -0.05f, 0.1f, 12);
        b.frame = {};
        // A closed back behind the blades (the motor's cover), so that nothing behind the fan
        // shows through it, and the guard in front: rings and spokes of wire.
        b.frame = at({0, 0, 0.085f}, rot_x(90));
        b.cylinder(kHousing, r + 0.005f, r + 0.005f, -0.01f, 0.01f, 24);
        b.frame = {};
        {
            const float z = -0.095f;
            for (float ring : {0.1f * size, 0.18f * size, 0.25f * size, r + 0.01f}) {
                const int sides = 20;
                for (int k = 0; k < sides; ++k) {
                    const float a0 = 2 * pi * static_cast<float>(k) / sides, a1 = 2 * pi * static_cast<float>(k + 1) / sides;
                    b.rod(kCage, {ring * std::cos(a0), ring * std::sin(a0), z}, {ring * std::cos(a1), ring * std::sin(a1), z},
                          0.004f, 3, false);
                }
            }
            for (int k = 0; k < 8; ++k) {
                const float a = 2 * pi * static_cast<float>(k) / 8;
                b.rod(kCage, {0.03f * std::cos(a), 0.03f * std::sin(a), z}, {(r + 0.01f) * std::cos(a), (r + 0.01f) * std::sin(a), z},
                      0.004f, 3, false);
            }
            b.frame = at({0, 0, z}, rot_x(90));
            b.cylinder(kCage, 0.035f, 0.035f, -0.006f, 0.006f, 10);
            b.frame = {};
        }
    }
    const int blades = m.add_node("blades", cage);
    {
        MeshBuilder b = m.add_part("rotor", blades);
        b.frame = at({}, rot_x(90));
        b.cylinder(kBlades, 0.05f, 0.05f, -0.03f, 0.03f, 12);
        b.frame = {};
        // Five pitched blades, wide at the tip.
        for (int k = 0; k < 5; ++k) {
            const float a = 360.0f * static_cast<float>(k) / 5;
            b.frame = at({}, rot_z(a));
            const Vec2 outline[] = {{0.04f * size, -0.03f * size}, {0.27f * size, -0.08f * size}, {0.285f * size, 0.0f}, {0.26f * size, 0.07f * size}, {0.04f * size, 0.03f * size}};
            b.frame = b.frame * at({}, rot_x(25));
            b.extrude(kBlades, outline, -0.004f, 0.004f);
            b.frame = {};
        }
    }
    // "spin": the blades turn twice a second, about the axis pointing at the player.
    Clip spin{"spin", {}};
    Track t;
    t.node = blades;
    t.path = Track::Path::rotation;
    const int keys = 12;
    for (int k = 0; k <= keys; ++k) {
        const float s = 0.5f * static_cast<float>(k) / keys;
        t.times.push_back(s);
        t.rotations.push_back(axis_angle({0, 0, 1}, -2 * pi * static_cast<float>(k) / keys));
    }
    spin.tracks.push_back(t);
    m.clips.push_back(spin);
    return m;
}

// ---- Multiball locks ----------------------------------------------------------------------------

// A multiball lock: an open flight case, 1.03 by 0.88 and 0.31 deep, whose open side faces the
// player (its origin at the middle of the back panel's inner face), a ring round the hole the
// ball must find at the back. Slot 0 is the case.
Model make_ball_lock() {
    enum { kCase, kEdge, kRing, kCorners };
    Model m;
    m.name = "ball_lock";
    m.materials = {case_body("case"), aluminium("edge"), surface("ring", {0.85f, 0.7f, 0.2f}, 1, 0.3f), steel("corners")};
    const int root = m.add_node("ball_lock", -1);
    MeshBuilder b = m.add_part("case", root);
    const float w = 1.03f, h = 0.88f, wall = 0.04f, front = -0.28f, back = 0.03f;
    const float mid = (front + back) / 2, depth = back - front;
    b.box(kCase, Vec3{0, 0, 0}, {w, h, 0.06f});
    for (float side : {-1.0f, 1.0f}) {
        b.box(kCase, Vec3{side * (w - wall) / 2, 0, mid}, {wall, h, depth});
        b.box(kCase, Vec3{0, side * (h - wall) / 2, mid}, {w - 2 * wall, wall, depth});
    }
    // The aluminium edge round the open front and round the back.
    for (float z : {front + 0.015f, back - 0.015f}) edge_frame(b, kEdge, {0, 0, z}, {w + 0.02f, h + 0.02f}, 0.03f, 0.06f);
    for (int k = 0; k < 8; ++k) {
        const Vec3 c{(k & 1 ? 1.0f : -1.0f) * w / 2, (k & 2 ? 1.0f : -1.0f) * h / 2, k & 4 ? back - 0.02f : front + 0.02f};
        b.sphere(kCorners, c, {0.04f, 0.04f, 0.04f}, 8, 4);
    }
    // The ring at the back, facing the player.
    const int sides = 24;
    const float r0 = 0.17f, r1 = 0.23f, z = -0.035f;
    for (int k = 0; k < sides; ++k) {
        const float a0 = 2 * pi * static_cast<float>(k) / sides, a1 = 2 * pi * static_cast<float>(k + 1) / sides;
        b.quad(kRing, {r0 * std::cos(a1), r0 * std::sin(a1), z}, {r1 * std::cos(a1), r1 * std::sin(a1), z},
               {r1 * std::cos(a0), r1 * std::sin(a0), z}, {r0 * std::cos(a0), r0 * std::sin(a0), z});
    }
    // Handles on the sides, as on any case.
    for (float side : {-1.0f, 1.0f})
        b.box(kCorners, Vec3{side * (w / 2 + 0.015f), 0, mid}, {0.03f, 0.16f, 0.08f});
    return m;
}

// The beacon that shows a lock made: a round lens (slot 0, the glow the lock's look sets) in a
// bezel with a guard of bars across it, 0.45 across; its back on the origin, facing the player.
Model make_lock_light() {
    enum { kLens, kBezel, kGuard };
    Model m;
    m.name = "lock_light";
    m.materials = {surface("lens", {1.0f, 0.55f, 0.1f}, 0, 0.2f, {0.9f, 0.45f, 0.05f}), case_body("bezel"), steel("guard")};
    const int root = m.add_node("lock_light", -1);
    MeshBuilder b = m.add_part("beacon", root);
    b.frame = at({}, rot_x(-90));  // the lathe's y toward the player (-z)
    const Vec2 lens[] = {{0.19f, 0.03f}, {0.17f, 0.06f}, {0.1f, 0.08f}, {0, 0.085f}};
    b.lathe(kLens, lens, 20);
    b.cylinder(kBezel, 0.225f, 0.225f, 0, 0.035f, 20);
    b.frame = {};
    for (float x : {-0.1f, 0.0f, 0.1f}) {
        const float half = std::sqrt(0.2f * 0.2f - x * x);
        b.rod(kGuard, {x, -half, -0.095f}, {x, half, -0.095f}, 0.006f, 4);
    }
    return m;
}

// ---- The metal letters --------------------------------------------------------------------------

namespace {

// A letter target: the front of a flight case, 0.86 by 0.45 and 0.12 deep, its letter in raised
// block capitals on the face. Centred on its origin, the face toward the player. Slot 0 is the
// face the target's looks swap; the letter (slot 1) glows when they light it.
Model letter_case(std::string name, std::string_view letter) {
    enum { kFace, kLetter, kEdge, kCorners };
    Model m;
    m.name = name;
    m.materials = {surface("face", {0.05f, 0.05f, 0.055f}, 0, 0.6f), surface("letter", {0.85f, 0.86f, 0.9f}, 1, 0.25f),
                   aluminium("edge"), steel("corners")};
    const int root = m.add_node(name, -1);
    MeshBuilder b = m.add_part("case", root);
    const float w = 0.86f, h = 0.45f, d = 0.12f;
    b.box(kFace, Vec3{}, {w - 0.02f, h - 0.02f, d});
    edge_frame(b, kEdge, {0, 0, 0}, {w, h}, d + 0.01f, 0.035f);
    for (int k = 0; k < 8; ++k) {
        const Vec3 c{(k & 1 ? 1.0f : -1.0f) * (w / 2 - 0.02f), (k & 2 ? 1.0f : -1.0f) * (h / 2 - 0.02f), (k & 4 ? 1.0f : -1.0f) * (d / 2)};
        b.sphere(kCorners, c, {0.035f, 0.035f, 0.035f}, 8, 4);
    }
    b.frame = at({0, -0.14f, -d / 2});
    block_text(b, kLetter, letter, 0.28f, 0, 0.02f);
    return m;
}

}  // namespace

Model make_metal_letter_m() { return letter_case("metal_letter_m", "M"); }
Model make_metal_letter_e() { return letter_case("metal_letter_e", "E"); }
Model make_metal_letter_t() { return letter_case("metal_letter_t", "T"); }
Model make_metal_letter_a() { return letter_case("metal_letter_a", "A"); }
Model make_metal_letter_l() { return letter_case("metal_letter_l", "L"); }

}  // namespace mdl
