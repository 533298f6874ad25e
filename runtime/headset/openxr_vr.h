// The headset through OpenXR: the VR runtime's backend for any conformant OpenXR runtime on the
// player's machine, reached through the standard loader.
//
// - open() creates the instance (with XR_KHR_opengl_enable), finds the head-mounted display and
//   reads the bindings file; begin() makes the session on the GL context current on this thread
//   (the SDL window's, an X11 GLX context), its spaces, actions and the eyes' swapchains. Its base space is a local one: the origin where the head
//   was when tracking began, at eye height, as the game's eye points expect (a head at the origin
//   sees the scene's view). Recentering makes that space anew at the current head (yaw only).
// - One action set holds the game's actions (runtime/headset/headset_actions.h) for both hands,
//   with the suggested bindings of every interaction profile in the bindings file.
// - The session's states reach the game as focus: focused is input and VR focus; visible is VR
//   focus alone; synchronized neither (the device setup pauses a tethered headset type without
//   both). Stopping and exiting end the session (phase ended); a lost session or instance is
//   phase lost, with the reason.
// - The frames follow OpenXR's loop (runtime/headset/headset_loop.h): begin_frame() waits for the
//   display (xrWaitFrame) and begins the frame; the engine's frame reads the input at the frame's
//   display time; the eyes are drawn into the swapchains; end_frame() hands over the projection
//   layer. The display's clock is the game's: every frame lasts what the display says, and the
//   maximum frame time clamps it as on any headset.
//
// The headset type reported is a desktop-tethered model unless the settings say otherwise (the
// game runs on a PC with a tethered headset); the dominant hand is the settings' (OpenXR has none).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <vector>

#include "runtime/vr/vr.h"

namespace rt {
namespace headset {
struct ProfileBindings;
}

struct OpenXrSettings {
    Hand hand = Hand::right;             // reported as the dominant hand
    int32_t headset_type = 4096;         // reported as the headset type
    std::filesystem::path bindings_file{};  // content/vr/bindings.json
    const char* application_name = "Riffball";
};

/// One eye of the frame being drawn, in the game's tracking space (+z forward): where it sits
/// relative to the head, and the edges of its field of view as angles from straight ahead
/// (radians; left and down negative).
struct HeadsetEye {
    VrPose from_head;
    float angle_left = -0.8f, angle_right = 0.8f, angle_up = 0.8f, angle_down = -0.8f;
};

class OpenXrVr : public VrBackend {
public:
    /// Null, with `error` set to one line that says how to fix it, when there is no OpenXR
    /// runtime, no headset, or a bad bindings file. Needs no window yet. Quiets the loader's own
    /// messages unless XR_LOADER_DEBUG asks for them.
    static std::unique_ptr<OpenXrVr> open(const OpenXrSettings& settings, std::string& error);
    /// Makes the session on the GL context current on this thread, once. False, with `error`
    /// (one line), when the runtime cannot share that context or refuses what the game needs.
    bool begin(std::string& error);
    ~OpenXrVr() override;
    OpenXrVr(const OpenXrVr&) = delete;
    OpenXrVr& operator=(const OpenXrVr&) = delete;

    // --- The session's life ---
    enum class Phase : uint8_t {
        waiting,  // the runtime has not made the session ready yet: no frames
        running,  // frames are due
        ended,    // the runtime or the player ended the session: the game ends cleanly
        lost,     // the session or the instance is gone: error() says why
    };
    /// Handles every event waiting: session states, a lost instance, the runtime's own recenter,
    /// a change of controllers. Allocates nothing once the session runs.
    void poll_events();
    Phase phase() const { return phase_; }
    const std::string& error() const { return error_; }
    /// Asks the runtime to end the session; it ends through its states (or at once while none runs).
    void request_exit();
    /// The display's refresh rate in Hz (to a hundredth), from the first frame's display period;
    /// 0 before it.
    double display_rate() const;
    /// The runtime's name and the headset's, for the log.
    const std::string& description() const { return description_; }

    // --- One frame (only while running) ---
    /// Waits for the display (xrWaitFrame), then begins the frame. False when a call failed
    /// (phase() says whether the session went).
    bool begin_frame();
    /// This frame is shown: draw the eyes. Otherwise end it without drawing.
    bool should_render() const { return should_render_; }
    /// Locates the eyes at this frame's display time; false when the runtime cannot say where
    /// they are (the frame then shows nothing).
    bool locate_eyes();
    static constexpr int eye_count = 2;  // left, right
    const HeadsetEye& eye(int i) const { return eyes_[static_cast<size_t>(i)]; }
    /// Acquires eye `i`'s next swapchain image and binds a framebuffer of it, with a depth buffer,
    /// for drawing; its size goes into `width` and `height`. False when the runtime refuses.
    bool bind_eye(int i, int& width, int& height);
    /// Gives eye `i`'s image back to the runtime; no drawing into it after this.
    void release_eye(int i);
    /// Ends the frame: the projection layer of the eyes drawn since begin_frame(), or no layer.
    void end_frame();

    // --- VrBackend ---
    void read(VrInput& out, float elapsed) override;
    bool display_paced() const override { return true; }
    double display_frame_time() override;
    bool keeps_tracking_origin() const override { return true; }
    void move_tracking_origin(VrPose origin) override;
    void set_performance_levels(int32_t cpu, int32_t gpu) override;
    /// OpenXR has no quit confirmation of its own: the game's request ends the session, and the
    /// runtime takes the player back to its home.
    void show_quit_confirmation() override { request_exit(); }

    struct Xr;  // the OpenXR objects, internal

private:
    OpenXrVr();
    void lose(const std::string& what);
    /// True when `result` (an XrResult) is a success; a lost instance or session is phase lost.
    bool check(long result, const char* call);
    void session_state_changed(int state);
    void make_base_space();
    bool make_actions(const std::vector<headset::ProfileBindings>& profiles, const std::vector<std::string>& extensions,
                      std::string& error);
    void log_current_profile();
    void read_hand(size_t hand, ControllerInput& out, bool& active);

    std::unique_ptr<Xr> xr_;
    OpenXrSettings settings_;
    Phase phase_ = Phase::waiting;
    std::string error_;
    std::string description_;
    bool should_render_ = false;
    bool eyes_located_ = false;
    std::array<HeadsetEye, eye_count> eyes_{};
    VrPose origin_;          // the base space's pose in the runtime's local space
    VrPose read_origin_;     // the origin of the poses delivered last
    VrInput last_;           // the last good poses, held while tracking is lost
    std::unique_ptr<std::vector<headset::ProfileBindings>> profiles_;  // from open() for begin()
    std::unique_ptr<std::vector<std::string>> extensions_;             // enabled on the instance
};

}  // namespace rt
