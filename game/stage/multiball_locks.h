// The multiball's triggers on the table: the two locks, which only the main ball makes, and the
// release trigger, through which the main ball frees the extra balls before their 5 s are up.
#pragma once

#include "runtime/object/behaviour.h"

class Multiball;

/// On lock 1's trigger, under the housing it hides once made.
class Multiball_Lock_1 : public rt::Behaviour {
public:
    void on_create() override;
    void on_trigger_enter(rt::Collider& other) override;

private:
    rt::Ref<Multiball> _multiball;
};

/// On lock 2's trigger; it also puts the extra balls' holder back before the lock counts.
class Multiball_Lock_2 : public rt::Behaviour {
public:
    void on_create() override;
    void on_trigger_enter(rt::Collider& other) override;

private:
    rt::Ref<Multiball> _multiball;
};

/// On a trigger of the table: the main ball in it releases the extra balls.
class Multiball_Collider : public rt::Behaviour {
public:
    void on_start() override;
    void on_trigger_enter(rt::Collider& other) override;

private:
    rt::Ref<Multiball> _multiball;
};
