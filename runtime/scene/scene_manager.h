// Scenes by build index: the build table, the three kinds of loading, spawning templates.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/object/scene_object.h"

namespace rt {

class World;
class Resources;

enum class LoadMode {
    replace,             ///< at the end of this frame, replaces every loaded scene
    background_replace,  ///< read in the background; replaces every loaded scene once done
    background_add,      ///< read in the background; joins the loaded scenes once done
};

/// A requested load. Poll `done()` once a frame. A load that fails is never done: it logs the
/// error, and `failed()` tells so. An added load that has not arrived when a replacing load asked
/// for after it takes effect is dropped the same way: the scenes that wanted it are gone.
class LoadOperation {
public:
    int build_index() const { return build_index_; }
    bool done() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    friend class SceneManager;
    int build_index_ = -1;
    bool done_ = false;
    bool failed_ = false;
    std::string error_;
};
using LoadHandle = std::shared_ptr<const LoadOperation>;

struct LoadedScene {
    SceneHandle handle = 0;
    int build_index = -1;
    std::string name;  // the scene file's name without extension
};

class SceneManager {
public:
    SceneManager(World& world, Resources& resources);
    ~SceneManager();

    /// Reads content/scenes/build.json, which maps build indices to scene files.
    bool read_build_table(std::string& error);
    /// One more than the highest build index.
    int build_count() const { return static_cast<int>(files_.size()); }
    /// The name of scene `index`, empty when there is none.
    std::string_view scene_name(int index) const;

    /// Asks for scene `index` to be loaded. Takes effect at the end of the frame (replace) or at
    /// the first frame end after the background read has finished.
    LoadHandle load(int index, LoadMode mode = LoadMode::replace);
    /// Whether a replacing load (LoadMode::replace) has been asked for and takes effect at the
    /// end of this frame: the scenes loaded now are on their way out.
    bool replace_requested() const;
    /// Loads `index` at once, replacing everything: for start-up, before the first frame.
    bool load_now(int index, std::string& error);

    /// Reads and builds scene `index` without keeping it, to check its content: no callback
    /// runs and nothing changes. Besides what a load refuses, it refuses what play would stumble
    /// on later (see SceneBuilder::check_as_content). False with `error` naming the file, object
    /// and field.
    bool check(int index, std::string& error);
    /// The same for one copy of template `name`, as a spawn would build it.
    bool check_template(const std::string& name, std::string& error);

    /// Copies template `name` into the active scene with its root at `position` and `rotation`;
    /// it goes through the same lifecycle as a loaded object. Logs and returns null on failure.
    SceneObject* spawn(const std::string& name, Vec3 position, Quat rotation = {});

    const std::vector<LoadedScene>& loaded() const { return loaded_; }
    /// The scene of the last replacing load: where spawned objects go.
    SceneHandle active_scene() const { return active_; }

    /// With a simulated clock, a background read is awaited at the first frame end after it was
    /// asked for, so runs repeat exactly; in real time it is taken once ready.
    void set_deterministic(bool deterministic) { deterministic_ = deterministic; }

    /// Engine side, last step of a frame: applies requested loads whose files are ready.
    void end_of_frame(double game_time);

    /// Called after every completed load, and after every failed one.
    std::function<void(const LoadedScene&)> on_loaded;
    std::function<void(int index, const std::string& error)> on_failed;

private:
    struct Parsed {
        std::shared_ptr<const nlohmann::json> document;
        std::string error;
    };
    struct Request {
        std::shared_ptr<LoadOperation> op;
        LoadMode mode;
        uint64_t serial;             // order of asking
        std::future<Parsed> parsed;  // background reads only
        bool ready = false;          // its file has been read (decided at each frame end)
    };
    Parsed read(int index) const;
    bool apply(Request& request, Parsed parsed, double game_time);
    void drop_added_before(uint64_t serial, std::vector<Request>& requests);
    void fail(LoadOperation& op, std::string error);

    World& world_;
    Resources& resources_;
    std::vector<std::string> files_;  // by build index; empty where the table has a gap
    std::vector<Request> requests_;
    std::vector<LoadedScene> loaded_;
    SceneHandle active_ = 0;
    SceneHandle next_handle_ = 1;
    uint64_t next_serial_ = 1;
    bool deterministic_ = true;
};

/// The running engine's scene manager.
SceneManager& scenes();

}  // namespace rt
