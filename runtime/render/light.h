// Lights, as data for the drawing.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/math.h"
#include "runtime/object/component.h"
#include "runtime/scene/fields.h"

namespace rt {

/// A light at its object: directional lights shine along the object's forward axis, spot lights
/// along it in a cone, point lights all around.
class Light : public Component {
public:
    enum class Kind : uint8_t { directional, point, spot };
    bool enabled = true;
    Kind kind = Kind::point;
    Color color = Color::white();
    float intensity = 1;
    /// Metres, for point and spot lights.
    float range = 10;
    /// Full cone angle in degrees, for spot lights.
    float spot_angle = 30;
};

/// Scene files name the kind: "directional", "point" or "spot".
bool decode(const nlohmann::json& j, Light::Kind& out, DecodeContext& ctx);
std::string encode(Light::Kind kind);

}  // namespace rt
