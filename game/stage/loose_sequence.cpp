/*
 * Each time its object is enabled, starts the sequence that leads from a lost ball to the next
 * attempt. Before the wait it puts the ball back and zeroes the three stem times; after it the
 * timer, launch, tip and timeline follow without a pause. Deactivating its own object as the last
 * step lets the next activation reach on_enable again.
 */
#include "game/stage/loose_sequence.h"

#include <string_view>

#include "game/audio/mm_audio_manager.h"
#include "game/stage/launch_object_projectile.h"
#include "game/stage/level_timer.h"
#include "game/ui/tips.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void Loose_Sequence::on_enable() {
    // The references found at the first enable are kept, so later losses skip the searches.
    if (!first_init) {
        _rigidbody = ball ? ball->get<rt::RigidBody>() : nullptr;
        _tips = rt::find_on_tagged<Tips>("tips");
        _launch_object_projectile = ball ? ball->get<Launch_Object_Projectile>() : nullptr;
        _level_timer = rt::find_first<Level_Timer>();
        _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
        wfs_timevalue = rt::Wait{3.0f};
        first_init = true;
    }
    start_sequence(loose_sequence());
}

rt::Sequence Loose_Sequence::loose_sequence() {
    // Kinematic only for the move: the ball is back under physics before the wait begins.
    if (_rigidbody) _rigidbody->set_kinematic(true);
    if (ball) ball->set_world_position({0.0f, -2.0f, 0.0f});
    if (_rigidbody) _rigidbody->set_kinematic(false);

    if (MM_AudioManager* audio = _audiomanager.get()) {
        audio->drums_track_time = 0.0f;
        audio->bass_track_time = 0.0f;
        audio->guitar_track_time = 0.0f;
        audio->play_drums_2();
        audio->play_loose_1_sound();
    }

    co_await wfs_timevalue;

    if (_audiomanager) _audiomanager->play_drums_2();
    // The count is set up before the launch, so the relaunched ball starts with its full time.
    if (_level_timer) _level_timer->time_setup();
    if (_launch_object_projectile) _launch_object_projectile->launch_skillshot();
    if (_tips) _tips->tips_show();
    if (_timeline_notrequired) {
        _timeline_notrequired->set_time(0.0);
        _timeline_notrequired->play();
    }
    // Off until the next loss turns it on again.
    object().set_active(false);
}

namespace {
const rt::Registration<Loose_Sequence> registration("Loose_Sequence", [](auto& t) {
    t.field("ball", &Loose_Sequence::ball);
    t.field("_timeline_notrequired", &Loose_Sequence::_timeline_notrequired);
});
}
