/*
 * Keeps the table of scene files and turns load requests into live scenes. Requests made through
 * load() queue up in serial order and are carried out by end_of_frame(), while load_now() goes
 * straight to apply(). In apply() a SceneBuilder stages the objects first, and the world is
 * touched only once that has succeeded. The checks use the same builder but discard what it
 * staged, and spawn() commits a template copy into the active scene. The build table has to be
 * read first, since an index without an entry is refused.
 */
#include "runtime/scene/scene_manager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/object/world.h"
#include "runtime/scene/json_file.h"
#include "runtime/scene/resources.h"
#include "runtime/scene/scene_builder.h"

namespace rt {

SceneManager& scenes() { return detail::require(detail::services().scenes, "the scene manager"); }

SceneManager::SceneManager(World& world, Resources& resources) : world_(world), resources_(resources) {}

SceneManager::~SceneManager() = default;  // pending background reads are joined here

bool SceneManager::read_build_table(std::string& error) {
    const auto path = resources_.content_dir() / "scenes" / "build.json";
    auto doc = read_json_file(path, error);
    if (!doc) return false;
    const std::string label = path.string();
    if (!doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_object()) {
        error = label + ": needs \"scenes\": an object mapping build indices to scene files";
        return false;
    }
    files_.clear();
    for (auto& [key, value] : (*doc)["scenes"].items()) {
        // The index stays -1 unless the whole key is a number: "abc" throws and leaves it alone,
        // while "3a" parses as 3 with one character used and is set back to -1.
        int index = -1;
        try {
            size_t used = 0;
            index = std::stoi(key, &used);
            if (used != key.size()) index = -1;
        } catch (...) {
        }
        if (index < 0 || index > 1000) {
            error = label + ": scenes: " + key + " is not a build index (0, 1, 2, ...)";
            return false;
        }
        std::string file = value.is_string() ? value.get<std::string>() : "";
        std::filesystem::path checked;
        std::string problem;
        // The resolver takes name and extension separately, so "intro.json" is passed as "intro"
        // plus ".json". Only its verdict matters here; the table keeps the file name as written.
        std::string stem = std::filesystem::path(file).replace_extension().string();
        if (std::filesystem::path(file).extension() != ".json" ||
            !resources_.resolve("scene", "scenes", stem, ".json", checked, problem)) {
            error = label + ": scenes." + key + ": " + (file.empty() ? "expected a scene file name" : problem);
            return false;
        }
        // Keys may come in any order and leave gaps. If "3" comes first, the table grows to four
        // entries and 0 to 2 stay empty until their own keys fill them.
        if (files_.size() <= static_cast<size_t>(index)) files_.resize(index + 1);
        files_[index] = file;
    }
    return true;
}

// An empty result covers both an index out of range and a gap, so callers use it as the test for
// whether a scene exists. Only the last extension is cut: "cave.v2.json" gives "cave.v2". The view
// points into the table and must not outlive a reread of it.
std::string_view SceneManager::scene_name(int index) const {
    if (index < 0 || index >= build_count() || files_[index].empty()) return {};
    std::string_view f = files_[index];
    return f.substr(0, f.rfind('.'));
}

// Indexes the table unchecked, so callers must have tested the index with scene_name() first.
SceneManager::Parsed SceneManager::read(int index) const {
    Parsed p;
    p.document = read_json_file(resources_.content_dir() / "scenes" / files_[index], p.error);
    return p;
}

void SceneManager::fail(LoadOperation& op, std::string error) {
    op.failed_ = true;
    op.error_ = std::move(error);
    log_error("scene ", op.build_index_, " was not loaded: ", op.error_);
    if (on_failed) on_failed(op.build_index_, op.error_);
}

bool SceneManager::replace_requested() const {
    for (const Request& r : requests_)
        if (r.mode == LoadMode::replace) return true;
    return false;
}

// The handle is never null: a bad index returns an operation that has already failed, and
// on_failed has run by then.
LoadHandle SceneManager::load(int index, LoadMode mode) {
    auto op = std::make_shared<LoadOperation>();
    op->build_index_ = index;
    if (scene_name(index).empty()) {
        fail(*op, "no scene has build index " + std::to_string(index) + " in scenes/build.json");
        return op;
    }
    Request r{op, mode, next_serial_++, {}, false};
    if (mode != LoadMode::replace) {
        const auto path = resources_.content_dir() / "scenes" / files_[index];
        // The task owns a copy of the path and uses no member of the manager, so it shares no
        // state with the main thread. The async policy matters: a deferred task would never report
        // ready to the zero-length wait in end_of_frame().
        r.parsed = std::async(std::launch::async, [path] {
            Parsed p;
            p.document = read_json_file(path, p.error);
            return p;
        });
    }
    requests_.push_back(std::move(r));
    return op;
}

bool SceneManager::apply(Request& request, Parsed parsed, double game_time) {
    LoadOperation& op = *request.op;
    const std::string file = (resources_.content_dir() / "scenes" / files_[op.build_index_]).string();
    if (!parsed.document) {
        fail(op, parsed.error);
        return false;
    }
    SceneBuilder builder(world_, resources_);
    std::vector<SceneObject*> staged;
    std::string error;
    // The number is used up even if the build fails, so no two loads share a handle. Counting
    // starts at 1 because 0 stands for no active scene.
    SceneHandle handle = next_handle_++;
    if (!builder.build(*parsed.document, file, handle, staged, error)) {
        fail(op, error);
        return false;
    }
    // Both replacing modes come through here. Tearing down the old scenes only after the build has
    // succeeded means that a broken file leaves the running scenes as they were.
    if (request.mode != LoadMode::background_add) {
        for (const LoadedScene& s : loaded_) world_.destroy_scene(s.handle);
        world_.flush_destroyed(game_time);
        loaded_.clear();
        active_ = handle;
    }
    LoadedScene scene{handle, op.build_index_, std::string(scene_name(op.build_index_))};
    loaded_.push_back(scene);
    // An added scene becomes the active one only when there is none yet. This is settled before
    // the commit, so a spawn made from a creation callback already goes to the right scene.
    if (!active_) active_ = handle;
    world_.set_active_scene(active_);
    world_.commit(staged);
    op.done_ = true;
    if (on_loaded) on_loaded(scene);
    return true;
}

// Skips the queue, so requests already waiting there stay untouched. The outcome is read back from
// the local operation that apply() fills in.
bool SceneManager::load_now(int index, std::string& error) {
    auto op = std::make_shared<LoadOperation>();
    op->build_index_ = index;
    if (scene_name(index).empty()) {
        error = "no scene has build index " + std::to_string(index) + " in scenes/build.json";
        return false;
    }
    Request r{op, LoadMode::replace, next_serial_++, {}, true};
    apply(r, read(index), 0);
    error = op->error_;
    return op->done_;
}

// With an add at serial 4, a replace at 5 and an add at 6, passing 5 drops the first add and keeps
// the second, which was meant for the new scenes.
void SceneManager::drop_added_before(uint64_t serial, std::vector<Request>& requests) {
    for (Request& r : requests) {
        if (!r.op || r.mode != LoadMode::background_add || r.serial > serial) continue;
        r.op->failed_ = true;
        r.op->error_ = "dropped: the scenes that asked for it were replaced first";
        log_info("scene ", r.op->build_index_, " is not added: the scenes that asked for it were replaced first");
        r.op.reset();  // its read finishes in the background and is thrown away
    }
}

void SceneManager::end_of_frame(double game_time) {
    if (requests_.empty()) return;
    // Loads asked for while applying these (by new scenes' creation callbacks) wait a frame.
    std::vector<Request> current;
    // Swapping the queue out also keeps the loop valid, since a callback that calls load() appends
    // to requests_ and not to the list being walked.
    current.swap(requests_);
    // A replacing load that takes effect now makes the added loads asked for before it moot.
    uint64_t last_replace = 0;
    for (Request& r : current) {
        // The mode is tested first because a plain replace has no future, and waiting on an empty
        // one is undefined. In deterministic mode everything counts as ready, and get() below then
        // blocks until the read is finished.
        r.ready = r.mode == LoadMode::replace || deterministic_ ||
                  r.parsed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        // The list is in ascending serial order, so the last hit is the newest replacing load.
        // Zero can mean none because serials start at 1.
        if (r.ready && r.mode != LoadMode::background_add) last_replace = r.serial;
    }
    if (last_replace) drop_added_before(last_replace, current);
    for (Request& r : current) {
        if (!r.op) continue;
        if (!r.ready) {
            requests_.push_back(std::move(r));  // still reading
            continue;
        }
        apply(r, r.mode == LoadMode::replace ? read(r.op->build_index_) : r.parsed.get(), game_time);
    }
    // A callback may have queued serial 7 before the unfinished 6 was put back, leaving 7, 6.
    // Sorting restores the order of asking that the search for the last replacing load depends on.
    std::stable_sort(requests_.begin(), requests_.end(),
                     [](const Request& a, const Request& b) { return a.serial < b.serial; });
}

bool SceneManager::check(int index, std::string& error) {
    if (scene_name(index).empty()) {
        error = "no scene has build index " + std::to_string(index) + " in scenes/build.json";
        return false;
    }
    Parsed parsed = read(index);
    if (!parsed.document) {
        error = parsed.error;
        return false;
    }
    SceneBuilder builder(world_, resources_);
    builder.check_as_content([this](int32_t i) { return !scene_name(i).empty(); });
    std::vector<SceneObject*> staged;
    const std::string file = (resources_.content_dir() / "scenes" / files_[index]).string();
    // The next handle is lent without being advanced, since nothing staged under it is kept.
    if (!builder.build(*parsed.document, file, next_handle_, staged, error)) return false;
    world_.discard(staged);
    return true;
}

bool SceneManager::check_template(const std::string& name, std::string& error) {
    SceneBuilder builder(world_, resources_);
    builder.check_as_content([this](int32_t i) { return !scene_name(i).empty(); });
    std::vector<SceneObject*> staged;
    if (!builder.build_template(name, {}, {}, next_handle_, staged, error)) return false;
    world_.discard(staged);
    return true;
}

SceneObject* SceneManager::spawn(const std::string& name, Vec3 position, Quat rotation) {
    SceneBuilder builder(world_, resources_);
    std::vector<SceneObject*> staged;
    std::string error;
    if (!builder.build_template(name, position, rotation, active_, staged, error)) {
        log_error("template '", name, "' was not spawned: ", error);
        return nullptr;
    }
    world_.commit(staged);
    // Relies on a successful template build having staged at least one object.
    return staged.front();
}

}  // namespace rt
