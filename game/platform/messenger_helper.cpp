/*
 * Keeps one instance through scene loads and ties the messenger's clean-up to its being disabled.
 */
#include "game/platform/messenger_helper.h"

#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void MessengerHelper::on_create() {
    if (instance && instance.get() != this) {
        rt::destroy(object());
        // A later copy stops here, leaving the first instance registered.
        return;
    }
    instance = this;
    rt::world().keep_across_loads(object());
}

void MessengerHelper::on_disable() { rt::vr().clean_up_messenger(); }

namespace {
const rt::Registration<MessengerHelper> registration("MessengerHelper");
}
