// Every model the tool makes, by the file that builds it. Each returns the whole model, named
// as its file will be; docs/models.md lists their nodes, slots and clips.
#pragma once

#include <string_view>
#include <vector>

#include "model.h"

namespace mdl {

// gear.cpp: the sound system and the backline.
Model make_pa_stack();
Model make_amp_stack();
Model make_amp_cabinet();
Model make_monitor_wedge();

// drums.cpp
Model make_drum_kit();

// instruments.cpp
Model make_guitar();
Model make_bass();

// lighting.cpp
Model make_truss_section();
Model make_moving_head();
Model make_par_can();
Model make_mirror_ball();

// booths.cpp: front of house.
Model make_merch_booth();
Model make_merch_sign();
Model make_sound_desk();
Model make_sound_sign();

// stage.cpp
Model make_stage_deck();
Model make_drum_riser();
Model make_target_arrow();

// table.cpp: the full table's features.
Model make_ramp();
Model make_ramp_rail();
Model make_drop_target();
Model make_stage_fan();
Model make_ball_lock();
Model make_lock_light();
Model make_metal_letter_m();
Model make_metal_letter_e();
Model make_metal_letter_t();
Model make_metal_letter_a();
Model make_metal_letter_l();

// figures.cpp
Model make_bassist();
Model make_drummer();
Model make_guitarist();
Model make_crowd_figure();

// avatar.cpp: the player's avatar.
Model make_avatar_head();
Model make_avatar_hand_left();
Model make_avatar_hand_right();

struct Recipe {
    std::string_view name;
    Model (*make)();
};

/// Every model, in the order they are listed to the build.
const std::vector<Recipe>& recipes();

/// A material slot (a helper for the recipes).
Material surface(std::string name, Vec3 color, float metallic = 0, float roughness = 0.8f, Vec3 emission = {});

}  // namespace mdl
