/*
 * Pairs each model's name with the function that builds it, and fills in the materials those
 * functions use. Reading the table builds no model; that happens when a caller runs a row's
 * `make`.
 */
#include "recipes.h"

namespace mdl {

// The table is built on the first call and lasts until the program ends, so the reference stays
// valid. A row's place here is its place in the listing.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> all = {
        {"pa_stack", make_pa_stack},
        {"amp_stack", make_amp_stack},
        {"amp_cabinet", make_amp_cabinet},
        {"monitor_wedge", make_monitor_wedge},
        {"drum_kit", make_drum_kit},
        {"guitar", make_guitar},
        {"bass", make_bass},
        {"truss_section", make_truss_section},
        {"moving_head", make_moving_head},
        {"par_can", make_par_can},
        {"mirror_ball", make_mirror_ball},
        {"merch_booth", make_merch_booth},
        {"merch_sign", make_merch_sign},
        {"sound_desk", make_sound_desk},
        {"sound_sign", make_sound_sign},
        {"stage_deck", make_stage_deck},
        {"drum_riser", make_drum_riser},
        {"target_arrow", make_target_arrow},
        {"bassist", make_bassist},
        {"drummer", make_drummer},
        {"guitarist", make_guitarist},
        {"crowd_figure", make_crowd_figure},
        {"avatar_head", make_avatar_head},
        {"avatar_hand_left", make_avatar_hand_left},
        {"avatar_hand_right", make_avatar_hand_right},
        {"ramp", make_ramp},
        {"ramp_rail", make_ramp_rail},
        {"drop_target", make_drop_target},
        {"stage_fan", make_stage_fan},
        {"ball_lock", make_ball_lock},
        {"lock_light", make_lock_light},
        {"metal_letter_m", make_metal_letter_m},
        {"metal_letter_e", make_metal_letter_e},
        {"metal_letter_t", make_metal_letter_t},
        {"metal_letter_a", make_metal_letter_a},
        {"metal_letter_l", make_metal_letter_l},
    };
    return all;
}

// A slot is a position in the model's `materials`, so the calls must follow the order of the
// recipe's slot enum: in platform(), "skirt" comes second and kSkirt is 1.
Material surface(std::string name, Vec3 color, float metallic, float roughness, Vec3 emission) {
    Material m;
    m.name = std::move(name);
    m.color = {color.x, color.y, color.z, 1};
    m.emission = {emission.x, emission.y, emission.z};
    m.metallic = metallic;
    m.roughness = roughness;
    return m;
}

}  // namespace mdl
