// riffball: the game program. Starts in the loading scene, which brings up the home scene.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "options.h"
#include "runtime/app/engine.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;
void on_signal(int) { stop_signal = 1; }

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "riffball: " << error << "\nusage: riffball [--headless] [--seconds S] [--frame-rate R] "
                     "[--events FILE] [--level-to-load N] [--data-dir DIR] [--content DIR] [--headset-type N] "
                     "[--hand left|right|none] [--record-input FILE] [--replay-input FILE] (--help for more)\n";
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
        if (std::filesystem::exists(file)) {
            for (const std::string& name : rt::make_local_platform({}, file)->unlocked_achievements())
                std::cout << name << "\n";
        }
        return 0;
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

    Score_Mgr::level_to_load = options.level_to_load;
    rt::Engine engine(std::move(config));
    if (!engine.start(0)) {
        std::cerr << "riffball: cannot start: " << engine.error() << "\n";
        return 1;
    }
    if (options.autoplay) start_autoplay(options.autoplay_random, options.autoplay_seed);

    if (options.seconds) {
        engine.run_for(*options.seconds);
    } else {
        if (!options.headless)
            std::fprintf(stderr, "riffball: no window yet, running headless in real time; Ctrl-C quits\n");
        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        while (!engine.quit_requested() && !stop_signal) engine.frame();
    }
    if (engine.exit_status() != 0 && !engine.error().empty())
        std::cerr << "riffball: stopped: " << engine.error() << "\n";
    return engine.exit_status();
}
