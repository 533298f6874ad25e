/*
 * Reacts to a ball hitting a letter target by switching its look, playing sounds and lighting its
 * letter on the metal multiball. The table below pairs each letter flag of the target with the
 * same flag of the metal multiball, so one loop serves all five letters. After setting a flag the
 * target asks the metal multiball to test for completion.
 */
#include "game/stage/multiball_metal_target.h"

#include "game/audio/mm_audio_manager.h"
#include "game/fx/looks.h"
#include "game/stage/multiball_metal.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {

using T = MultiBall_Metal_Target;
using M = Multiball_Metal;

// The letters in the order a target takes the first one set.
constexpr struct {
    // Pointers to members: `target` says which letter this target carries, `metal` which flag to
    // set for it. Both in a row must name the same letter.
    bool T::*target;
    bool M::*metal;
} letters[] = {{&T::multiball_m, &M::multiball_m},
               {&T::multiball_e, &M::multiball_e},
               {&T::multiball_t, &M::multiball_t},
               {&T::multiball_a, &M::multiball_a},
               {&T::multiball_l, &M::multiball_l}};

}  // namespace

void MultiBall_Metal_Target::on_create() { _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager"); }

void MultiBall_Metal_Target::on_start() {
    looks::show(unlit, true);
    looks::show(lit, false);
}

void MultiBall_Metal_Target::on_collision(const rt::Collision& collision) {
    const rt::SceneObject& other = collision.object();
    // Main and extra balls both count here, unlike at the multiball locks; other objects are
    // ignored.
    if (!other.compare_tag("ball") && !other.compare_tag("multi_ball")) return;
    looks::show(unlit, false);
    looks::show(lit, true);
    // The bell rings on the first hit after a reset, while the drums call below is made on each
    // hit. Three hits in a row give one bell and three drums calls.
    if (_firsttimehit) {
        if (_audiomanager) _audiomanager->play_bell_2_sound();
        _firsttimehit = false;
    }
    if (_audiomanager) _audiomanager->drums_time_add();
    for (const auto& letter : letters) {
        if (!(this->*letter.target)) continue;
        if (Multiball_Metal* metal = _multiball_metal.get()) {
            metal->*letter.metal = true;
            metal->TestIfMultiballWon();
        }
        // Outside the check for the metal multiball, so the first letter set ends the search
        // either way. A target with both E and A set lights only E.
        break;
    }
}

void MultiBall_Metal_Target::Reset_Target() {
    // Resets this target alone; the letter it lit is cleared by the metal multiball's own reset.
    looks::show(unlit, true);
    looks::show(lit, false);
    _firsttimehit = true;
}

namespace {
const rt::Registration<MultiBall_Metal_Target> registration("MultiBall_Metal_Target", [](auto& t) {
    t.field("unlit", &T::unlit);
    t.field("lit", &T::lit);
    t.field("multiball_m", &T::multiball_m);
    t.field("multiball_e", &T::multiball_e);
    t.field("multiball_t", &T::multiball_t);
    t.field("multiball_a", &T::multiball_a);
    t.field("multiball_l", &T::multiball_l);
    t.field("_multiball_metal", &T::_multiball_metal);
    t.operation("Reset_Target", &T::Reset_Target);
});
}  // namespace
