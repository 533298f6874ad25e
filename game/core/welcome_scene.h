// Plays the welcome video, then goes to the home scene through the loading scene.
#pragma once

#include "runtime/components/video_player.h"
#include "runtime/object/behaviour.h"

class WelcomeScene : public rt::Behaviour {
public:
    rt::Ref<rt::VideoPlayer> _videoplayer;  // the welcome video

    void on_start() override;

private:
    rt::Sequence video_sequence();
};
