// Headless runs that take pictures: the head camera's view drawn through EGL into PNG files.
#pragma once

#include <filesystem>
#include <string>

#include "runtime/draw/renderer.h"

namespace rt {

class Engine;

struct PictureRun {
    double seconds = 0;                 // how long to run the engine (simulated time)
    double frame_rate = 90;             // the engine's simulated frames per second
    std::filesystem::path final_file;   // picture at the end of the run; empty for none
    double every = 0;                   // seconds between pictures of a series; 0 for none
    std::filesystem::path series_dir;   // ... written as frame_NNNNNN.png (the engine's frame number)
    int width = 1280, height = 720;
    DrawQuality quality = DrawQuality::automatic;  // low on a software GL, unless asked
};

/// Runs `engine` frame by frame for `run.seconds` (or until it quits), drawing the pictures asked
/// for. False with `error` set when no headless GL context can be made or a file cannot be
/// written; the run stops there.
bool run_taking_pictures(Engine& engine, const PictureRun& run, std::string& error);

}  // namespace rt
