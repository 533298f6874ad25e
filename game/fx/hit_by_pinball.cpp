#include "game/fx/hit_by_pinball.h"

#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void Hit_By_Pinball::on_create() {
    _audiosource = object().get<rt::AudioSource>();
    _original_object_scale = object().local_scale();
    // 10 % over the object's own size: an object scaled in the scene swells as much as one that
    // is not (an absolute 1.1 would blow a half-size mirror ball up to 2.2 times, collider and all).
    _new_object_scale = _original_object_scale * 1.1f;
    _wfs = rt::Wait{0.1f};
}

void Hit_By_Pinball::on_collision(const rt::Collision& collision) {
    if (!collision.object().compare_tag("ball")) return;
    if (_audiosource) _audiosource->play();
    start_sequence(scalefx());
}

rt::Sequence Hit_By_Pinball::scalefx() {
    object().set_local_scale(_new_object_scale);
    co_await _wfs;
    object().set_local_scale(_original_object_scale);
}

namespace {
const rt::Registration<Hit_By_Pinball> registration("Hit_By_Pinball");
}  // namespace
