/*
 * Sets the label's colour at each enable; no disable handler here puts the earlier colour back.
 */
#include "game/fx/liteup_text.h"

#include "runtime/scene/type_registry.h"

void Liteup_Text::on_enable() {
    if (text_to_liteup) text_to_liteup->color = rt::Color::white();
}

namespace {
const rt::Registration<Liteup_Text> registration("Liteup_Text", [](auto& t) {
    t.field("text_to_liteup", &Liteup_Text::text_to_liteup);
});
}  // namespace
