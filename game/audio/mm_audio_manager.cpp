/*
 * Keeps a countdown in seconds for each of the three stems and turns it into a volume of 1 or 0
 * every frame. The time-add, all-on and all-off operations change only the countdowns, so their
 * effect is heard when the next frame handler runs. The one-shot sounds stand apart from this and
 * go straight to their sources. Fields and operations are registered by name at the end.
 */
#include "game/audio/mm_audio_manager.h"

#include <algorithm>

#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

namespace {

constexpr float kAudibleAbove = 0.1f;  // below this much time left a stem is muted
// A silent stem that gets one top-up holds 2 s and is heard for about 1.9 s of it, as it mutes
// below 0.1. A stem at 4.5 s goes to 5, not 6.5.
constexpr float kTimeAdd = 2.0f;
constexpr float kTimeAddCap = 5.0f;
// Above the top-up cap, so a stem topped up just after everything was switched on drops from
// nearly 6 s to 5.
constexpr float kAllOn = 6.0f;

// One stem's share of the stem rule.
void run_stem(const rt::Ref<rt::AudioSource>& stem, float& track_time, float frame_time) {
    // The time is reduced before it is tested: 0.105 s less a frame of 0.01 s leaves 0.095, so the
    // stem mutes in this frame.
    const float t = track_time - frame_time;
    track_time = t;
    const bool audible = t >= kAudibleAbove;
    // Without this the countdown would keep falling below 0 during silence, and a later top-up of
    // 2 s could be swallowed by the debt.
    if (!audible) track_time = 0;
    // The volume is written every frame, so a value set elsewhere on a stem lasts only until the
    // next run. The countdown runs even when the source is missing.
    if (rt::AudioSource* source = stem.get()) source->volume = audible ? 1.0f : 0.0f;
}

// Shared by the one-shot methods, so that each accepts an unset source.
void play(const rt::Ref<rt::AudioSource>& source) {
    if (source) source->play();
}

}  // namespace

// Replaces any track times set before the start, so all three stems begin audible.
void MM_AudioManager::on_start() { sound_all_on(); }

void MM_AudioManager::on_frame() {
    // Read once, so the three stems count down by the same amount.
    const float dt = rt::time().frame_time();
    run_stem(song_drums, drums_track_time, dt);
    run_stem(song_bass, bass_track_time, dt);
    run_stem(song_guitar, guitar_track_time, dt);
}

void MM_AudioManager::drums_time_add() { drums_track_time = std::min(drums_track_time + kTimeAdd, kTimeAddCap); }
void MM_AudioManager::bass_time_add() { bass_track_time = std::min(bass_track_time + kTimeAdd, kTimeAddCap); }
void MM_AudioManager::guitar_time_add() { guitar_track_time = std::min(guitar_track_time + kTimeAdd, kTimeAddCap); }

void MM_AudioManager::sound_all_on() { drums_track_time = bass_track_time = guitar_track_time = kAllOn; }
// The volumes are left to the next frame, where 0 less the frame time falls under the audible
// limit.
void MM_AudioManager::track_volume_all_off() { drums_track_time = bass_track_time = guitar_track_time = 0; }

void MM_AudioManager::play_drums_1() { play(drums_1); }
void MM_AudioManager::play_drums_2() { play(drums_2); }
void MM_AudioManager::play_bell_1_sound() { play(bell_1); }
void MM_AudioManager::play_bell_2_sound() { play(bell_2); }
void MM_AudioManager::play_loose_1_sound() { play(loose_1); }
void MM_AudioManager::play_win_1_sound() { play(win_1); }
// The only one-shot here that can also be cut short; an unset source is skipped as in play.
void MM_AudioManager::stop_win_1_sound() {
    if (win_1) win_1->stop();
}
void MM_AudioManager::play_pinball_hit() { play(pinball_hit_1); }

namespace {
const rt::Registration<MM_AudioManager> registration("MM_AudioManager", [](auto& t) {
    using M = MM_AudioManager;
    t.field("song_drums", &M::song_drums);
    t.field("song_bass", &M::song_bass);
    t.field("song_guitar", &M::song_guitar);
    // The running countdowns are registered as fields as well, but on_start overwrites what they
    // held.
    t.field("drums_track_time", &M::drums_track_time);
    t.field("bass_track_time", &M::bass_track_time);
    t.field("guitar_track_time", &M::guitar_track_time);
    t.field("drums_1", &M::drums_1);
    t.field("drums_2", &M::drums_2);
    t.field("bell_1", &M::bell_1);
    t.field("bell_2", &M::bell_2);
    t.field("loose_1", &M::loose_1);
    t.field("win_1", &M::win_1);
    t.field("pinball_hit_1", &M::pinball_hit_1);
    // From here to the last field, the voice sources are only held and registered; no method of
    // this class plays them.
    t.field("voice_pa_1", &M::voice_pa_1);
    t.field("voice_pa_2", &M::voice_pa_2);
    t.field("voice_monitor_1", &M::voice_monitor_1);
    t.field("voice_monitor_2", &M::voice_monitor_2);
    t.field("voice_amp_1", &M::voice_amp_1);
    t.field("voice_amp_2", &M::voice_amp_2);
    t.field("voice_bass", &M::voice_bass);
    t.field("voice_drums", &M::voice_drums);
    t.field("voice_guitar", &M::voice_guitar);
    t.field("voice_merch", &M::voice_merch);
    t.field("voice_sound", &M::voice_sound);
    t.field("voice_sign_1", &M::voice_sign_1);
    t.field("voice_sign_2", &M::voice_sign_2);
    t.field("voice_outoftime", &M::voice_outoftime);
    t.field("voice_resetzonehit", &M::voice_resetzonehit);
    t.field("voice_youwinlevelup", &M::voice_youwinlevelup);
    t.field("voice_multiball_lit", &M::voice_multiball_lit);
    t.field("voice_multiball", &M::voice_multiball);
    t.field("voice_skillshothit", &M::voice_skillshothit);
    t.field("voice_ramp", &M::voice_ramp);
    t.field("voice_fans", &M::voice_fans);
    t.field("voice_hittheskillshot", &M::voice_hittheskillshot);
    t.field("voice_tip_hitthepinball", &M::voice_tip_hitthepinball);
    t.field("voice_tip_liteupbeforetimerunsout", &M::voice_tip_liteupbeforetimerunsout);
    t.field("voice_tip_dontletpinballbehindyou", &M::voice_tip_dontletpinballbehindyou);
    t.field("voice_tip_liteuptowin", &M::voice_tip_liteuptowin);
    // The operations are bound by name, so renaming a method leaves its registered name as it is
    // unless the string changes too.
    t.operation("drums_time_add", &M::drums_time_add);
    t.operation("bass_time_add", &M::bass_time_add);
    t.operation("guitar_time_add", &M::guitar_time_add);
    t.operation("sound_all_on", &M::sound_all_on);
    t.operation("track_volume_all_off", &M::track_volume_all_off);
    t.operation("play_drums_1", &M::play_drums_1);
    t.operation("play_drums_2", &M::play_drums_2);
    t.operation("play_bell_1_sound", &M::play_bell_1_sound);
    t.operation("play_bell_2_sound", &M::play_bell_2_sound);
    t.operation("play_loose_1_sound", &M::play_loose_1_sound);
    t.operation("play_win_1_sound", &M::play_win_1_sound);
    t.operation("stop_win_1_sound", &M::stop_win_1_sound);
    t.operation("play_pinball_hit", &M::play_pinball_hit);
});
}  // namespace
