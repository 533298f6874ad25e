// Builds scene objects from a scene or template document. Everything is staged first and only
// handed over when the whole document is sound, so a bad file changes nothing.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/fields.h"

namespace rt {

class World;
class Resources;
struct TypeInfo;

class SceneBuilder {
public:
    SceneBuilder(World& world, Resources& resources) : world_(world), resources_(resources) {}

    /// Stages every object of `document` ({"objects": [...]}) in `scene`, in file order, with
    /// their parts and fields set and references resolved. On failure nothing stays staged and
    /// `error` names the file, the object and the field.
    bool build(const nlohmann::json& document, const std::string& file_label, SceneHandle scene,
               std::vector<SceneObject*>& staged, std::string& error);

    /// Checks what play would find only later, as the content checker does: fields naming the
    /// next scene against the build table (`scene_exists`), and the scenes and templates the
    /// parts' own code loads. Off unless set.
    void check_as_content(std::function<bool(int32_t)> scene_exists) { scene_exists_ = std::move(scene_exists); }

    /// Stages one copy of template `name` with its root at `position` and `rotation`.
    bool build_template(const std::string& name, Vec3 position, Quat rotation, SceneHandle scene,
                        std::vector<SceneObject*>& staged, std::string& error);

private:
    struct ObjectPlan {
        const nlohmann::json* entry;  // points into the document or into `owned_`
        std::string id;               // full id: the instance scope, then the file's id
        std::string scope;            // prefix that ids inside this entry resolve in first
        std::string parent;           // full id of the parent, empty at the root
        std::string file;
    };

    bool build_staged(const nlohmann::json& document, const std::string& file_label, SceneHandle scene);
    bool expand_list(const nlohmann::json& list, size_t first, const std::string& scope,
                     const std::string& default_parent, const std::string& file, int depth);
    bool expand_instance(const nlohmann::json& entry, const std::string& scope, const std::string& parent,
                         const std::string& file, int depth);
    bool check_entry(const nlohmann::json& entry, size_t position, const std::string& file, std::string& id);
    bool stage(const ObjectPlan& plan, SceneHandle scene);
    bool stage_part(const ObjectPlan& plan, SceneObject& object, const nlohmann::json& item, bool behaviour_list);
    bool link_parents();
    bool resolve_references();
    const ObjectPlan* find_plan(const std::string& scope, const std::string& id) const;
    bool fail(std::string message);
    bool check_part(const std::string& where, const TypeInfo& type, const Component& part);

    World& world_;
    Resources& resources_;
    std::vector<ObjectPlan> plans_;
    std::vector<std::shared_ptr<nlohmann::json>> owned_;       // template copies with overrides applied
    std::unordered_map<std::string, size_t> plan_index_;        // full id (and aliases) -> plan
    std::unordered_map<std::string, Component*> parts_by_id_;   // full part id -> part
    std::vector<SceneObject*> objects_;                         // staged, parallel to plans_
    std::vector<ReferenceFixup> fixups_;
    std::string error_;
    int spawn_serial_ = 0;
    std::function<bool(int32_t)> scene_exists_;  // set: check as the content checker
};

}  // namespace rt
