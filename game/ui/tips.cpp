/*
 * Runs each tip showing as a sequence: backdrop and tip go on, the voice line plays, and after the
 * wait all is hidden and the skill-shot call-out may follow. tip_count is shared by the showings
 * and picks the next tip, while the tip on view is held by the sequence itself.
 */
#include "game/ui/tips.h"

#include "game/audio/mm_audio_manager.h"
#include "game/stage/skill_shot.h"
#include "runtime/scene/type_registry.h"

namespace {

void set_active(const rt::Ref<rt::SceneObject>& o, bool active) {
    if (o) o->set_active(active);
}

void play(const rt::Ref<rt::AudioSource>& source) {
    if (source) source->play();
}

}  // namespace

void Tips::on_start() {
    set_active(blackout_sphere, true);
    for (const rt::Ref<rt::SceneObject>* o : {&tip_title, &tip1, &tip2, &tip3, &tip4}) set_active(*o, false);
    // Comes after the hiding loop, which would otherwise switch off the tip this showing puts up.
    start_sequence(tip_show());
}

void Tips::tips_show() { start_sequence(tip_show()); }

void Tips::tips_hide() {
    for (const rt::Ref<rt::SceneObject>* o : {&blackout_sphere, &tip_title, &tip1, &tip2, &tip3, &tip4})
        set_active(*o, false);
    // Ends the waiting showings, so none wakes later to play the call-out.
    stop_all_sequences();
}

rt::Sequence Tips::tip_show() {
    set_active(blackout_sphere, true);
    set_active(tip_title, false);

    // The count moves on when a tip is shown, so a showing cut short still counts.
    rt::Ref<rt::SceneObject> tip;
    rt::Ref<rt::AudioSource> voice;
    const bool have_audio = static_cast<bool>(_audiomanager);
    // The count runs 1, 2, 3, 4 and back to 1; a value outside 1 to 3 takes the default, shows
    // tip4 and restarts at 1.
    switch (tip_count) {
    case 1:
        tip = tip1;
        if (have_audio) voice = _audiomanager->voice_tip_hitthepinball;
        tip_count = 2;
        break;
    case 2:
        tip = tip2;
        if (have_audio) voice = _audiomanager->voice_tip_liteupbeforetimerunsout;
        tip_count = 3;
        break;
    case 3:
        tip = tip3;
        if (have_audio) voice = _audiomanager->voice_tip_dontletpinballbehindyou;
        tip_count = 4;
        break;
    default:
        tip = tip4;
        if (have_audio) voice = _audiomanager->voice_tip_liteuptowin;
        tip_count = 1;
        break;
    }
    set_active(tip, true);
    // Without an audio manager the voice is still empty here and the tip shows in silence.
    play(voice);

    co_await _wfs_showtip;

    set_active(blackout_sphere, false);
    // Uses the local reference because tip_count already names the next tip.
    set_active(tip, false);
    set_active(tip_title, false);
    // Read after the wait, so a skill shot won while the tip was on view also silences the
    // call-out. A missing skill shot counts as not won.
    const bool skill_shot_won = _skillshot && _skillshot->didwin;
    if (!skill_shot_won && _audiomanager) play(_audiomanager->voice_hittheskillshot);
}

namespace {
const rt::Registration<Tips> registration("Tips", [](auto& t) {
    t.field("blackout_sphere", &Tips::blackout_sphere);
    t.field("tip_title", &Tips::tip_title);
    t.field("tip1", &Tips::tip1);
    t.field("tip2", &Tips::tip2);
    t.field("tip3", &Tips::tip3);
    t.field("tip4", &Tips::tip4);
    t.field("_audiomanager", &Tips::_audiomanager);
    t.field("_skillshot", &Tips::_skillshot);
    t.operation("tips_show", &Tips::tips_show);
    t.operation("tips_hide", &Tips::tips_hide);
});
}
