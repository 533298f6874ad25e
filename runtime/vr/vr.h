// The VR runtime: what the game reads from the headset and its controllers, and what it asks of
// the platform. A backend delivers the device's state; the runtime takes one snapshot of it per
// frame (frame step 3, and once at start-up before the first scene loads), so every behaviour in
// a frame reads the same values.
//
// Poses are in tracking space: metres, +y up, +z forward. Recentering moves the origin of that
// space; backends always deliver raw poses and the runtime applies the origin, so a replayed run
// that recenters at the same frame reads the same poses as the run it was recorded from.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/base/math.h"

namespace rt {

struct VrPose {
    Vec3 position;
    Quat rotation;
    friend bool operator==(const VrPose&, const VrPose&) = default;
};

/// A hand: picks a controller, and is the dominant hand the platform reports (the values are
/// the platform's: 0 not supported, 1 left, 2 right).
enum class Hand : uint8_t { none = 0, left = 1, right = 2 };

enum class Button : uint8_t {
    trigger,
    grip,
    primary,     // lower face button
    secondary,   // upper face button
    thumbstick,  // stick click (a tracked remote's touchpad click)
    back,
    menu,
};
/// A set of buttons, one bit per Button. Touches use the trigger, face buttons and thumbstick;
/// near-touches the trigger (index finger close) and thumbstick (thumb close to the face).
using ButtonSet = uint32_t;
constexpr ButtonSet bit(Button b) { return ButtonSet{1} << static_cast<unsigned>(b); }

enum class Axis : uint8_t { trigger, grip, thumbstick_x, thumbstick_y };
inline constexpr size_t axis_count = 4;

/// The controllers that are active, as a set of bits.
using ControllerSet = uint32_t;
inline constexpr ControllerSet left_hand_controller = 1u << 0;
inline constexpr ControllerSet right_hand_controller = 1u << 1;
inline constexpr ControllerSet left_tracked_remote = 1u << 2;
inline constexpr ControllerSet right_tracked_remote = 1u << 3;

/// Headset types the platform reports: 0 when it reports none.
inline constexpr int32_t headset_none = 0;
/// Desktop-tethered models (4096 to 4098) and phone or standalone ones (1 to 8).
constexpr bool is_desktop_headset(int32_t type) { return type >= 4096 && type <= 4098; }
constexpr bool is_standalone_headset(int32_t type) { return type >= 1 && type <= 8; }

struct ControllerInput {
    VrPose pose;  // tracking space
    ButtonSet held = 0;
    ButtonSet touched = 0;
    ButtonSet near_touched = 0;
    std::array<float, axis_count> axes{};  // trigger and grip 0 to 1, thumbstick -1 to 1
    friend bool operator==(const ControllerInput&, const ControllerInput&) = default;
};

/// Everything the game reads from the VR runtime in one frame.
struct VrInput {
    int32_t headset_type = headset_none;
    VrPose head;
    Quat centre_eye_rotation;
    ControllerInput left;
    ControllerInput right;
    ControllerSet active = left_hand_controller | right_hand_controller;
    Hand dominant_hand = Hand::right;
    bool input_focus = true;  // the game, not a platform overlay, gets the controllers
    bool vr_focus = true;     // the game's frames are the ones shown in the headset

    /// The hand's controller; Hand::none gives the right one.
    ControllerInput& controller(Hand hand) { return hand == Hand::left ? left : right; }
    const ControllerInput& controller(Hand hand) const { return hand == Hand::left ? left : right; }
    friend bool operator==(const VrInput&, const VrInput&) = default;
};

class ScriptedVr;

/// Where the runtime's input comes from: a headset platform, a script, a replay, the desktop.
class VrBackend {
public:
    virtual ~VrBackend() = default;
    /// Fills `out` with this frame's raw state (recentering not applied). `elapsed` is the
    /// frame's real time in seconds. Called once per frame, on the main thread.
    virtual void read(VrInput& out, float elapsed) = 0;
    /// True when a headset display sets the pace of the frames (each waits for the display's
    /// next refresh), so a frame longer than the maximum frame time is a stall to ride out;
    /// false when nothing paces them (a desktop window, scripted and headless runs), so a frame
    /// accounts for the real time it took. Asked once a frame, before anything else.
    virtual bool display_paced() const { return false; }
    /// A scene replaced the loaded ones (not one joining them): the player is somewhere new.
    /// Called at the end of the frame that loaded it, before the next frame's read.
    virtual void scene_replaced() {}
    /// The game asked for these CPU and GPU performance levels.
    virtual void set_performance_levels(int32_t /*cpu*/, int32_t /*gpu*/) {}
    /// The game asked for the platform's quit confirmation.
    virtual void show_quit_confirmation() {}
    /// The scripted backend inside this one, for bots and tests; null when there is none.
    virtual ScriptedVr* scripted() { return nullptr; }
};

/// How the engine sets up the VR runtime.
struct VrSettings {
    /// What the scripted backend reports until a script changes it.
    int32_t headset_type = headset_none;
    Hand dominant_hand = Hand::right;
    /// Writes every frame's input as JSON lines; empty for none.
    std::filesystem::path record_file;
    /// Reads every frame's input from a recording instead of any other backend; empty for none.
    std::filesystem::path replay_file;
};

/// Makes the backend `settings` ask for: a replay of `replay_file`, else `backend`, else a
/// scripted one; recorded to `record_file` if given. Null, with `error` set, when a file cannot
/// be opened.
std::unique_ptr<VrBackend> make_vr_backend(const VrSettings& settings, std::unique_ptr<VrBackend> backend,
                                           std::string& error);

class VrRuntime {
public:
    /// Reads `backend`; a null one is replaced by a scripted backend.
    explicit VrRuntime(std::unique_ptr<VrBackend> backend);

    // --- This frame's snapshot ---
    /// The whole snapshot, recentered.
    const VrInput& input() const { return now_; }
    int32_t headset_type() const { return now_.headset_type; }
    VrPose head_pose() const { return now_.head; }
    Quat centre_eye_rotation() const { return now_.centre_eye_rotation; }
    /// The hand's controller pose in tracking space; the origin for Hand::none.
    VrPose controller_pose(Hand hand) const { return hand == Hand::none ? VrPose{} : now_.controller(hand).pose; }
    bool held(Hand hand, Button button) const { return buttons(now_, hand) & bit(button); }
    /// Held this frame and not the one before.
    bool pressed(Hand hand, Button button) const { return held(hand, button) && !(previous_held(hand) & bit(button)); }
    /// Held the frame before and not this one.
    bool released(Hand hand, Button button) const { return !held(hand, button) && (previous_held(hand) & bit(button)); }
    bool touched(Hand hand, Button button) const;
    bool near_touched(Hand hand, Button button) const;
    float axis(Hand hand, Axis axis) const;
    ControllerSet active_controllers() const { return now_.active; }
    /// The hand's controller or tracked remote is active.
    bool controller_active(Hand hand) const;
    bool tracked_remotes_in_use() const { return now_.active & (left_tracked_remote | right_tracked_remote); }
    Hand dominant_hand() const { return now_.dominant_hand; }
    bool input_focus() const { return now_.input_focus; }
    bool vr_focus() const { return now_.vr_focus; }
    /// The hand that points: the dominant hand if its controller is active, else the only active
    /// one; with both active and no dominant hand reported, the right; Hand::none if none is.
    Hand pointer_hand() const;

    // --- Requests ---
    /// Levels asked for so far; -1 until the game asks.
    void set_cpu_level(int32_t level);
    void set_gpu_level(int32_t level);
    int32_t cpu_level() const { return cpu_level_; }
    int32_t gpu_level() const { return gpu_level_; }
    /// Makes the current head position and facing (yaw only) the tracking origin. Takes effect
    /// at the next snapshot, for the head and controller poses and the centre eye.
    void recenter();
    /// The raw pose that reads as `pose` under the current tracking origin (for scripts that
    /// aim in tracking space).
    VrPose raw_pose(VrPose pose) const;
    /// Asks the platform to show its quit confirmation (on the desktop, a prompt that a second
    /// request while it is open confirms).
    void show_quit_confirmation();
    int quit_confirmations_shown() const { return quit_confirmations_; }

    // --- Engine side ---
    /// Takes this frame's snapshot. `elapsed`: the frame's real time in seconds.
    void read_frame(float elapsed);
    VrBackend& backend() { return *backend_; }
    ScriptedVr* scripted() { return backend_->scripted(); }

private:
    static ButtonSet buttons(const VrInput& in, Hand hand) { return hand == Hand::none ? 0 : in.controller(hand).held; }
    ButtonSet previous_held(Hand hand) const {
        return hand == Hand::none ? 0 : hand == Hand::left ? previous_left_held_ : previous_right_held_;
    }
    VrPose recentered(VrPose raw) const;

    std::unique_ptr<VrBackend> backend_;
    VrInput now_;
    VrPose raw_head_;  // this frame's head as the backend gave it, for recentering
    ButtonSet previous_left_held_ = 0;  // the buttons held the frame before
    ButtonSet previous_right_held_ = 0;
    VrPose origin_;  // the tracking origin, in raw tracking space
    int32_t cpu_level_ = -1;
    int32_t gpu_level_ = -1;
    int quit_confirmations_ = 0;
};

/// The running engine's VR runtime.
VrRuntime& vr();

}  // namespace rt
