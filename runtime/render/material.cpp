/*
 * Loads materials from JSON files through the shared asset cache and turns material fields in
 * scenes into references and back. A field goes through decode to load_material, which asks the
 * cache; the loader below parses a file into a new Material. The callers share that object, so
 * set_color on a loaded material changes it for everyone who holds it.
 */
#include "runtime/render/material.h"

#include <nlohmann/json.hpp>

#include "runtime/base/log.h"
#include "runtime/scene/json_file.h"
#include "runtime/scene/resources.h"

namespace rt {

// Materials go through the resources' cache like every asset, so a name gives the same object
// for the engine's whole life; the cache holds them as const, but each one was made mutable.
template <>
struct AssetTraits<Material> {
    static constexpr std::string_view kind = "material", folder = "materials", extension = ".json";
    static std::shared_ptr<const Material> load(const std::filesystem::path& file, std::string& error);
};

std::shared_ptr<const Material> AssetTraits<Material>::load(const std::filesystem::path& file, std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    const std::string hint = " (a material is {\"color\": [r, g, b, a], \"emission\": [r, g, b, a], \"texture\": \"name\", \"metallic\": 0, \"roughness\": 1})";
    if (!doc->is_object()) {
        error = file.string() + ": a material must be an object" + hint;
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    m->name = file.stem().string();
    DecodeContext ctx;
    // Keys the file leaves out keep Material's defaults. An unknown key fails the load, so a
    // misspelt one is reported instead of ignored.
    for (const auto& [key, value] : doc->items()) {
        bool ok = true;
        if (key == "color") ok = decode(value, m->color, ctx);
        else if (key == "emission") ok = decode(value, m->emission, ctx);
        else if (key == "texture") ok = decode(value, m->texture, ctx);
        else if (key == "metallic" || key == "roughness") {
            // The value is stored before its range check; a failure drops the whole material. 0
            // and 1 pass, 1.2 does not.
            float& f = key == "metallic" ? m->metallic : m->roughness;
            ok = decode(value, f, ctx) && (f >= 0 && f <= 1 ? true : ctx.fail("a number from 0 to 1"));
        }
        else ok = ctx.fail("unknown key" + hint);
        if (!ok) {
            error = file.string() + ": \"" + text_excerpt(key) + "\": " + ctx.error;
            return nullptr;
        }
    }
    return m;
}

void Material::set_color(std::string_view property, Color value) {
    if (property == "_Color") {
        color = value;
    } else if (property == "_EmissionColor") {
        emission = value;
    } else {
        log_warning("material '", name, "' has no colour property '", property, "' (it has _Color and _EmissionColor)");
    }
}

Color Material::get_color(std::string_view property) const {
    if (property == "_Color") return color;
    if (property == "_EmissionColor") return emission;
    log_warning("material '", name, "' has no colour property '", property, "' (it has _Color and _EmissionColor)");
    return Color::black();
}

MaterialRef load_material(std::string_view name, std::string* error) {
    auto loaded = resources().load<Material>(name, error);
    if (!loaded) return nullptr;
    auto m = std::const_pointer_cast<Material>(loaded);
    // For "props/wood" the loader sets "wood". encode writes this field, so the full name is
    // needed to find the file again.
    if (m->name != name) m->name = std::string(name);  // once: the file's stem lacks its folder
    return m;
}

bool decode(const nlohmann::json& j, MaterialRef& out, DecodeContext& ctx) {
    out = nullptr;
    // Null and an empty string both mean no material and succeed, leaving the null set above.
    if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) return true;
    if (!j.is_string()) return ctx.fail("expected the name of a material (a string), got " + describe_json(j));
    std::string error;
    out = load_material(j.get<std::string>(), &error);
    if (!out) return ctx.fail(error);
    return true;
}

std::string encode(const MaterialRef& m) { return m ? encode(m->name) : "null"; }

}  // namespace rt
