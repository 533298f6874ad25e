// The guitar (a pointed V with a pointed headstock, six strings) and the bass (an offset body
// with two horns, a long neck, four strings and a headstock with its tuners in a row).
#include "instruments.h"

#include "recipes.h"

namespace mdl {

namespace {

constexpr float kBodyHalf = 0.0225f;  // half the body's thickness
constexpr float kBoard = -0.031f;     // the fretboard's face

struct Neck {
    float join_y, nut_y, join_width, nut_width;
    int strings, frets;
    float bridge_y;
};

// Neck, frets, nut, strings and the bridge, slots from `s`.
void neck(MeshBuilder& b, int s, const Neck& n) {
    const Vec2 outline[] = {{-n.join_width / 2, n.join_y}, {n.join_width / 2, n.join_y},
                            {n.nut_width / 2, n.nut_y},    {-n.nut_width / 2, n.nut_y}};
    b.extrude(s + kNeck, outline, kBoard, -0.009f);
    // Frets: spaced as on a real neck, each a twelfth-root-of-two closer.
    const float scale = n.nut_y - n.bridge_y;
    for (int f = 1; f <= n.frets; ++f) {
        const float y = n.nut_y - scale * (1 - std::pow(2.0f, -static_cast<float>(f) / 12));
        if (y < n.join_y + 0.01f) break;
        const float t = (y - n.join_y) / (n.nut_y - n.join_y);
        b.box(s + kInstrumentHardware, Vec3{0, y, kBoard - 0.001f}, {lerp(n.join_width, n.nut_width, t), 0.002f, 0.002f});
    }
    b.box(s + kPickups, Vec3{0, n.nut_y - 0.003f, kBoard - 0.002f}, {n.nut_width, 0.006f, 0.006f});
    const float face = kBoard - 0.004f;
    for (int k = 0; k < n.strings; ++k) {
        const float u = (static_cast<float>(k) + 0.5f) / static_cast<float>(n.strings) - 0.5f;
        const Vec3 a{u * n.nut_width * 0.85f, n.nut_y, face}, c{u * n.join_width * 1.1f, n.bridge_y, face};
        b.rod(s + kInstrumentHardware, c, a, n.strings == 4 ? 0.0012f : 0.0008f, 3, false);
    }
    b.box(s + kInstrumentHardware, Vec3{0, n.bridge_y, -kBodyHalf - 0.006f}, {n.join_width * 1.5f, 0.018f, 0.012f});
}

}  // namespace

InstrumentShape guitar_shape() { return {0.34f, 0.7f, -0.04f}; }
InstrumentShape bass_shape() { return {0.22f, 0.78f, -0.04f}; }

std::vector<Material> guitar_materials() {
    return {surface("finish", {0.85f, 0.85f, 0.88f}, 0, 0.2f), surface("neck", {0.22f, 0.12f, 0.06f}, 0, 0.6f),
            surface("hardware", {0.78f, 0.78f, 0.8f}, 1, 0.25f), surface("pickups", {0.03f, 0.03f, 0.03f}, 0, 0.4f)};
}

std::vector<Material> bass_materials() {
    return {surface("finish", {0.05f, 0.12f, 0.4f}, 0.4f, 0.25f), surface("neck", {0.7f, 0.5f, 0.27f}, 0, 0.5f),
            surface("hardware", {0.78f, 0.78f, 0.8f}, 1, 0.25f), surface("pickups", {0.03f, 0.03f, 0.03f}, 0, 0.4f)};
}

void build_guitar(MeshBuilder& b, int s) {
    // A pointed V: two wings ending in points at the tail, a notch between them.
    const Vec2 body[] = {{0, 0.19f},       {0.115f, 0.0f},  {0.235f, 0.0f},  {0.07f, 0.46f}, {0.035f, 0.5f},
                         {-0.035f, 0.5f},  {-0.07f, 0.46f}, {-0.235f, 0.0f}, {-0.115f, 0.0f}};
    b.extrude(s + kFinish, body, -kBodyHalf, kBodyHalf);
    neck(b, s, {0.44f, 0.88f, 0.056f, 0.043f, 6, 22, 0.255f});
    const Vec2 head[] = {{-0.0215f, 0.875f}, {0.0215f, 0.875f}, {0.05f, 0.97f}, {0.032f, 1.06f},
                         {0, 1.09f},         {-0.032f, 1.06f},  {-0.05f, 0.97f}};
    b.extrude(s + kFinish, head, -0.024f, -0.01f);
    for (int k = 0; k < 3; ++k)
        for (float side : {-1.0f, 1.0f}) {
            const float y = 0.935f + 0.04f * static_cast<float>(k);
            const float edge = 0.05f - 0.006f * static_cast<float>(k);
            b.rod(s + kInstrumentHardware, {side * (edge - 0.01f), y, -0.017f}, {side * (edge + 0.022f), y, -0.017f}, 0.004f, 6);
            b.box(s + kInstrumentHardware, Vec3{side * (edge + 0.026f), y, -0.017f}, {0.01f, 0.016f, 0.004f});
        }
    // Two humbuckers, the tailpiece and three knobs on the lower wing.
    for (float y : {0.31f, 0.41f}) b.box(s + kPickups, Vec3{0, y, -kBodyHalf - 0.005f}, {0.072f, 0.038f, 0.01f});
    b.box(s + kInstrumentHardware, Vec3{0, 0.225f, -kBodyHalf - 0.005f}, {0.08f, 0.012f, 0.01f});
    for (int k = 0; k < 3; ++k) {
        const Frame saved = b.frame;
        b.frame = saved * at({-0.1f - 0.03f * static_cast<float>(k), 0.12f + 0.05f * static_cast<float>(k % 2), -kBodyHalf}, rot_x(-90));
        b.cylinder(s + kInstrumentHardware, 0.009f, 0.008f, 0, 0.014f, 8);
        b.frame = saved;
    }
}

void build_bass(MeshBuilder& b, int s) {
    // An offset body with a longer upper horn, rounded by splines.
    const Vec2 points[] = {{0, 0},          {0.12f, 0.02f},  {0.17f, 0.1f},   {0.16f, 0.2f},   {0.125f, 0.27f},
                           {0.14f, 0.35f},  {0.13f, 0.43f},  {0.105f, 0.47f}, {0.075f, 0.42f}, {0.04f, 0.39f},
                           {-0.04f, 0.39f}, {-0.075f, 0.44f}, {-0.1f, 0.53f},  {-0.13f, 0.5f},  {-0.15f, 0.4f},
                           {-0.13f, 0.3f},  {-0.15f, 0.22f}, {-0.17f, 0.12f}, {-0.13f, 0.03f}};
    const std::vector<Vec2> body = smooth_outline(points, 3);
    b.extrude(s + kFinish, body, -kBodyHalf, kBodyHalf);
    neck(b, s, {0.38f, 0.99f, 0.062f, 0.042f, 4, 20, 0.13f});
    const Vec2 head[] = {{-0.021f, 0.985f}, {0.021f, 0.985f}, {0.03f, 1.05f}, {0.026f, 1.16f},
                         {-0.01f, 1.19f},   {-0.05f, 1.17f},  {-0.055f, 1.1f}, {-0.03f, 1.02f}};
    b.extrude(s + kNeck, head, -0.024f, -0.01f);
    // Four tuners in a row on the upper side, their keys sticking out sideways.
    for (int k = 0; k < 4; ++k) {
        const float y = 1.02f + 0.04f * static_cast<float>(k);
        const float edge = -0.035f - (k > 0 ? 0.01f : 0.0f);
        b.rod(s + kInstrumentHardware, {edge + 0.02f, y, -0.017f}, {edge - 0.028f, y, -0.017f}, 0.005f, 6);
        b.box(s + kInstrumentHardware, Vec3{edge - 0.036f, y, -0.017f}, {0.016f, 0.022f, 0.005f});
    }
    // A split pickup, a bridge pickup, the pickguard line of knobs.
    b.box(s + kPickups, Vec3{0.012f, 0.285f, -kBodyHalf - 0.005f}, {0.04f, 0.02f, 0.01f});
    b.box(s + kPickups, Vec3{-0.012f, 0.265f, -kBodyHalf - 0.005f}, {0.04f, 0.02f, 0.01f});
    b.box(s + kPickups, Vec3{0, 0.19f, -kBodyHalf - 0.005f}, {0.085f, 0.02f, 0.01f});
    for (int k = 0; k < 2; ++k) {
        const Frame saved = b.frame;
        b.frame = saved * at({0.1f - 0.012f * static_cast<float>(k), 0.08f + 0.045f * static_cast<float>(k), -kBodyHalf}, rot_x(-90));
        b.cylinder(s + kInstrumentHardware, 0.011f, 0.01f, 0, 0.016f, 8);
        b.frame = saved;
    }
}

Model make_guitar() {
    Model m;
    m.name = "guitar";
    m.materials = guitar_materials();
    const int root = m.add_node("guitar", -1);
    MeshBuilder b = m.add_part("body", root);
    build_guitar(b, 0);
    return m;
}

Model make_bass() {
    Model m;
    m.name = "bass";
    m.materials = bass_materials();
    const int root = m.add_node("bass", -1);
    MeshBuilder b = m.add_part("body", root);
    build_bass(b, 0);
    return m;
}

}  // namespace mdl
