// Lives across scenes (a later copy removes its own object) and, when disabled, cleans up the
// VR integration's messenger.
#pragma once

#include "runtime/object/behaviour.h"

class MessengerHelper : public rt::Behaviour {
public:
    /// The single live instance; empty until the first one is created.
    static inline rt::Ref<MessengerHelper> instance;

    void on_create() override;
    void on_disable() override;
};
