/*
 * Gives both target kinds one hit and reset routine; they differ only in the Mission_Fans flag
 * that flag_ points to. A ball's hit lights the target, sets that flag if it was clear, and then
 * has the mission test both flags.
 */
#include "game/stage/mission_fans_droptarget.h"

#include "runtime/base/log.h"

void MissionFansDropTarget::on_start() {
    take_renderer_and_managers();
    _mission_fans = object().get_in_parents<Mission_Fans>();
    if (!_mission_fans)
        rt::log_warning("fan mission drop target '", object().name(),
                        "' has no Mission_Fans on it or above it: it completes nothing");
    // Comes after the parent search, because setup clears the flag through _mission_fans.
    setup();
}

void MissionFansDropTarget::setup() {
    show_unlit();
    if (_mission_fans) _mission_fans.get()->*flag_ = false;
}

void MissionFansDropTarget::on_collision(const rt::Collision& collision) {
    if (!by_a_ball(collision)) return;
    show_lit();
    Mission_Fans* mission = _mission_fans.get();
    // The flag also marks the first hit: later hits in the attempt skip the bell and the
    // explosion.
    if (mission && !(mission->*flag_)) {
        first_hit_bell();
        first_hit_explosion();
        mission->*flag_ = true;
    }
    // Runs after the flag is set, so the hit that sets the second flag completes the mission
    // itself.
    if (mission) mission->test_mission_fans_complete();
    add_drums_time();
}

namespace {
void operations_1(rt::TypeBuilder<Mission_Fans_Droptarget_1>& t) {
    t.operation("setup_droptarget_1", &Mission_Fans_Droptarget_1::setup_droptarget_1);
}
void operations_2(rt::TypeBuilder<Mission_Fans_Droptarget_2>& t) {
    t.operation("setup_droptarget_2", &Mission_Fans_Droptarget_2::setup_droptarget_2);
}
const auto registration_1 =
    DropTargetLooks::registration<Mission_Fans_Droptarget_1>("Mission_Fans_Droptarget_1", operations_1);
const auto registration_2 =
    DropTargetLooks::registration<Mission_Fans_Droptarget_2>("Mission_Fans_Droptarget_2", operations_2);
}  // namespace
