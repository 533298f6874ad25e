// The drop targets of a ramp: DropTarget_1 and DropTarget_2, one of each under a Ramp. A ball
// lights the target; its first hit in an attempt sets the ramp's flag of its kind, and every hit
// tests the ramp and keeps the drums going.
#pragma once

#include "game/stage/drop_target_looks.h"
#include "game/stage/ramp.h"

/// The shape both kinds share; a kind is the ramp flag it owns.
class RampDropTarget : public DropTargetLooks {
public:
    void on_create() override;
    void on_collision(const rt::Collision& collision) override;

    /// Unlit again (arrow and material). On creation and at every level reset; the ramp clears
    /// its own flags.
    void setup_droptarget();

protected:
    explicit RampDropTarget(bool Ramp::*flag) : flag_(flag) {}

private:
    rt::Ref<Ramp> _ramp;  // on its own object or the nearest parent that has one
    bool Ramp::*flag_;
};

/// Owns the ramp's drop_target_1.
class DropTarget_1 : public RampDropTarget {
public:
    DropTarget_1() : RampDropTarget(&Ramp::drop_target_1) {}
};

/// Owns the ramp's drop_target_2.
class DropTarget_2 : public RampDropTarget {
public:
    DropTarget_2() : RampDropTarget(&Ramp::drop_target_2) {}
};
