// Bench fixture: a headless engine on a throwaway content folder, stepped on the simulated clock.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <initializer_list>

#include "runtime/app/engine.h"

namespace bench {

/// A scene document with these objects.
nlohmann::json scene(nlohmann::json objects);

/// Writes `scenes` as build indices 0, 1, ... and starts an engine in scene 0 at 90 frames per
/// second. A scene that does not load stops the program: a benchmark of it would mean nothing.
class Engine {
public:
    explicit Engine(std::initializer_list<nlohmann::json> scenes);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    rt::Engine& engine() { return *engine_; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame();
    }
    /// Loads scene `index` at once, replacing everything; stops the program if it fails.
    void load_now(int index);

private:
    std::filesystem::path dir_;
    std::unique_ptr<rt::Engine> engine_;
};

}  // namespace bench
