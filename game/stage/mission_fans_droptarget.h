// The fan mission's drop targets: Mission_Fans_Droptarget_1 and _2, under the Mission_Fans. A
// ball lights the target; its first hit in an attempt sets the mission's flag of its kind, and
// every hit tests the mission and keeps the drums going.
#pragma once

#include "game/stage/drop_target_looks.h"
#include "game/stage/mission_fans.h"

/// The shape both kinds share; a kind is the mission flag it owns.
class MissionFansDropTarget : public DropTargetLooks {
public:
    void on_start() override;
    void on_collision(const rt::Collision& collision) override;

protected:
    explicit MissionFansDropTarget(bool Mission_Fans::*flag) : flag_(flag) {}
    /// Unlit again and the mission's flag of its kind cleared.
    void setup();

private:
    rt::Ref<Mission_Fans> _mission_fans;  // on its own object or the nearest parent that has one
    bool Mission_Fans::*flag_;
};

/// Owns the mission's droptarget_1.
class Mission_Fans_Droptarget_1 : public MissionFansDropTarget {
public:
    Mission_Fans_Droptarget_1() : MissionFansDropTarget(&Mission_Fans::droptarget_1) {}
    /// On start and at every level reset.
    void setup_droptarget_1() { setup(); }
};

/// Owns the mission's droptarget_2.
class Mission_Fans_Droptarget_2 : public MissionFansDropTarget {
public:
    Mission_Fans_Droptarget_2() : MissionFansDropTarget(&Mission_Fans::droptarget_2) {}
    /// On start and at every level reset.
    void setup_droptarget_2() { setup(); }
};
