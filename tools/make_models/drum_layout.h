// Where the drum kit's pieces stand, in the kit's space (the drummer sits at +z facing -z, so
// the drummer's left hand side is +x). The kit and the drummer's clip both read it: the sticks
// land where the drums are.
#pragma once

#include "geometry.h"

namespace mdl::drums {

/// The drummer's place: the figure's origin (between the feet's heels, on the floor) when it
/// sits on the stool.
constexpr Vec3 kSeat{0, 0, 0.55f};
constexpr float kSeatHeight = 0.52f;

constexpr Vec3 kKick{-0.06f, 0.29f, -0.27f};  // centre of the shell; its axis runs along z
constexpr float kKickRadius = 0.28f, kKickDepth = 0.42f;
constexpr Vec3 kSnare{0.2f, 0.68f, 0.14f};    // centre of the top head
constexpr float kSnareRadius = 0.178f;
constexpr Vec3 kHihat{0.52f, 0.93f, 0.1f};    // centre of the top cymbal
constexpr Vec3 kTom1{0.1f, 0.8f, -0.2f};      // centre of the top head
constexpr Vec3 kTom2{-0.24f, 0.82f, -0.22f};
constexpr Vec3 kFloorTom{-0.5f, 0.62f, 0.2f};
constexpr Vec3 kCrash{0.5f, 1.25f, -0.22f};   // centre of the cymbal's bell
constexpr Vec3 kRide{-0.72f, 1.1f, -0.05f};

}  // namespace mdl::drums
