// Lights, as data for the drawing.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/math.h"
#include "runtime/object/component.h"
#include "runtime/scene/fields.h"

namespace rt {

/// A light at its object: directional lights shine along the object's forward axis, spot lights
/// along it in a cone, point lights all around. A mirror ball light is a point light broken into
/// many small spots all around that turn with its object (put it on the rotating ball).
class Light : public Component {
public:
    enum class Kind : uint8_t { directional, point, spot, mirror_ball };
    bool enabled = true;
    Kind kind = Kind::point;
    Color color = Color::white();
    float intensity = 1;
    /// Metres, for point, spot and mirror ball lights.
    float range = 10;
    /// Full cone angle in degrees, for spot lights; for a mirror ball, the size of each spot.
    float spot_angle = 30;
    /// A spot light's beam in the haze: 0 none, 1 as bright as the light makes it, more brighter.
    /// It follows the light's colour, intensity and enabled state.
    float beam = 0;
    /// About how many spots a mirror ball throws (0: 150).
    int32_t spots = 0;
};

/// Scene files name the kind: "directional", "point", "spot" or "mirror_ball".
bool decode(const nlohmann::json& j, Light::Kind& out, DecodeContext& ctx);
std::string encode(Light::Kind kind);

}  // namespace rt
