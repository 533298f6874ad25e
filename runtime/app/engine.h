// The engine: owns every runtime subsystem and runs frames in the runtime's fixed order.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/app/event_stream.h"
#include "runtime/audio/audio.h"
#include "runtime/base/log.h"
#include "runtime/object/world.h"
#include "runtime/online/stats_client.h"
#include "runtime/physics/physics.h"
#include "runtime/platform/platform.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/particle_effect.h"
#include "runtime/scene/resources.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/sequence/call_scheduler.h"
#include "runtime/sequence/sequence_scheduler.h"
#include "runtime/storage/key_value_store.h"
#include "runtime/time/clock.h"
#include "runtime/vr/vr.h"

namespace rt {

struct EngineConfig {
    std::filesystem::path content_dir = "content";
    /// Folder of the save file; ignored when `store` is given.
    std::filesystem::path data_dir;
    /// A store to use instead of the save file in `data_dir` (tests pass a memory store).
    std::unique_ptr<KeyValueStore> store;
    /// Where to write the event stream; empty for none.
    std::filesystem::path events_file;
    /// Simulated clock: every frame lasts exactly 1 / frame_rate, runs repeat exactly. In real
    /// time, frame_rate paces the loop while no target frame rate is set.
    bool simulated_clock = true;
    double frame_rate = 90;
    /// The VR runtime's start-up state and input recording or replay.
    VrSettings vr;
    /// A backend to read instead of the scripted one (the desktop window brings its own).
    std::unique_ptr<VrBackend> vr_backend;
    /// The player as the local platform backend reports them.
    PlatformProfile profile;
    /// Platform services to use instead of the local backend. The local backend keeps its
    /// achievements in achievements_file(data_dir) when a data folder is in use: `data_dir` when
    /// set, the default data folder when neither it nor `store` is given. A run with an injected
    /// `store` and no `data_dir` (tests) keeps them in memory.
    std::unique_ptr<Platform> platform;
    /// The statistics service: where the client sends (stats.http.url; empty: offline) and who
    /// the game is there (the title identifier, the device's identifier).
    StatsSettings stats;
    /// Where the client's calls go instead of HTTP to stats.http.url (tests' scripted service).
    std::unique_ptr<StatsTransport> stats_transport;
    /// Where the sound goes: a sound device (falling back to the null output when none can be
    /// opened), the loopback that tests listen to, or nowhere.
    AudioOutput audio_output = AudioOutput::device;
    /// The sound device by its OpenAL name; empty for the system's default.
    std::string audio_device;
};

/// One engine per process at a time: game code reaches it through rt::world(), rt::time(), ...
class Engine {
public:
    explicit Engine(EngineConfig config);
    /// Unloads everything (disable and destruction callbacks run), then the subsystems go.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Reads the build table and loads `first_scene` at once. False, with `error()` saying how
    /// to fix it, when the content cannot be used.
    bool start(int first_scene = 0);

    /// Runs one frame. With a simulated clock it lasts 1 / frame_rate; otherwise it accounts for
    /// the real time since the previous frame.
    void frame();
    /// Runs frames for `seconds` of real time (simulated: seconds × frame rate frames, so a
    /// time scale of 0 cannot stall it), or until a quit is asked for.
    void run_for(double seconds);

    /// Completes the run's output files (the event stream, an input recording). False, with
    /// `error` naming the file, when any of them lost something (a full disk); the program then
    /// exits with a failure. Events after it are not written.
    bool finish_outputs(std::string& error);

    /// Ends the run after the current frame, with `status` as the program's exit status.
    void request_quit(int status = 0);
    bool quit_requested() const { return quit_requested_; }
    int exit_status() const { return exit_status_; }

    /// Why start() failed, or why a launch-time load stopped the game.
    const std::string& error() const { return error_; }

    World& world() { return *world_; }
    Clock& clock() { return clock_; }
    SceneManager& scenes() { return *scenes_; }
    Resources& resources() { return *resources_; }
    KeyValueStore& store() { return *store_; }
    EventStream& events() { return events_; }
    SequenceScheduler& sequences() { return *sequences_; }
    CallScheduler& calls() { return calls_; }
    PhysicsWorld& physics() { return *physics_; }
    VrRuntime& vr() { return *vr_; }
    PointerLayer& pointer() { return *pointer_; }
    Audio& audio() { return audio_; }
    Effects& effects() { return effects_; }
    Platform& platform() { return *platform_; }
    StatsClient& stats() { return *stats_; }

private:
    double elapsed_since_last_frame();

    EngineConfig config_;
    Clock clock_;
    EventStream events_;
    std::unique_ptr<LogSinkToken> event_log_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<SequenceScheduler> sequences_;
    CallScheduler calls_;
    Audio audio_;
    Effects effects_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<StatsClient> stats_;  // outlives world_: answers to dead behaviours are dropped
    std::unique_ptr<PhysicsWorld> physics_;  // outlives world_: parts leave it as objects go
    std::unique_ptr<World> world_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<VrRuntime> vr_;
    std::unique_ptr<PointerLayer> pointer_;
    std::string vr_error_;  // the input recording or replay cannot be opened
    bool quit_requested_ = false;
    int exit_status_ = 0;
    bool launched_ = false;  // a scene other than the first has loaded
    int first_scene_ = 0;
    std::string error_;
    double last_real_ = -1;
};

/// The running engine.
Engine& engine();

/// Shorthand for game code: ask to quit after this frame.
inline void quit(int status = 0) { engine().request_quit(status); }

/// Copies template `name` into the active scene at `position` and `rotation`; null on failure.
inline SceneObject* spawn(const std::string& name, Vec3 position, Quat rotation = {}) {
    return scenes().spawn(name, position, rotation);
}

/// The running engine's key-value store.
KeyValueStore& store();

}  // namespace rt
