/*
 * Answers which hand is dominant through a single instance kept across scene loads.
 */
#include "game/platform/user_handedness.h"

#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void UserHandedness::on_create() {
    // An empty Status lets this instance take the place.
    if (Status && Status.get() != this) {
        rt::destroy(object());
        return;
    }
    Status = this;
    rt::world().keep_across_loads(object());
}

// Each method compares with a different hand value, so at most one holds for a given answer.
bool UserHandedness::IsRightie() const { return rt::vr().dominant_hand() == rt::Hand::right; }
bool UserHandedness::IsLeftie() const { return rt::vr().dominant_hand() == rt::Hand::left; }
bool UserHandedness::IsUnsopported() const { return rt::vr().dominant_hand() == rt::Hand::none; }

namespace {
const rt::Registration<UserHandedness> registration("UserHandedness");
}
