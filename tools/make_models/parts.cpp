/*
 * Adds small shared parts to a MeshBuilder as lathed profiles, flat polygons and boxes, each under
 * the slot its caller passes. The round parts turn the builder's frame to their own axis and put
 * the saved one back before returning; the others add straight into the frame they find. One table
 * of glyphs serves both the raised letters and the pixel lookup, so the two agree on spacing and
 * on which characters are blank.
 */
#include "parts.h"

#include <array>

namespace mdl {

void speaker(MeshBuilder& b, int cone_slot, int ring_slot, Vec2 centre, float baffle_z, float radius, int segments) {
    // The frame is shared state: without the restore at the end, whatever is built next would land
    // tilted on this baffle.
    const Frame saved = b.frame;
    // The turned profiles' height (y) runs out of the baffle, toward the front (-z).
    b.frame = saved * at({centre.x, centre.y, baffle_z}, rot_x(-90));
    const float r = radius;
    // The ring ends at (r, 0.045), the very point where the cone's profile begins, so the two meet
    // without a gap. Heights do not scale with the radius; the dish's lowest point, 0.01, still
    // lies in front of the baffle.
    const Vec2 ring[] = {{r * 1.08f, 0}, {r * 1.08f, 0.045f}, {r, 0.045f}};
    b.lathe(ring_slot, ring, segments);
    // Surround roll, the cone's dish down to the baffle, the dust cap's dome.
    const Vec2 cone[] = {{r, 0.045f},         {r * 0.93f, 0.056f}, {r * 0.86f, 0.045f},
                         {r * 0.55f, 0.024f}, {r * 0.3f, 0.01f},   {r * 0.22f, 0.02f},
                         {r * 0.1f, 0.026f},  {0, 0.028f}};
    b.lathe(cone_slot, cone, segments);
    b.frame = saved;
}

void front_face(MeshBuilder& b, int slot, Vec3 centre, Vec2 size) {
    const float hx = size.x / 2, hy = size.y / 2;
    const Vec3 corners[] = {centre + Vec3{-hx, -hy, 0}, centre + Vec3{hx, -hy, 0}, centre + Vec3{hx, hy, 0}, centre + Vec3{-hx, hy, 0}};
    b.polygon(slot, corners, {0, 0, -1});
}

void grille_bars(MeshBuilder& b, int slot, float x0, float x1, float y0, float y1, float z, float pitch, float bar) {
    // Only the bars' fronts: a grille is seen from before it, and its thin sides cost a box's
    // triangles each for a line of pixels.
    const int across = std::max(1, static_cast<int>((y1 - y0) / pitch));
    // The gap count rounds down and the bars are spread evenly with one on each edge: a height of
    // 0.5 at a pitch of 0.04 gives 12 gaps and 13 bars, about 0.0417 apart. The minimum of 1 gives
    // a small opening its two edge bars and keeps the division below from meeting zero.
    for (int k = 0; k <= across; ++k) {
        const float y = y0 + (y1 - y0) * static_cast<float>(k) / static_cast<float>(across);
        // Horizontal bars lie half a bar before z and upright ones half a bar behind it, so
        // crossing faces do not share a plane and flicker.
        front_face(b, slot, Vec3{(x0 + x1) / 2, y, z - bar / 2}, {x1 - x0, bar});
    }
    const int down = std::max(1, static_cast<int>((x1 - x0) / pitch));
    for (int k = 0; k <= down; ++k) {
        const float x = x0 + (x1 - x0) * static_cast<float>(k) / static_cast<float>(down);
        front_face(b, slot, Vec3{x, (y0 + y1) / 2, z + bar / 2}, {bar, y1 - y0});
    }
}

// Mouth and throat corners go round in the same order, so k and its neighbour j pick the matching
// edges of one wall. A plate facing the front closes the throat.
void horn(MeshBuilder& b, int slot, Vec2 centre, float z, Vec2 mouth, Vec2 throat, float depth) {
    const Vec3 m[4] = {{centre.x - mouth.x / 2, centre.y - mouth.y / 2, z},
                       {centre.x + mouth.x / 2, centre.y - mouth.y / 2, z},
                       {centre.x + mouth.x / 2, centre.y + mouth.y / 2, z},
                       {centre.x - mouth.x / 2, centre.y + mouth.y / 2, z}};
    const Vec3 t[4] = {{centre.x - throat.x / 2, centre.y - throat.y / 2, z + depth},
                       {centre.x + throat.x / 2, centre.y - throat.y / 2, z + depth},
                       {centre.x + throat.x / 2, centre.y + throat.y / 2, z + depth},
                       {centre.x - throat.x / 2, centre.y + throat.y / 2, z + depth}};
    const Vec3 axis{centre.x, centre.y, z + depth / 2};
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) % 4;
        const Vec3 corners[] = {m[k], m[j], t[j], t[k]};
        Vec3 n = normalize(cross(m[j] - m[k], t[k] - m[k]));
        // The cross product can point out of the horn, so it is tested against a point on the
        // axis. For the bottom wall, k = 0, it comes out pointing down and is flipped to face up
        // into the flare.
        if (dot(n, axis - (m[k] + m[j]) * 0.5f) < 0) n = -n;
        b.polygon(slot, corners, n);
    }
    const Vec3 back[] = {t[0], t[1], t[2], t[3]};
    b.polygon(slot, back, {0, 0, -1});
}

void corner_protectors(MeshBuilder& b, int slot, Vec3 centre, Vec3 size, float piece) {
    for (int k = 0; k < 8; ++k) {
        // Three bits of k choose the signs: k = 5 is +x, -y, +z.
        const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f, sz = (k & 4) ? 1.0f : -1.0f;
        const Vec3 corner = centre + Vec3{sx * size.x, sy * size.y, sz * size.z} * 0.5f;
        // For a piece of 0.05 the cube's centre sits 0.021 inward on each axis while its half size
        // is 0.025, which leaves 0.004 outside.
        const float in = piece * 0.5f - 0.004f;  // stands 4 mm proud of the box
        b.box(slot, corner - Vec3{sx * in, sy * in, sz * in}, {piece, piece, piece});
    }
}

void knob(MeshBuilder& b, int slot, int pointer_slot, Vec2 centre, float face_z, float radius, float height,
          float turn_degrees) {
    const Frame saved = b.frame;
    b.frame = saved * at({centre.x, centre.y, face_z}, rot_x(-90));
    const Vec2 profile[] = {{0, 0}, {radius * 1.2f, 0}, {radius * 1.2f, height * 0.25f},
                            {radius, height * 0.35f}, {radius * 0.85f, height}, {0, height}};
    b.lathe(slot, profile, 7);
    // The pointer line across the knob's top, turned like the knob.
    b.frame = saved * at({centre.x, centre.y, face_z - height - 0.0008f}, rot_z(-turn_degrees));
    // The line runs from the axis out to 0.9 radii. Its frame starts again from the saved one,
    // without the lathe's quarter turn, so x and y lie in the panel's plane; the 0.0008 is half
    // its thickness and sets its back on the knob's top.
    b.box(pointer_slot, Vec3{0, radius * 0.45f, 0}, {radius * 0.22f, radius * 0.9f, 0.0016f});
    b.frame = saved;
}

namespace {

struct Glyph {
    char c;
    std::array<const char*, 7> rows;
};

// A 5 by 7 block font, top row first.
constexpr Glyph kFont[] = {
    {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'B', {"11110", "10001", "10001", "11110", "10001", "10001", "11110"}},
    {'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
    {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
    {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
    {'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
    {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
    {'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
    {'J', {"00111", "00010", "00010", "00010", "00010", "10010", "01100"}},
    {'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
    {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
    {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
    {'N', {"10001", "10001", "11001", "10101", "10011", "10001", "10001"}},
    {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
    {'Q', {"01110", "10001", "10001", "10001", "10101", "10010", "01101"}},
    {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
    {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
    {'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
    {'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
    {'W', {"10001", "10001", "10001", "10101", "10101", "10101", "01010"}},
    {'X', {"10001", "10001", "01010", "00100", "01010", "10001", "10001"}},
    {'Y', {"10001", "10001", "10001", "01010", "00100", "00100", "00100"}},
    {'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
    {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
    {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
    {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
    {'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
    {'$', {"00100", "01111", "10100", "01110", "00101", "11110", "00100"}},
    {'!', {"00100", "00100", "00100", "00100", "00100", "00000", "00100"}},
};

// A character without an entry, such as a space or a small letter, gives null, which both callers
// treat as a blank of full width.
const Glyph* glyph(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

bool block_text_pixel(std::string_view text, int row, int column) {
    // Negative columns must stop here: -1 / 6 is 0 in C++ and would pass for the first letter.
    // Further on, column 8 means letter 1, pixel 2.
    if (row < 0 || row >= 7 || column < 0) return false;
    const auto letter = static_cast<size_t>(column / 6);
    const int col = column % 6;
    if (letter >= text.size() || col == 5) return false;
    const Glyph* g = glyph(text[letter]);
    return g && g->rows[static_cast<size_t>(row)][col] == '1';
}

float block_text(MeshBuilder& b, int slot, std::string_view text, float height, float face_z, float depth) {
    const float px = height / 7;
    // The last letter's gap is taken off, so the visible text is what gets centred. At height 0.7
    // a pixel is 0.1; two letters are 1.1 wide and start at -0.55 and 0.05.
    const float width = static_cast<float>(text.size()) * 6 * px - px;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = glyph(text[i]);
        if (!g) continue;
        const float left = -width / 2 + static_cast<float>(i) * 6 * px;
        for (int row = 0; row < 7; ++row) {
            const char* bits = g->rows[static_cast<size_t>(row)];
            // One block per run of lit pixels in the row.
            for (int col = 0; col < 5;) {
                if (bits[col] != '1') {
                    ++col;
                    continue;
                }
                int end = col;
                while (end < 5 && bits[end] == '1') ++end;
                const float x0 = left + static_cast<float>(col) * px, x1 = left + static_cast<float>(end) * px;
                // Rows count from the top but y grows upward: row 0 is centred at 6.5 pixels and
                // row 6 at 0.5.
                const float y = static_cast<float>(6 - row) * px + px / 2;
                // Slightly more than a pixel high, so boxes in neighbouring rows overlap and no
                // hairline shows between them.
                b.box(slot, Vec3{(x0 + x1) / 2, y, face_z - depth / 2}, {x1 - x0, px * 1.001f, depth});
                col = end;
            }
        }
    }
    return width;
}

}  // namespace mdl
