// The stage's audio manager, on the object tagged "audiomanager": owns every audio source of the
// stage and keeps the three stems of the band's song audible only while hits top up their time.
#pragma once

#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

class MM_AudioManager : public rt::Behaviour {
public:
    // Stems: one continuously playing source each; the manager only switches their volume.
    rt::Ref<rt::AudioSource> song_drums;
    rt::Ref<rt::AudioSource> song_bass;
    rt::Ref<rt::AudioSource> song_guitar;
    // Seconds each stem stays audible. Other behaviours write these directly; start sets them to 6.
    float drums_track_time = 0;
    float bass_track_time = 0;
    float guitar_track_time = 0;

    // One-shot sounds.
    rt::Ref<rt::AudioSource> drums_1;
    rt::Ref<rt::AudioSource> drums_2;  // its object is moved to each explosion before it plays
    rt::Ref<rt::AudioSource> bell_1;
    rt::Ref<rt::AudioSource> bell_2;
    rt::Ref<rt::AudioSource> loose_1;
    rt::Ref<rt::AudioSource> win_1;
    rt::Ref<rt::AudioSource> pinball_hit_1;  // its clip is played at struck objects by others

    // Voice call-outs and spoken tips, played directly by their callers.
    rt::Ref<rt::AudioSource> voice_pa_1, voice_pa_2;
    rt::Ref<rt::AudioSource> voice_monitor_1, voice_monitor_2;
    rt::Ref<rt::AudioSource> voice_amp_1, voice_amp_2;
    rt::Ref<rt::AudioSource> voice_bass, voice_drums, voice_guitar;
    rt::Ref<rt::AudioSource> voice_merch;
    rt::Ref<rt::AudioSource> voice_sound;
    rt::Ref<rt::AudioSource> voice_sign_1, voice_sign_2;
    rt::Ref<rt::AudioSource> voice_outoftime;
    rt::Ref<rt::AudioSource> voice_resetzonehit;
    rt::Ref<rt::AudioSource> voice_youwinlevelup;
    rt::Ref<rt::AudioSource> voice_multiball_lit;
    rt::Ref<rt::AudioSource> voice_multiball;
    rt::Ref<rt::AudioSource> voice_skillshothit;
    rt::Ref<rt::AudioSource> voice_ramp;
    rt::Ref<rt::AudioSource> voice_fans;
    rt::Ref<rt::AudioSource> voice_hittheskillshot;
    rt::Ref<rt::AudioSource> voice_tip_hitthepinball;
    rt::Ref<rt::AudioSource> voice_tip_liteupbeforetimerunsout;
    rt::Ref<rt::AudioSource> voice_tip_dontletpinballbehindyou;
    rt::Ref<rt::AudioSource> voice_tip_liteuptowin;

    void on_start() override;
    /// The stem rule: every stem's time falls by the frame time; below 0.1 s it is muted and
    /// clamped to 0. The stems never stop, so one that comes back is still in time.
    void on_frame() override;

    /// Track time + 2, capped at 5 s (a stem holding more is lowered to 5).
    void drums_time_add();
    void bass_time_add();
    void guitar_time_add();
    /// All three track times := 6.
    void sound_all_on();
    /// All three track times := 0; the stems fall silent at the next frame.
    void track_volume_all_off();

    // One-shots; a source missing from the scene is skipped.
    void play_drums_1();
    void play_drums_2();
    void play_bell_1_sound();
    void play_bell_2_sound();
    void play_loose_1_sound();
    void play_win_1_sound();
    void stop_win_1_sound();
    void play_pinball_hit();
};
