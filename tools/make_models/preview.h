// Preview pictures of models, drawn on the CPU: a small z-buffered rasterizer with flat colours
// and two lights, enough to see that a model is what it is named after without the game.
#pragma once

#include <filesystem>

namespace mdl {

/// Draws every .glb in `models_dir` (as tinygltf loads it) into `out_dir`: NAME.png shows the
/// rest pose as the player sees it (from -z) and from the front left, above; NAME-CLIP.png shows
/// each clip at four moments. Back faces show magenta, so a turned triangle stands out. Returns
/// false, having said why on stderr, when a model does not load or a picture cannot be written.
bool write_previews(const std::filesystem::path& models_dir, const std::filesystem::path& out_dir);

}  // namespace mdl
