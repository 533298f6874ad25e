// Filming: runs the game headless on its simulated clock, draws the head camera's view through
// EGL, mixes the game's own sound from the audio loopback with the spoken explanations, lays
// the title cards and captions over the picture, and encodes it all into one video file.
#pragma once

#include <filesystem>
#include <string>

#include "plans.h"

namespace film {

struct FilmSettings {
    std::filesystem::path content_dir;
    std::filesystem::path out;      // the video file; written as OUT.part, then moved
    int width = 1280, height = 720;
    std::string espeak = "espeak-ng";
};

/// Films `plan`. Deterministic: the same plan, content and settings give the same file. False
/// with `error` set when the content does not load, drawing or speaking is not possible, or the
/// file cannot be written.
bool make_film(const Plan& plan, const FilmSettings& settings, std::string& error);

}  // namespace film
