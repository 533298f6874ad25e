// The win's show, on an object the win activates: for `duration` seconds the pyro along the stage
// front bursts one after another, there and back, the show lights flash between the win's two
// colours at full power, the show's own rigs (extra beams, blinders) come on and every crowd in
// the scenes goes wild. When it ends, or its object goes, the lights are as they were.
#pragma once

#include <vector>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/light.h"
#include "runtime/render/particle_effect.h"

class Win_Show : public rt::Behaviour {
public:
    std::vector<rt::Ref<rt::ParticleEffect>> pyro;  // fired in this order, then back
    float pyro_interval = 0.2f;                     // seconds between two bursts
    std::vector<rt::Ref<rt::Light>> lights;         // flashed through the show
    rt::Color flash_color_1 = rt::Color::white();
    rt::Color flash_color_2{1.0f, 0.3f, 0.05f, 1.0f};
    float flash_time = 0.12f;       // seconds of each colour
    float flash_intensity = 2;      // times a light's own intensity while it flashes
    std::vector<rt::Ref<rt::SceneObject>> show_objects;  // shown through the show only
    float duration = 8.5f;

    /// Starts the show (again, when shown again).
    void on_enable() override;
    /// Puts the lights and the show's objects back as they were.
    void on_disable() override;

    bool is_showing() const { return _showing; }

private:
    rt::Sequence show();
    void flash(bool first_colour);
    void restore();

    struct Saved {
        rt::Color color;
        float intensity = 0;
        bool enabled = false;
    };
    std::vector<Saved> _saved;  // each light as it was when the show began
    rt::Wait _step;
    bool _showing = false;
};
