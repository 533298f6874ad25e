#include "game/stage/roadie_loose.h"

#include "runtime/scene/type_registry.h"

namespace {
// Whether `outer` is `inner` or one of its ancestors.
bool holds(const rt::SceneObject& outer, const rt::SceneObject& inner) {
    for (const rt::SceneObject* o = &inner; o; o = o->parent())
        if (o == &outer) return true;
    return false;
}
}  // namespace

void Roadie_Loose::on_enable() { start_sequence(roadie_show()); }

rt::Sequence Roadie_Loose::roadie_show() {
    // An object that holds this show is never switched off by it: that would end the show, and
    // switching the roadie back on would start it again from inside itself.
    const bool roadie_holds_show = roadie && holds(*roadie, object());
    const bool flashlight_holds_show = flashlight && holds(*flashlight, object());
    if (roadie && !roadie_holds_show) roadie->set_active(false);
    if (flashlight && !flashlight_holds_show) flashlight->set_active(false);
    if (roadie) roadie->set_active(true);
    co_await rt::Wait{1.5f};
    for (int flash = 0; flash < 3; ++flash) {
        if (flashlight) flashlight->set_active(true);
        co_await rt::Wait{0.2f};
        if (flashlight && !flashlight_holds_show) flashlight->set_active(false);
        co_await rt::Wait{0.2f};
    }
}

namespace {
const rt::Registration<Roadie_Loose> registration("Roadie_Loose", [](auto& t) {
    t.field("roadie", &Roadie_Loose::roadie);
    t.field("flashlight", &Roadie_Loose::flashlight);
});
}
