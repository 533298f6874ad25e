// OpenXR's headers with the GL and X11 (GLX) bindings, and small helpers shared by the backend's
// files (internal to runtime/headset). X11's macros come with them, so this is included last.
#pragma once

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

#include <array>
#include <vector>

#include "runtime/headset/headset_actions.h"
#include "runtime/headset/openxr_vr.h"

namespace rt {

/// OpenXR's name of a result ("XR_ERROR_RUNTIME_UNAVAILABLE"), without an instance.
const char* xr_result_name(XrResult result);

/// OpenXR's space (+x right, +y up, +z backwards) to the game's (+z forward): a mirror in z.
inline VrPose from_xr(const XrPosef& p) {
    return {{p.position.x, p.position.y, -p.position.z}, {-p.orientation.x, -p.orientation.y, p.orientation.z, p.orientation.w}};
}
inline XrPosef to_xr(const VrPose& p) {
    XrPosef out{};
    out.orientation = {-p.rotation.x, -p.rotation.y, p.rotation.z, p.rotation.w};
    out.position = {p.position.x, p.position.y, -p.position.z};
    return out;
}

struct EyeSwapchain {
    XrSwapchain handle = XR_NULL_HANDLE;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> textures;     // the runtime's images
    std::vector<GLuint> framebuffers;   // one per image, with the eye's depth buffer
    GLuint depth = 0;
    uint32_t acquired = 0;
    bool drawn = false;                 // released this frame after drawing
};

struct OpenXrVr::Xr {
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrVersion gl_needed = 0;  // the oldest OpenGL the runtime takes
    XrSession session = XR_NULL_HANDLE;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    XrSpace base = XR_NULL_HANDLE;  // local space moved by the recentering origin
    XrSpace view = XR_NULL_HANDLE;  // the head
    XrActionSet action_set = XR_NULL_HANDLE;
    std::array<XrAction, headset::action_count> actions{};
    std::array<XrPath, 2> hands{};  // /user/hand/left, /user/hand/right
    std::array<XrSpace, 2> hand_spaces{};
    std::array<EyeSwapchain, OpenXrVr::eye_count> swapchains;
    std::array<XrView, OpenXrVr::eye_count> views{};
    XrTime display_time = 0;
    XrDuration display_period = 0;
    double frame_seconds = 0;   // this frame's time by the display's clock
    bool frame_begun = false;
    bool exit_requested = false;
    PFN_xrPerfSettingsSetPerformanceLevelEXT set_performance_level = nullptr;
    int32_t cpu_level = -1, gpu_level = -1;  // as told to the runtime
};

}  // namespace rt
