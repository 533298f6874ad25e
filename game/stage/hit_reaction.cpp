/*
 * Turns a ball's collision into the reaction of a stage target. on_collision gives the bounce and
 * the common effects, then walks a table that ties each kind flag to a controller flag, audio
 * calls, a label and a call-out. After that, highlight counts a first hit and pulses the look, and
 * control passes to the controller, which may win the level and reset this target before
 * on_collision returns. has_been_hit_before separates the first hit of an attempt from later ones,
 * so the place where it changes matters.
 */
#include "game/stage/hit_reaction.h"

#include <array>
#include <string_view>

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/core/score_mgr.h"
#include "game/fx/flasher_material.h"
#include "game/stage/gameplay_level_1.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {

// One of the thirteen targets: its kind flag here and lit flag in the controller, what every
// hit plays on the audio manager (the stems it tops up, in order), and what the first hit says.
struct TargetRow {
    // Pointers to members let one loop serve all kinds: applied to this target, the controller or
    // the audio manager, they pick the flag, the call or the source.
    bool Hit_Reaction::*kind;
    bool Gameplay_Level_1::*lit_flag;
    std::array<void (MM_AudioManager::*)(), 3> every_hit;  // unused slots are null
    const char* label;
    rt::Ref<rt::AudioSource> MM_AudioManager::*callout;
};

using H = Hit_Reaction;
using G = Gameplay_Level_1;
using A = MM_AudioManager;

// In the order a hit handles them: the two signs last.
const TargetRow target_rows[] = {
    {&H::pa_l, &G::pa_l, {&A::bass_time_add, &A::drums_time_add}, "P A", &A::voice_pa_1},
    {&H::pa_r, &G::pa_r, {&A::guitar_time_add, &A::drums_time_add}, "P A", &A::voice_pa_2},
    {&H::monitor_l, &G::monitor_l, {&A::drums_time_add, &A::bass_time_add}, "MONITOR", &A::voice_monitor_1},
    {&H::monitor_r, &G::monitor_r, {&A::drums_time_add, &A::guitar_time_add}, "MONITOR", &A::voice_monitor_2},
    {&H::amp_l, &G::amp_l, {&A::bass_time_add}, "AMP", &A::voice_amp_1},
    {&H::amp_r, &G::amp_r, {&A::guitar_time_add}, "AMP", &A::voice_amp_2},
    {&H::musician_l, &G::musician_l, {&A::bass_time_add}, "BASS", &A::voice_bass},
    {&H::musician_m, &G::musician_m, {&A::drums_time_add}, "DRUMS", &A::voice_drums},
    {&H::musician_r, &G::musician_r, {&A::guitar_time_add}, "GUITAR", &A::voice_guitar},
    {&H::merch_table, &G::merch_table, {&A::drums_time_add, &A::bass_time_add, &A::guitar_time_add}, "MERCH",
     &A::voice_merch},
    {&H::sound_table, &G::sound_table, {&A::drums_time_add, &A::bass_time_add, &A::guitar_time_add}, "SOUND",
     &A::voice_sound},
    {&H::merch_sign_l, &G::merch_sign_l, {&A::play_drums_1}, "SIGN", &A::voice_sign_1},
    {&H::sound_sign_1, &G::sound_sign_1, {&A::play_drums_1}, "SIGN", &A::voice_sign_2},
};

}  // namespace

void Hit_Reaction::on_start() {
    wfs = rt::Wait{0.1f};
    _vfxmanager = rt::find_on_tagged<VFX_Manager>("vfxmanager");
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    _gameplay_level_1 = rt::find_on_tagged<Gameplay_Level_1>("mgr_gameplay");
    hitting_object = rt::find_with_tag(_ball);
    _rigidbody = hitting_object ? hitting_object->get<rt::RigidBody>() : nullptr;
    if (unlit) unlit->set_active(true);
    if (lit) lit->set_active(false);
    // Read before any pulse, since a later reading could catch the enlarged scale and keep it.
    // Overlapping pulses therefore still end at the right size. Without a lit look the scale stays
    // at its default of 1 on each axis.
    if (lit) _original_gmeobject_scale = lit->local_scale();
}

void Hit_Reaction::on_collision(const rt::Collision& collision) {
    const rt::SceneObject& other = collision.object();
    if (!other.compare_tag(_ball) && !other.compare_tag(_multi_ball)) return;

    // Whichever ball hit, the bounce goes to the main ball.
    if (_rigidbody) _rigidbody->add_force(bounce_strength, rt::ForceMode::force);
    MM_AudioManager* audio = _audiomanager.get();
    if (has_been_hit_before) {
        if (audio) audio->play_drums_2();
    } else {
        if (_vfxmanager) _vfxmanager->launch_explosion_1(object());
        if (audio) audio->play_bell_1_sound();
    }
    if (lit) lit->set_active(true);
    if (!optimized_lit_unlit && unlit) unlit->set_active(false);

    Gameplay_Level_1* controller = _gameplay_level_1.get();
    // There is no break after a match, so a target with several kind flags is handled once for
    // each. With merch_table and merch_sign_l both set, a first hit lights both flags and the
    // label goes from "MERCH" to "SIGN", as the signs come last, yet highlight counts a single
    // hit.
    for (const TargetRow& row : target_rows) {
        if (!(this->*row.kind)) continue;
        // Set before check_if_game_win below, so the hit that lights the last target wins at once.
        if (controller) controller->*row.lit_flag = true;
        if (audio)
            for (auto play : row.every_hit)
                if (play) (audio->*play)();
        // Still false throughout the loop on a first hit, because highlight, which sets it, starts
        // afterwards. Starting it earlier would drop the label and the call-out.
        if (!has_been_hit_before) {
            if (controller && controller->object_hit_text) controller->object_hit_text->text = row.label;
            schedule(0.5f, &Hit_Reaction::reset_text_to_empty);
            if (audio) {
                const rt::Ref<rt::AudioSource>& callout = audio->*row.callout;
                if (callout) callout->play();
            }
        }
    }

    // Counts the first hit before the win check below.
    start_sequence(highlight());
    // On the winning hit, level_win and level_reset run inside this call, so this target can
    // already be unlit and marked as not hit when it returns. Code added after this line must not
    // rely on the state set above.
    if (controller) controller->check_if_game_win();
}

rt::Sequence Hit_Reaction::highlight() {
    if (!has_been_hit_before) {
        // Runs before the first wait and just once per attempt, so a target struck three times
        // still adds 1.
        Score_Mgr::remaining_collectibles = rt::add_clamped(Score_Mgr::remaining_collectibles, 1);
        has_been_hit_before = true;
    }
    // A copy of the Ref, so both scale changes act on the same object even if the option changes
    // during the wait. It is tested again afterwards because the object may be gone by then.
    const rt::Ref<rt::SceneObject> pulsed = optimized_lit_unlit ? unlit : lit;
    // An absolute scale, not a factor: a look of scale 1 grows to 1.05 for the wait and then
    // returns to 1.
    if (pulsed) pulsed->set_local_scale(_new_gmeobject_scale);
    if (arrow_flasher_script) arrow_flasher_script->arrow_lite_up();
    co_await wfs;
    // Back to the scale of the lit look on start, whichever look was pulsed.
    if (pulsed) pulsed->set_local_scale(_original_gmeobject_scale);
}

// Leaves the controller's lit flag and the count alone, as level_reset clears those itself. Called
// on its own in the middle of an attempt, it would let the same target be counted a second time.
void Hit_Reaction::reset_hitreaction() {
    if (unlit) unlit->set_active(true);
    if (lit) lit->set_active(false);
    has_been_hit_before = false;
    if (arrow_flasher_script) arrow_flasher_script->arrow_reset_setup();
}

void Hit_Reaction::reset_text_to_empty() {
    if (_gameplay_level_1 && _gameplay_level_1->object_hit_text) _gameplay_level_1->object_hit_text->text.clear();
}

namespace {
const rt::Registration<Hit_Reaction> registration("Hit_Reaction", [](auto& t) {
    t.field("optimized_lit_unlit", &Hit_Reaction::optimized_lit_unlit);
    t.field("unlit", &Hit_Reaction::unlit);
    t.field("lit", &Hit_Reaction::lit);
    t.field("arrow_flasher_script", &Hit_Reaction::arrow_flasher_script);
    t.field("bounce_strength", &Hit_Reaction::bounce_strength);
    // A new kind needs more than its entry here: a row in target_rows, and a controller flag that
    // level_reset clears and all_lit tests. A target with no kind flag set still bounces the ball
    // and is counted, but lights nothing in the controller.
    t.field("pa_l", &Hit_Reaction::pa_l);
    t.field("pa_r", &Hit_Reaction::pa_r);
    t.field("monitor_l", &Hit_Reaction::monitor_l);
    t.field("monitor_r", &Hit_Reaction::monitor_r);
    t.field("amp_l", &Hit_Reaction::amp_l);
    t.field("amp_r", &Hit_Reaction::amp_r);
    t.field("musician_l", &Hit_Reaction::musician_l);
    t.field("musician_m", &Hit_Reaction::musician_m);
    t.field("musician_r", &Hit_Reaction::musician_r);
    t.field("merch_table", &Hit_Reaction::merch_table);
    t.field("merch_sign_l", &Hit_Reaction::merch_sign_l);
    t.field("sound_table", &Hit_Reaction::sound_table);
    t.field("sound_sign_1", &Hit_Reaction::sound_sign_1);
    t.operation("reset_hitreaction", &Hit_Reaction::reset_hitreaction);
    t.operation("reset_text_to_empty", &Hit_Reaction::reset_text_to_empty);
});
}
