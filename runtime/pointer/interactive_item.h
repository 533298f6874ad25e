// The pointer's target: the engine component that raises the pointer events of its object.
#pragma once

#include "runtime/object/component.h"
#include "runtime/pointer/pointer_event.h"

namespace rt {

/// Makes an object, with its children's colliders, a target of the pointer. When and in what
/// order its events are raised: runtime/pointer/pointer.h.
class InteractiveItem : public Component {
public:
    PointerEvent over;
    PointerEvent out;
    PointerEvent down;
    PointerEvent click;
    bool is_over() const { return is_over_; }

    void on_deactivated() override;

private:
    friend class PointerLayer;
    bool is_over_ = false;
};

}  // namespace rt
