// The test runtime's actions: the game's action sets and actions, the bindings it suggests, and
// their states from the scripted inputs of the one interaction profile the runtime "has" (the
// script's "profile"). Bindings of other profiles are kept but bind nothing.
#include <cstring>

#include "tools/test_xr_runtime/test_runtime.h"

namespace testxr {
namespace {

// Handles here are plain object pointers, and the calls build on each other in order. Sets and
// actions are created on the instance, suggest_bindings stores which input path drives which
// action, and attach_action_sets closes the sets and lets bind_actions turn the matching profile's
// paths into indexes into the script's inputs. After that each successful sync rewrites the stored
// states from those inputs, and the state getters report what it left. input_pose takes the active
// flag from the last sync but the pose straight from the script's inputs.
Session* session_of(XrSession handle) {
    Instance* in = instance();
    auto* s = reinterpret_cast<Session*>(handle);
    return in && s && in->session == s ? s : nullptr;
}

// Whether the input at `path` belongs to the subaction (a hand), or any when it is none.
bool under(const Instance& in, const std::string& path, XrPath subaction) {
    // "/user/hand/left" covers "/user/hand/left/input/x" but not "/user/hand/lefty/x", because the
    // character after the prefix must be a slash. The strict size test comes first so that this
    // character exists.
    if (subaction == XR_NULL_PATH) return true;
    const std::string* prefix = text_of(in, subaction);
    return prefix && path.size() > prefix->size() && path.compare(0, prefix->size(), *prefix) == 0 && path[prefix->size()] == '/';
}

// Index of a subaction's state. With two hands there are three states: the hands are 0 and 1, no
// subaction gives 2, the extra state over all inputs, and a path the action was not created with
// gives 3. That last value equals states.size(), so callers must check the range before they
// index.
size_t slot(const Action& a, XrPath subaction) {
    for (size_t i = 0; i < a.subactions.size(); ++i)
        if (a.subactions[i] == subaction) return i;
    return subaction == XR_NULL_PATH ? a.subactions.size() : a.states.size();
}

// Guesses the kind of an input the script does not describe from the end of its path. A path with
// none of the known endings, such as one ending in "/thumbstick", counts as a two-axis input.
Input::Kind kind_of_path(const std::string& path) {
    auto ends = [&](const char* end) {
        const size_t n = std::strlen(end);
        // The size test keeps the subtraction from wrapping round when the path is shorter than
        // the ending.
        return path.size() >= n && path.compare(path.size() - n, n, end) == 0;
    };
    if (ends("/pose")) return Input::pose;
    if (ends("/click") || ends("/touch") || ends("/value") || ends("/force")) return Input::scalar;
    return Input::vector2;
}

}  // namespace

XrResult XRAPI_CALL create_action_set(XrInstance handle, const XrActionSetCreateInfo* info, XrActionSet* out) {
    Instance* in = instance();
    if (!in || reinterpret_cast<Instance*>(handle) != in || !info || !out) return XR_ERROR_HANDLE_INVALID;
    // The name is a fixed array inside the struct, so an empty name shows as a zero first
    // character, not as a null pointer.
    if (info->actionSetName[0] == '\0') return XR_ERROR_NAME_INVALID;
    auto set = std::make_unique<ActionSet>();
    set->name = info->actionSetName;
    set->instance = in;
    *out = reinterpret_cast<XrActionSet>(set.get());
    // Moving the pointer into the list does not move the set itself, so the handle given out above
    // stays good.
    in->sets.push_back(std::move(set));
    return XR_SUCCESS;
}

// Destroying removes nothing: the set stays in the instance's list, so the actions and suggestions
// that point to it keep a live target.
XrResult XRAPI_CALL destroy_action_set(XrActionSet handle) { return handle ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID; }

XrResult XRAPI_CALL create_action(XrActionSet handle, const XrActionCreateInfo* info, XrAction* out) {
    Instance* in = instance();
    auto* set = reinterpret_cast<ActionSet*>(handle);
    if (!in || !set || !info || !out) return XR_ERROR_HANDLE_INVALID;
    // Attaching closes a set, since bind_actions has by then worked out what each action reads.
    if (set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    if (info->actionName[0] == '\0') return XR_ERROR_NAME_INVALID;
    // Names must be unique within one set; two sets may each have an action of the same name.
    for (const auto& a : in->actions)
        if (a->set == set && a->name == info->actionName) return XR_ERROR_NAME_DUPLICATED;
    auto action = std::make_unique<Action>();
    action->set = set;
    action->name = info->actionName;
    action->type = info->actionType;
    action->subactions.assign(info->subactionPaths, info->subactionPaths + info->countSubactionPaths);
    // One state for each subaction plus a last one for queries without a subaction. slot and sync
    // both count on this layout.
    action->states.resize(action->subactions.size() + 1);
    *out = reinterpret_cast<XrAction>(action.get());
    in->actions.push_back(std::move(action));
    return XR_SUCCESS;
}

// As with sets, the action stays in the instance's list, because suggestions and action spaces
// hold raw pointers to it.
XrResult XRAPI_CALL destroy_action(XrAction handle) { return handle ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID; }

// Checks the whole list into a local suggestion before it stores anything, so a call that fails
// halfway leaves the earlier suggestion for that profile as it was.
XrResult XRAPI_CALL suggest_bindings(XrInstance handle, const XrInteractionProfileSuggestedBinding* info) {
    Instance* in = instance();
    if (!in || reinterpret_cast<Instance*>(handle) != in || !info) return XR_ERROR_HANDLE_INVALID;
    const std::string* profile = text_of(*in, info->interactionProfile);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    if (!profile || profile->rfind("/interaction_profiles/", 0) != 0) return XR_ERROR_PATH_UNSUPPORTED;
    Instance::Suggestion suggestion{info->interactionProfile, {}};
    for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
        const XrActionSuggestedBinding& b = info->suggestedBindings[i];
        const std::string* path = text_of(*in, b.binding);
        // Refusing unknown paths here is what lets bind_actions use the text of a stored binding
        // without a null check.
        if (!path || path->rfind("/user/", 0) != 0) return XR_ERROR_PATH_UNSUPPORTED;
        auto* action = reinterpret_cast<Action*>(b.action);
        if (action->set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        suggestion.bindings.emplace_back(action, b.binding);
    }
    // A later suggestion for the same profile replaces the earlier one.
    for (Instance::Suggestion& known : in->suggestions)
        if (known.profile == suggestion.profile) {
            known = std::move(suggestion);
            return XR_SUCCESS;
        }
    in->suggestions.push_back(std::move(suggestion));
    return XR_SUCCESS;
}

// Works out the bindings afresh from the stored suggestions. It leaves current_profile null when
// none of them is for the script's profile, and then no action has an input.
void bind_actions(Session& s) {
    Instance& in = *s.instance;
    s.current_profile = XR_NULL_PATH;
    const Instance::Suggestion* chosen = nullptr;
    for (const Instance::Suggestion& sug : in.suggestions)
        if (const std::string* name = text_of(in, sug.profile); name && *name == in.script.profile) chosen = &sug;
    // Old indexes must go first, or a second attach would add each input to its action again.
    for (auto& a : in.actions) a->bound.clear();
    if (!chosen) {
        report(in, R"({"event":"profile","profile":null,"bindings":0})");
        return;
    }
    s.current_profile = chosen->profile;
    for (const auto& [action, path] : chosen->bindings) {
        const std::string& text = *text_of(in, path);
        size_t index = 0;
        while (index < in.script.inputs.size() && in.script.inputs[index].path != text) ++index;
        // A bound path the script does not mention still gets an input, so the action can become
        // active and merely reports that input's starting values.
        if (index == in.script.inputs.size()) {
            Input input;
            input.path = text;
            input.kind = kind_of_path(text);
            in.script.inputs.push_back(input);
        }
        // An index, not a pointer: the list of inputs can grow later in this very loop, and
        // growing would leave pointers into it dangling.
        action->bound.push_back(index);
    }
    report(in, R"({"event":"profile","profile":"%s","bindings":%zu})", in.script.profile.c_str(), chosen->bindings.size());
}

XrResult XRAPI_CALL attach_action_sets(XrSession handle, const XrSessionActionSetsAttachInfo* info) {
    Session* s = session_of(handle);
    if (!s || !info) return XR_ERROR_HANDLE_INVALID;
    for (uint32_t i = 0; i < info->countActionSets; ++i) {
        auto* set = reinterpret_cast<ActionSet*>(info->actionSets[i]);
        if (set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        set->attached = true;
    }
    // Binding covers the actions of the whole instance, whichever sets were named in this call;
    // sync later leaves out the sets that are not active.
    bind_actions(*s);
    return XR_SUCCESS;
}

// The top-level path is ignored: both hands get the same answer, since one profile holds for the
// whole session.
XrResult XRAPI_CALL current_profile(XrSession handle, XrPath, XrInteractionProfileState* out) {
    Session* s = session_of(handle);
    if (!s || !out) return XR_ERROR_HANDLE_INVALID;
    out->interactionProfile = s->current_profile;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL sync(XrSession handle, const XrActionsSyncInfo* info) {
    Session* s = session_of(handle);
    if (!s || !info) return XR_ERROR_HANDLE_INVALID;
    Instance& in = *s->instance;
    if (in.lost) return XR_ERROR_INSTANCE_LOST;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // The profile is settled at attach, but the game is told of it at its first successful sync,
    // once per session. With no matching profile there is no event.
    if (!s->profile_announced && s->current_profile != XR_NULL_PATH) {
        s->profile_announced = true;
        XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
        auto& changed = reinterpret_cast<XrEventDataInteractionProfileChanged&>(event);
        changed.type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
        changed.session = handle;
        queue_event(in, event);
    }
    // Without focus the loop below still runs, so that states go inactive instead of keeping their
    // last values.
    const bool focused = s->state == XR_SESSION_STATE_FOCUSED;
    for (auto& a : in.actions) {
        bool synced = false;
        for (uint32_t i = 0; i < info->countActiveActionSets; ++i)
            synced = synced || reinterpret_cast<ActionSet*>(info->activeActionSets[i].actionSet) == a->set;
        for (size_t j = 0; j < a->states.size(); ++j) {
            Action::State& st = a->states[j];
            // The state past the last subaction has no path, and under then accepts all of the
            // action's inputs.
            const XrPath sub = j < a->subactions.size() ? a->subactions[j] : XR_NULL_PATH;
            Action::State now;
            if (focused && synced) {
                for (size_t index : a->bound) {
                    const Input& input = in.script.inputs[index];
                    if (!under(in, input.path, sub)) continue;
                    now.active = true;
                    // Several inputs on one action: the largest scalar wins, so 0.2 and 0.7 give
                    // 0.7. For sticks the first one off centre wins.
                    if (input.kind == Input::scalar) now.value = std::max(now.value, input.value);
                    if (input.kind == Input::vector2 && now.stick.x == 0 && now.stick.y == 0) now.stick = input.stick;
                }
                // Booleans are cut to 0 or 1 before the comparison below, so a trigger going from
                // 0.6 to 0.9 does not count as a change.
                if (a->type == XR_ACTION_TYPE_BOOLEAN_INPUT) now.value = now.value > 0.5f ? 1.0f : 0.0f;
            }
            // A change needs the action active both before and now. Gaining or losing focus is
            // therefore not reported as a press or release, even when the value differs.
            now.changed = now.active && st.active && (now.value != st.value || now.stick.x != st.stick.x || now.stick.y != st.stick.y);
            // The old time is carried over because the whole state is replaced on the next line.
            now.changed_at = now.changed ? s->display_time : st.changed_at;
            st = now;
        }
    }
    return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

namespace {
// Common checks of the four getters. It hands back the state through st, and null for a bad
// session, a missing argument, an action of another type or an unknown subaction; the getters turn
// all of these into one validation error.
template <class Out>
Action* state_of(XrSession handle, const XrActionStateGetInfo* info, Out* out, XrActionType type, Action::State*& st) {
    Session* s = session_of(handle);
    if (!s || !info || !out || !info->action) return nullptr;
    auto* a = reinterpret_cast<Action*>(info->action);
    if (a->type != type) return nullptr;
    const size_t j = slot(*a, info->subactionPath);
    if (j >= a->states.size()) return nullptr;
    st = &a->states[j];
    return a;
}
}  // namespace

XrResult XRAPI_CALL state_boolean(XrSession handle, const XrActionStateGetInfo* info, XrActionStateBoolean* out) {
    Action::State* st = nullptr;
    if (!state_of(handle, info, out, XR_ACTION_TYPE_BOOLEAN_INPUT, st)) return XR_ERROR_VALIDATION_FAILURE;
    out->currentState = st->value > 0.5f ? XR_TRUE : XR_FALSE;
    out->isActive = st->active ? XR_TRUE : XR_FALSE;
    out->changedSinceLastSync = st->changed ? XR_TRUE : XR_FALSE;
    out->lastChangeTime = st->changed_at;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL state_float(XrSession handle, const XrActionStateGetInfo* info, XrActionStateFloat* out) {
    Action::State* st = nullptr;
    if (!state_of(handle, info, out, XR_ACTION_TYPE_FLOAT_INPUT, st)) return XR_ERROR_VALIDATION_FAILURE;
    out->currentState = st->value;
    out->isActive = st->active ? XR_TRUE : XR_FALSE;
    out->changedSinceLastSync = st->changed ? XR_TRUE : XR_FALSE;
    out->lastChangeTime = st->changed_at;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL state_vector2(XrSession handle, const XrActionStateGetInfo* info, XrActionStateVector2f* out) {
    Action::State* st = nullptr;
    if (!state_of(handle, info, out, XR_ACTION_TYPE_VECTOR2F_INPUT, st)) return XR_ERROR_VALIDATION_FAILURE;
    out->currentState = st->stick;
    out->isActive = st->active ? XR_TRUE : XR_FALSE;
    out->changedSinceLastSync = st->changed ? XR_TRUE : XR_FALSE;
    out->lastChangeTime = st->changed_at;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL state_pose(XrSession handle, const XrActionStateGetInfo* info, XrActionStatePose* out) {
    Action::State* st = nullptr;
    if (!state_of(handle, info, out, XR_ACTION_TYPE_POSE_INPUT, st)) return XR_ERROR_VALIDATION_FAILURE;
    out->isActive = st->active ? XR_TRUE : XR_FALSE;
    return XR_SUCCESS;
}

// Used by place for action spaces. The first tracked pose input under the subaction wins; out is
// untouched when the result is false.
bool input_pose(const Session& s, const Action& a, XrPath subaction, XrPosef& out) {
    const size_t j = slot(a, subaction);
    // The last sync must have found the action active, so a hand also stops being located once the
    // session has synced without focus.
    if (j >= a.states.size() || !a.states[j].active) return false;
    const Instance& in = *s.instance;
    for (size_t index : a.bound) {
        const Input& input = in.script.inputs[index];
        if (input.kind == Input::pose && input.tracked && under(in, input.path, subaction)) {
            out = input.where;
            return true;
        }
    }
    return false;
}

}  // namespace testxr
