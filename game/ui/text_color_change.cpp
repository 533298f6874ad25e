/*
 * Finds the text label on its own object at start and lets each registered operation write one
 * fixed colour to it. A call that comes before on_start, or on an object without a label, finds
 * the reference empty and changes nothing. The last call wins, as no earlier colour is kept.
 */
#include "game/ui/text_color_change.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void TextColorChange::on_start() { _text = object().get<rt::TextLabel>(); }

void TextColorChange::TurnTextBlack() {
    if (_text) _text->color = rt::Color::black();
}

void TextColorChange::TurnTextWhite() {
    if (_text) _text->color = rt::Color::white();
}

void TextColorChange::TurnTextRed() {
    if (_text) _text->color = rt::Color::red();
}

void TextColorChange::TurnTextGrey() {
    if (_text) _text->color = rt::Color::grey();
}

namespace {
const rt::Registration<TextColorChange> registration("TextColorChange", [](auto& t) {
    t.operation("TurnTextBlack", &TextColorChange::TurnTextBlack);
    t.operation("TurnTextWhite", &TextColorChange::TurnTextWhite);
    t.operation("TurnTextRed", &TextColorChange::TurnTextRed);
    t.operation("TurnTextGrey", &TextColorChange::TurnTextGrey);
});
}
