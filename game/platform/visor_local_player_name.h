// Writes the player's platform user name on its own text label once the user request has
// answered ("error" when it failed).
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Visor_LocalPlayerName : public rt::Behaviour {
public:
    void on_create() override;
    /// Starts Get_player_name, which looks at once and then once a frame, for as long as the
    /// request has not answered (or no avatars' owner exists).
    void on_start() override;

private:
    rt::Sequence Get_player_name();

    rt::Ref<rt::TextLabel> playername_label_private;
};
