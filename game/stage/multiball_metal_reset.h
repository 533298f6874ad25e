// Resets the metal multiball and its targets whenever it is enabled (a designer puts it on an
// object that the scene activates at the right moments).
#pragma once

#include "runtime/object/behaviour.h"

class Multiball_Metal;
class MultiBall_Metal_Target;

class MultiBall_Metal_Reset : public rt::Behaviour {
public:
    // Each optional.
    rt::Ref<Multiball_Metal> _multiball_metal;
    rt::Ref<MultiBall_Metal_Target> m, e, t, a, l, multiball_1, multiball_2;

    /// The metal multiball's reset, then every target's, in the order m, e, t, a, l,
    /// multiball_1, multiball_2.
    void on_enable() override;
};
