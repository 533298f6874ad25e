// The guitar and the bass, as stand-alone models and as the instruments the band's figures
// hold. An instrument stands on its tail: origin at the bottom of the body, the neck up +y, the
// strings facing -z.
#pragma once

#include <vector>

#include "model.h"

namespace mdl {

/// The instruments' material slots, in order, from the first slot they are given.
enum InstrumentSlot { kFinish, kNeck, kInstrumentHardware, kPickups, kInstrumentSlots };

/// The places a player's hands go, along the instrument's y.
struct InstrumentShape {
    float strum_y;  ///< over the pickups, where the picking hand strums
    float fret_y;   ///< up the neck, where the fretting hand holds a chord
    float face_z;   ///< the strings' height above the body (toward -z)
};

InstrumentShape guitar_shape();
InstrumentShape bass_shape();

/// The slots of an instrument, in InstrumentSlot order.
std::vector<Material> guitar_materials();
std::vector<Material> bass_materials();

/// Builds the instrument in `b`'s frame, its slots starting at `first_slot`.
void build_guitar(MeshBuilder& b, int first_slot);
void build_bass(MeshBuilder& b, int first_slot);

}  // namespace mdl
