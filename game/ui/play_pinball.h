// A menu button that takes the player onto the pinball stage.
#pragma once

#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/pointer/interactive_item.h"

/// While the pointer is over the button its effect shows, its sound plays and the caption is
/// white; when it leaves, the effect hides and the caption turns red. A press acts at once.
class PlayPinball : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the button's pointer events
    rt::Ref<rt::SceneObject> fx;                     // shown while the pointer is over the button
    rt::Ref<rt::AudioSource> sfx;                    // played from its start when the pointer enters
    rt::Ref<rt::TextLabel> _labeltext;               // the caption

    /// Subscribes the handlers and hides fx; on_disable takes the same handlers off again, so
    /// each stays subscribed once however often the button is enabled.
    void on_enable() override;
    void on_disable() override;

    /// The pinball stage (5), through the loading scene.
    void Play_Pinball();

private:
    void HandleOver();
    void HandleOut();
    void HandleDown();
};
