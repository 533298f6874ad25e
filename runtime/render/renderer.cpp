/*
 * Manages which material a renderer shows in slot 0 and builds posable objects for a model's
 * joints. own_copy_ remembers the private copy, and comparing it with slot 0 tells whether the
 * slot is still private. make_bones marks the needed nodes, creates them parents first, then lists
 * the joints' objects.
 */
#include "runtime/render/renderer.h"

#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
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
    // Forgetting the copy makes the next material() call copy again, so edits never reach the
    // shared material.
    own_copy_ = nullptr;
}

Material* Renderer::material() {
    if (materials.empty() || !materials[0]) return nullptr;
    // Compared by address, so a slot replaced directly through `materials` is copied again.
    if (materials[0] != own_copy_) {
        // The slot is repointed to the copy; other holders of the original keep it unchanged.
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

std::vector<Ref<SceneObject>> make_bones(const Model& model, SceneObject& owner) {
    // The joints and their ancestors; the model lists parents before their children.
    std::vector<bool> wanted(model.nodes.size(), false);
    // Each walk goes up until a marked node, whose ancestors are then marked too, so shared chains
    // are climbed once.
    for (const ModelSkin& skin : model.skins)
        for (int joint : skin.joints)
            for (int n = joint; n >= 0 && !wanted[static_cast<size_t>(n)]; n = model.nodes[static_cast<size_t>(n)].parent)
                wanted[static_cast<size_t>(n)] = true;
    std::vector<SceneObject*> made(model.nodes.size(), nullptr);
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (!wanted[i]) continue;
        const ModelNode& n = model.nodes[i];
        // A wanted node's parent is wanted too and was made earlier in this loop, so the pointer
        // is set; roots hang under owner.
        SceneObject* parent = n.parent >= 0 ? made[static_cast<size_t>(n.parent)] : &owner;
        SceneObject& o = world().create_object(n.name, parent);
        o.set_local_position(n.translation);
        o.set_local_rotation(n.rotation);
        o.set_local_scale(n.scale);
        made[i] = &o;
    }
    std::vector<Ref<SceneObject>> bones;
    bones.reserve(model.joint_count);
    // A joint used by two skins has one object but appears twice here, keeping one entry per
    // palette place.
    for (const ModelSkin& skin : model.skins)
        for (int joint : skin.joints) bones.emplace_back(made[static_cast<size_t>(joint)]);
    return bones;
}

}  // namespace rt
