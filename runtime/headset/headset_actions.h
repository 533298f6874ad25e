// The game's inputs as OpenXR actions: one action set, and for each action what it feeds in the
// VR runtime's snapshot. An input the VR interface gains is one more row here and one more
// binding in content/vr/bindings.json; the backend and the bindings file take it from the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/vr/vr.h"

namespace rt::headset {

enum class ActionKind : uint8_t { pose, boolean, value, vector2 };

/// What an action's state is written into, for each hand.
enum class Feeds : uint8_t {
    pointer_pose,  // the controller's pose (its aim: the pointer ray starts there)
    held,          // ControllerInput::held, bit `button`
    touched,       // ControllerInput::touched, bit `button`
    near_touched,  // ControllerInput::near_touched, bit `button`
    axis,          // ControllerInput::axes[axis]
    axis_pair,     // two axes: ControllerInput::axes[axis] and the one after it (x, y)
};

struct ActionRow {
    const char* name;       // the action's name, and its key in the bindings file
    const char* localized;  // what the runtime may show the player
    ActionKind kind;
    Feeds feeds;
    Button button = Button::trigger;
    Axis axis = Axis::trigger;
};

inline constexpr ActionRow action_table[] = {
    {"pose", "Pointer", ActionKind::pose, Feeds::pointer_pose},
    {"trigger", "Trigger", ActionKind::boolean, Feeds::held, Button::trigger},
    {"trigger_value", "Trigger pull", ActionKind::value, Feeds::axis, Button::trigger, Axis::trigger},
    {"trigger_touch", "Trigger touch", ActionKind::boolean, Feeds::touched, Button::trigger},
    {"trigger_near", "Finger near the trigger", ActionKind::boolean, Feeds::near_touched, Button::trigger},
    {"grip", "Grip", ActionKind::boolean, Feeds::held, Button::grip},
    {"grip_value", "Grip squeeze", ActionKind::value, Feeds::axis, Button::grip, Axis::grip},
    {"primary", "Lower face button", ActionKind::boolean, Feeds::held, Button::primary},
    {"primary_touch", "Lower face button touch", ActionKind::boolean, Feeds::touched, Button::primary},
    {"secondary", "Upper face button", ActionKind::boolean, Feeds::held, Button::secondary},
    {"secondary_touch", "Upper face button touch", ActionKind::boolean, Feeds::touched, Button::secondary},
    {"thumbstick", "Thumbstick", ActionKind::vector2, Feeds::axis_pair, Button::thumbstick, Axis::thumbstick_x},
    {"thumbstick_click", "Thumbstick click", ActionKind::boolean, Feeds::held, Button::thumbstick},
    {"thumbstick_touch", "Thumbstick touch", ActionKind::boolean, Feeds::touched, Button::thumbstick},
    {"thumbstick_near", "Thumb near the face", ActionKind::boolean, Feeds::near_touched, Button::thumbstick},
    {"back", "Back", ActionKind::boolean, Feeds::held, Button::back},
    {"menu", "Menu", ActionKind::boolean, Feeds::held, Button::menu},
    {"start", "Start", ActionKind::boolean, Feeds::held, Button::start},
    {"thumb_rest_touch", "Thumb on the rest", ActionKind::boolean, Feeds::touched, Button::thumb_rest},
    {"touchpad_touch", "Touchpad touch", ActionKind::boolean, Feeds::touched, Button::touchpad},
    {"touchpad", "Touchpad", ActionKind::vector2, Feeds::axis_pair, Button::touchpad, Axis::touchpad_x},
};
inline constexpr size_t action_count = sizeof action_table / sizeof action_table[0];

/// The row of `name`, or action_count when there is none.
constexpr size_t find_action(std::string_view name) {
    for (size_t i = 0; i < action_count; ++i)
        if (name == action_table[i].name) return i;
    return action_count;
}

}  // namespace rt::headset
