/*
 * Walks a fixed list of label references at each enable and gives every set one the same dark
 * grey, leaving the text alone.
 */
#include "game/fx/liteup_text_reset.h"

#include "runtime/scene/type_registry.h"

void Liteup_Text_Reset::on_enable() {
    // Assigned before the loop at each enable, so a value put in grey_color from outside does not
    // last.
    grey_color = {0.2f, 0.2f, 0.2f, 1};
    // Pointers to the members, so no reference is copied; a label added to the class must be added
    // here and to the registration too.
    const rt::Ref<rt::TextLabel>* const labels[] = {
        &text_to_reset_1, &text_to_reset_2,  &text_to_reset_3,  &text_to_reset_4,  &text_to_reset_5,
        &text_to_reset_6, &text_to_reset_7,  &text_to_reset_8,  &text_to_reset_9,  &text_to_reset_10,
        &text_to_reset_11, &text_to_reset_12, &text_to_reset_13};
    for (const auto* label : labels)
        if (*label) (*label)->color = grey_color;
}

namespace {
const rt::Registration<Liteup_Text_Reset> registration("Liteup_Text_Reset", [](auto& t) {
    using L = Liteup_Text_Reset;
    t.field("text_to_reset_1", &L::text_to_reset_1);
    t.field("text_to_reset_2", &L::text_to_reset_2);
    t.field("text_to_reset_3", &L::text_to_reset_3);
    t.field("text_to_reset_4", &L::text_to_reset_4);
    t.field("text_to_reset_5", &L::text_to_reset_5);
    t.field("text_to_reset_6", &L::text_to_reset_6);
    t.field("text_to_reset_7", &L::text_to_reset_7);
    t.field("text_to_reset_8", &L::text_to_reset_8);
    t.field("text_to_reset_9", &L::text_to_reset_9);
    t.field("text_to_reset_10", &L::text_to_reset_10);
    t.field("text_to_reset_11", &L::text_to_reset_11);
    t.field("text_to_reset_12", &L::text_to_reset_12);
    t.field("text_to_reset_13", &L::text_to_reset_13);
});
}  // namespace
