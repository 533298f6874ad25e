#include "runtime/app/engine.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "runtime/anim/animator.h"
#include "runtime/base/services.h"
#include "runtime/components/builtin_types.h"
#include "runtime/components/video_player.h"
#include "runtime/object/scene_object.h"
#include "runtime/platform/avatar.h"
#include "runtime/vr/head_camera.h"

namespace rt {
namespace {
Engine* current_engine = nullptr;
}

Engine& engine() { return detail::require(current_engine, "the engine"); }
KeyValueStore& store() { return detail::require(detail::services().store, "the key-value store"); }

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
    if (current_engine) {
        std::fprintf(stderr, "fatal: a second rt::Engine was created while one is running\n");
        std::abort();
    }
    current_engine = this;
    register_builtin_types();

    auto& s = detail::services();
    s.clock = &clock_;
    s.events = &events_;
    if (!config_.events_file.empty()) events_.open(config_.events_file);  // a failure stops start()
    event_log_ = std::make_unique<LogSinkToken>([this](LogLevel level, std::string_view text) {
        events_.emit("log", {{"level", to_string(level)}, {"text", text}});
    });

    // A data folder is in use when one is given, or when nothing is injected in its place.
    std::filesystem::path data_dir = config_.data_dir;
    if (data_dir.empty() && !config_.store) data_dir = default_data_dir();
    if (config_.store) {
        store_ = std::move(config_.store);
    } else {
        store_ = open_sqlite_store(data_dir / save_file_name);
    }
    s.store = store_.get();
    if (config_.platform) {
        platform_ = std::move(config_.platform);
    } else {
        platform_ = make_local_platform(config_.profile, data_dir.empty() ? data_dir : achievements_file(data_dir));
    }
    s.platform = platform_.get();
    {
        std::unique_ptr<StatsTransport> transport = std::move(config_.stats_transport);
        if (!transport && !config_.stats.http.url.empty()) {
            std::string problem;
            transport = make_http_stats_transport(config_.stats.http, problem);
            if (!transport) log_error(problem, "; the game plays offline");
        }
        std::string device_id = config_.stats.device_id;
        if (device_id.empty()) device_id = device_id_for_this_machine(data_dir);
        stats_ = std::make_unique<StatsClient>(std::move(transport), StatsIdentity{config_.stats.title_id, device_id});
        if (config_.stats.answers_next_frame) stats_->wait_for_answers(config_.stats.http.total_timeout);
    }
    s.stats = stats_.get();
    resources_ = std::make_unique<Resources>(config_.content_dir);
    s.resources = resources_.get();
    sequences_ = std::make_unique<SequenceScheduler>();
    s.sequences = sequences_.get();
    s.calls = &calls_;
    physics_ = std::make_unique<PhysicsWorld>();
    s.physics = physics_.get();
    world_ = std::make_unique<World>(*sequences_);
    s.world = world_.get();
    scenes_ = std::make_unique<SceneManager>(*world_, *resources_);
    s.scenes = scenes_.get();
    config_.vr.frame_rate = config_.frame_rate;  // a recording keeps the run's clock
    config_.vr.simulated_clock = config_.simulated_clock;
    vr_ = std::make_unique<VrRuntime>(make_vr_backend(config_.vr, std::move(config_.vr_backend), vr_error_));
    s.vr = vr_.get();
    pointer_ = std::make_unique<PointerLayer>();
    s.pointer = pointer_.get();
    s.audio = &audio_;
    audio_.open(config_.audio_output, config_.audio_device);
    s.effects = &effects_;
    // A headset session is replayed headless: its loads land at the frames a replay's do.
    scenes_->set_deterministic(config_.simulated_clock || vr_->backend().display_paced());

    scenes_->on_loaded = [this](const LoadedScene& scene) {
        if (scene.build_index != first_scene_) launched_ = true;
        if (scene.handle == scenes_->active_scene()) vr_->backend().scene_replaced();
        events_.emit("scene_loaded", {{"index", scene.build_index}, {"name", scene.name}});
    };
    scenes_->on_failed = [this](int index, const std::string& message) {
        events_.emit("scene_failed", {{"index", index}});
        // Until the first real scene is up there is nothing to go on with.
        if (!launched_ && !quit_requested_) {
            error_ = message;
            request_quit(1);
        }
    };
}

Engine::~Engine() {
    world_.reset();  // callbacks still see every subsystem
    scenes_.reset();
    sequences_.reset();
    event_log_.reset();
    detail::services() = {};
    current_engine = nullptr;
}

bool Engine::start(int first_scene) {
    first_scene_ = first_scene;
    if (!events_.failure().empty()) {
        error_ = events_.failure();
        return false;
    }
    if (!vr_error_.empty()) {
        error_ = vr_error_;
        return false;
    }
    if (!scenes_->read_build_table(error_)) return false;
    events_.set_clock(0, 0);
    vr_->read_frame(0);  // the first scene's creation callbacks already see the devices
    std::string error;
    if (!scenes_->load_now(first_scene, error)) {
        error_ = error;
        return false;
    }
    return true;
}

double Engine::elapsed_since_last_frame() {
    // A headset display's clock wins over both: its frames last what the display says, which
    // a replay of them repeats exactly.
    VrBackend& backend = vr_->backend();
    if (backend.display_paced()) {
        if (const double display = backend.display_frame_time(); display > 0) return display;
    }
    if (config_.simulated_clock) return 1.0 / config_.frame_rate;
    using clock = std::chrono::steady_clock;
    double now = std::chrono::duration<double>(clock::now().time_since_epoch()).count();
    if (last_real_ < 0) last_real_ = now - 1.0 / config_.frame_rate;
    // Pace to the target frame rate, or to the configured rate when none is set: with no
    // display to wait for, an unpaced loop would only burn the CPU.
    {
        const int target = clock_.target_frame_rate();
        const double fps = target > 0 ? target : config_.frame_rate;
        double next = last_real_ + 1.0 / fps;
        if (now < next) {
            std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
            now = std::chrono::duration<double>(clock::now().time_since_epoch()).count();
        }
    }
    double elapsed = now - last_real_;
    last_real_ = now;
    return elapsed;
}

void Engine::frame() {
    // 1. Time: on a headset the display paces the frames; elsewhere a frame takes its real time.
    const double elapsed = elapsed_since_last_frame();
    clock_.begin_frame(elapsed, vr_->backend().display_paced());
    const double t = clock_.game_time();
    events_.set_clock(clock_.frame_count(), t);
    sequences_->begin_frame(t);
    calls_.begin_frame(t);
    // 2. Physics: the fixed steps the game time holds.
    // Each: physics-step callbacks, the step (of the length set now), then its events.
    while (clock_.next_physics_step()) {
        const float step = clock_.physics_step();
        world_->run_physics_step();
        physics_->step(step);
        physics_->deliver_events();
    }
    // 3. Input: one snapshot of the devices for the whole frame, then the pointer's events.
    vr_->read_frame(clock_.unscaled_frame_time());
    place_head_camera(*vr_);  // the head camera follows the head before anything aims from it
    pointer_->update(*vr_);
    // The online services' answers arrive with the input, on the main thread.
    platform_->run_pending_callbacks();
    stats_->poll();
    // 4. Start, then every frame.
    world_->run_frame(t);
    // 5. Timed sequences.
    sequences_->resume_due(t);
    // 6. Scheduled calls.
    calls_.run_due(t);
    // 7. Late work: the mixer and the effects (drawing will join here).
    update_animators();
    update_avatars();  // after the animators, so an avatar on an animated object follows it
    update_video_players(config_.simulated_clock);
    if (const SceneObject* camera = head_camera()) audio_.set_listener(camera->world_position(), camera->world_rotation());
    audio_.update(clock_.frame_time());
    effects_.update();
    // 8. End of frame.
    sequences_->resume_end_of_frame();
    // 9. Deferred destruction, then scene changes.
    world_->flush_destroyed(t);
    scenes_->end_of_frame(t);
}

void Engine::run_for(double seconds) {
    if (config_.simulated_clock) {
        const auto frames = static_cast<uint64_t>(std::llround(seconds * config_.frame_rate));
        for (uint64_t i = 0; i < frames && !quit_requested_; ++i) frame();
        return;
    }
    const double end = clock_.real_time() + seconds;
    while (!quit_requested_ && clock_.real_time() < end) frame();
}

bool Engine::finish_outputs(std::string& error) {
    std::string recording;
    const bool recorded = vr_->finish(recording);
    const bool streamed = events_.close();
    error = !streamed ? events_.failure() : recording;
    if (!streamed && !recorded) error += "; " + recording;
    return streamed && recorded;
}

void Engine::request_quit(int status) {
    quit_requested_ = true;
    exit_status_ = status;
}

}  // namespace rt
