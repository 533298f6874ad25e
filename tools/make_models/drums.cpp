// The drum kit: kick with its front head and logo, snare, two rack toms, floor tom, hi-hat,
// crash and ride on their stands, and the drummer's stool. Laid out as drum_layout.h says.
#include "drum_layout.h"
#include "parts.h"
#include "recipes.h"

namespace mdl {

namespace {

enum KitSlot { kShells, kHeads, kHardware, kCymbals, kLogo, kSeatSlot };

// A drum whose top head is centred on the frame's origin, its axis along the frame's y, the
// shell `depth` below.
void drum(MeshBuilder& b, float r, float depth, int lugs) {
    const Vec2 shell[] = {{r, -depth}, {r, 0}};
    b.lathe(kShells, shell, 20);
    const Vec2 top[] = {{r * 0.99f, 0.004f}, {0, 0.004f}};
    b.lathe(kHeads, top, 20);
    const Vec2 bottom[] = {{0, -depth - 0.004f}, {r * 0.99f, -depth - 0.004f}};
    b.lathe(kHeads, bottom, 20);
    for (float y : {0.0f, -depth}) {
        const Vec2 hoop[] = {{r * 0.98f, y - 0.009f}, {r * 1.025f, y - 0.009f}, {r * 1.025f, y + 0.009f},
                             {r * 0.98f, y + 0.009f}, {r * 0.98f, y - 0.009f}};
        b.lathe(kHardware, hoop, 20);
    }
    const Frame saved = b.frame;
    for (int k = 0; k < lugs; ++k) {
        const float a = 2 * pi * (static_cast<float>(k) + 0.5f) / static_cast<float>(lugs);
        const Frame lug = at({(r + 0.01f) * std::cos(a), -depth / 2, (r + 0.01f) * std::sin(a)}, axis_angle({0, 1, 0}, -a));
        b.box(kHardware, saved * lug, {0.02f, std::min(depth * 0.5f, 0.12f), 0.022f});
    }
    b.frame = saved;
}

// A cymbal whose bell top is on the frame's origin: a thin dish with a bell, seen from both sides.
void cymbal(MeshBuilder& b, float r) {
    const float bell = 0.03f, t = 0.004f;
    const Vec2 profile[] = {{0, bell - t},     {r * 0.12f, bell - t}, {r * 0.2f, bell * 0.25f - t}, {r, -0.035f * r - t},
                            {r, -0.035f * r}, {r * 0.2f, bell * 0.25f}, {r * 0.12f, bell},          {0, bell}};
    const Frame saved = b.frame;
    b.frame = saved * at({0, -bell, 0});
    b.lathe(kCymbals, profile, 24);
    b.frame = saved;
}

// Three legs from the floor meeting a post that rises to `top`.
void tripod(MeshBuilder& b, Vec3 foot, float top, float spread, float turn = 0) {
    const Vec3 hub{foot.x, 0.28f, foot.z};
    for (int k = 0; k < 3; ++k) {
        const float a = turn + 2 * pi * static_cast<float>(k) / 3;
        b.rod(kHardware, hub, {foot.x + spread * std::cos(a), 0.012f, foot.z + spread * std::sin(a)}, 0.01f, 6);
    }
    b.rod(kHardware, {foot.x, 0.012f, foot.z}, {foot.x, top, foot.z}, 0.012f, 8);
}

}  // namespace

Model make_drum_kit() {
    using namespace drums;
    Model m;
    m.name = "drum_kit";
    m.materials = {surface("shells", {0.42f, 0.02f, 0.03f}, 0.3f, 0.35f),
                   surface("heads", {0.86f, 0.84f, 0.78f}, 0, 0.6f),
                   surface("hardware", {0.75f, 0.75f, 0.78f}, 1, 0.25f),
                   surface("cymbals", {0.8f, 0.56f, 0.22f}, 1, 0.3f),
                   surface("logo", {0.92f, 0.72f, 0.18f}, 0, 0.4f, {0.08f, 0.06f, 0.01f}),
                   surface("seat", {0.03f, 0.03f, 0.03f}, 0, 0.6f)};
    const int root = m.add_node("drum_kit", -1);
    {
        // The batter head faces the drummer (+z); the front head, with the logo, faces out.
        MeshBuilder b = m.add_part("kick", root, kKick + Vec3{0, 0, kKickDepth / 2}, rot_x(90));
        drum(b, kKickRadius, kKickDepth, 10);
        b.frame = at({0, -kKickDepth - 0.006f, 0});
        const Vec2 disc[] = {{0, 0}, {kKickRadius * 0.62f, 0}};  // faces out of the front head
        b.lathe(kLogo, disc, 24);
    }
    {
        // Things in the kit's own space: spurs, pedal, tom mounts, logo letters.
        MeshBuilder b = m.add_part("kick_hardware", root);
        const float front = kKick.z - kKickDepth / 2;
        for (float side : {-1.0f, 1.0f})
            b.rod(kHardware, {kKick.x + side * kKickRadius * 0.8f, kKick.y - 0.1f, front + 0.06f},
                  {kKick.x + side * (kKickRadius + 0.1f), 0.01f, front + 0.0f}, 0.01f, 6);
        b.frame = at({kKick.x, kKick.y - 0.05f, front - 0.009f});
        block_text(b, kShells, "RIFF", 0.1f, 0, 0.004f);
        b.frame = {};
        const float batter = kKick.z + kKickDepth / 2;
        b.box(kHardware, at({kKick.x, 0.035f, batter + 0.14f}, rot_x(-8)), {0.09f, 0.015f, 0.26f});
        b.rod(kHardware, {kKick.x, 0.05f, batter + 0.04f}, {kKick.x, kKick.y, batter + 0.03f}, 0.006f, 6);
        b.sphere(kHeads, {kKick.x, kKick.y, batter + 0.03f}, {0.03f, 0.03f, 0.02f}, 8, 5);
        const Vec3 mount{kKick.x + 0.03f, kKick.y + kKickRadius + 0.02f, kKick.z};
        b.rod(kHardware, mount - Vec3{0, 0.04f, 0}, mount + Vec3{0, 0.22f, 0}, 0.014f, 8);
        b.rod(kHardware, mount + Vec3{0, 0.2f, 0}, kTom1 + Vec3{0, -0.2f, 0.02f}, 0.01f, 6);
        b.rod(kHardware, mount + Vec3{0, 0.2f, 0}, kTom2 + Vec3{0, -0.2f, 0.02f}, 0.01f, 6);
    }
    {
        MeshBuilder b = m.add_part("snare", root, kSnare, rot_x(10));
        drum(b, kSnareRadius, 0.14f, 8);
        b.frame = {};
        b.box(kHardware, Vec3{0, -0.146f, 0}, {0.2f, 0.004f, 0.08f});  // the snare wires
    }
    {
        MeshBuilder b = m.add_part("snare_stand", root);
        tripod(b, {kSnare.x, 0, kSnare.z}, kSnare.y - 0.17f, 0.25f, 0.5f);
        for (int k = 0; k < 3; ++k) {
            const float a = 0.3f + 2 * pi * static_cast<float>(k) / 3;
            b.rod(kHardware, {kSnare.x, kSnare.y - 0.17f, kSnare.z},
                  {kSnare.x + 0.15f * std::cos(a), kSnare.y - 0.15f, kSnare.z + 0.15f * std::sin(a)}, 0.007f, 5);
        }
    }
    {
        MeshBuilder b = m.add_part("tom_1", root, kTom1, rot_x(22) * rot_z(-6));
        drum(b, 0.152f, 0.2f, 6);
    }
    {
        MeshBuilder b = m.add_part("tom_2", root, kTom2, rot_x(22) * rot_z(8));
        drum(b, 0.165f, 0.22f, 6);
    }
    {
        MeshBuilder b = m.add_part("floor_tom", root, kFloorTom);
        drum(b, 0.2f, 0.38f, 8);
        for (int k = 0; k < 3; ++k) {
            const float a = 0.6f + 2 * pi * static_cast<float>(k) / 3;
            const Vec3 out{std::cos(a), 0, std::sin(a)};
            b.rod(kHardware, out * 0.215f + Vec3{0, -0.12f, 0}, out * 0.25f + Vec3{0, -kFloorTom.y + 0.01f, 0}, 0.009f, 6);
        }
    }
    {
        MeshBuilder b = m.add_part("hihat", root);
        tripod(b, {kHihat.x, 0, kHihat.z}, kHihat.y + 0.05f, 0.24f, 0.9f);
        b.box(kHardware, at({kHihat.x, 0.04f, kHihat.z + 0.2f}, rot_x(-10)), {0.09f, 0.015f, 0.28f});
        b.frame = at(kHihat - Vec3{0, 0.03f, 0});
        cymbal(b, 0.18f);
        b.frame = at(kHihat);
        cymbal(b, 0.18f);
    }
    {
        MeshBuilder b = m.add_part("crash", root);
        const Vec3 foot{kCrash.x + 0.12f, 0, kCrash.z + 0.02f};
        tripod(b, foot, 0.95f, 0.3f, 0.2f);
        b.rod(kHardware, {foot.x, 0.95f, foot.z}, kCrash - Vec3{0, 0.03f, 0}, 0.01f, 6);
        b.frame = at(kCrash, rot_x(16) * rot_z(10));
        cymbal(b, 0.23f);
    }
    {
        MeshBuilder b = m.add_part("ride", root);
        const Vec3 foot{kRide.x - 0.12f, 0, kRide.z + 0.05f};
        tripod(b, foot, 0.85f, 0.3f, 1.2f);
        b.rod(kHardware, {foot.x, 0.85f, foot.z}, kRide - Vec3{0, 0.03f, 0}, 0.01f, 6);
        b.frame = at(kRide, rot_x(12) * rot_z(-10));
        cymbal(b, 0.26f);
    }
    {
        MeshBuilder b = m.add_part("stool", root);
        tripod(b, kSeat, kSeatHeight - 0.07f, 0.26f, 0.3f);
        b.frame = at({kSeat.x, kSeatHeight - 0.08f, kSeat.z});
        const Vec2 seat[] = {{0, 0}, {0.16f, 0}, {0.18f, 0.05f}, {0.17f, 0.075f}, {0.12f, 0.082f}, {0, 0.085f}};
        b.lathe(kSeatSlot, seat, 18);
    }
    // Where the drummer's figure goes: its origin on the floor, seated by its "drum" clip.
    m.add_node("drummer_seat", root, kSeat);
    return m;
}

}  // namespace mdl
