// The band and the crowd. The three musicians share one skinned body and skeleton (nineteen
// joints) in their own clothes, each with their instrument; the crowd figure is a smaller body
// of eleven joints, cheap enough to draw many times. Figures stand on their origin, facing -z;
// their left hand side is +x.
//
// [SECTION] band skeleton and body   [SECTION] band clips   [SECTION] musicians   [SECTION] crowd
#include "drum_layout.h"
#include "instruments.h"
#include "recipes.h"
#include "rig.h"

namespace mdl {

namespace {

// ---- [SECTION] band skeleton and body -----------------------------------------------------------

enum Joint {
    kHips, kSpine, kChest, kNeck, kHead,
    kShoulderL, kArmL, kForearmL, kHandL,
    kShoulderR, kArmR, kForearmR, kHandR,
    kThighL, kShinL, kFootL,
    kThighR, kShinR, kFootR,
};

const Skeleton& band_skeleton() {
    static const Skeleton s({
        {"hips", -1, {0, 0.98f, 0}},
        {"spine", kHips, {0, 1.1f, 0}},
        {"chest", kSpine, {0, 1.28f, 0}},
        {"neck", kChest, {0, 1.5f, 0}},
        {"head", kNeck, {0, 1.6f, 0}},
        {"shoulder_l", kChest, {0.05f, 1.44f, 0}},
        {"arm_l", kShoulderL, {0.19f, 1.44f, 0}},
        {"forearm_l", kArmL, {0.215f, 1.15f, 0}},
        {"hand_l", kForearmL, {0.235f, 0.89f, 0}},
        {"shoulder_r", kChest, {-0.05f, 1.44f, 0}},
        {"arm_r", kShoulderR, {-0.19f, 1.44f, 0}},
        {"forearm_r", kArmR, {-0.215f, 1.15f, 0}},
        {"hand_r", kForearmR, {-0.235f, 0.89f, 0}},
        {"thigh_l", kHips, {0.1f, 0.93f, 0}},
        {"shin_l", kThighL, {0.1f, 0.5f, 0}},
        {"foot_l", kShinL, {0.1f, 0.08f, 0}},
        {"thigh_r", kHips, {-0.1f, 0.93f, 0}},
        {"shin_r", kThighR, {-0.1f, 0.5f, 0}},
        {"foot_r", kShinR, {-0.1f, 0.08f, 0}},
    });
    return s;
}

Vec3 rest(int j) { return band_skeleton().bones()[static_cast<size_t>(j)].rest; }
uint8_t u8(int j) { return static_cast<uint8_t>(j); }

enum FigureSlot { kShirt, kSkin, kHair, kTrousers, kBoots, kFirstInstrumentSlot };

struct Look {
    Vec3 shirt, trousers, skin, hair;
    bool long_hair = true;
    bool beard = false;
    bool sleeves = true;
};

// A ring across the torso at height `y`.
Ring across(float y, float rx, float rz, Weights w, float z = 0) { return {{0, y, z}, rx, rz, w}; }

// A ring on the line between two joints' rest places, `t` of the way.
Ring along(int a, int b, float t, float rx, float rz, Weights w) { return {lerp(rest(a), rest(b), t), rx, rz, w}; }

void band_body(MeshBuilder& b, const Look& look) {
    // Pelvis and torso.
    tube(b, kTrousers,
         {across(0.83f, 0.15f, 0.1f, on(kHips)), across(0.95f, 0.165f, 0.11f, on(kHips)),
          across(1.04f, 0.155f, 0.1f, blend(kHips, kSpine, 0.5f))},
         10, true, true);
    tube(b, kShirt,
         {across(1.0f, 0.16f, 0.105f, blend(kHips, kSpine, 0.3f)), across(1.1f, 0.15f, 0.1f, on(kSpine)),
          across(1.2f, 0.16f, 0.11f, blend(kSpine, kChest, 0.5f), -0.005f), across(1.3f, 0.175f, 0.115f, on(kChest), -0.01f),
          across(1.4f, 0.19f, 0.11f, on(kChest), -0.005f), across(1.46f, 0.165f, 0.095f, on(kChest)),
          across(1.5f, 0.075f, 0.06f, blend(kChest, kNeck, 0.3f))},
         10, false, true);
    // Neck, head and face: a nose and eyes, so which way the figure looks reads from afar.
    tube(b, kSkin,
         {across(1.46f, 0.052f, 0.05f, blend(kChest, kNeck, 0.5f)), across(1.56f, 0.048f, 0.047f, on(kNeck)),
          across(1.63f, 0.05f, 0.05f, on(kHead))},
         8, false, false);
    b.skin = on(kHead);
    b.sphere(kSkin, {0, 1.7f, -0.01f}, {0.09f, 0.115f, 0.105f}, 10, 8);
    b.box(kSkin, at({0, 1.69f, -0.112f}, rot_x(-12)), {0.026f, 0.045f, 0.03f});
    for (float side : {-1.0f, 1.0f}) b.box(kHair, Vec3{side * 0.036f, 1.725f, -0.1f}, {0.03f, 0.012f, 0.012f});
    // Hair: a cap over the top and back, and for the long-haired a mane down the back that
    // flies forward when they headbang.
    b.sphere(kHair, {0, 1.735f, 0.02f}, {0.098f, 0.092f, 0.105f}, 10, 6);
    if (look.long_hair) {
        b.box(kHair, at({0, 1.55f, 0.085f}, rot_x(6)), {0.2f, 0.34f, 0.05f});
        for (float side : {-1.0f, 1.0f}) b.box(kHair, at({side * 0.085f, 1.6f, 0.01f}, rot_z(side * -4)), {0.04f, 0.24f, 0.12f});
    }
    if (look.beard) b.box(kHair, at({0, 1.615f, -0.075f}, rot_x(-15)), {0.13f, 0.09f, 0.06f});
    b.skin = {};
    // Arms: a sleeve over the upper arm (or a bare shoulder), skin to the wrist, a hand.
    for (int side = 0; side < 2; ++side) {
        const int shoulder = side ? kShoulderR : kShoulderL, arm = side ? kArmR : kArmL;
        const int forearm = side ? kForearmR : kForearmL, hand = side ? kHandR : kHandL;
        if (look.sleeves)
            tube(b, kShirt,
                 {along(arm, forearm, -0.12f, 0.062f, 0.06f, blend(u8(shoulder), u8(arm), 0.6f)),
                  along(arm, forearm, 0.15f, 0.058f, 0.056f, on(u8(arm))), along(arm, forearm, 0.5f, 0.055f, 0.053f, on(u8(arm)))},
                 8, true, true);
        tube(b, kSkin,
             {along(arm, forearm, look.sleeves ? 0.35f : -0.1f, 0.048f, 0.046f, on(u8(arm))),
              along(arm, forearm, 0.75f, 0.043f, 0.042f, on(u8(arm))), along(arm, forearm, 1.0f, 0.04f, 0.04f, blend(u8(arm), u8(forearm), 0.5f)),
              along(forearm, hand, 0.4f, 0.038f, 0.036f, on(u8(forearm))),
              along(forearm, hand, 1.0f, 0.03f, 0.028f, blend(u8(forearm), u8(hand), 0.3f))},
             8, look.sleeves ? false : true, false);
        b.skin = on(u8(hand));
        const float x = side ? -1.0f : 1.0f;
        b.box(kSkin, rest(hand) + Vec3{x * 0.004f, -0.075f, 0}, {0.036f, 0.15f, 0.085f});
        b.box(kSkin, rest(hand) + Vec3{-x * 0.012f, -0.045f, -0.045f}, {0.025f, 0.06f, 0.025f});  // the thumb
        b.skin = {};
    }
    // Legs and boots.
    for (int side = 0; side < 2; ++side) {
        const int thigh = side ? kThighR : kThighL, shin = side ? kShinR : kShinL, foot = side ? kFootR : kFootL;
        tube(b, kTrousers,
             {along(thigh, shin, -0.06f, 0.085f, 0.09f, blend(kHips, u8(thigh), 0.7f)), along(thigh, shin, 0.45f, 0.075f, 0.078f, on(u8(thigh))),
              along(thigh, shin, 1.0f, 0.056f, 0.06f, blend(u8(thigh), u8(shin), 0.5f)),
              along(shin, foot, 0.4f, 0.058f, 0.06f, on(u8(shin))), along(shin, foot, 0.85f, 0.05f, 0.052f, on(u8(shin)))},
             8, true, true);
        const Vec3 ankle = rest(foot);
        b.skin = blend(u8(shin), u8(foot), 0.6f);
        b.box(kBoots, ankle + Vec3{0, 0.05f, 0.005f}, {0.1f, 0.14f, 0.11f});
        b.skin = on(u8(foot));
        b.box(kBoots, ankle + Vec3{0, -0.025f, -0.05f}, {0.105f, 0.11f, 0.27f});
        b.skin = {};
    }
}

std::vector<Material> band_materials(const Look& look) {
    return {surface("shirt", look.shirt, 0, 0.85f), surface("skin", look.skin, 0, 0.6f), surface("hair", look.hair, 0, 0.7f),
            surface("trousers", look.trousers, 0, 0.85f), surface("boots", {0.03f, 0.03f, 0.03f}, 0, 0.5f)};
}

// ---- [SECTION] band clips -----------------------------------------------------------------------
// One bar of two beats at the band's 120 beats a minute is a second: the playing clips last a
// second and loop; the idle clip lasts four.

constexpr float kBeat = 0.5f;
constexpr int kKeysPerSecond = 24;

// 1 on the beat, falling to 0 between beats: a snap down and a slower rise.
float on_beat(float t) {
    const float phase = std::fmod(t, kBeat) / kBeat;
    return std::pow(0.5f + 0.5f * std::cos(2 * pi * phase), 1.5f);
}

// How an instrument hangs from the chest joint: where its origin is (in the chest joint's
// space) and how it is turned. The neck points to the player's left and up.
struct Strap {
    Vec3 offset;
    Quat turn;
    InstrumentShape shape;
};

Strap strap_for(const InstrumentShape& shape) {
    const Quat turn = rot_z(-68);  // the neck from +y to the figure's left (+x), 22 degrees up
    // The body sits in front of the belly, the tail out to the right.
    const Vec3 body_centre = Vec3{-0.04f, 1.0f, -0.14f} - rest(kChest);
    return {body_centre - turn * Vec3{0, shape.strum_y, 0}, turn, shape};
}

// Where a point of the instrument (along its y, `out` toward the strings' side) is, in pose `p`.
Vec3 on_instrument(const Pose& p, const Strap& s, float along_y, float out, float across = 0) {
    const Frame chest = band_skeleton().world(p, kChest);
    return chest.point(s.offset + s.turn * Vec3{across, along_y, out});
}

// Feet on the floor where they stand, knees bending as the hips drop.
void plant_feet(Pose& p, float spread, float forward_l, float forward_r) {
    const Skeleton& sk = band_skeleton();
    sk.reach(p, kThighL, kShinL, kFootL, {0.1f + spread, 0.08f, forward_l}, {0.2f, 0, -1}, {0, 0, -1});
    sk.reach(p, kThighR, kShinR, kFootR, {-0.1f - spread, 0.08f, forward_r}, {-0.2f, 0, -1}, {0, 0, -1});
    // Feet flat: undo the legs' turn at the ankle.
    for (int foot : {kFootL, kFootR}) p.rotation[static_cast<size_t>(foot)] = conjugate(sk.world(p, foot - 1).rotation);
}

// The hands on the instrument: strumming over the pickups, fretting up the neck.
void play(Pose& p, const Strap& s, float t, float strum_size, float slide) {
    const Skeleton& sk = band_skeleton();
    // Eighth notes: down on the beat and the half beat, up between.
    const float stroke = std::fabs(std::fmod(t * 4, 2.0f) - 1) * 2 - 1;
    const Vec3 pick = on_instrument(p, s, s.shape.strum_y, s.shape.face_z - 0.05f, stroke * strum_size) + Vec3{0, 0.06f, 0};
    sk.reach(p, kArmR, kForearmR, kHandR, pick, {-1, -0.2f, 0.8f}, {0, 0, 1});
    const Vec3 fret = on_instrument(p, s, s.shape.fret_y + slide, 0.03f, 0.025f) + Vec3{0, 0.07f, 0};
    sk.reach(p, kArmL, kForearmL, kHandL, fret, {0.7f, -1, 0.4f}, {0, 0, 1});
    p.rotation[kHandL] = rot_x(-50) * rot_z(-30);
    p.rotation[kHandR] = rot_x(-30);
}

Pose strum_pose(const Strap& s, float t) {
    Pose p = band_skeleton().rest();
    const float beat = on_beat(t);
    p.root = {0, 0.965f - 0.035f * beat, 0};
    p.rotation[kSpine] = rot_x(-4 - 2 * beat);
    p.rotation[kChest] = rot_x(-4 - 3 * beat) * rot_y(-6);
    p.rotation[kNeck] = rot_x(-4 - 8 * beat);
    p.rotation[kHead] = rot_x(-3 - 10 * beat) * rot_y(8);
    plant_feet(p, 0.08f, -0.02f, 0.06f);
    play(p, s, t, 0.045f, 0.03f * std::sin(2 * pi * t));
    return p;
}

Pose headbang_pose(const Strap& s, float t) {
    Pose p = band_skeleton().rest();
    const float beat = on_beat(t);
    p.root = {0, 0.95f - 0.07f * beat, 0.02f * beat};
    p.rotation[kSpine] = rot_x(-8 - 10 * beat);
    p.rotation[kChest] = rot_x(-6 - 16 * beat);
    p.rotation[kNeck] = rot_x(-10 - 25 * beat);
    p.rotation[kHead] = rot_x(-5 - 22 * beat);
    plant_feet(p, 0.14f, -0.06f, 0.1f);
    play(p, s, t, 0.06f, 0);
    return p;
}

Pose idle_pose(const Strap& s, float t) {
    // Four seconds: breathing, the weight moving from foot to foot, a look round the room.
    Pose p = band_skeleton().rest();
    const float w = 2 * pi * t / 4;
    p.root = {0.015f * std::sin(w), 0.975f + 0.004f * std::sin(2 * w), 0};
    p.rotation[kHips] = rot_z(2 * std::sin(w));
    p.rotation[kSpine] = rot_z(-1.5f * std::sin(w));
    p.rotation[kChest] = rot_x(-2 + 1.5f * std::sin(2 * w));
    p.rotation[kNeck] = rot_y(12 * std::sin(w)) * rot_x(-3);
    p.rotation[kHead] = rot_y(10 * std::sin(w + 0.6f)) * rot_x(2 * std::sin(2 * w));
    plant_feet(p, 0.07f, -0.02f, 0.04f);
    // The picking hand rests on the body, the other loosely on the neck.
    const Skeleton& sk = band_skeleton();
    sk.reach(p, kArmR, kForearmR, kHandR, on_instrument(p, s, s.shape.strum_y - 0.08f, -0.05f, 0.05f) + Vec3{0, 0.07f, 0},
             {-1, -0.3f, 0.6f}, {0, 0, 1});
    sk.reach(p, kArmL, kForearmL, kHandL, on_instrument(p, s, s.shape.fret_y - 0.12f, 0.03f, 0.025f) + Vec3{0, 0.07f, 0},
             {0.7f, -1, 0.4f}, {0, 0, 1});
    p.rotation[kHandL] = rot_x(-40) * rot_z(-30);
    return p;
}

// Sticks stand out of the fists forward and down once the forearms point at the drums.
constexpr float kStickTilt = 25;
Vec3 stick_direction() { return Vec3{0, -std::cos(kStickTilt * pi / 180), std::sin(kStickTilt * pi / 180)}; }
constexpr float kStickGrip = 0.07f, kStickReach = 0.31f;

// A stroke at `spot`: the wrist where a stick held along `aim` (world) reaches the spot, the
// hand turned so the stick points along `aim` raised by `lift` degrees (0 on the hit).
void strike(Pose& p, int arm, int forearm, int hand, Vec3 spot, Vec3 aim, Vec3 pole, float lift) {
    const Skeleton& sk = band_skeleton();
    aim = normalize(aim);
    const float raise = lift / 60;  // the wrist rises with the stick
    sk.reach(p, arm, forearm, hand, spot - aim * kStickReach + Vec3{0, 0.04f + 0.1f * raise, 0.03f * raise}, pole, {0, 0, 1});
    const Quat forearm_world = sk.world(p, forearm).rotation;
    const Vec3 raised = axis_angle(cross(aim, Vec3{0, 1, 0}), lift * pi / 180) * aim;
    const Quat hand_world = shortest_arc(forearm_world * stick_direction(), raised) * forearm_world;
    p.rotation[static_cast<size_t>(hand)] = conjugate(forearm_world) * hand_world;
}

// Seated at the kit: the right hand on the floor tom's eighths, the left on the snare's
// backbeat, the right foot on the kick, the head nodding with it.
Pose drum_pose(float t) {
    Pose p = band_skeleton().rest();
    const float beat = on_beat(t);
    const Vec3 seat_to_kit = -drums::kSeat;  // the kit's space, seen from the figure's origin
    p.root = {0, drums::kSeatHeight + 0.085f - 0.01f * beat, 0.02f};
    p.rotation[kSpine] = rot_x(-8);
    p.rotation[kChest] = rot_x(-4 - 3 * beat);
    p.rotation[kNeck] = rot_x(-6 - 8 * beat);
    p.rotation[kHead] = rot_x(-4 - 10 * beat);
    const Skeleton& sk = band_skeleton();
    // Feet on the pedals; the kick foot presses on the beat and lifts between.
    const float kick = beat;
    sk.reach(p, kThighR, kShinR, kFootR, Vec3{-0.1f, 0.09f + 0.05f * (1 - kick), -0.4f}, {-0.1f, 0.3f, -1}, {0, 0, -1});
    sk.reach(p, kThighL, kShinL, kFootL, Vec3{0.24f, 0.09f, -0.34f}, {0.2f, 0.3f, -1}, {0, 0, -1});
    for (int foot : {kFootL, kFootR}) p.rotation[static_cast<size_t>(foot)] = conjugate(sk.world(p, foot - 1).rotation);
    // Eighths: the stick down on every half beat, up to 40 degrees between.
    const float eighth = std::fmod(t, kBeat / 2) / (kBeat / 2);
    const float right_lift = 45 * std::sin(pi * eighth);
    strike(p, kArmR, kForearmR, kHandR, drums::kFloorTom + seat_to_kit + Vec3{0.06f, 0.005f, -0.02f}, {-0.25f, -0.5f, -0.83f},
           {-0.6f, -1, 0.3f}, right_lift);
    // The backbeat on the second beat: the left stick rises through the bar and comes down on it.
    const float since_hit = std::fmod(t + 0.5f, 1.0f);
    const float left_lift = 55 * std::pow(std::sin(pi * since_hit), 0.7f);
    strike(p, kArmL, kForearmL, kHandL, drums::kSnare + seat_to_kit + Vec3{-0.03f, 0.005f, 0.02f}, {-0.3f, -0.5f, -0.81f},
           {0.6f, -1, 0.3f}, left_lift);
    return p;
}

// Four seconds seated at the kit between songs: the sticks resting along the thighs, feet on the
// floor beside the pedals, breathing, a look round the stage.
Pose sit_pose(float t) {
    Pose p = band_skeleton().rest();
    const float w = 2 * pi * t / 4;
    p.root = {0, drums::kSeatHeight + 0.085f + 0.004f * std::sin(2 * w), 0.02f};
    p.rotation[kSpine] = rot_x(-4 + 1.5f * std::sin(2 * w));
    p.rotation[kChest] = rot_x(-3);
    p.rotation[kNeck] = rot_y(14 * std::sin(w)) * rot_x(-4);
    p.rotation[kHead] = rot_y(10 * std::sin(w + 0.6f)) * rot_x(3 * std::sin(2 * w));
    const Skeleton& sk = band_skeleton();
    sk.reach(p, kThighR, kShinR, kFootR, Vec3{-0.16f, 0.09f, -0.36f}, {-0.1f, 0.3f, -1}, {0, 0, -1});
    sk.reach(p, kThighL, kShinL, kFootL, Vec3{0.2f, 0.09f, -0.32f}, {0.2f, 0.3f, -1}, {0, 0, -1});
    for (int foot : {kFootL, kFootR}) p.rotation[static_cast<size_t>(foot)] = conjugate(sk.world(p, foot - 1).rotation);
    strike(p, kArmR, kForearmR, kHandR, {-0.12f, 0.64f, -0.4f}, {0.15f, -0.3f, -1}, {-1, -0.3f, 0.6f}, 0);
    strike(p, kArmL, kForearmL, kHandL, {0.12f, 0.64f, -0.4f}, {-0.15f, -0.3f, -1}, {1, -0.3f, 0.6f}, 0);
    return p;
}

// ---- [SECTION] musicians ------------------------------------------------------------------------

enum class Holds { guitar, bass, sticks };

Model musician(std::string name, const Look& look, Holds holds) {
    Model m;
    m.name = name;
    m.materials = band_materials(look);
    const InstrumentShape shape = holds == Holds::bass ? bass_shape() : guitar_shape();
    if (holds == Holds::sticks) {
        m.materials.push_back(surface("sticks", {0.78f, 0.62f, 0.4f}, 0, 0.6f));
    } else {
        const auto instrument = holds == Holds::bass ? bass_materials() : guitar_materials();
        m.materials.insert(m.materials.end(), instrument.begin(), instrument.end());
    }
    const int root = m.add_node(name, -1);
    const std::vector<int> joints = band_skeleton().add_to(m, root);
    MeshBuilder b = m.add_part("body", root);
    m.nodes.back().skinned = true;
    band_body(b, look);
    const Strap strap = strap_for(shape);
    if (holds == Holds::sticks) {
        for (int hand : {kHandL, kHandR}) {
            MeshBuilder s = m.add_part(hand == kHandL ? "stick_l" : "stick_r", joints[static_cast<size_t>(hand)]);
            s.rod(kFirstInstrumentSlot, Vec3{0, -kStickGrip, 0} - stick_direction() * 0.09f,
                  Vec3{0, -kStickGrip, 0} + stick_direction() * kStickReach, 0.007f, 6);
        }
    } else {
        MeshBuilder s = m.add_part(holds == Holds::bass ? "bass" : "guitar", joints[kChest], strap.offset, strap.turn);
        if (holds == Holds::bass) build_bass(s, kFirstInstrumentSlot);
        else build_guitar(s, kFirstInstrumentSlot);
    }
    m.clips.push_back(sample_clip("idle", 4, kKeysPerSecond, joints, [&](float t) { return idle_pose(strap, t); }));
    m.clips.push_back(sample_clip("strum", 1, kKeysPerSecond, joints, [&](float t) { return strum_pose(strap, t); }));
    m.clips.push_back(sample_clip("headbang", 1, kKeysPerSecond, joints, [&](float t) { return headbang_pose(strap, t); }));
    m.clips.push_back(sample_clip("drum", 1, kKeysPerSecond, joints, drum_pose));
    m.clips.push_back(sample_clip("sit", 4, kKeysPerSecond, joints, sit_pose));
    return m;
}

}  // namespace

Model make_bassist() {
    return musician("bassist", {{0.32f, 0.03f, 0.04f}, {0.03f, 0.03f, 0.035f}, {0.72f, 0.52f, 0.4f}, {0.16f, 0.09f, 0.05f}, true, true, true},
                    Holds::bass);
}

Model make_guitarist() {
    return musician("guitarist", {{0.04f, 0.04f, 0.045f}, {0.07f, 0.09f, 0.17f}, {0.8f, 0.6f, 0.48f}, {0.72f, 0.56f, 0.28f}, true, false, true},
                    Holds::guitar);
}

Model make_drummer() {
    return musician("drummer", {{0.28f, 0.28f, 0.3f}, {0.04f, 0.04f, 0.045f}, {0.45f, 0.3f, 0.2f}, {0.03f, 0.025f, 0.02f}, false, true, false},
                    Holds::sticks);
}

// ---- [SECTION] crowd ----------------------------------------------------------------------------

namespace {

enum CrowdJoint { cHips, cChest, cHead, cArmL, cForearmL, cArmR, cForearmR, cThighL, cShinL, cThighR, cShinR, cHandL, cHandR, cFootL, cFootR };

const Skeleton& crowd_skeleton() {
    static const Skeleton s({
        {"hips", -1, {0, 0.95f, 0}},
        {"chest", cHips, {0, 1.22f, 0}},
        {"head", cChest, {0, 1.52f, 0}},
        {"arm_l", cChest, {0.18f, 1.4f, 0}},
        {"forearm_l", cArmL, {0.2f, 1.12f, 0}},
        {"arm_r", cChest, {-0.18f, 1.4f, 0}},
        {"forearm_r", cArmR, {-0.2f, 1.12f, 0}},
        {"thigh_l", cHips, {0.09f, 0.9f, 0}},
        {"shin_l", cThighL, {0.09f, 0.49f, 0}},
        {"thigh_r", cHips, {-0.09f, 0.9f, 0}},
        {"shin_r", cThighR, {-0.09f, 0.49f, 0}},
        {"hand_l", cForearmL, {0.22f, 0.87f, 0}},
        {"hand_r", cForearmR, {-0.22f, 0.87f, 0}},
        {"foot_l", cShinL, {0.09f, 0.08f, 0}},
        {"foot_r", cShinR, {-0.09f, 0.08f, 0}},
    });
    return s;
}

Vec3 crest(int j) { return crowd_skeleton().bones()[static_cast<size_t>(j)].rest; }

enum CrowdSlot { kCrowdShirt, kCrowdSkin, kCrowdDark };

// Keeps the feet on the floor (or where `lift` puts them) and flat.
void crowd_feet(Pose& p, float lift) {
    const Skeleton& sk = crowd_skeleton();
    sk.reach(p, cThighL, cShinL, cFootL, {0.11f, 0.08f + lift, 0}, {0.1f, 0, -1}, {0, 0, -1});
    sk.reach(p, cThighR, cShinR, cFootR, {-0.11f, 0.08f + lift, 0}, {-0.1f, 0, -1}, {0, 0, -1});
    p.rotation[cFootL] = conjugate(sk.world(p, cShinL).rotation);
    p.rotation[cFootR] = conjugate(sk.world(p, cShinR).rotation);
}

// One jump a second: down into the knees, up with a fist in the air, land, stand.
Pose jump_pose(float t) {
    Pose p = crowd_skeleton().rest();
    const Skeleton& sk = crowd_skeleton();
    const float u = std::fmod(t, 1.0f);
    float height = 0, crouch = 0;
    if (u < 0.2f) {
        crouch = std::sin(pi * u / 0.4f);  // down into the knees
    } else if (u < 0.6f) {
        height = std::sin(pi * (u - 0.2f) / 0.4f) * 0.28f;  // off the ground
        crouch = u < 0.3f ? 1 - (u - 0.2f) / 0.1f : 0;
    } else if (u < 0.85f) {
        crouch = std::sin(pi * (u - 0.6f) / 0.25f) * 0.8f;  // landing
    }
    p.root = {0, 0.95f - 0.13f * crouch + height, 0};
    p.rotation[cChest] = rot_x(-6 - 8 * crouch);
    p.rotation[cHead] = rot_x(-5 - 15 * crouch + 10 * height);
    crowd_feet(p, std::max(0.0f, height - 0.02f));
    // The right fist punches up with the jump; the left arm raised too, lower.
    const float punch = std::clamp(height / 0.28f + 0.25f, 0.0f, 1.0f);
    const Vec3 shoulder_r = sk.world(p, cArmR).origin, shoulder_l = sk.world(p, cArmL).origin;
    sk.reach(p, cArmR, cForearmR, cHandR, shoulder_r + Vec3{-0.08f, 0.2f + 0.32f * punch, -0.12f}, {-1, -0.3f, 0.4f}, {0, 0, 1});
    sk.reach(p, cArmL, cForearmL, cHandL, shoulder_l + Vec3{0.12f, 0.05f + 0.2f * punch, -0.2f}, {1, -0.5f, 0.3f}, {0, 0, 1});
    return p;
}

// Two seconds of nodding along, swaying, arms down.
Pose crowd_idle_pose(float t) {
    Pose p = crowd_skeleton().rest();
    const float beat = on_beat(t), w = 2 * pi * t / 2;
    p.root = {0.01f * std::sin(w), 0.94f - 0.02f * beat, 0};
    p.rotation[cHips] = rot_z(2 * std::sin(w));
    p.rotation[cChest] = rot_x(-3 - 3 * beat) * rot_z(-2 * std::sin(w));
    p.rotation[cHead] = rot_x(-4 - 14 * beat);
    p.rotation[cArmL] = rot_z(6) * rot_x(4);
    p.rotation[cArmR] = rot_z(-6) * rot_x(4);
    p.rotation[cForearmL] = rot_x(20 + 8 * beat);
    p.rotation[cForearmR] = rot_x(25 + 8 * beat);
    crowd_feet(p, 0);
    return p;
}

Ring cring(int a, int b, float t, float r, Weights w) { return {lerp(crest(a), crest(b), t), r, r, w}; }

}  // namespace

Model make_crowd_figure() {
    Model m;
    m.name = "crowd_figure";
    m.materials = {surface("shirt", {0.12f, 0.12f, 0.14f}, 0, 0.9f), surface("skin", {0.7f, 0.5f, 0.38f}, 0, 0.6f),
                   surface("dark", {0.05f, 0.05f, 0.07f}, 0, 0.85f)};
    const int root = m.add_node("crowd_figure", -1);
    const std::vector<int> joints = crowd_skeleton().add_to(m, root);
    MeshBuilder b = m.add_part("body", root);
    m.nodes.back().skinned = true;
    tube(b, kCrowdShirt,
         {{{0, 0.84f, 0}, 0.15f, 0.1f, on(cHips)}, {{0, 1.02f, 0}, 0.15f, 0.1f, blend(cHips, cChest, 0.4f)},
          {{0, 1.3f, 0}, 0.175f, 0.11f, on(cChest)}, {{0, 1.45f, 0}, 0.12f, 0.08f, on(cChest)}},
         6, true, true);
    b.skin = on(cHead);
    b.sphere(kCrowdSkin, {0, 1.6f, -0.01f}, {0.09f, 0.11f, 0.1f}, 7, 5);
    b.sphere(kCrowdDark, {0, 1.64f, 0.015f}, {0.095f, 0.08f, 0.1f}, 7, 4);
    b.skin = {};
    for (int side = 0; side < 2; ++side) {
        const int arm = side ? cArmR : cArmL, forearm = side ? cForearmR : cForearmL, hand = side ? cHandR : cHandL;
        tube(b, kCrowdShirt, {cring(arm, forearm, -0.1f, 0.055f, on(u8(arm))), cring(arm, forearm, 0.45f, 0.05f, on(u8(arm)))}, 5, true, false);
        tube(b, kCrowdSkin,
             {cring(arm, forearm, 0.4f, 0.043f, on(u8(arm))), cring(arm, forearm, 1.0f, 0.04f, blend(u8(arm), u8(forearm), 0.5f)),
              cring(forearm, hand, 1.0f, 0.032f, on(u8(forearm)))},
             5, false, false);
        b.skin = on(u8(hand));
        b.box(kCrowdSkin, crest(hand) + Vec3{0, -0.05f, 0}, {0.06f, 0.1f, 0.08f});
        b.skin = {};
    }
    for (int side = 0; side < 2; ++side) {
        const int thigh = side ? cThighR : cThighL, shin = side ? cShinR : cShinL, foot = side ? cFootR : cFootL;
        tube(b, kCrowdDark,
             {cring(thigh, shin, -0.05f, 0.08f, blend(cHips, u8(thigh), 0.7f)), cring(thigh, shin, 1.0f, 0.058f, blend(u8(thigh), u8(shin), 0.5f)),
              cring(shin, foot, 0.9f, 0.048f, on(u8(shin)))},
             5, true, true);
        b.skin = on(u8(foot));
        b.box(kCrowdDark, crest(foot) + Vec3{0, -0.03f, -0.045f}, {0.1f, 0.1f, 0.25f});
        b.skin = {};
    }
    m.clips.push_back(sample_clip("idle", 2, kKeysPerSecond, joints, crowd_idle_pose));
    m.clips.push_back(sample_clip("jump", 1, kKeysPerSecond, joints, jump_pose));
    return m;
}

}  // namespace mdl
