/*
 * Uses its own enabling as the reset signal, passing it to the metal multiball and to each target
 * that is set.
 */
#include "game/stage/multiball_metal_reset.h"

#include "game/stage/multiball_metal.h"
#include "game/stage/multiball_metal_target.h"
#include "runtime/scene/type_registry.h"

void MultiBall_Metal_Reset::on_enable() {
    if (_multiball_metal) _multiball_metal->MultiBall_Reset();
    // The list holds pointers to the fields, so one loop covers them all without copying a
    // reference; a field left unset is skipped.
    for (const rt::Ref<MultiBall_Metal_Target>* target : {&m, &e, &t, &a, &l, &multiball_1, &multiball_2})
        if (*target) (*target)->Reset_Target();
}

namespace {
const rt::Registration<MultiBall_Metal_Reset> registration("MultiBall_Metal_Reset", [](auto& r) {
    using R = MultiBall_Metal_Reset;
    r.field("_multiball_metal", &R::_multiball_metal);
    r.field("m", &R::m);
    r.field("e", &R::e);
    r.field("t", &R::t);
    r.field("a", &R::a);
    r.field("l", &R::l);
    r.field("multiball_1", &R::multiball_1);
    r.field("multiball_2", &R::multiball_2);
});
}  // namespace
