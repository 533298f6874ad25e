/*
 * Runs a timed show that borrows the lights and gives them back. Enabling saves each light's state
 * and starts one sequence, which alternates the colours and fires the bursts; its end or a
 * disable, whichever comes first, calls restore. _saved runs parallel to lights by index, and
 * _showing tells whether there is anything to put back.
 */
#include "game/fx/win_show.h"

#include <algorithm>
#include <cmath>

#include "game/fx/crowd_hype.h"
#include "game/fx/looks.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Win_Show::on_enable() {
    // Must come before the saving below, or the flash colours would be stored as the lights' own.
    if (_showing) restore();
    _saved.clear();
    for (const rt::Ref<rt::Light>& ref : lights) {
        const rt::Light* l = ref.get();
        // An unset light still gets an entry, so the indices keep matching.
        _saved.push_back(l ? Saved{l->color, l->intensity, l->enabled} : Saved{});
    }
    _showing = true;
    start_sequence(show());
}

void Win_Show::on_disable() {
    if (_showing) restore();
}

void Win_Show::flash(bool first_colour) {
    for (size_t i = 0; i < lights.size() && i < _saved.size(); ++i) {
        rt::Light* l = lights[i].get();
        if (!l) continue;
        l->enabled = true;
        l->color = first_colour ? flash_color_1 : flash_color_2;
        // Reckoned from the saved value, so flashes do not build up: at factor 2 a light saved at
        // 0.5 counts as 1 and shows 2, one saved at 3 shows 6.
        l->intensity = std::max(_saved[i].intensity, 1.0f) * flash_intensity;
    }
}

void Win_Show::restore() {
    _showing = false;
    for (size_t i = 0; i < lights.size() && i < _saved.size(); ++i) {
        rt::Light* l = lights[i].get();
        if (!l) continue;
        l->color = _saved[i].color;
        l->intensity = _saved[i].intensity;
        l->enabled = _saved[i].enabled;
    }
    for (const rt::Ref<rt::SceneObject>& o : show_objects) looks::show(o, false);
}

rt::Sequence Win_Show::show() {
    for (const rt::Ref<rt::SceneObject>& o : show_objects) looks::show(o, true);
    for (Crowd_Hype* crowd : rt::find_all<Crowd_Hype>()) crowd->cheer(duration);
    const float step = std::max(flash_time, 0.01f);
    _step = rt::Wait{step};
    // One step per flash; a burst whenever its moment has come. The pyro runs down the line and
    // back (0 1 2 1 0 1 ...), so a line of n fires as a wave.
    const size_t n = pyro.size();
    // With n = 3 the wave is 4, and at = 0, 1, 2, 3 picks 0, 1, 2, 1. With n = 0 it is 0, which
    // skips the burst loop and its modulo.
    const size_t wave = n > 1 ? 2 * n - 2 : n;
    size_t fired = 0;
    float elapsed = 0, next_burst = 0;
    for (int k = 0; elapsed < duration; ++k) {
        flash(k % 2 == 0);
        while (wave > 0 && next_burst <= elapsed) {
            const size_t at = fired % wave;
            const rt::Ref<rt::ParticleEffect>& burst = pyro[at < n ? at : wave - at];
            if (burst) burst->play();
            ++fired;
            next_burst += std::max(pyro_interval, 0.01f);
        }
        co_await _step;
        // Adds nominal steps, not measured time: 8.5 s at 0.12 s a step makes 71 steps, 8.52 s.
        elapsed += step;
    }
    restore();
}

namespace {
const rt::Registration<Win_Show> registration("Win_Show", [](auto& t) {
    t.field("pyro", &Win_Show::pyro);
    t.field("pyro_interval", &Win_Show::pyro_interval);
    t.field("lights", &Win_Show::lights);
    t.field("flash_color_1", &Win_Show::flash_color_1);
    t.field("flash_color_2", &Win_Show::flash_color_2);
    t.field("flash_time", &Win_Show::flash_time);
    t.field("flash_intensity", &Win_Show::flash_intensity);
    t.field("show_objects", &Win_Show::show_objects);
    t.field("duration", &Win_Show::duration);
});
}  // namespace
