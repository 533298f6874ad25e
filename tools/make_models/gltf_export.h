// Writing a model as a glTF 2.0 binary (.glb) through tinygltf.
#pragma once

#include <string>

#include "model.h"

namespace mdl {

/// The `asset.generator` of every file this tool writes: how it tells its own files from a
/// model an artist put in their place.
inline constexpr const char* kGenerator = "Riffball make_models";

/// The bytes of `model` as a .glb file in glTF's own space (right-handed, +Y up, the front
/// toward +Z, the model's right toward -X), as a modelling tool would export it: one buffer, a
/// view per accessor, the node tree as one scene, the skin with its inverse bind matrices, the
/// clips with linear samplers. The same model always gives the same bytes.
std::string write_glb(const Model& model);

}  // namespace mdl
