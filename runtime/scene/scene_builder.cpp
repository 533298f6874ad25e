/*
 * Turns a scene document into objects staged in the world, with their parts, parents and
 * references set. Entries and template instances are first flattened into plans_, then indexed by
 * id, then staged one by one; parents and references are linked last, when all the objects they
 * may name exist. objects_[i] is built from plans_[i], and the later steps rely on that match. The
 * plans point into the document and into the template copies in owned_, so both must stay alive
 * and unmoved during a build. The first error stops the work, and build then discards what was
 * staged.
 */
#include "runtime/scene/scene_builder.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "runtime/object/world.h"
#include "runtime/scene/resources.h"
#include "runtime/scene/type_registry.h"

namespace rt {

using nlohmann::json;

namespace {

// Entries of the document are at depth 0 and those of a template one deeper than its instance. An
// instance at depth 7 still expands, one at depth 8 is refused, which also ends a template that
// contains itself.
constexpr int max_template_depth = 8;
// Templates copied into templates multiply: a few files can ask for billions of objects. A scene
// of the game has hundreds; this bound keeps a runaway file from eating the memory and the time.
constexpr size_t max_objects_per_load = 100000;
const char* const object_keys[] = {"id", "name", "tag", "active", "parent", "transform",
                                   "components", "behaviours", "template", "overrides"};
// The keys an instance may set on its root, or an override on an object of the template. Other
// keys of an override are taken as the id or type of a part.
const char* const override_object_keys[] = {"name", "tag", "active", "transform"};

bool is_one_of(const std::string& key, const auto& keys) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

// Names and keys come from files and can be of any length: messages show the start of one.
std::string in_quotes(const std::string& s) {
    std::string quoted(1, '\'');
    quoted += text_excerpt(s);
    quoted += '\'';
    return quoted;
}

// The string under `key` of an object, "" when it is missing or not a string.
std::string string_or_empty(const json& o, const char* key) {
    if (!o.is_object()) return {};
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string object_label(const std::string& file, const std::string& id) {
    return file + ": object " + in_quotes(id);
}

}  // namespace

// Returns false so that a check can store its message and leave in one statement.
bool SceneBuilder::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Expansion: the document's entries and template instances become a flat list of plans.

bool SceneBuilder::check_entry(const json& entry, size_t position, const std::string& file, std::string& id) {
    // Checks the shape of one entry and hands back its id, before anything is built from it;
    // values such as "name" or "transform" are checked in stage. Positions count from 0 but
    // messages from 1, so the first entry is "object #1".
    if (!entry.is_object())
        return fail(file + ": object #" + std::to_string(position + 1) + " is " + describe_json(entry) +
                    ", not an object");
    auto it = entry.find("id");
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return fail(file + ": object #" + std::to_string(position + 1) + " needs an \"id\" (a non-empty string)");
    id = it->get<std::string>();
    // Expansion joins ids with '/', so a handwritten "door1/panel" could be mistaken for the
    // object "panel" inside the instance "door1".
    if (id.find('/') != std::string::npos)
        return fail(object_label(file, id) + ": an id cannot contain '/' (it separates template instances)");
    for (auto& [key, value] : entry.items()) {
        if (!is_one_of(key, object_keys))
            return fail(object_label(file, id) + ": unknown key " + in_quotes(key) +
                        " (an object has id, name, tag, active, parent, transform, components, behaviours, "
                        "template, overrides)");
    }
    if (entry.contains("overrides") && !entry.contains("template"))
        return fail(object_label(file, id) + ": \"overrides\" only applies to a template instance");
    return true;
}

bool SceneBuilder::expand_list(const json& list, size_t first, const std::string& scope,
                               const std::string& default_parent, const std::string& file, int depth) {
    // Scenes start at 0. Templates start at 1, because expand_instance has already planned their
    // root.
    for (size_t i = first; i < list.size(); ++i) {
        const json& entry = list[i];
        std::string id;
        if (!check_entry(entry, i, file, id)) return false;
        // Without a "parent", or with null, an entry of a scene has no parent and an entry of a
        // template hangs under the instance's root.
        std::string parent = default_parent;
        if (auto p = entry.find("parent"); p != entry.end() && !p->is_null()) {
            if (!p->is_string()) return fail(object_label(file, id) + ": \"parent\" must be an object id (a string)");
            // A parent is named as its own file knows it: "hinge" in the scope "door1/" becomes
            // "door1/hinge". A template therefore cannot name a parent outside itself.
            parent = scope + p->get<std::string>();
        }
        // plans_ is shared by all nesting levels, so this counts the whole load, and it runs
        // before each plan is added, roots of instances included.
        if (plans_.size() >= max_objects_per_load)
            return fail(object_label(file, id) + ": the scene would hold more than " +
                        std::to_string(max_objects_per_load) + " objects (are templates copied into each other too often?)");
        if (entry.contains("template")) {
            if (!expand_instance(entry, scope, parent, file, depth)) return false;
        } else {
            plans_.push_back({&entry, scope + id, scope, parent, file});
        }
    }
    return true;
}

// Replaces one instance entry by the objects of its template: copies them, applies the overrides,
// plans the root under the instance's id and hands the rest to expand_list. `parent` already
// carries its scope.
bool SceneBuilder::expand_instance(const json& entry, const std::string& scope, const std::string& parent,
                                   const std::string& file, int depth) {
    const std::string id = entry["id"].get<std::string>();
    const std::string label = object_label(file, id);
    if (depth >= max_template_depth)
        return fail(label + ": templates nest deeper than " + std::to_string(max_template_depth) +
                    " levels (does a template contain itself?)");
    const json& name = entry["template"];
    if (!name.is_string()) return fail(label + ": \"template\" must be a template name (a string)");
    std::string problem;
    auto prefab = resources_.load<Prefab>(name.get<std::string>(), &problem);
    if (!prefab) return fail(label + ": template: " + problem);

    // A private copy of the template's objects, with the instance's overrides applied.
    auto objects = std::make_shared<json>((*prefab->document)["objects"]);
    // The plans keep pointers into this copy, so it must live as long as they do. The cached
    // document is shared by later instances and stays unchanged.
    owned_.push_back(objects);
    const std::string prefab_file = prefab->path.string();
    // The template loader has refused empty arrays, so element 0 exists. The array must not be
    // resized from here on, or this reference and the plans' pointers would dangle.
    json& root = (*objects)[0];
    std::string root_id;
    // The root needs its own check because expand_list skips it. The other entries are checked
    // there, with their overrides already applied.
    if (!check_entry(root, 0, prefab_file, root_id)) return false;
    if (root.contains("template"))
        return fail(object_label(prefab_file, root_id) + ": the root of a template cannot be a template instance");

    // Targets are named by their ids inside this template, without a scope. A target may itself be
    // a template instance: a changed "transform" lands on its entry and reaches the inner root
    // when that entry is expanded.
    if (auto ov = entry.find("overrides"); ov != entry.end()) {
        if (!ov->is_object()) return fail(label + ": \"overrides\" must map object ids of the template to changes");
        for (auto& [target_id, changes] : ov->items()) {
            json* target = nullptr;
            for (json& o : *objects)
                if (string_or_empty(o, "id") == target_id) target = &o;
            if (!target)
                return fail(label + ": overrides: template " + in_quotes(prefab->name) + " has no object " + in_quotes(target_id));
            if (!changes.is_object())
                return fail(label + ": overrides of " + in_quotes(target_id) + " must be an object");
            for (auto& [key, value] : changes.items()) {
                // The whole value is replaced, not merged: a "transform" with just a position also
                // drops the rotation and scale the template gave.
                if (is_one_of(key, override_object_keys)) {
                    (*target)[key] = value;
                    continue;
                }
                // Otherwise the key names a part of the object, by its id or its type.
                json* part = nullptr;
                // Components are searched before behaviours and the first match is kept. Of two
                // parts with the same type, the type name reaches the first; the second has to be
                // named by its id.
                for (const char* list : {"components", "behaviours"}) {
                    if (!target->contains(list) || !(*target)[list].is_array()) continue;
                    for (json& item : (*target)[list]) {
                        if (part || !item.is_object()) continue;
                        if (string_or_empty(item, "id") == key || string_or_empty(item, "type") == key) part = &item;
                    }
                }
                if (!part)
                    return fail(label + ": overrides: object " + in_quotes(target_id) + " of template " +
                                in_quotes(prefab->name) + " has no part " + in_quotes(key));
                if (!value.is_object())
                    return fail(label + ": overrides of " + in_quotes(target_id) + "." + text_excerpt(key) + " must map fields to values");
                // Fields are merged one by one, so those not named keep the template's values.
                // Unknown field names are reported later, by stage_part.
                for (auto& [field, v] : value.items()) (*part)[field] = v;
            }
        }
    }
    // The instance entry places and names the root.
    for (const char* key : override_object_keys)
        if (entry.contains(key)) root[key] = entry[key];

    // Example: instance "door1" of a template with root "frame" and child "panel" gives the plans
    // "door1" and "door1/panel", the second with parent "door1". The root's scope is "door1/" too,
    // so its references look inside the instance first.
    const std::string full_id = scope + id;
    const std::string inner_scope = full_id + "/";
    plans_.push_back({&root, full_id, inner_scope, parent, prefab_file});
    // This second key lets the template's own entries say "frame" for the root, which is planned
    // as "door1". It also makes another entry with the root's id fail as a duplicate.
    plan_index_.emplace(inner_scope + root_id, plans_.size() - 1);  // the root by its own id, inside
    return expand_list(*objects, 1, inner_scope, full_id, prefab_file, depth + 1);
}

// ---------------------------------------------------------------------------------------------
// Staging: objects, parts and fields.

bool SceneBuilder::stage(const ObjectPlan& plan, SceneHandle scene) {
    // Creates one object from its plan and reads its own keys, then its parts. Parents are left
    // for link_parents, as a parent may be planned later than its child.
    const json& e = *plan.entry;
    const std::string label = object_label(plan.file, plan.id);
    // The default name is the last piece of the id: "door1/panel" gives "panel". Without a '/',
    // rfind gives npos, npos + 1 wraps to 0, and the whole id is used.
    std::string name = plan.id.substr(plan.id.rfind('/') + 1);
    if (auto it = e.find("name"); it != e.end()) {
        if (!it->is_string()) return fail(label + ": \"name\" must be a string");
        name = it->get<std::string>();
    }
    SceneObject& o = world_.stage_object(std::move(name), plan.id, scene);
    // Recorded before anything else can fail, so that build can discard the object, and in plan
    // order, so that its index matches its plan's.
    objects_.push_back(&o);
    if (auto it = e.find("tag"); it != e.end()) {
        if (!it->is_string()) return fail(label + ": \"tag\" must be a string");
        o.tag_ = it->get<std::string>();
    }
    if (auto it = e.find("active"); it != e.end()) {
        if (!it->is_boolean()) return fail(label + ": \"active\" must be true or false");
        o.active_self_ = it->get<bool>();
    }
    if (auto it = e.find("transform"); it != e.end()) {
        if (!it->is_object()) return fail(label + ": \"transform\" must be an object");
        DecodeContext ctx;
        // The JSON library walks the keys of an object in sorted order, so "euler" comes before
        // "rotation", and "rotation" wins when both are given.
        for (auto& [key, value] : it->items()) {
            bool ok = true;
            if (key == "position") ok = decode(value, o.local_position_, ctx);
            else if (key == "rotation") ok = decode(value, o.local_rotation_, ctx);
            else if (key == "euler") {
                Vec3 degrees;
                ok = decode(value, degrees, ctx);
                o.local_rotation_ = from_euler_degrees(degrees);
            } else if (key == "scale") {
                float uniform = 0;
                // A plain number scales all axes alike: 2 gives (2, 2, 2). Since it is known to be
                // a number here, json_to_float can fail only on its range.
                if (!value.is_number()) ok = decode(value, o.local_scale_, ctx);
                else if (json_to_float(value, uniform)) o.local_scale_ = Vec3{1, 1, 1} * uniform;
                else ok = ctx.fail("the number " + json_excerpt(value) + " is too large for a scale");
            } else {
                return fail(label + ": transform: unknown key " + in_quotes(key) + " (position, rotation, euler, scale)");
            }
            if (!ok) return fail(label + ": transform." + text_excerpt(key) + ": " + ctx.error);
        }
    }
    // Components are staged before behaviours, whichever the file lists first. The first letter
    // tells stage_part which list it is reading.
    for (const char* list : {"components", "behaviours"}) {
        auto it = e.find(list);
        if (it == e.end()) continue;
        if (!it->is_array()) return fail(label + ": \"" + list + "\" must be an array");
        for (const json& item : *it)
            if (!stage_part(plan, o, item, list[0] == 'b')) return false;
    }
    return true;
}

// Creates one part, attaches it and reads its keys. References are only queued in fixups_, because
// their targets may not be staged yet.
bool SceneBuilder::stage_part(const ObjectPlan& plan, SceneObject& o, const json& item, bool behaviour_list) {
    const std::string label = object_label(plan.file, plan.id);
    if (!item.is_object() || !item.contains("type") || !item["type"].is_string())
        return fail(label + ": each part needs a \"type\" (a string)");
    const std::string type_name = item["type"].get<std::string>();
    const TypeInfo* type = TypeRegistry::instance().find(type_name);
    if (!type) return fail(label + ": unknown type " + in_quotes(type_name));
    if (type->is_behaviour != behaviour_list)
        return fail(label + ": " + type_name + " is " + (type->is_behaviour ? "a behaviour" : "an engine component") +
                    "; list it under \"" + (type->is_behaviour ? "behaviours" : "components") + "\"");

    std::unique_ptr<Component> part = type->create();
    // Taken before the move, which leaves `part` empty. The object owns the part from the attach
    // on, so a field that fails below needs no cleanup here.
    Component& ref = *part;
    o.attach(std::move(part));

    DecodeContext ctx;
    ctx.scope = plan.scope;
    ctx.fixups = &fixups_;
    for (auto& [key, value] : item.items()) {
        const std::string where = label + ": " + type_name + "." + text_excerpt(key);
        if (key == "type") continue;
        if (key == "id") {
            if (!value.is_string() || value.get_ref<const std::string&>().empty())
                return fail(where + ": must be a non-empty string");
            // Part ids get the scope of their template instance, so two instances of one template
            // do not clash: "latch" becomes "door1/latch" and "door2/latch".
            ref.id_ = plan.scope + value.get<std::string>();
            // Parts and objects share one set of ids, since a reference may name either.
            // plan_index_ must therefore be complete before the first part is staged.
            if (!parts_by_id_.emplace(ref.id_, &ref).second || plan_index_.count(ref.id_))
                return fail(where + ": id " + in_quotes(value.get<std::string>()) + " is already used in this scene");
            continue;
        }
        // Handled before the field lookup, so for a behaviour this key does not reach its
        // registered fields. For a component it is looked up like other fields.
        if (key == "enabled" && type->is_behaviour) {
            if (!value.is_boolean()) return fail(where + ": must be true or false");
            static_cast<Behaviour&>(ref).enabled_ = value.get<bool>();
            continue;
        }
        const FieldInfo* field = type->field(key);
        if (!field) {
            std::string known;
            for (const FieldInfo& f : type->fields) known += (known.empty() ? "" : ", ") + f.name;
            return fail(where + ": unknown field" + (known.empty() ? std::string(" (") + type_name + " has no fields)"
                                                                 : " (" + type_name + " has: " + known + ")"));
        }
        // Queued references need this text later, when they are resolved; a decoder that fails at
        // once gets the same prefix here.
        ctx.where = where;
        if (!field->read(ref, value, ctx)) return fail(where + ": " + ctx.error);
    }
    // The check runs after the loop so that it sees the final field values. Without a
    // scene_exists_ function it is skipped, and check_part relies on this test because it calls
    // the function directly.
    return !scene_exists_ || check_part(label + ": " + type_name, *type, ref);
}

// Tests what a part would load or spawn during play, so that a wrong scene index or template name
// fails the load instead. Templates are read and cached here, but not expanded.
bool SceneBuilder::check_part(const std::string& where, const TypeInfo& type, const Component& part) {
    for (const FieldInfo& field : type.fields) {
        if (!field.names_next_scene) continue;
        // Also a field left at its default: the value play would use.
        int32_t index = 0;
        // The index is read back from the field's text form: "3" gives 3. Text that does not start
        // with a number leaves index at 0 and is refused by the next test.
        const std::string text = field.write(part);
        std::from_chars(text.data(), text.data() + text.size(), index);
        if (index == 0)
            return fail(where + "." + field.name +
                        ": 0 is the loading scene, which would bring itself up again every frame; give the build "
                        "index of the scene to play next");
        if (!scene_exists_(index))
            return fail(where + "." + field.name + ": no scene has build index " + std::to_string(index) +
                        " in scenes/build.json");
    }
    for (const int32_t index : type.scenes_loaded)
        if (!scene_exists_(index))
            return fail(where + ": " + type.name + " loads the scene of build index " + std::to_string(index) +
                        ", and scenes/build.json has none");
    for (const std::string& name : type.templates_spawned) {
        std::string problem;
        if (!resources_.load<Prefab>(name, &problem)) return fail(where + ": " + type.name + " spawns a template: " + problem);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parents and references.

const SceneBuilder::ObjectPlan* SceneBuilder::find_plan(const std::string& scope, const std::string& id) const {
    // Looks inside the template instance first, then takes the id as a full one: from the scope
    // "door1/", "panel" tries "door1/panel" and then "panel". The scopes between are not tried.
    // The pointer returned is into plans_, and resolve_references turns it back into an index.
    if (!scope.empty())
        if (auto it = plan_index_.find(scope + id); it != plan_index_.end()) return &plans_[it->second];
    if (auto it = plan_index_.find(id); it != plan_index_.end()) return &plans_[it->second];
    return nullptr;
}

bool SceneBuilder::link_parents() {
    for (size_t i = 0; i < plans_.size(); ++i) {
        const ObjectPlan& s = plans_[i];
        if (s.parent.empty()) continue;
        // The parent is a full id by now, so it is looked up exactly, without the second try of
        // find_plan.
        auto it = plan_index_.find(s.parent);
        if (it == plan_index_.end())
            return fail(object_label(s.file, s.id) + ": parent " + in_quotes(s.parent) + " is not an object of this scene");
        SceneObject* child = objects_[i];
        SceneObject* parent = objects_[it->second];
        // Objects are compared, not ids, because a template root has two keys: "door1" with the
        // parent "door1/frame" is caught as well.
        if (parent == child) return fail(object_label(s.file, s.id) + ": an object cannot be its own parent");
        child->parent_ = parent;
        parent->children_.push_back(child);
    }
    // A second pass, because a loop shows only once all the links are set. Without a loop a chain
    // has fewer steps than there are objects; with two objects that are each other's parent, the
    // third step exceeds 2 and fails.
    for (size_t i = 0; i < plans_.size(); ++i) {
        size_t steps = 0;
        for (SceneObject* a = objects_[i]->parent_; a; a = a->parent_)
            if (++steps > objects_.size())
                return fail(object_label(plans_[i].file, plans_[i].id) + ": its parents form a loop");
    }
    return true;
}

// Fills the queued reference fields. Objects are tried before parts, and for each the id is tried
// with the scope first and then as it stands.
bool SceneBuilder::resolve_references() {
    for (ReferenceFixup& f : fixups_) {
        if (const ObjectPlan* s = find_plan(f.scope, f.target_id)) {
            // The distance from the start of plans_ is the plan's index, which is also the index
            // of its object.
            SceneObject* target = objects_[static_cast<size_t>(s - plans_.data())];
            if (f.wants_object) {
                f.assign(f.slot, target);
                continue;
            }
            bool found = false;
            // `assign` writes the slot when the type fits, so it must not run again after a match:
            // the first fitting part is taken.
            for (const auto& part : target->parts_)
                if (!found && f.assign(f.slot, part.get())) found = true;
            if (!found) return fail(f.where + ": object " + in_quotes(f.target_id) + " has no " + std::string(f.wanted));
            continue;
        }
        auto it = parts_by_id_.find(f.scope + f.target_id);
        if (it == parts_by_id_.end()) it = parts_by_id_.find(f.target_id);
        if (it == parts_by_id_.end())
            return fail(f.where + ": no object or part with id " + in_quotes(f.target_id) + " in this scene");
        Referable* target = it->second;
        // A part's id given to an object field means the object that holds the part.
        if (f.wants_object) target = &it->second->object();
        if (!f.assign(f.slot, target))
            return fail(f.where + ": part " + in_quotes(f.target_id) + " is a " + std::string(it->second->type_name()) +
                        ", not a " + std::string(f.wanted));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

bool SceneBuilder::build(const json& document, const std::string& file_label, SceneHandle scene,
                         std::vector<SceneObject*>& staged, std::string& error) {
    // The file boundary: whatever a document holds ends in a message, never an exception.
    bool ok = false;
    // Parts, parents and references are filled in on staged objects, so a failure at any step has
    // to undo them all; `staged` is left as it was.
    try {
        ok = build_staged(document, file_label, scene);
    } catch (const std::exception& e) {
        ok = fail(file_label + ": cannot be loaded: " + e.what());
    }
    if (!ok) {
        world_.discard(objects_);
        objects_.clear();
        error = error_;
        return false;
    }
    // The list keeps plan order, so the first entry of the document comes first; build_template
    // takes its root from there.
    staged = objects_;
    return true;
}

bool SceneBuilder::build_staged(const json& document, const std::string& file_label, SceneHandle scene) {
    // One builder serves many loads, and leftovers would clash with the new ids or point into a
    // document that is gone.
    plans_.clear();
    owned_.clear();
    plan_index_.clear();
    parts_by_id_.clear();
    objects_.clear();
    fixups_.clear();
    error_.clear();

    bool ok = true;
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
        ok = fail(file_label + ": a scene file needs \"objects\": an array of objects");
    }
    if (ok) {
        // All keys are walked, but `ok &&` keeps the message of the first unknown one.
        for (auto& [key, value] : document.items())
            if (key != "objects" && key != "name" && key != "comment")
                ok = ok && fail(file_label + ": unknown key " + in_quotes(key) + " (a scene has objects, name, comment)");
    }
    ok = ok && expand_list(document["objects"], 0, "", "", file_label, 0);
    for (size_t i = 0; ok && i < plans_.size(); ++i) {
        // Template roots have already entered their second keys during expansion, so this finds a
        // clash with those as well as between two plans.
        auto [it, inserted] = plan_index_.emplace(plans_[i].id, i);
        if (!inserted && it->second != i)
            ok = fail(object_label(plans_[i].file, plans_[i].id) + ": id is used by another object of this scene");
    }
    // A loop of its own, because stage_part compares part ids with the complete index.
    for (size_t i = 0; ok && i < plans_.size(); ++i) ok = stage(plans_[i], scene);
    return ok && link_parents() && resolve_references();
}

// Spawns a template by building a scene of one instance entry, so it passes the same checks as a
// file. The folder is cut from the id because ids cannot hold '/': the first spawn of
// "fx/explosion" gets "explosion#1". The number rises even when the build fails.
bool SceneBuilder::build_template(const std::string& name, Vec3 position, Quat rotation, SceneHandle scene,
                                  std::vector<SceneObject*>& staged, std::string& error) {
    json document = {{"objects", json::array({{{"id", name.substr(name.rfind('/') + 1) + "#" +
                                                           std::to_string(++spawn_serial_)},
                                               {"template", name}}})}};
    if (!build(document, "spawn of template '" + name + "'", scene, staged, error)) return false;
    // A spawned copy is named as the template's root is.
    SceneObject* root = staged.front();
    // build has just loaded this template, so the cache has it and the pointer is not null.
    const json& root_entry = (*resources_.load<Prefab>(name)->document)["objects"][0];
    const auto given_name = root_entry.find("name");
    // Without a "name", stage called the object after its spawn id, such as "explosion#1"; the
    // root's own id replaces that.
    root->name_ = given_name != root_entry.end() ? string_or_empty(root_entry, "name") : string_or_empty(root_entry, "id");
    // Position and rotation replace the template's, while its scale stays. The root has no parent,
    // so these local values place it in the scene.
    root->local_position_ = position;
    root->local_rotation_ = normalize(rotation);
    return true;
}

}  // namespace rt
