// The test OpenXR runtime's state (internal): one instance with its headset, one session, the
// script that moves the head and presses the buttons, and the report of what the game did.
#pragma once

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testxr {

// --- The script (script.cpp) ---

/// A scripted input of the controllers, by its full path (/user/hand/right/input/select/click).
struct Input {
    enum Kind : uint8_t { scalar, vector2, pose } kind = scalar;
    std::string path;
    float value = 0;         // buttons 0 or 1, triggers 0 to 1
    XrVector2f stick{};
    XrPosef where{};         // in the tracking system's space
    bool tracked = false;    // a pose input the script has placed
};

/// What happens when the game waits for frame `frame` (its xrWaitFrame calls counted from 0).
struct Step {
    uint64_t frame = 0;
    XrSessionState target = XR_SESSION_STATE_UNKNOWN;  // focused, visible or synchronized; unknown: no change
    bool exit = false;           // the runtime ends the session
    bool lose_instance = false;  // the runtime goes away
    bool recenter = false;       // the runtime recenters its local space on the head
    uint32_t late = 0;           // the frame misses this many refreshes: its display time comes later
    bool has_head = false;
    XrPosef head{};
    std::vector<std::pair<size_t, Input>> inputs;  // index into Script::inputs, new value
    std::string capture;         // write the eyes' images as <capture>_left.png and _right.png
};

struct Script {
    std::filesystem::path dir;     // files named in the script are relative to its folder
    double refresh_rate = 90;
    bool real_time = false;        // xrWaitFrame sleeps until the display time, like a display
    uint32_t width = 320, height = 320;  // recommended size of an eye's image
    std::array<float, 4> fov{-45, 45, 45, -45};  // degrees: left, right, up, down
    float ipd = 0.064f;
    std::string profile = "/interaction_profiles/khr/simple_controller";  // the controllers in the hands
    bool headset = true;           // false: xrGetSystem finds none
    XrPosef head{};                // until a step moves it
    std::vector<Input> inputs;
    std::vector<Step> steps;       // in frame order
    std::filesystem::path report;  // JSON lines of what the game did; empty: none
};

/// Reads the script named by $RIFFBALL_TEST_XR_SCRIPT (defaults without it). False with `error`.
bool load_script(Script& out, std::string& error);

// --- The objects ---

struct Instance;
struct Session;

struct ActionSet {
    std::string name;
    Instance* instance = nullptr;
    bool attached = false;
};

struct Action {
    ActionSet* set = nullptr;
    std::string name;
    XrActionType type = XR_ACTION_TYPE_BOOLEAN_INPUT;
    std::vector<XrPath> subactions;
    std::vector<size_t> bound;  // inputs bound under the current interaction profile
    // The state as of the last sync, per subaction (and [0] for all of them when none).
    struct State {
        float value = 0;
        XrVector2f stick{};
        bool active = false;
        bool changed = false;
        XrTime changed_at = 0;
    };
    std::vector<State> states;  // subactions.size() + 1: the last is for XR_NULL_PATH
};

struct Space {
    Session* session = nullptr;
    XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_LOCAL;
    Action* action = nullptr;  // an action space when set
    XrPath subaction = XR_NULL_PATH;
    XrPosef offset{};
};

struct Swapchain {
    Session* session = nullptr;
    uint32_t width = 0, height = 0;
    int64_t format = 0;
    std::array<GLuint, 3> textures{};
    uint32_t next = 0;
    int acquired = -1;   // an image acquired and not yet released
    bool waited = false;
    int released = -1;   // the image released last: what a layer shows
};

struct Session {
    Instance* instance = nullptr;
    XrSessionState state = XR_SESSION_STATE_IDLE;
    XrSessionState target = XR_SESSION_STATE_FOCUSED;
    bool running = false;
    bool exit_requested = false;
    uint64_t frames_waited = 0;   // xrWaitFrame calls
    uint64_t missed = 0;          // refreshes missed so far
    bool frame_waited = false;    // waited and not yet begun
    bool frame_begun = false;
    XrTime display_time = 0;      // of the frame waited for last
    std::chrono::steady_clock::time_point started;
    XrPosef local_origin{};       // the local space in the tracking system's space
    XrPath current_profile = XR_NULL_PATH;
    bool profile_announced = false;
    std::vector<Space*> spaces;
    std::vector<Swapchain*> swapchains;
};

struct Instance {
    Script script;
    std::vector<std::string> paths;  // XrPath n is paths[n - 1]
    std::vector<std::unique_ptr<ActionSet>> sets;
    std::vector<std::unique_ptr<Action>> actions;
    struct Suggestion {
        XrPath profile;
        std::vector<std::pair<Action*, XrPath>> bindings;
    };
    std::vector<Suggestion> suggestions;
    std::deque<XrEventDataBuffer> events;
    Session* session = nullptr;
    bool system_got = false;
    bool requirements_asked = false;
    bool lost = false;
    bool performance = false;  // XR_EXT_performance_settings enabled
    std::FILE* report = nullptr;
};

/// The one instance there is (the runtime serves one game at a time); null when none.
Instance* instance();

// --- Shared helpers ---
XrPath path_of(Instance& in, const std::string& text);  // interns
const std::string* text_of(const Instance& in, XrPath path);
void report(Instance& in, const char* format, ...) __attribute__((format(printf, 2, 3)));
void queue_event(Instance& in, const XrEventDataBuffer& event);
/// The pose of `p` composed with `q`, and the inverse.
XrPosef compose(const XrPosef& p, const XrPosef& q);
XrPosef inverse(const XrPosef& p);
XrPosef identity_pose();
/// Writes the images a projection layer shows of the swapchains, as PNG files; false with `error`.
bool capture(const Swapchain* const* eyes, const XrRect2Di* rects, size_t count, const std::filesystem::path& base,
             std::string& error);

// --- Actions (actions.cpp) ---
void bind_actions(Session& s);   // at attach: the current profile's bindings
XrResult sync_actions(Session& s, const XrActionsSyncInfo& info);
bool input_pose(const Session& s, const Action& a, XrPath subaction, XrPosef& out);

}  // namespace testxr
