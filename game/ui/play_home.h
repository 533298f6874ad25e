// A menu button that takes the player back to the home scene.
#pragma once

#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/pointer/interactive_item.h"

/// The caption is white while the pointer is over the button and red once it leaves; a press
/// goes home at once. A button that sets an effect and a sound (the stage's HOME, dressed like
/// the home menu's buttons) also shows the effect and plays the sound while the pointer is over
/// it; without them it gives the caption colours alone.
class PlayHome : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the button's pointer events
    rt::Ref<rt::SceneObject> fx;                     // may be unset: shown while the pointer is over the button
    rt::Ref<rt::AudioSource> sfx;                    // may be unset: played from its start when the pointer enters
    rt::Ref<rt::TextLabel> _labeltext;               // the caption

    /// Subscribes the handlers and hides fx; on_disable takes the same handlers off again, so
    /// each stays subscribed once however often the button is enabled.
    void on_enable() override;
    void on_disable() override;

    /// The home scene (2), through the loading scene.
    void Play_Home();

private:
    void HandleOver();
    void HandleOut();
    void HandleDown();
};
