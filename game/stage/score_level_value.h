// The level display: loads the saved level on creation and raises, shows and saves it once per
// won level, then has the statistics link reconcile it with the online service and asks for the
// reached achievements.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class SkyboardLogin;
class Visor_Achievements;

class Score_Level_Value : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> level_value_text_label;  // may be absent
    rt::Ref<Visor_Achievements> _visor_achievements;

    void on_create() override;
    /// Once per won level: level + 1, shown, saved under "level" at once, told to the event
    /// stream ({"event":"level_up","level":3}), reconciled online, achievements asked for.
    void level_increase();

private:
    rt::Ref<SkyboardLogin> _skyboardlogin;  // on the object tagged "skyboard"; may be absent
};
