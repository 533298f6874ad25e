/*
 * Turns two drop-target flags into one completion per attempt: light and sounds first, then the
 * report, then the fans' share of multiball. After a completion has_been_hit_before closes the
 * test until setup_mission_fans opens it again.
 */
#include "game/stage/mission_fans.h"

#include "game/audio/mm_audio_manager.h"
#include "game/fx/looks.h"
#include "game/stage/feature_events.h"
#include "game/stage/multiball.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Mission_Fans::on_start() {
    _multiball = rt::find_on_tagged<Multiball>("multiball");
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    setup_mission_fans();
}

void Mission_Fans::setup_mission_fans() {
    looks::show(lit, false);
    // The two drop-target flags are not cleared here, since each target clears its own in its
    // setup. A reset needs those setups too: with both flags still set, the next test would
    // complete the mission at once.
    has_been_hit_before = false;
}

void Mission_Fans::test_mission_fans_complete() {
    if (!droptarget_1 || !droptarget_2 || has_been_hit_before) return;
    looks::show(lit, true);
    if (MM_AudioManager* audio = _audiomanager.get()) {
        audio->play_bell_1_sound();
        if (audio->voice_fans) audio->voice_fans->play();
    }
    report_feature("fan_mission", object());  // before multiball's own line, which this may bring
    if (Multiball* multiball = _multiball.get()) {
        // Must be set before the check, which returns early while fans_lit is false.
        multiball->fans_lit = true;
        multiball->check_if_multiball_should_liteup();
    }
    has_been_hit_before = true;
}

namespace {
const rt::Registration<Mission_Fans> registration("Mission_Fans", [](auto& t) {
    t.field("lit", &Mission_Fans::lit);
    t.operation("setup_mission_fans", &Mission_Fans::setup_mission_fans);
    t.operation("test_mission_fans_complete", &Mission_Fans::test_mission_fans_complete);
});
}  // namespace
