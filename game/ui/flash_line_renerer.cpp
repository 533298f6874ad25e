/*
 * Relays down, over and out from the object's own item to the Controller_Button_Pressed on the
 * main camera. The item is looked up in on_start, after the first on_enable, so subscribing runs
 * as a sequence that can wait for it.
 */
#include "game/ui/flash_line_renerer.h"

#include "game/stage/controller_button_pressed.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

// With no tagged camera, or no such component on it, the reference stays empty and the three
// handlers do nothing.
void Flash_LineRenerer::on_start() {
    m_InteractiveItem = object().get<rt::InteractiveItem>();
    rt::SceneObject* camera = rt::find_with_tag("MainCamera");
    _controllerbuttonpressed = camera ? camera->get<Controller_Button_Pressed>() : nullptr;
}

// The id is kept so that on_disable can stop this wait.
void Flash_LineRenerer::on_enable() { _subscribing = start_sequence(subscribe_when_found()); }

void Flash_LineRenerer::on_disable() {
    // A wait still under way would otherwise subscribe a disabled behaviour, and a second one
    // after the next enable.
    stop_sequence(_subscribing);
    // Disabled before the item was found, nothing has been subscribed, so there is nothing to take
    // off.
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &Flash_LineRenerer::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &Flash_LineRenerer::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &Flash_LineRenerer::HandleOut);
}

rt::Sequence Flash_LineRenerer::subscribe_when_found() {
    while (!m_InteractiveItem) co_await rt::next_frame;
    // These three must match the unsubscribes in on_disable, or a handler would outlive the
    // disable.
    m_InteractiveItem->down.subscribe(*this, &Flash_LineRenerer::HandleDown);
    m_InteractiveItem->over.subscribe(*this, &Flash_LineRenerer::HandleOver);
    m_InteractiveItem->out.subscribe(*this, &Flash_LineRenerer::HandleOut);
}

void Flash_LineRenerer::HandleDown() {
    if (_controllerbuttonpressed) _controllerbuttonpressed->controller_button_pressed_now();
}

void Flash_LineRenerer::HandleOver() {
    if (_controllerbuttonpressed) _controllerbuttonpressed->controller_is_over_ball();
}

void Flash_LineRenerer::HandleOut() {
    if (_controllerbuttonpressed) _controllerbuttonpressed->controller_is_out_ball();
}

namespace {
const rt::Registration<Flash_LineRenerer> registration("Flash_LineRenerer");
}
