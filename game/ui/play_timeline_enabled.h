// Restarts a timeline from its beginning whenever its object is enabled.
#pragma once

#include "runtime/components/timeline_player.h"
#include "runtime/object/behaviour.h"

/// Every enable sets `_timeline` to time 0 and plays it. Without a timeline it does nothing.
class Play_Timeline_Enabled : public rt::Behaviour {
public:
    rt::Ref<rt::TimelinePlayer> _timeline;  // the timeline to restart

    void on_enable() override;
};
