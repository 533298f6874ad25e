/*
 * Starts a short scale pulse on each pointer over, listening between enable and disable.
 */
#include "game/ui/cursor_over_reaction_fx.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void CursorOverReactionFX::on_create() {
    _wfs = rt::Wait{0.05f};
    _scale_default = {1, 1, 1};
    _scale_bigger = {1.01f, 1.01f, 1.01f};
}

void CursorOverReactionFX::on_enable() {
    if (m_InteractiveItem) m_InteractiveItem->over.subscribe(*this, &CursorOverReactionFX::HandleOver);
}

void CursorOverReactionFX::on_disable() {
    if (m_InteractiveItem) m_InteractiveItem->over.unsubscribe(*this, &CursorOverReactionFX::HandleOver);
}

void CursorOverReactionFX::HandleOver() { start_sequence(swell()); }

// For two overs 0.02 s apart, the first swell sets scale 1 at 0.05 s while the second is still
// waiting; the second sets 1 again at 0.07 s.
rt::Sequence CursorOverReactionFX::swell() {
    object().set_local_scale(_scale_bigger);
    co_await _wfs;
    object().set_local_scale(_scale_default);
}

namespace {
const rt::Registration<CursorOverReactionFX> registration("CursorOverReactionFX", [](auto& t) {
    t.field("m_InteractiveItem", &CursorOverReactionFX::m_InteractiveItem);
});
}
