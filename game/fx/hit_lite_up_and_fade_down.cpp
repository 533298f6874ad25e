/*
 * Creation copies the ball's look and finds the two managers by tag. A collision starts the
 * blackout sequence and plays the clip; the sequence can also be started from outside, and then
 * makes no sound.
 */
#include "game/fx/hit_lite_up_and_fade_down.h"

#include <memory>

#include "game/fx/looks.h"
#include "runtime/audio/audio.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Hit_LiteUpAndFadeDown::on_create() {
    _renderer = object().get<rt::Renderer>();
    // A copy of the look at creation: restoring it must not pick up the black of a hit.
    if (_renderer)
        if (const rt::Material* own = _renderer->material()) _material = std::make_shared<rt::Material>(*own);
    _wfs = rt::Wait{0.05f};
    _materialmanager = rt::find_on_tagged<Material_Manager>("mgr_material");
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
}

void Hit_LiteUpAndFadeDown::on_collision(const rt::Collision& /*collision*/) {
    start_sequence(adjust_emission());
    // Manager, source and clip are tested in turn, as each is reached through the one before.
    if (_audiomanager && _audiomanager->pinball_hit_1 && _audiomanager->pinball_hit_1->clip)
        rt::audio().play_clip_at_point(_audiomanager->pinball_hit_1->clip, object().world_position(), 0.1f);
}

rt::Sequence Hit_LiteUpAndFadeDown::adjust_emission() {
    if (_materialmanager) looks::show_own(_renderer.get(), _materialmanager->black);
    // Runs beside this sequence, not inside it: the look returns after 0.05 s while the light
    // stays black for its own 0.1 s.
    if (ball_light) start_sequence(ball_light->light_flash_black());
    co_await _wfs;
    looks::show_own(_renderer.get(), _material);
}

namespace {
const rt::Registration<Hit_LiteUpAndFadeDown> registration("Hit_LiteUpAndFadeDown", [](auto& t) {
    t.field("ball_light", &Hit_LiteUpAndFadeDown::ball_light);
});
}  // namespace
