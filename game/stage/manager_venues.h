// Stage manager: shows one of three venue set-ups at a time and steps to the next.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Manager_Venues : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> venue_01, venue_02, venue_03;
    bool venue_01_isactive = false;
    bool venue_02_isactive = false;
    bool venue_03_isactive = false;

    /// Shows venue 1 only.
    void on_start() override;
    /// 1 -> 2 -> 3 -> 1; with none shown, nothing.
    void Venue_change();

private:
    void show(bool v1, bool v2, bool v3);
};
