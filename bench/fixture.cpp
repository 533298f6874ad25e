/*
 * Builds a content folder under the system's temporary directory from scene documents held in
 * memory and runs an engine on it for as long as the object lives. The constructor writes one file
 * per scene, then the table from build index to file name, and only then starts the engine, which
 * reads from that folder. A failed start or load ends the process through die().
 */
#include "bench/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace bench {
namespace {

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

nlohmann::json scene(nlohmann::json objects) { return {{"objects", std::move(objects)}}; }

Engine::Engine(std::initializer_list<nlohmann::json> scenes) {
    // The process id separates bench programs running side by side, the counter the fixtures
    // within one.
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("riffball-bench-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    nlohmann::json table = {{"scenes", nlohmann::json::object()}};
    int index = 0;
    for (const nlohmann::json& s : scenes) {
        const std::string file = "scene_" + std::to_string(index) + ".json";
        write_file(dir_ / "scenes" / file, s.dump());
        table["scenes"][std::to_string(index++)] = file;
    }
    write_file(dir_ / "scenes" / "build.json", table.dump());

    rt::EngineConfig config;
    config.content_dir = dir_;
    config.store = rt::make_memory_store();
    config.simulated_clock = true;
    config.frame_rate = 90;
    engine_ = std::make_unique<rt::Engine>(std::move(config));
    if (!engine_->start(0)) die("the engine did not start: " + engine_->error());
}

Engine::~Engine() {
    // The engine goes before its folder does.
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Engine::load_now(int index) {
    std::string error;
    if (!engine_->scenes().load_now(index, error)) die("scene " + std::to_string(index) + " did not load: " + error);
}

}  // namespace bench
