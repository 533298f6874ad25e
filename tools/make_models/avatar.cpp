// The player's avatar: a head with a visor, and a left and a right hand in fingerless gloves,
// each a skinned model whose joints the game turns as the player's fingers move on the
// controllers.
//
// Each part is built in its own space as the game holds it (+z forward: where the face looks,
// where the controller points; +y up; +x to the right), then turned half round into the
// recipes' space (front toward -z). In the bind pose every joint is unturned: the fingers lie
// straight along +z under a palm that faces down (-y), the thumb beside the index finger; a
// finger curls by turning its joints about their x axes, the tips going down toward the palm.
//
// [SECTION] hands   [SECTION] head
#include "recipes.h"
#include "rig.h"

namespace mdl {

namespace {

// The game's part space into the recipes' space: half a turn about y.
const Quat kHalfTurn = rot_y(180);
Vec3 turned(Vec3 v) { return kHalfTurn * v; }

// ---- [SECTION] hands ----------------------------------------------------------------------------

enum HandSlot { kGlove, kSkin, kStuds };

// A finger of the right hand: its knuckle, the lengths of its three segments (base to tip) and
// its thickness. The left hand mirrors x.
struct Finger {
    const char* name;
    Vec3 knuckle;
    float length[3];
    float radius;
};
constexpr Finger kFingers[5] = {
    {"thumb", {-0.038f, 0.008f, -0.028f}, {0.04f, 0.03f, 0.024f}, 0.0105f},
    {"index", {-0.027f, 0, 0.025f}, {0.045f, 0.027f, 0.02f}, 0.009f},
    {"middle", {-0.009f, 0, 0.025f}, {0.05f, 0.03f, 0.022f}, 0.0095f},
    {"ring", {0.009f, 0, 0.025f}, {0.046f, 0.028f, 0.02f}, 0.009f},
    {"pinky", {0.026f, 0, 0.025f}, {0.036f, 0.022f, 0.018f}, 0.008f},
};

// The hand's skeleton: `hand` (the controller's point) and three joints a finger, thumb first.
Skeleton hand_skeleton(float side) {
    std::vector<Bone> bones;
    bones.push_back({"hand", -1, {}});
    static const char* const names[5][3] = {{"thumb_1", "thumb_2", "thumb_3"},
                                            {"index_1", "index_2", "index_3"},
                                            {"middle_1", "middle_2", "middle_3"},
                                            {"ring_1", "ring_2", "ring_3"},
                                            {"pinky_1", "pinky_2", "pinky_3"}};
    for (size_t f = 0; f < 5; ++f) {
        Vec3 at_joint{kFingers[f].knuckle.x * side, kFingers[f].knuckle.y, kFingers[f].knuckle.z};
        int parent = 0;
        for (size_t j = 0; j < 3; ++j) {
            bones.push_back({names[f][j], parent, turned(at_joint)});
            parent = static_cast<int>(bones.size() - 1);
            at_joint.z += kFingers[f].length[j];
        }
    }
    return Skeleton(std::move(bones));
}

uint8_t joint_of(size_t finger, int segment) { return static_cast<uint8_t>(1 + finger * 3 + static_cast<size_t>(segment)); }

// One finger: skin from inside the palm to the rounded tip, bending smoothly at each joint, and
// the glove's sleeve over its first segment.
void finger(MeshBuilder& b, size_t f, float side) {
    const Finger& d = kFingers[f];
    const Vec3 base{d.knuckle.x * side, d.knuckle.y, d.knuckle.z};
    const float l0 = d.length[0], l1 = d.length[1], l2 = d.length[2], r = d.radius;
    auto ring = [&](float z, float scale, Weights w) { return Ring{base + Vec3{0, 0, z}, r * scale, r * scale * 0.9f, w}; };
    const uint8_t j1 = joint_of(f, 0), j2 = joint_of(f, 1), j3 = joint_of(f, 2);
    tube(b, kSkin,
         {ring(-0.012f, 1.0f, on(0)), ring(0, 1.0f, blend(0, j1, 0.5f)), ring(l0 * 0.5f, 1.0f, on(j1)),
          ring(l0, 0.95f, blend(j1, j2, 0.5f)), ring(l0 + l1 * 0.5f, 0.95f, on(j2)), ring(l0 + l1, 0.9f, blend(j2, j3, 0.5f)),
          ring(l0 + l1 + l2 * 0.6f, 0.88f, on(j3)), ring(l0 + l1 + l2 - 0.003f, 0.6f, on(j3))},
         8, true, true);
    tube(b, kGlove, {ring(-0.01f, 1.2f, on(0)), ring(0, 1.2f, blend(0, j1, 0.5f)), ring(l0 * 0.7f, 1.15f, on(j1))}, 8, true,
         true);
}

Model make_hand(const char* name, float side) {
    Model m;
    m.name = name;
    m.materials = {surface("glove", {0.08f, 0.08f, 0.09f}, 0, 0.55f), surface("skin", {0.87f, 0.67f, 0.5f}, 0, 0.6f),
                   surface("studs", {0.85f, 0.85f, 0.88f}, 1, 0.3f)};
    const int root = m.add_node(name, -1);
    const Skeleton skeleton = hand_skeleton(side);
    skeleton.add_to(m, root);
    MeshBuilder b = m.add_part("body", root);
    m.nodes.back().skinned = true;
    b.frame = at({}, kHalfTurn);
    b.skin = on(0);
    // The back of the glove over the palm, from the wrist to the knuckles.
    tube(b, kGlove,
         {{{0, 0.002f, -0.072f}, 0.034f, 0.016f, on(0)},
          {{0, 0.003f, -0.05f}, 0.04f, 0.018f, on(0)},
          {{0, 0.003f, -0.012f}, 0.043f, 0.019f, on(0)},
          {{0, 0.002f, 0.018f}, 0.042f, 0.016f, on(0)},
          {{0, 0.001f, 0.033f}, 0.037f, 0.012f, on(0)}},
         12, true, true);
    // A studded wristband.
    tube(b, kGlove,
         {{{0, 0, -0.098f}, 0.035f, 0.026f, on(0)}, {{0, 0, -0.09f}, 0.037f, 0.027f, on(0)},
          {{0, 0, -0.07f}, 0.037f, 0.027f, on(0)}, {{0, 0, -0.064f}, 0.035f, 0.026f, on(0)}},
         12, true, true);
    b.skin = on(0);
    for (int s = -2; s <= 2; ++s) {
        const float a = static_cast<float>(s) * 0.5f;  // round the top of the band, radians
        const Vec3 at_band{0.037f * std::sin(a), 0.027f * std::cos(a), -0.08f};
        b.box(kStuds, at(at_band, rot_z(-a * 180 / pi) * rot_y(45)), {0.008f, 0.008f, 0.008f});
    }
    for (size_t f = 0; f < 5; ++f) finger(b, f, side);
    return m;
}

// ---- [SECTION] head -----------------------------------------------------------------------------

enum HeadSlot { kHeadSkin, kVisor, kTrim, kHair };

// The skull's centre and radii; the eyes are at the origin, just behind the visor.
constexpr Vec3 kSkull{0, 0.025f, -0.07f};
constexpr Vec3 kSkullRadii{0.083f, 0.108f, 0.1f};

// A band round the front of the skull, `out` proud of it, from `y0` to `y1`, over `sweep`
// radians either side of straight ahead: smooth outside, closed top and bottom.
void wrap_band(MeshBuilder& b, int slot, float y0, float y1, float out, float sweep, int steps) {
    auto on_skull = [&](float a, float y, float grow) {
        const float dy = (y - kSkull.y) / kSkullRadii.y;
        const float k = std::sqrt(std::max(0.05f, 1 - dy * dy));
        return kSkull + Vec3{(kSkullRadii.x * k + grow) * std::sin(a), y - kSkull.y, (kSkullRadii.z * k + grow) * std::cos(a)};
    };
    for (int i = 0; i < steps; ++i) {
        const float a0 = -sweep + 2 * sweep * static_cast<float>(i) / static_cast<float>(steps);
        const float a1 = -sweep + 2 * sweep * static_cast<float>(i + 1) / static_cast<float>(steps);
        const Vec3 p00 = on_skull(a0, y0, out), p01 = on_skull(a0, y1, out), p10 = on_skull(a1, y0, out),
                   p11 = on_skull(a1, y1, out);
        // Outside, with normals out from the skull's axis.
        const Vec3 n0 = normalize(Vec3{std::sin(a0) / kSkullRadii.x, 0, std::cos(a0) / kSkullRadii.z});
        const Vec3 n1 = normalize(Vec3{std::sin(a1) / kSkullRadii.x, 0, std::cos(a1) / kSkullRadii.z});
        const uint32_t v00 = b.vertex(slot, p00, n0), v01 = b.vertex(slot, p01, n0), v10 = b.vertex(slot, p10, n1),
                       v11 = b.vertex(slot, p11, n1);
        b.triangle(slot, v00, v10, v11);
        b.triangle(slot, v00, v11, v01);
        // The lips above and below, back to the skull.
        b.quad(slot, p01, p11, on_skull(a1, y1, 0), on_skull(a0, y1, 0));
        b.quad(slot, p00, on_skull(a0, y0, 0), on_skull(a1, y0, 0), p10);
    }
    for (float a : {-sweep, sweep}) b.quad(slot, on_skull(a, y0, 0), on_skull(a, y0, out), on_skull(a, y1, out), on_skull(a, y1, 0));
}

Model make_head() {
    Model m;
    m.name = "avatar_head";
    m.materials = {surface("skin", {0.87f, 0.67f, 0.5f}, 0, 0.6f), surface("visor", {0.04f, 0.04f, 0.06f}, 0.2f, 0.15f, {0.2f, 0.4f, 0.9f}),
                   surface("trim", {0.1f, 0.1f, 0.11f}, 0.6f, 0.4f), surface("hair", {0.06f, 0.05f, 0.05f}, 0, 0.7f)};
    const int root = m.add_node("avatar_head", -1);
    const Skeleton skeleton({{"head", -1, {}}});
    skeleton.add_to(m, root);
    MeshBuilder b = m.add_part("body", root);
    m.nodes.back().skinned = true;
    b.frame = at({}, kHalfTurn);
    b.skin = on(0);
    b.sphere(kHeadSkin, kSkull, kSkullRadii, 16, 12);
    // Jaw and chin below the visor, the neck under them.
    b.sphere(kHeadSkin, {0, -0.05f, -0.045f}, {0.062f, 0.05f, 0.07f}, 12, 8);
    b.cylinder(kHeadSkin, 0.045f, 0.048f, -0.16f, -0.06f, 12, true);
    b.box(kHeadSkin, at({0, -0.035f, 0.03f}, rot_x(-20)), {0.018f, 0.03f, 0.02f});  // the nose, under the visor
    // The visor across the eyes, framed by a trim band above it, and an ear piece each side.
    wrap_band(b, kVisor, -0.022f, 0.03f, 0.012f, 1.05f, 14);
    wrap_band(b, kTrim, 0.03f, 0.04f, 0.016f, 1.12f, 14);
    for (float x : {-1.0f, 1.0f}) {
        b.frame = at({}, kHalfTurn) * at({x * (kSkullRadii.x + 0.004f), 0.005f, -0.07f}, rot_z(90));
        b.cylinder(kTrim, 0.03f, 0.026f, -0.012f, 0.012f, 14, true);
        b.frame = at({}, kHalfTurn);
    }
    // A short crest of spikes front to back over the top of the head.
    for (int s = 0; s < 5; ++s) {
        const float a = 0.5f - static_cast<float>(s) * 0.42f;  // from above the brow over to the back
        const Vec3 root_at = kSkull + Vec3{0, kSkullRadii.y * std::cos(a) * 0.97f, kSkullRadii.z * std::sin(a) * 0.97f};
        b.frame = at({}, kHalfTurn) * at(root_at, rot_x(a * 180 / pi));
        b.cylinder(kHair, 0.014f, 0.0f, -0.005f, 0.045f - 0.004f * static_cast<float>(s), 6, true);
        b.frame = at({}, kHalfTurn);
    }
    return m;
}

}  // namespace

Model make_avatar_head() { return make_head(); }
Model make_avatar_hand_left() { return make_hand("avatar_hand_left", -1); }
Model make_avatar_hand_right() { return make_hand("avatar_hand_right", 1); }

}  // namespace mdl
