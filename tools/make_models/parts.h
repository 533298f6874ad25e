// Pieces several models share: loudspeakers, grilles, horns, corner protectors, knobs and
// letters. Each is built in the builder's frame; "front" is -z, where the player stands.
#pragma once

#include <string_view>

#include "geometry.h"

namespace mdl {

/// A loudspeaker on a baffle whose face is the plane z = `baffle_z`: the cone's dish stands
/// proud of the baffle by up to 6 cm (toward -z), so a box behind never hides it. `radius` is
/// the cone's; the basket ring around it is `ring_slot`.
void speaker(MeshBuilder& b, int cone_slot, int ring_slot, Vec2 centre, float baffle_z, float radius, int segments = 20);

/// A flat face of `size` centred at `centre`, in the builder's xy plane, facing the front (-z).
void front_face(MeshBuilder& b, int slot, Vec3 centre, Vec2 size);

/// A grille of thin crossing bars (their fronts) over the rectangle (x0..x1, y0..y1) at depth `z`.
void grille_bars(MeshBuilder& b, int slot, float x0, float x1, float y0, float y1, float z, float pitch, float bar = 0.006f);

/// A rectangular horn flare: its mouth (`mouth` wide and high, centred at `centre`) at `z`,
/// narrowing to a throat `depth` behind it (toward +z); the inside faces the front.
void horn(MeshBuilder& b, int slot, Vec2 centre, float z, Vec2 mouth, Vec2 throat, float depth);

/// Metal corner protectors on the eight corners of a box, `piece` on a side.
void corner_protectors(MeshBuilder& b, int slot, Vec3 centre, Vec3 size, float piece);

/// A round knob sticking out of a panel face at z = `face_z` toward -z, with a pointer line.
void knob(MeshBuilder& b, int slot, int pointer_slot, Vec2 centre, float face_z, float radius, float height,
          float turn_degrees);

/// Block letters (capitals, digits and a few signs) of `height`, standing on y = 0, centred on
/// x = 0, reading left to right along +x as seen from the front, raised from z = `face_z` by
/// `depth` toward -z. Returns the text's width.
float block_text(MeshBuilder& b, int slot, std::string_view text, float height, float face_z, float depth);

/// Whether a pixel of `text` in block letters is lit: `row` 0 to 6 from the top, `column` from
/// the left of the first letter, six a letter (the sixth is the gap before the next).
bool block_text_pixel(std::string_view text, int row, int column);

}  // namespace mdl
