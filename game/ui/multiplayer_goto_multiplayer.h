// A menu button that takes the player to the multiplayer room.
#pragma once

#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/pointer/interactive_item.h"

/// Quieter than the other buttons: the pointer over it only turns the caption red (no effect, no
/// sound); leaving hides the effect and turns the caption black. A press acts at once.
class Multiplayer_GotoMultiplayer : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the button's pointer events
    rt::Ref<rt::SceneObject> fx;                     // hidden on enable and on out; never shown here
    rt::Ref<rt::AudioSource> sfx;                    // set in the scene, never played
    rt::Ref<rt::TextLabel> _labeltext;               // the caption

    /// Subscribes the handlers and hides fx; on_disable takes the same handlers off again, so
    /// each stays subscribed once however often the button is enabled.
    void on_enable() override;
    void on_disable() override;

    /// The multiplayer scene (11), through the loading scene.
    void changeto_multiplayer_scene();

private:
    void HandleOver();
    void HandleOut();
    void HandleDown();
};
