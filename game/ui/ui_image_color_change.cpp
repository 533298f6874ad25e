/*
 * Looks up the image on its own object at start and gives each registered operation one fixed
 * colour to write. With no image there the reference stays empty and the operations change
 * nothing; the last call decides the colour.
 */
#include "game/ui/ui_image_color_change.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void UI_ImageColorChange::on_start() { ui_image = object().get<rt::Image>(); }

void UI_ImageColorChange::TurnImage_White() {
    if (ui_image) ui_image->color = rt::Color::white();
}

void UI_ImageColorChange::TurnImage_Grey() {
    if (ui_image) ui_image->color = rt::Color::grey();
}

void UI_ImageColorChange::TurnImage_Black() {
    if (ui_image) ui_image->color = rt::Color::black();
}

namespace {
const rt::Registration<UI_ImageColorChange> registration("UI_ImageColorChange", [](auto& t) {
    t.operation("TurnImage_White", &UI_ImageColorChange::TurnImage_White);
    t.operation("TurnImage_Grey", &UI_ImageColorChange::TurnImage_Grey);
    t.operation("TurnImage_Black", &UI_ImageColorChange::TurnImage_Black);
});
}
