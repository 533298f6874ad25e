// The player's dominant hand. One instance lives across scenes; a later copy removes itself.
#pragma once

#include "runtime/object/behaviour.h"

class UserHandedness : public rt::Behaviour {
public:
    /// The single live instance; empty until the first one is created.
    static inline rt::Ref<UserHandedness> Status;

    void on_create() override;

    // Each asks the VR runtime afresh.
    bool IsRightie() const;
    bool IsLeftie() const;
    bool IsUnsopported() const;
};
