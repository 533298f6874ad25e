// A menu object that swells a little each time the pointer enters it.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"

/// Each over sets the object's local scale to 1.01 for 0.05 s and then to 1, whatever it was:
/// the object is meant to stand at scale 1. Overlapping swells run side by side, each ending by
/// setting 1.
class CursorOverReactionFX : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the object's pointer events

    void on_create() override;
    /// Subscribes the over handler; on_disable takes it off again (only over is used).
    void on_enable() override;
    void on_disable() override;

private:
    void HandleOver();
    rt::Sequence swell();

    rt::Wait _wfs;              // how long a swell lasts
    rt::Vec3 _scale_default;    // after a swell
    rt::Vec3 _scale_bigger;     // during a swell
};
