#include "runtime/render/renderer.h"

#include "runtime/render/enum_field.h"

namespace rt {

namespace {
constexpr std::string_view shape_names[] = {"box", "sphere", "capsule", "cylinder", "plane"};
}  // namespace

bool decode(const nlohmann::json& j, MeshShape& out, DecodeContext& ctx) {
    return detail::decode_enum(j, out, shape_names, ctx);
}
std::string encode(MeshShape shape) { return detail::encode_enum(shape, shape_names); }

void Renderer::set_shared_material(MaterialRef m) {
    if (materials.empty()) materials.resize(1);
    materials[0] = std::move(m);
    own_copy_ = nullptr;
}

Material* Renderer::material() {
    if (materials.empty() || !materials[0]) return nullptr;
    // Compared by address, so a slot replaced directly through `materials` is copied again.
    if (materials[0] != own_copy_) {
        own_copy_ = std::make_shared<Material>(*materials[0]);
        materials[0] = own_copy_;
    }
    return materials[0].get();
}

void Renderer::set_material(const MaterialRef& m) {
    if (materials.empty()) {
        if (!m) return;
        materials.resize(1);
    }
    own_copy_ = m ? std::make_shared<Material>(*m) : nullptr;
    materials[0] = own_copy_;
}

}  // namespace rt
