/*
 * Decides once, on start, whether this object stays active, by comparing its layout flag with the
 * player's hand; a later change of hand is not picked up here.
 */
#include "game/stage/flipper_on_off.h"

#include "game/platform/user_handedness.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void Flipper_OnOff::on_start() {
    UserHandedness* hand = UserHandedness::Status.get();
    if (!hand) return;  // no handedness in play: keep both layouts
    // A hand that is neither leftie nor rightie passes both tests, so both layouts stay.
    if (hand->IsLeftie()) {
        if (!_is_left_flipper) object().set_active(false);
    } else if (hand->IsRightie()) {
        if (_is_left_flipper) object().set_active(false);
    }
}

namespace {
const rt::Registration<Flipper_OnOff> registration("Flipper_OnOff",
                                                   [](auto& t) { t.field("_is_left_flipper", &Flipper_OnOff::_is_left_flipper); });
}
