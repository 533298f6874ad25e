// Materials: named looks (base colour, emission colour, optional texture) that renderers show.
// A material loaded by name is shared by every renderer that names it; a renderer's own
// material is a private copy (see Renderer).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/math.h"
#include "runtime/scene/fields.h"

namespace rt {

class Material {
public:
    std::string name;
    Color color = Color::white();
    Color emission = Color::black();
    /// A texture under content/textures/, without extension; empty for none.
    std::string texture;
    /// How metal-like (0 to 1: a metal's highlights take its colour, and it shows less of its own)
    /// and how rough (1: no highlight at all; lower: a sharper, brighter one).
    float metallic = 0;
    float roughness = 1;

    /// Sets a colour property by its shader name: "_Color" (the base colour) or "_EmissionColor".
    /// Another name logs a warning and changes nothing.
    void set_color(std::string_view property, Color value);
    Color get_color(std::string_view property) const;
};

using MaterialRef = std::shared_ptr<Material>;

/// The shared material `name` (content/materials/<name>.json), loaded on first use and then the
/// same object for every caller; null with `error` set when it is missing or bad.
MaterialRef load_material(std::string_view name, std::string* error = nullptr);

/// A designer-set material field: the scene gives the material's name.
bool decode(const nlohmann::json& j, MaterialRef& out, DecodeContext& ctx);
std::string encode(const MaterialRef& m);

}  // namespace rt
