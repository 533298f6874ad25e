// The OpenXR backend's input: the action set and its bindings, each frame's snapshot, recentering
// and the performance levels.
#include <cstring>

#include "runtime/base/log.h"
#include "runtime/headset/bindings.h"
#include "runtime/headset/openxr_vr.h"
// Last: it brings X11's macros.
#include "runtime/headset/openxr_internal.h"

namespace rt {
namespace {

using headset::action_table;
using headset::ActionKind;
using headset::Feeds;

// Each kind must map to the type whose getter read_hand calls for it, because the runtime refuses
// to read a state of another type than the action was created with.
XrActionType action_type(ActionKind kind) {
    switch (kind) {
        case ActionKind::pose: return XR_ACTION_TYPE_POSE_INPUT;
        case ActionKind::boolean: return XR_ACTION_TYPE_BOOLEAN_INPUT;
        case ActionKind::value: return XR_ACTION_TYPE_FLOAT_INPUT;
        case ActionKind::vector2: return XR_ACTION_TYPE_VECTOR2F_INPUT;
    }
    // A kind without a case above would be created as a boolean action.
    return XR_ACTION_TYPE_BOOLEAN_INPUT;
}

// Buttons whose press also counts as a touch in read_hand. Grip is left out, so a held grip never
// sets a touch by itself.
constexpr ButtonSet touchable = bit(Button::trigger) | bit(Button::primary) | bit(Button::secondary) | bit(Button::thumbstick);
// The thumb rests on one of these at a time, so read_hand folds them into the single near-touch
// bit of the thumbstick.
constexpr ButtonSet thumb_buttons = bit(Button::primary) | bit(Button::secondary) | bit(Button::thumbstick);

}  // namespace

// Runs inside begin, once the session exists. The order is fixed by OpenXR: actions are created
// first, bindings suggested next and the set attached last, since an attached set takes no more
// actions or suggestions. On false the handles made so far stay in xr_ for the destructor.
bool OpenXrVr::make_actions(const std::vector<headset::ProfileBindings>& profiles,
                            const std::vector<std::string>& extensions, std::string& error) {
    Xr& x = *xr_;
    XrActionSetCreateInfo set{XR_TYPE_ACTION_SET_CREATE_INFO};
    std::snprintf(set.actionSetName, sizeof set.actionSetName, "riffball");
    std::snprintf(set.localizedActionSetName, sizeof set.localizedActionSetName, "Riffball");
    XrResult r = xrCreateActionSet(x.instance, &set, &x.action_set);
    if (XR_FAILED(r)) {
        error = std::string("the OpenXR runtime cannot make the game's actions (xrCreateActionSet: ") + xr_result_name(r) + ")";
        return false;
    }
    // Both hand paths must be known before the loop below, as every action is created with them as
    // its subaction paths. That lets one action be read for each hand apart.
    xrStringToPath(x.instance, "/user/hand/left", &x.hands[0]);
    xrStringToPath(x.instance, "/user/hand/right", &x.hands[1]);
    for (size_t i = 0; i < headset::action_count; ++i) {
        XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
        std::snprintf(info.actionName, sizeof info.actionName, "%s", action_table[i].name);
        std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", action_table[i].localized);
        info.actionType = action_type(action_table[i].kind);
        info.countSubactionPaths = 2;
        info.subactionPaths = x.hands.data();
        if (XR_FAILED(r = xrCreateAction(x.action_set, &info, &x.actions[i]))) {
            error = std::string("the OpenXR runtime cannot make the action ") + action_table[i].name + " (" + xr_result_name(r) + ")";
            return false;
        }
    }
    int suggested = 0;
    for (const headset::ProfileBindings& p : profiles) {
        // A profile with an extension is suggested only if open enabled that extension on the
        // instance. One with an empty extension is tried on every runtime.
        if (!p.extension.empty()) {
            bool enabled = false;
            for (const std::string& e : extensions) enabled = enabled || p.extension == e;
            if (!enabled) continue;  // this runtime has no such controllers
        }
        std::vector<XrActionSuggestedBinding> bindings;
        for (const headset::Binding& b : p.bindings) {
            XrPath path = XR_NULL_PATH;
            // A path the runtime cannot parse drops this one binding, and the rest of the profile
            // is still suggested.
            if (XR_FAILED(xrStringToPath(x.instance, b.path.c_str(), &path))) continue;
            bindings.push_back({x.actions[b.action], path});
        }
        XrPath profile = XR_NULL_PATH;
        XrInteractionProfileSuggestedBinding suggestion{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        suggestion.countSuggestedBindings = static_cast<uint32_t>(bindings.size());
        // The suggestion points into `bindings`, so the vector must be complete by here and
        // outlive the suggest call.
        suggestion.suggestedBindings = bindings.data();
        if (XR_FAILED(r = xrStringToPath(x.instance, p.profile.c_str(), &profile))) {
            log_warning("headset: the interaction profile ", p.profile, " is not a path the runtime knows (", xr_result_name(r), ")");
            continue;
        }
        suggestion.interactionProfile = profile;
        // The runtime judges a profile as a whole: a single input path it does not support makes
        // it refuse all the bindings of that profile.
        r = xrSuggestInteractionProfileBindings(x.instance, &suggestion);
        if (XR_FAILED(r)) {
            // A profile or input this runtime does not know: the others still serve.
            log_warning("headset: the runtime refuses the bindings of ", p.profile, " (", xr_result_name(r),
                        "); check them in ", settings_.bindings_file.string());
            continue;
        }
        ++suggested;
    }
    // One accepted profile is enough to go on. With none, every action would stay unbound, so the
    // start fails here with a message rather than in play with dead controllers.
    if (suggested == 0) {
        error = "the OpenXR runtime takes none of the interaction profiles in " + settings_.bindings_file.string() +
                ", so no controller would work";
        return false;
    }
    XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attach.countActionSets = 1;
    attach.actionSets = &x.action_set;
    // A session takes action sets only once, so everything has to be in the set by now.
    if (XR_FAILED(r = xrAttachSessionActionSets(x.session, &attach))) {
        error = std::string("the OpenXR runtime cannot attach the game's actions (") + xr_result_name(r) + ")";
        return false;
    }
    const size_t pose = headset::find_action("pose");
    // The one pose action gives two spaces, told apart by the subaction path. read_hand locates
    // hand_spaces[0] for the left hand and hand_spaces[1] for the right.
    for (size_t h = 0; h < 2; ++h) {
        XrActionSpaceCreateInfo info{XR_TYPE_ACTION_SPACE_CREATE_INFO};
        info.action = x.actions[pose];
        info.subactionPath = x.hands[h];
        // The zeroed pose has a quaternion of length zero, which the runtime rejects; w = 1 makes
        // it the identity.
        info.poseInActionSpace.orientation.w = 1;
        if (XR_FAILED(r = xrCreateActionSpace(x.session, &info, &x.hand_spaces[h]))) {
            error = std::string("the OpenXR runtime cannot track the controllers (") + xr_result_name(r) + ")";
            return false;
        }
    }
    return true;
}

// Called from poll_events when the runtime announces a change of profile. A hand whose profile
// cannot be read is skipped, and one with no profile bound is logged as "none".
void OpenXrVr::log_current_profile() {
    Xr& x = *xr_;
    for (size_t h = 0; h < 2; ++h) {
        XrInteractionProfileState state{XR_TYPE_INTERACTION_PROFILE_STATE};
        if (XR_FAILED(xrGetCurrentInteractionProfile(x.session, x.hands[h], &state))) continue;
        char name[XR_MAX_PATH_LENGTH] = "none";
        uint32_t length = 0;
        if (state.interactionProfile != XR_NULL_PATH)
            xrPathToString(x.instance, state.interactionProfile, sizeof name, &length, name);
        log_info("headset: the ", h == 0 ? "left" : "right", " hand uses ", name);
    }
}

// Fills one frame's snapshot. Poses are predicted for the display time that begin_frame stored, so
// a frame has to begin first for fresh values. The poses in last_ outlive the call: when tracking
// drops out, the head and hands stay where they were last seen instead of jumping to the origin.
void OpenXrVr::read(VrInput& out, float) {
    Xr& x = *xr_;
    out.headset_type = settings_.headset_type;
    out.dominant_hand = settings_.hand;
    out.input_focus = x.state == XR_SESSION_STATE_FOCUSED;
    // A visible session without focus is still shown but gets no input, so there vr_focus is true
    // while input_focus is false.
    out.vr_focus = x.state == XR_SESSION_STATE_FOCUSED || x.state == XR_SESSION_STATE_VISIBLE;
    // Remembers which origin the poses of this snapshot are relative to; move_tracking_origin
    // builds on it.
    read_origin_ = origin_;
    if (phase_ != Phase::running || x.display_time == 0) {
        // No frame yet: where the head and hands were last, nothing held.
        out.head = last_.head;
        out.centre_eye_rotation = last_.head.rotation;
        // Only the pose is carried over; buttons, touches and axes fall back to their defaults, so
        // nothing stays pressed while the session is not running.
        out.left = {.pose = last_.left.pose};
        out.right = {.pose = last_.right.pose};
        out.active = 0;
        return;
    }
    XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
    const XrSpaceLocationFlags valid = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    // The old head is replaced only when both position and orientation are valid. With one of them
    // missing the whole pose is kept, never a mix of old and new.
    if (check(xrLocateSpace(x.view, x.base, x.display_time, &head), "xrLocateSpace") && (head.locationFlags & valid) == valid)
        last_.head = from_xr(head.pose);
    out.head = last_.head;
    out.centre_eye_rotation = last_.head.rotation;

    // The null subaction path makes the sync cover both hands at once. It must come before
    // read_hand, which reads the states this sync latched.
    XrActiveActionSet active_set{x.action_set, XR_NULL_PATH};
    XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
    sync.countActiveActionSets = 1;
    sync.activeActionSets = &active_set;
    // Without focus the runtime syncs nothing (XR_SESSION_NOT_FOCUSED) and every action reads inactive.
    check(xrSyncActions(x.session, &sync), "xrSyncActions");
    bool left_active = false, right_active = false;
    read_hand(0, last_.left, left_active);
    read_hand(1, last_.right, right_active);
    out.left = last_.left;
    out.right = last_.right;
    // A controller counts as active when its pose was located in this call, whatever its buttons
    // say.
    out.active = (left_active ? left_hand_controller : 0u) | (right_active ? right_hand_controller : 0u);
}

// Rebuilds the buttons and axes from nothing but leaves c.pose alone until a valid one arrives.
// `active` is only ever raised here, so the caller passes it in as false.
void OpenXrVr::read_hand(size_t hand, ControllerInput& c, bool& active) {
    Xr& x = *xr_;
    c.held = c.touched = c.near_touched = 0;
    c.axes = {};
    // Marks the axes that an active analog action supplied, so that the fallback below can tell a
    // trigger resting at 0 from a controller that has no analog trigger.
    bool valued[axis_count] = {};
    for (size_t i = 0; i < headset::action_count; ++i) {
        const headset::ActionRow& row = action_table[i];
        XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
        get.action = x.actions[i];
        get.subactionPath = x.hands[hand];
        switch (row.kind) {
            case ActionKind::boolean: {
                XrActionStateBoolean state{XR_TYPE_ACTION_STATE_BOOLEAN};
                if (!check(xrGetActionStateBoolean(x.session, &get, &state), "xrGetActionStateBoolean") || !state.isActive ||
                    !state.currentState)
                    break;
                ButtonSet& target = row.feeds == Feeds::held ? c.held : row.feeds == Feeds::touched ? c.touched : c.near_touched;
                // The bit is added rather than assigned, so several actions may feed one button
                // and any of them being down is enough.
                target |= bit(row.button);
                break;
            }
            case ActionKind::value: {
                XrActionStateFloat state{XR_TYPE_ACTION_STATE_FLOAT};
                if (!check(xrGetActionStateFloat(x.session, &get, &state), "xrGetActionStateFloat") || !state.isActive) break;
                c.axes[static_cast<size_t>(row.axis)] = state.currentState;
                valued[static_cast<size_t>(row.axis)] = true;
                break;
            }
            case ActionKind::vector2: {
                XrActionStateVector2f state{XR_TYPE_ACTION_STATE_VECTOR2F};
                if (!check(xrGetActionStateVector2f(x.session, &get, &state), "xrGetActionStateVector2f") || !state.isActive) break;
                // A vector fills two neighbouring entries, x at the row's axis and y at the next
                // one, so the Axis order must keep each such pair together.
                c.axes[static_cast<size_t>(row.axis)] = state.currentState.x;
                c.axes[static_cast<size_t>(row.axis) + 1] = state.currentState.y;
                break;
            }
            case ActionKind::pose: {
                XrActionStatePose state{XR_TYPE_ACTION_STATE_POSE};
                if (!check(xrGetActionStatePose(x.session, &get, &state), "xrGetActionStatePose") || !state.isActive) break;
                XrSpaceLocation where{XR_TYPE_SPACE_LOCATION};
                const XrSpaceLocationFlags valid = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
                // An active action is not enough: the controller may be switched on but out of
                // sight. Without a full pose the hand keeps its last one and is not reported
                // active.
                if (check(xrLocateSpace(x.hand_spaces[hand], x.base, x.display_time, &where), "xrLocateSpace") &&
                    (where.locationFlags & valid) == valid) {
                    c.pose = from_xr(where.pose);
                    active = true;
                }
                break;
            }
        }
    }
    // Controllers without the analog inputs or the touch sensors: a press is a full pull and a
    // touch, and a touch is a finger near.
    for (const Axis a : {Axis::trigger, Axis::grip}) {
        const Button b = a == Axis::trigger ? Button::trigger : Button::grip;
        // For a controller with only a click on the trigger, held gives an axis of 1. Where the
        // analog value is present, say 0.6 with the click already set, 0.6 stands.
        if (!valued[static_cast<size_t>(a)] && (c.held & bit(b))) c.axes[static_cast<size_t>(a)] = 1;
    }
    // The order matters from here: held feeds touched, and touched then feeds near_touched. A held
    // primary button ends up touched, and near-touched through the thumbstick bit.
    c.touched |= c.held & touchable;
    if (c.touched & bit(Button::trigger)) c.near_touched |= bit(Button::trigger);
    if (c.touched & thumb_buttons) c.near_touched |= bit(Button::thumbstick);
}

void OpenXrVr::move_tracking_origin(VrPose origin) {
    // `origin` is in the space of the poses delivered last; the new space is made in the local one.
    const VrPose& from = read_origin_;
    // Composed from read_origin_ and not from origin_, so two calls between reads do not add up:
    // the later one replaces the earlier. With unrotated poses read at origin (1, 0, 0), a move by
    // (0, 0, 2) gives (1, 0, 2), however often it is repeated before the next read.
    origin_ = {from.position + from.rotation * origin.position, normalize(from.rotation * origin.rotation)};
    make_base_space();
}

void OpenXrVr::set_performance_levels(int32_t cpu, int32_t gpu) {
    Xr& x = *xr_;
    // The function pointer is set in begin only when the performance extension was enabled;
    // without it the request is dropped.
    if (!x.set_performance_level) return;
    // Levels outside 0 to 3 are clamped to the ends: 2 gives sustained high, and 3 or 7 both give
    // boost.
    auto level = [](int32_t l) {
        return l <= 0 ? XR_PERF_SETTINGS_LEVEL_POWER_SAVINGS_EXT
               : l == 1 ? XR_PERF_SETTINGS_LEVEL_SUSTAINED_LOW_EXT
               : l == 2 ? XR_PERF_SETTINGS_LEVEL_SUSTAINED_HIGH_EXT
                        : XR_PERF_SETTINGS_LEVEL_BOOST_EXT;
    };
    // -1: not asked for yet. Each domain is told only when its level changes.
    if (cpu >= 0 && cpu != x.cpu_level) {
        // The level is stored before the call, so a runtime that refuses it is not asked again for
        // the same level each time.
        x.cpu_level = cpu;
        check(x.set_performance_level(x.session, XR_PERF_SETTINGS_DOMAIN_CPU_EXT, level(cpu)), "xrPerfSettingsSetPerformanceLevelEXT");
    }
    if (gpu >= 0 && gpu != x.gpu_level) {
        x.gpu_level = gpu;
        check(x.set_performance_level(x.session, XR_PERF_SETTINGS_DOMAIN_GPU_EXT, level(gpu)), "xrPerfSettingsSetPerformanceLevelEXT");
    }
}

}  // namespace rt
