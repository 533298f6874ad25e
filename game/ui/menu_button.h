// The menu-button pattern, written once for every menu button: listen to one InteractiveItem
// while enabled, answer the pointer over and leaving it, and carry out the button's action on a
// press. A member says only how it answers the pointer (its Feedback), which fields the scene sets
// (its Fields) and what a press does (its action).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/audio/audio_source.h"
#include "runtime/base/math.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/pointer/interactive_item.h"
#include "runtime/scene/type_registry.h"

/// How a menu button answers the pointer besides the press.
struct MenuButtonFeedback {
    bool over_and_out = true;   // false: the button hears presses only
    bool over_shows_fx = true;  // over shows fx and plays sfx before the caption turns; else only the caption
    rt::Color over_caption = rt::Color::white();
    rt::Color out_caption = rt::Color::red();  // out hides fx as well
};

/// Enabled, the button subscribes its handlers to the item's down event (and, with over and out
/// feedback, to over and out) and hides fx; disabled, it takes the same handlers off again, so
/// each stays subscribed once however often the button is enabled, and leaves fx and the
/// caption as they are. A missing fx, sfx or caption is skipped; without an item the button
/// hears nothing. The press acts at once: a scene load ends the button with its scene.
class MenuButton : public rt::Behaviour {
public:
    using Feedback = MenuButtonFeedback;
    static constexpr Feedback press_only{.over_and_out = false};

    /// The fields a member lets the scene set, always in this order.
    enum class Fields : uint8_t {
        item,              // m_InteractiveItem
        item_and_caption,  // ... and _labeltext
        all,               // m_InteractiveItem, fx, sfx, _labeltext
    };

    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the button's pointer events
    rt::Ref<rt::SceneObject> fx;                     // shown while the pointer is over the button
    rt::Ref<rt::AudioSource> sfx;                    // played from its start when the pointer enters
    rt::Ref<rt::TextLabel> _labeltext;               // the caption

    void on_enable() override;
    void on_disable() override;

    /// The registration of member type Button under `type_name`, with its `fields` and, where
    /// `operation` is given, its action as the operation of that name (the scene may call it).
    template <class Button>
    static rt::Registration<Button> registration(std::string type_name, Fields fields, const char* operation = nullptr,
                                                 void (Button::*action)() = nullptr);

protected:
    /// `action` is the member's own operation that a press calls.
    template <class Button>
    MenuButton(Feedback feedback, void (Button::*action)())
        : feedback_(feedback), action_(static_cast<Action>(action)) {
        static_assert(std::is_base_of_v<MenuButton, Button>);
    }

    /// The scene `build_index` through the loading scene: it becomes level_to_load, and the
    /// loading scene (0) replaces the current one.
    static void go_through_loading_scene(int32_t build_index);

private:
    using Action = void (MenuButton::*)();

    void HandleOver();
    void HandleOut();
    void HandleDown();

    Feedback feedback_;
    Action action_;
};

template <class Button>
rt::Registration<Button> MenuButton::registration(std::string type_name, Fields fields, const char* operation,
                                                  void (Button::*action)()) {
    return rt::Registration<Button>(std::move(type_name), [&](rt::TypeBuilder<Button>& t) {
        t.field("m_InteractiveItem", &MenuButton::m_InteractiveItem);
        if (fields == Fields::all) {
            t.field("fx", &MenuButton::fx);
            t.field("sfx", &MenuButton::sfx);
        }
        if (fields != Fields::item) t.field("_labeltext", &MenuButton::_labeltext);
        if (operation && action) t.operation(operation, action);
    });
}
