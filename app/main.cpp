// riffball: the game program. Starts in the loading scene, which brings up the home scene.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "config.h"
#include "local_stats_service.h"
#include "options.h"
#include "runtime/app/engine.h"
#include "runtime/draw/picture_run.h"
#include "runtime/headset/headset_loop.h"
#include "runtime/headset/openxr_vr.h"
#include "runtime/vr/desktop_vr.h"
#include "runtime/vr/scripted_vr.h"
#include "runtime/window/desktop_loop.h"
#include "runtime/window/window.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;
void on_signal(int) { stop_signal = 1; }

// A headless run that nobody plays: the player stands holding both controllers ready in front
// of the chest, tipped down so the pointer rests on the floor ahead, as the pictures show them:
// the fingers round the grips, the thumbs on their rests, the pointing hand's index finger off
// its trigger and the other's resting on it.
void hold_controllers_ready(rt::ScriptedVr& vr, rt::Hand pointing) {
    const rt::Quat tipped_down = rt::angle_axis(0.3f, {1, 0, 0});
    for (rt::Hand hand : {rt::Hand::left, rt::Hand::right}) {
        const float side = hand == rt::Hand::left ? -1.0f : 1.0f;
        vr.set_pose(hand, {{0.19f * side, 1.38f, 0.55f}, rt::angle_axis(-0.2f * side, {0, 1, 0}) * tipped_down});
        vr.set_axis(hand, rt::Axis::grip, 0.85f);
        vr.set_touch(hand, rt::Button::thumb_rest, true);
        vr.set_near_touch(hand, rt::Button::thumbstick, true);
        vr.set_near_touch(hand, rt::Button::trigger, hand != pointing);
        vr.set_touch(hand, rt::Button::trigger, hand != pointing);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse_options(std::vector<std::string>(argv + 1, argv + argc), options, error) ||
        (!options.show_help && !options.show_version && !check_files(options, error))) {
        std::cerr << "riffball: " << error << "\nusage: riffball [--headless] [--seconds S] [--frame-rate R] "
                     "[--events FILE] [--level-to-load N] [--data-dir DIR] [--content DIR] [--headset-type N] "
                     "[--vr openxr|desktop|none] [--hand left|right|none] [--record-input FILE] [--replay-input FILE] "
                     "(--help for more)\n";
        return 2;
    }
    if (options.show_help) {
        std::cout << usage_text();
        return 0;
    }
    if (options.show_version) {
        std::cout << "riffball " << RIFFBALL_VERSION << "\n";
        return 0;
    }

    if (options.list_achievements) {
        // Read only: a data folder without the file has nothing unlocked.
        const auto dir = options.data_dir.empty() ? rt::default_data_dir() : options.data_dir;
        const auto file = rt::achievements_file(dir);
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) {
            for (const std::string& name : rt::make_local_platform({}, file)->unlocked_achievements())
                std::cout << name << "\n";
        }
        return 0;
    }

    // Without --headless (and with no pictures to take) the game plays in a window.
    apply_settings_file(std::vector<std::string>(argv + 1, argv + argc), options);
    const bool windowed = !options.headless && options.screenshot.empty() && options.screenshot_every <= 0;
    if (windowed && !rt::display_available()) {
        std::cerr << "riffball: no display to open the window on ($DISPLAY and $WAYLAND_DISPLAY are unset); "
                     "run with --headless\n";
        return 2;
    }

    rt::EngineConfig config;
    config.content_dir = options.content_dir.empty() ? std::filesystem::path(RIFFBALL_CONTENT_DIR) : options.content_dir;
    config.data_dir = options.data_dir;
    config.events_file = options.events_file;
    config.simulated_clock = options.seconds.has_value();
    config.frame_rate = options.frame_rate;
    config.vr.headset_type = options.headset_type;
    config.vr.dominant_hand = options.hand;
    config.vr.record_file = options.record_input;
    config.vr.replay_file = options.replay_input;
    if (!options.player_name.empty()) config.profile.user_name = options.player_name;
    std::unique_ptr<rt::Window> window;  // outlives the engine
    rt::DesktopVr* desktop = nullptr;    // owned by the engine
    rt::OpenXrVr* headset = nullptr;     // owned by the engine
    // A recording or the autoplay bot plays instead of any device.
    const bool devices = options.replay_input.empty() && !options.autoplay;
    const bool in_headset = windowed && devices && options.vr == VrChoice::openxr;
    // The runtime and the headset are found before the window opens, so a player without them
    // gets one line and no window.
    std::unique_ptr<rt::OpenXrVr> headset_backend;
    if (in_headset) {
        std::string problem;
        headset_backend = rt::OpenXrVr::open(
            rt::OpenXrSettings{.hand = options.hand,
                               .headset_type = options.headset_type_given ? options.headset_type : 4096,
                               .bindings_file = config.content_dir / "vr" / "bindings.json"},
            problem);
        if (!headset_backend) {
            std::cerr << "riffball: cannot play in the headset: " << problem << "\n";
            return 1;
        }
    }
    if (windowed) {
        // In the headset its display paces the frames; the mirror must not wait for the monitor too.
        window = std::make_unique<rt::Window>(rt::WindowSettings{.width = options.window_width,
                                                                 .height = options.window_height,
                                                                 .fullscreen = options.fullscreen,
                                                                 .vsync = options.vsync && !in_headset});
        if (!window->ok()) {
            std::cerr << "riffball: " << window->error() << "\n";
            return 1;
        }
        window->set_overlay_shown(options.frame_time_overlay);
        if (in_headset) {
            std::string problem;
            if (!headset_backend->begin(problem)) {
                std::cerr << "riffball: cannot play in the headset: " << problem << "\n";
                return 1;
            }
            std::signal(SIGINT, on_signal);
            std::signal(SIGTERM, on_signal);
            if (!rt::start_headset_session(*window, *headset_backend, &stop_signal, problem)) {
                if (problem.empty()) return 0;  // ended before it began: the player closed it
                std::cerr << "riffball: " << problem << "\n";
                return 1;
            }
            // The display's clock is the game's, and its rate the frame rate aimed at.
            config.frame_rate = headset_backend->display_rate();
            config.simulated_clock = false;
            headset = headset_backend.get();
            config.vr_backend = std::move(headset_backend);
        } else if (devices && options.vr == VrChoice::desktop) {
            auto backend = std::make_unique<rt::DesktopVr>(
                rt::DesktopVrSettings{.hand = options.hand, .headset_type = options.headset_type});
            desktop = backend.get();
            config.vr_backend = std::move(backend);
        }
    }

    // The statistics service: the one set, or the game's own in this process (outliving the engine).
    std::unique_ptr<LocalStatsService> local_stats;
    config.stats.title_id = options.stats_title;
    config.stats.device_id = options.device_id;
    // A headless run on the simulated clock repeats exactly, the service's answers included.
    config.stats.answers_next_frame = !windowed && options.seconds.has_value();
    if (!options.offline) {
        config.stats.http.url = options.stats_url;
        if (config.stats.http.url.empty()) {
            const auto data_dir = options.data_dir.empty() ? rt::default_data_dir() : options.data_dir;
            stats::ServiceSettings service;
            service.titles = {options.stats_title};
            std::string problem;
            local_stats = LocalStatsService::start(LocalStatsService::db_file(data_dir), std::move(service), problem);
            if (local_stats) config.stats.http.url = local_stats->url();
            else std::cerr << "riffball: the game's own statistics service cannot start (" << problem
                           << "); the boards stay empty this run\n";
        }
    }

    Score_Mgr::level_to_load = options.level_to_load;
    rt::Engine engine(std::move(config));
    if (!engine.start(0)) {
        std::cerr << "riffball: cannot start: " << engine.error() << "\n";
        return 1;
    }
    if (options.autoplay) start_autoplay(options.autoplay_random, options.autoplay_seed);
    else if (rt::ScriptedVr* idle = engine.vr().scripted(); idle && !windowed && devices)
        hold_controllers_ready(*idle, options.hand == rt::Hand::left ? rt::Hand::left : rt::Hand::right);
    engine.audio().set_master_volume(options.volume);

    if (headset) {
        const auto frames = options.seconds ? static_cast<uint64_t>(std::llround(*options.seconds * headset->display_rate())) : 0u;
        std::string lost;
        if (!options.seconds || frames > 0)
            rt::run_in_headset(engine, *window, *headset, {.frames = frames, .stop = &stop_signal, .quality = options.quality},
                               lost);
        if (!lost.empty()) std::cerr << "riffball: " << lost << "\n";
    } else if (window) {
        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        const auto frames = options.seconds ? static_cast<uint64_t>(std::llround(*options.seconds * options.frame_rate)) : 0u;
        if (!options.seconds || frames > 0)
            rt::run_in_window(engine, *window, desktop, {.frames = frames, .stop = &stop_signal, .quality = options.quality});
    } else if (!options.screenshot.empty() || options.screenshot_every > 0) {
        std::string problem;
        const rt::PictureRun pictures{.seconds = *options.seconds, .frame_rate = options.frame_rate,
                                      .final_file = options.screenshot, .every = options.screenshot_every,
                                      .series_dir = options.screenshot_dir, .width = options.picture_width,
                                      .height = options.picture_height, .quality = options.quality};
        if (!rt::run_taking_pictures(engine, pictures, problem)) {
            std::cerr << "riffball: " << problem << "\n";
            if (std::string lost; !engine.finish_outputs(lost)) std::cerr << "riffball: " << lost << "\n";
            return 1;
        }
    } else if (options.seconds) {
        engine.run_for(*options.seconds);
    } else {
        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        while (!engine.quit_requested() && !stop_signal) engine.frame();
    }
    if (engine.exit_status() != 0 && !engine.error().empty())
        std::cerr << "riffball: stopped: " << engine.error() << "\n";
    // A run whose event stream or recording lost lines must not look like a good one.
    if (std::string lost; !engine.finish_outputs(lost)) {
        std::cerr << "riffball: " << lost << "\n";
        return engine.exit_status() != 0 ? engine.exit_status() : 1;
    }
    return engine.exit_status();
}
