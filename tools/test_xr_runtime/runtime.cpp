// A small OpenXR runtime for the game's tests: the loader finds it through its manifest
// (XR_RUNTIME_JSON), and it plays a headset from a script (script.cpp). Sections: [loader] the
// negotiation and the functions it hands out, [instance] extensions, instance, system, paths,
// events, [session] states and spaces, [frames] the frame loop, swapchains and what the layers
// show. The actions are in actions.cpp.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "tools/test_xr_runtime/test_runtime.h"

namespace testxr {
namespace {

// Holds one instance with at most one session, and the loader reaches all the rest through a table
// of named functions. Creating the instance loads the script; each wait_frame then applies the
// script's steps for that frame and sets the display time, and each accepted end_frame checks the
// layers, saves the captures asked for and moves the session state one step. Events wait in a
// queue for poll_event, while report writes a record of what happened. A frame must go through
// wait, begin and end in that order, and an image through acquire, wait and release.
std::unique_ptr<Instance> the_instance;
// Not zero, because zero is OpenXR's null system id.
constexpr XrSystemId the_system = 1;
constexpr XrTime first_display_time = 1'000'000'000;  // one second, so no time reads as "none"

// Nanoseconds per refresh, rounded to the nearest: 72 Hz gives 13888888.9, so 13888889.
XrDuration period(const Script& s) { return static_cast<XrDuration>(1e9 / s.refresh_rate + 0.5); }

// Compares the handle with the live session before anything reads through it, so a handle left
// over from a destroyed session is refused, not followed.
Session* session_of(XrSession handle) {
    Instance* in = instance();
    auto* s = reinterpret_cast<Session*>(handle);
    return in && s && in->session == s ? s : nullptr;
}

// The null test matters: without an instance, the_instance.get() is null too and a null handle
// would match.
bool valid_instance(XrInstance handle) { return handle && reinterpret_cast<Instance*>(handle) == the_instance.get(); }

const char* state_name(XrSessionState s) {
    switch (s) {
        case XR_SESSION_STATE_IDLE: return "IDLE";
        case XR_SESSION_STATE_READY: return "READY";
        case XR_SESSION_STATE_SYNCHRONIZED: return "SYNCHRONIZED";
        case XR_SESSION_STATE_VISIBLE: return "VISIBLE";
        case XR_SESSION_STATE_FOCUSED: return "FOCUSED";
        case XR_SESSION_STATE_STOPPING: return "STOPPING";
        case XR_SESSION_STATE_LOSS_PENDING: return "LOSS_PENDING";
        case XR_SESSION_STATE_EXITING: return "EXITING";
        default: return "UNKNOWN";
    }
}

// The one way a session changes state: the field, the event to the game and the line in the report
// stay in step. The field changes at once, even if the game has not polled the event yet.
void set_state(Session& s, XrSessionState state) {
    s.state = state;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    // The specific event is written over the start of the general buffer, and its type replaces
    // the buffer's own. That type is how the game knows which event it holds.
    auto& changed = reinterpret_cast<XrEventDataSessionStateChanged&>(event);
    changed.type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
    changed.session = reinterpret_cast<XrSession>(&s);
    changed.state = state;
    changed.time = s.display_time;
    queue_event(*s.instance, event);
    report(*s.instance, R"({"event":"state","state":"%s","frame":%llu})", state_name(state),
           static_cast<unsigned long long>(s.frames_waited));
}

// One step a frame towards what the script (or an exit) wants, through OpenXR's order of states.
void advance_state(Session& s) {
    // The first step out of READY has to wait for begin_session, which sets running.
    if (!s.running) return;
    const int rank_now = s.state == XR_SESSION_STATE_READY ? 0 : s.state == XR_SESSION_STATE_SYNCHRONIZED ? 1
                         : s.state == XR_SESSION_STATE_VISIBLE ? 2 : s.state == XR_SESSION_STATE_FOCUSED ? 3 : -1;
    // IDLE, STOPPING and the other states have no rank, so a session on its way out is not pulled
    // back by the script's target.
    if (rank_now < 0) return;
    const XrSessionState order[] = {XR_SESSION_STATE_READY, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
                                    XR_SESSION_STATE_FOCUSED};
    if (s.exit_requested) {
        // Leaving goes down the same ladder: a focused session becomes VISIBLE, then SYNCHRONIZED,
        // then STOPPING, over three ended frames. From READY it goes to STOPPING directly.
        if (rank_now > 1) set_state(s, order[rank_now - 1]);
        else set_state(s, XR_SESSION_STATE_STOPPING);
        return;
    }
    // Any target other than the two named counts as FOCUSED. The lowest wanted rank is 1, so a
    // session never steps back to READY.
    const int wanted = s.target == XR_SESSION_STATE_SYNCHRONIZED ? 1 : s.target == XR_SESSION_STATE_VISIBLE ? 2 : 3;
    // From READY with target FOCUSED this takes three ended frames: 0 to 1, 1 to 2, 2 to 3.
    if (rank_now < wanted) set_state(s, order[rank_now + 1]);
    else if (rank_now > wanted) set_state(s, order[rank_now - 1]);
}

XrPosef yaw_only(const XrPosef& p) {
    // Where -z points, on the floor.
    const XrQuaternionf& q = p.orientation;
    // These are the x and z parts of (0, 0, -1) turned by q. The y part is left out, which is what
    // drops the pitch.
    const float fx = -2 * (q.x * q.z + q.w * q.y), fz = -(1 - 2 * (q.x * q.x + q.y * q.y));
    // A head turned 90 degrees to the left looks along -x, so fx is -1 and fz is 0, and atan2(1,
    // 0) gives 90 degrees back. Looking straight ahead gives 0.
    const float yaw = std::atan2(-fx, -fz);
    XrPosef out = identity_pose();
    // The position is kept whole, height included; only the rotation is flattened.
    out.position = p.position;
    // A quaternion holds half the angle, here about the y axis.
    out.orientation = {0, std::sin(yaw / 2), 0, std::cos(yaw / 2)};
    return out;
}

}  // namespace

Instance* instance() { return the_instance.get(); }

// Gives each text one number, adding it at first sight. A path is its place in the list plus one,
// so 0 stays free for XR_NULL_PATH. Entries must never be removed or reordered, since the game and
// the suggestions keep the numbers.
XrPath path_of(Instance& in, const std::string& text) {
    for (size_t i = 0; i < in.paths.size(); ++i)
        if (in.paths[i] == text) return i + 1;
    in.paths.push_back(text);
    return in.paths.size();
}

// Null for XR_NULL_PATH and for numbers never given out. The text belongs to the instance; callers
// must not free it.
const std::string* text_of(const Instance& in, XrPath path) {
    return path >= 1 && path <= in.paths.size() ? &in.paths[path - 1] : nullptr;
}

// Added at the back and taken from the front by poll_event, so the game sees state changes in the
// order they happened.
void queue_event(Instance& in, const XrEventDataBuffer& event) { in.events.push_back(event); }

// --- [instance] ---

namespace {

// enumerate_extensions has this array's length written as 2 in several places; a new entry must
// change those too.
const char* const extensions[] = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME};

// The two-call pattern used by the enumerate functions here: capacity 0 asks for the count, and a
// second call with enough room gets the items. The count is written before the size check, so a
// caller with too little room learns how much it needs.
XrResult XRAPI_CALL enumerate_extensions(const char* layer, uint32_t capacity, uint32_t* count, XrExtensionProperties* out) {
    if (layer) return XR_ERROR_API_LAYER_NOT_PRESENT;
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = 2;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
    for (uint32_t i = 0; i < 2; ++i) {
        std::snprintf(out[i].extensionName, sizeof out[i].extensionName, "%s", extensions[i]);
        out[i].extensionVersion = 1;
    }
    return XR_SUCCESS;
}

// Builds the instance aside and puts it in the_instance only after each step that can fail, so a
// failed call leaves no instance behind and can be tried again.
XrResult XRAPI_CALL create_instance(const XrInstanceCreateInfo* info, XrInstance* out) {
    if (!info || !out || info->type != XR_TYPE_INSTANCE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (the_instance) return XR_ERROR_LIMIT_REACHED;
    auto in = std::make_unique<Instance>();
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        const char* name = info->enabledExtensionNames[i];
        bool known = false;
        for (const char* e : extensions) known = known || std::strcmp(e, name) == 0;
        // One unknown name fails the whole call, before the script is read.
        if (!known) return XR_ERROR_EXTENSION_NOT_PRESENT;
        // Remembered because set_performance_level works only when the game has enabled this
        // extension.
        if (std::strcmp(name, XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME) == 0) in->performance = true;
    }
    std::string error;
    if (!load_script(in->script, error)) {
        // Goes to stderr because the report file is named in the script, which has just failed to
        // load.
        std::fprintf(stderr, "riffball test runtime: %s\n", error.c_str());
        return XR_ERROR_INITIALIZATION_FAILED;
    }
    // Opening with "w" empties the report of an earlier run. A script without a report name opens
    // no file.
    if (!in->script.report.empty()) in->report = std::fopen(in->script.report.c_str(), "w");
    report(*in, R"({"event":"instance","application":"%s"})", info->applicationInfo.applicationName);
    // The object stays at its address when the pointer moves, and that address is the handle
    // handed out.
    the_instance = std::move(in);
    *out = reinterpret_cast<XrInstance>(the_instance.get());
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_instance(XrInstance handle) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    // The last line must be written while the file is open, and the file closed while the instance
    // still holds it.
    report(*the_instance, R"({"event":"instance_destroyed"})");
    if (the_instance->report) std::fclose(the_instance->report);
    the_instance.reset();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_instance_properties(XrInstance handle, XrInstanceProperties* out) {
    if (!valid_instance(handle) || !out) return XR_ERROR_HANDLE_INVALID;
    out->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
    std::snprintf(out->runtimeName, sizeof out->runtimeName, "Riffball test runtime");
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_system(XrInstance handle, const XrSystemGetInfo* info, XrSystemId* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    // Once the script has lost the instance, this and the session's main calls fail with the same
    // result, until the game destroys the instance.
    if (the_instance->lost) return XR_ERROR_INSTANCE_LOST;
    if (!info || !out) return XR_ERROR_VALIDATION_FAILURE;
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    // UNAVAILABLE, unlike UNSUPPORTED above, says that this kind of device is known but not there
    // now, which is how a script plays an unplugged headset.
    if (!the_instance->script.headset) return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
    // create_session insists on this, so a game cannot skip xrGetSystem and pass the id by guess.
    the_instance->system_got = true;
    *out = the_system;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_system_properties(XrInstance handle, XrSystemId system, XrSystemProperties* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    if (system != the_system || !out) return XR_ERROR_SYSTEM_INVALID;
    out->systemId = the_system;
    std::snprintf(out->systemName, sizeof out->systemName, "Riffball test headset");
    // Largest image height and width, then the number of layers. Four layers of two views make
    // eight, the number max_views allows in end_frame.
    out->graphicsProperties = {8192, 8192, 4};
    // Orientation and position tracking, in that order.
    out->trackingProperties = {XR_TRUE, XR_TRUE};
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_view_configurations(XrInstance handle, XrSystemId system, uint32_t capacity, uint32_t* count,
                                                  XrViewConfigurationType* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    // There is one system, so one number is all there is to compare.
    if (system != the_system) return XR_ERROR_SYSTEM_INVALID;
    *count = 1;
    if (capacity == 0) return XR_SUCCESS;
    // Stereo is the only way of viewing offered; begin_session refuses any other.
    out[0] = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_view_configuration_views(XrInstance handle, XrSystemId system, XrViewConfigurationType type,
                                                       uint32_t capacity, uint32_t* count, XrViewConfigurationView* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    if (system != the_system) return XR_ERROR_SYSTEM_INVALID;
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    *count = 2;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
    const Script& s = the_instance->script;
    for (uint32_t i = 0; i < 2; ++i) {
        // The script sets the recommended size, so a test can ask for small images; the maximum
        // stays fixed and matches get_system_properties.
        out[i].recommendedImageRectWidth = s.width;
        out[i].recommendedImageRectHeight = s.height;
        out[i].maxImageRectWidth = 8192;
        out[i].maxImageRectHeight = 8192;
        // One sample: the images are plain 2D textures, so a game that wants multisampling has to
        // resolve it before it hands them over.
        out[i].recommendedSwapchainSampleCount = 1;
        out[i].maxSwapchainSampleCount = 1;
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_blend_modes(XrInstance handle, XrSystemId, XrViewConfigurationType, uint32_t capacity, uint32_t* count,
                                          XrEnvironmentBlendMode* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    *count = 1;
    // end_frame accepts no other blend mode.
    if (capacity > 0) out[0] = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL gl_requirements(XrInstance handle, XrSystemId system, XrGraphicsRequirementsOpenGLKHR* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    if (system != the_system || !out) return XR_ERROR_SYSTEM_INVALID;
    // The range of OpenGL versions is only told to the game; create_session does not compare its
    // context with it.
    out->minApiVersionSupported = XR_MAKE_VERSION(3, 3, 0);
    out->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    // create_session fails until this has been called, as the OpenGL extension demands of the
    // game.
    the_instance->requirements_asked = true;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL string_to_path(XrInstance handle, const char* text, XrPath* out) {
    if (!valid_instance(handle) || !text || !out) return XR_ERROR_VALIDATION_FAILURE;
    // Only the leading slash is checked here. suggest_bindings tests later whether a path starts
    // in the right tree.
    if (text[0] != '/') return XR_ERROR_PATH_FORMAT_INVALID;
    *out = path_of(*the_instance, text);
    return XR_SUCCESS;
}

// The count includes the closing zero: "/user/hand/left" has 15 characters and needs room for 16.
// A buffer of 15 gets the size error and no text.
XrResult XRAPI_CALL path_to_string(XrInstance handle, XrPath path, uint32_t capacity, uint32_t* count, char* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    const std::string* text = text_of(*the_instance, path);
    if (!text) return XR_ERROR_PATH_INVALID;
    *count = static_cast<uint32_t>(text->size() + 1);
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < *count) return XR_ERROR_SIZE_INSUFFICIENT;
    std::memcpy(out, text->c_str(), *count);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL poll_event(XrInstance handle, XrEventDataBuffer* out) {
    if (!valid_instance(handle) || !out) return XR_ERROR_HANDLE_INVALID;
    Instance& in = *the_instance;
    // Events already queued are handed out before the loss is reported as an error, so the game
    // still gets the loss event itself and whatever came before it.
    if (in.events.empty()) return in.lost ? XR_ERROR_INSTANCE_LOST : XR_EVENT_UNAVAILABLE;
    *out = in.events.front();
    in.events.pop_front();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL result_to_string(XrInstance, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
    // Gives the number, not the symbol's name: XR_ERROR_VALIDATION_FAILURE comes out as
    // "XR_RESULT_-1".
    std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_RESULT_%d", static_cast<int>(value));
    return XR_SUCCESS;
}

XrResult XRAPI_CALL structure_type_to_string(XrInstance, XrStructureType value, char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
    std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_TYPE_%d", static_cast<int>(value));
    return XR_SUCCESS;
}

XrResult XRAPI_CALL set_performance_level(XrSession handle, XrPerfSettingsDomainEXT domain, XrPerfSettingsLevelEXT level) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    // The loader can fetch this function without the extension being enabled, so the check has to
    // be made at the call.
    if (!s->instance->performance) return XR_ERROR_FUNCTION_UNSUPPORTED;
    // The level has no effect on the runtime; it is only recorded, so that a test can see what the
    // game asked for.
    report(*s->instance, R"({"event":"performance","domain":"%s","level":%d})", domain == XR_PERF_SETTINGS_DOMAIN_CPU_EXT ? "cpu" : "gpu",
           static_cast<int>(level));
    return XR_SUCCESS;
}

// --- [session] ---

XrResult XRAPI_CALL create_session(XrInstance handle, const XrSessionCreateInfo* info, XrSession* out) {
    if (!valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    Instance& in = *the_instance;
    if (in.lost) return XR_ERROR_INSTANCE_LOST;
    // The system id alone is not enough: get_system must have succeeded on this instance.
    if (!info || !out || info->systemId != the_system || !in.system_got) return XR_ERROR_SYSTEM_INVALID;
    // Checked before anything is made, because the instance has room for one session.
    if (in.session) return XR_ERROR_LIMIT_REACHED;
    if (!in.requirements_asked) return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
    // Only the first structure in the chain is looked at, so the GLX binding has to come directly
    // after the create info.
    const auto* binding = static_cast<const XrGraphicsBindingOpenGLXlibKHR*>(info->next);
    if (!binding || binding->type != XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    // The images are made and read on the game's context: it must be the one current here.
    if (!binding->xDisplay || !binding->glxContext || binding->glxContext != glXGetCurrentContext()) {
        // Recorded as well as returned, because the error code alone does not tell this case from
        // a missing binding.
        report(in, R"({"event":"error","call":"xrCreateSession","what":"the binding's GLX context is not the current one"})");
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    }
    // The session is held by a raw pointer in the instance and is freed in destroy_session,
    // together with its spaces and swapchains.
    auto* s = new Session();
    s->instance = &in;
    // Until the first recentre, the local space starts where the tracking space does.
    s->local_origin = identity_pose();
    // Zero of the clock that wait_frame uses in real time.
    s->started = std::chrono::steady_clock::now();
    in.session = s;
    *out = reinterpret_cast<XrSession>(s);
    // Both events are queued during this call, so the game can begin the session after its next
    // polls, without running a frame first.
    set_state(*s, XR_SESSION_STATE_IDLE);
    set_state(*s, XR_SESSION_STATE_READY);
    return XR_SUCCESS;
}

// Frees the swapchains and spaces too, so their handles end with the session. The game's GL
// context must still be current for the textures to be deleted.
XrResult XRAPI_CALL destroy_session(XrSession handle) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    for (Swapchain* sc : s->swapchains) {
        glDeleteTextures(3, sc->textures.data());
        delete sc;
    }
    for (Space* sp : s->spaces) delete sp;
    report(*s->instance, R"({"event":"session_destroyed","frame":%llu})", static_cast<unsigned long long>(s->frames_waited));
    // Makes session_of refuse the old handle and lets a new session be created on the same
    // instance.
    s->instance->session = nullptr;
    delete s;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_session(XrSession handle, const XrSessionBeginInfo* info) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (s->instance->lost) return XR_ERROR_INSTANCE_LOST;
    if (s->running) return XR_ERROR_SESSION_RUNNING;
    // A session that has ended sits in EXITING and cannot begin again; the game has to create a
    // new one.
    if (s->state != XR_SESSION_STATE_READY) return XR_ERROR_SESSION_NOT_READY;
    if (!info || info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    // The state stays READY here. It starts to climb at the first accepted end_frame.
    s->running = true;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL end_session(XrSession handle) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // The game cannot stop on its own: it asks through request_exit_session and keeps running
    // frames until STOPPING arrives.
    if (s->state != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
    // With running off, frame calls and sync are refused and advance_state does nothing.
    s->running = false;
    set_state(*s, XR_SESSION_STATE_IDLE);
    set_state(*s, XR_SESSION_STATE_EXITING);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL request_exit_session(XrSession handle) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // Only a flag. advance_state takes the session down one state per ended frame, just as when a
    // step of the script asks for the exit.
    s->exit_requested = true;
    report(*s->instance, R"({"event":"exit_requested","by":"game","frame":%llu})", static_cast<unsigned long long>(s->frames_waited));
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_reference_spaces(XrSession handle, uint32_t capacity, uint32_t* count, XrReferenceSpaceType* out) {
    if (!session_of(handle)) return XR_ERROR_HANDLE_INVALID;
    // The same three types that create_reference_space accepts; the two lists have to change
    // together.
    const XrReferenceSpaceType types[] = {XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL, XR_REFERENCE_SPACE_TYPE_STAGE};
    *count = 3;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 3) return XR_ERROR_SIZE_INSUFFICIENT;
    std::copy(types, types + 3, out);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_reference_space(XrSession handle, const XrReferenceSpaceCreateInfo* info, XrSpace* out) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (!info || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (info->referenceSpaceType != XR_REFERENCE_SPACE_TYPE_VIEW && info->referenceSpaceType != XR_REFERENCE_SPACE_TYPE_LOCAL &&
        info->referenceSpaceType != XR_REFERENCE_SPACE_TYPE_STAGE)
        return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    // A null action marks a reference space; place uses that to tell the two sorts apart.
    auto* space = new Space{s, info->referenceSpaceType, nullptr, XR_NULL_PATH, info->poseInReferenceSpace};
    s->spaces.push_back(space);
    *out = reinterpret_cast<XrSpace>(space);
    // The offset goes into the report as position x, y, z and orientation x, y, z, w.
    report(*s->instance, R"({"event":"space","type":%d,"offset":[%g,%g,%g,%g,%g,%g,%g]})", static_cast<int>(info->referenceSpaceType),
           double(space->offset.position.x), double(space->offset.position.y), double(space->offset.position.z),
           double(space->offset.orientation.x), double(space->offset.orientation.y), double(space->offset.orientation.z),
           double(space->offset.orientation.w));
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_action_space(XrSession handle, const XrActionSpaceCreateInfo* info, XrSpace* out) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (!info || !info->action) return XR_ERROR_VALIDATION_FAILURE;
    auto* action = reinterpret_cast<Action*>(info->action);
    // Only pose actions have a place in space; a button has none to offer.
    if (action->type != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
    // The reference type is a filler: place looks at the action first and does not read it.
    auto* space = new Space{s, XR_REFERENCE_SPACE_TYPE_LOCAL, action, info->subactionPath, info->poseInActionSpace};
    s->spaces.push_back(space);
    *out = reinterpret_cast<XrSpace>(space);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_space(XrSpace handle) {
    auto* space = reinterpret_cast<Space*>(handle);
    Instance* in = instance();
    if (!in || !in->session || !space) return XR_ERROR_HANDLE_INVALID;
    auto& list = in->session->spaces;
    // The list is searched for the address before the space is touched, so a handle destroyed
    // earlier is not read through. The loop returns at once after erasing, since the iterator is
    // no longer good.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == space) {
            list.erase(it);
            delete space;
            return XR_SUCCESS;
        }
    return XR_ERROR_HANDLE_INVALID;
}

// Where a space is in the tracking system's space; false when it is not tracked.
bool place(const Session& s, const Space& space, XrPosef& out) {
    // Reads the script's present values, so the answer follows the steps run_steps has applied and
    // not a requested time.
    const Script& script = s.instance->script;
    XrPosef base;
    if (space.action) {
        // An action space has a place only while the action is active and one of its pose inputs
        // under the subaction is tracked. The other kinds always have one.
        if (!input_pose(s, *space.action, space.subaction, base)) return false;
    } else if (space.reference == XR_REFERENCE_SPACE_TYPE_VIEW) {
        base = script.head;
    } else if (space.reference == XR_REFERENCE_SPACE_TYPE_STAGE) {
        base = identity_pose();
        base.position.y = -1.6f;  // the floor, below where tracking began
    } else {
        // The origin that a recentre moves. Local spaces made earlier move with it, because it is
        // read anew at each call.
        base = s.local_origin;
    }
    // The game's offset is applied inside the space's own frame, so an offset along z points along
    // the space's z and not the room's.
    out = compose(base, space.offset);
    return true;
}

// The time is ignored: poses change when a frame's steps are applied and hold until the next step
// that changes them.
XrResult XRAPI_CALL locate_space(XrSpace handle, XrSpace base_handle, XrTime, XrSpaceLocation* out) {
    auto* space = reinterpret_cast<Space*>(handle);
    auto* base = reinterpret_cast<Space*>(base_handle);
    Instance* in = instance();
    if (!in || !space || !base || !out) return XR_ERROR_HANDLE_INVALID;
    if (in->lost) return XR_ERROR_INSTANCE_LOST;
    XrPosef a, b;
    if (!place(*space->session, *space, a) || !place(*base->session, *base, b)) {
        // Losing tracking is not an error. The call succeeds with no flags set and leaves the pose
        // unwritten, so the game must look at the flags before it uses the pose.
        out->locationFlags = 0;
        return XR_SUCCESS;
    }
    // Both places are in tracking space; undoing the base first leaves the space as seen from the
    // base. With neither turned, a space at x = 5 and a base at x = 2 give 3.
    out->pose = compose(inverse(b), a);
    // Valid and tracked are set together: the runtime has no in-between such as an estimated pose.
    out->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                         XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL locate_views(XrSession handle, const XrViewLocateInfo* info, XrViewState* state, uint32_t capacity,
                                 uint32_t* count, XrView* views) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (s->instance->lost) return XR_ERROR_INSTANCE_LOST;
    if (!info || !state || !count) return XR_ERROR_VALIDATION_FAILURE;
    *count = 2;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
    const Script& script = s->instance->script;
    XrPosef base;
    // Asking for views relative to a hand that is not tracked succeeds too, with no flags and the
    // views unwritten.
    if (!place(*s, *reinterpret_cast<Space*>(info->space), base)) {
        state->viewStateFlags = 0;
        return XR_SUCCESS;
    }
    constexpr float to_radians = 3.14159265f / 180;
    for (uint32_t i = 0; i < 2; ++i) {
        XrPosef eye = identity_pose();
        // Half the distance to each side: with 0.064 the left eye is at -0.032 and the right at
        // 0.032, along the head's own x axis. The eyes are not turned inwards.
        eye.position.x = (i == 0 ? -0.5f : 0.5f) * script.ipd;
        // From eye to head, head to tracking space, then into the space the game asked for.
        // Another order would swing the eyes about the wrong point once the head turns.
        views[i].pose = compose(inverse(base), compose(script.head, eye));
        // The script gives degrees and OpenXR wants radians, in the order left, right, up, down.
        views[i].fov = {script.fov[0] * to_radians, script.fov[1] * to_radians, script.fov[2] * to_radians, script.fov[3] * to_radians};
    }
    state->viewStateFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                            XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT;
    return XR_SUCCESS;
}

// --- [frames] ---

void run_steps(Session& s, uint64_t frame) {
    Instance& in = *s.instance;
    // All steps of the frame are applied in the script's order, so when two set the same thing the
    // later one stays.
    for (const Step& step : in.script.steps) {
        if (step.frame != frame) continue;
        // UNKNOWN means that the step does not speak about the state; the target set earlier goes
        // on.
        if (step.target != XR_SESSION_STATE_UNKNOWN) s.target = step.target;
        // The change is made in the script's own data, so the head stays there until another step
        // moves it.
        if (step.has_head) in.script.head = step.head;
        // Counts refreshes as missed without any real waiting: late = 2 moves the display time of
        // this frame and the later ones on by two periods.
        s.missed += step.late;
        // The index points into the list that bind_actions may lengthen. It adds at the end only,
        // so the indexes in the steps stay right.
        for (const auto& [index, value] : step.inputs) in.script.inputs[index] = value;
        // An exit already asked for, by the game or by an earlier step, is not reported a second
        // time.
        if (step.exit && !s.exit_requested) {
            s.exit_requested = true;
            report(in, R"({"event":"exit_requested","by":"runtime","frame":%llu})", static_cast<unsigned long long>(frame));
        }
        if (step.recenter) {
            // Comes after the step's own head pose, so a step with both recentres on the new one.
            // Keeping only the yaw leaves the new space level even if the head is tilted.
            s.local_origin = yaw_only(in.script.head);
            XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
            auto& change = reinterpret_cast<XrEventDataReferenceSpaceChangePending&>(event);
            change.type = XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING;
            change.session = reinterpret_cast<XrSession>(&s);
            change.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
            change.changeTime = s.display_time;
            // The game is not told where the new origin lies relative to the old one, so it must
            // manage without that pose.
            change.poseValid = XR_FALSE;
            queue_event(in, event);
        }
        // The event goes into the queue once. The wait_frame that runs this step still finishes
        // normally, and the game meets the loss at its next call that checks for it.
        if (step.lose_instance && !in.lost) {
            in.lost = true;
            XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
            auto& loss = reinterpret_cast<XrEventDataInstanceLossPending&>(event);
            loss.type = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
            loss.lossTime = s.display_time;
            queue_event(in, event);
            report(in, R"({"event":"instance_lost","frame":%llu})", static_cast<unsigned long long>(frame));
        }
    }
}

XrResult XRAPI_CALL wait_frame(XrSession handle, const XrFrameWaitInfo*, XrFrameState* out) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (s->instance->lost) return XR_ERROR_INSTANCE_LOST;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    if (!out) return XR_ERROR_VALIDATION_FAILURE;
    const Script& script = s->instance->script;
    // Counts from 0, so a step for frame 0 belongs to the first wait. After this line the current
    // frame is frames_waited - 1, which begin and end rely on.
    const uint64_t frame = s->frames_waited++;
    // Has to come before the timing, because a step can add to missed.
    run_steps(*s, frame);
    const XrDuration p = period(script);
    // The refresh this frame is meant for: its number plus all refreshes missed so far. A delay
    // thus shifts the later frames too, and they do not try to catch up.
    auto refresh = static_cast<int64_t>(frame + s->missed);
    // Without real time nothing sleeps and the clock is not read, so display times depend on the
    // script alone and tests repeat exactly.
    if (script.real_time) {
        // Like a display: a game later than its refresh has missed it and waits for the next one.
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - s->started).count();
        if (now > refresh * p) {
            // Rounds up to the next refresh. With a period of 10 ms, a frame meant for refresh 5
            // that arrives at 63 ms gets refresh 7: two are added to missed and it wakes at 70 ms.
            const int64_t due = (now + p - 1) / p;
            s->missed += static_cast<uint64_t>(due - refresh);
            refresh = due;
        }
        std::this_thread::sleep_until(s->started + std::chrono::nanoseconds(refresh * p));
    }
    // The frame is shown one period after the wake-up. At 90 Hz the first frame, with none missed,
    // has refresh 0 and the time 1,011,111,111.
    s->display_time = first_display_time + (refresh + 1) * p;
    s->frame_waited = true;
    out->predictedDisplayTime = s->display_time;
    out->predictedDisplayPeriod = p;
    // In READY and SYNCHRONIZED the game must keep its frame loop going, since states move on in
    // end_frame, but it need not draw.
    out->shouldRender = s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED ? XR_TRUE : XR_FALSE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_frame(XrSession handle, const XrFrameBeginInfo*) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (s->instance->lost) return XR_ERROR_INSTANCE_LOST;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // Each begin uses up one wait; a second begin without a new wait is out of order.
    if (!s->frame_waited) return XR_ERROR_CALL_ORDER_INVALID;
    // Must be read before the flag is set below. Wait, begin, wait, begin without an end drops the
    // first frame: the call succeeds with a notice, and one end then closes the second frame.
    const bool discarded = s->frame_begun;
    s->frame_waited = false;
    s->frame_begun = true;
    return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

// Puts the reason in the report, because all these mistakes give the game the same error code. The
// frame number is that of the latest wait.
XrResult fail_frame(Session& s, const char* what) {
    report(*s.instance, R"({"event":"error","call":"xrEndFrame","what":"%s","frame":%llu})", what,
           static_cast<unsigned long long>(s.frames_waited - 1));
    return XR_ERROR_VALIDATION_FAILURE;
}

// Checks everything the game hands over before it reports or captures, so a refused frame leaves
// only an error line and does not move the session state.
XrResult XRAPI_CALL end_frame(XrSession handle, const XrFrameEndInfo* info) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    Instance& in = *s->instance;
    if (in.lost) return XR_ERROR_INSTANCE_LOST;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    if (!s->frame_begun) return XR_ERROR_CALL_ORDER_INVALID;
    // Cleared before the checks: a refused frame is used up too, and the game must wait and begin
    // again.
    s->frame_begun = false;
    if (!info || info->type != XR_TYPE_FRAME_END_INFO) return fail_frame(*s, "no end info");
    // The time must be exactly the one that the latest wait_frame gave out; a time the game worked
    // out for itself is refused.
    if (info->displayTime != s->display_time) return fail_frame(*s, "the display time is not the frame's");
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE) return fail_frame(*s, "the blend mode is not opaque");
    const uint64_t frame = s->frames_waited - 1;
    // Fixed room, so a steady frame costs the runtime no allocation either.
    constexpr uint32_t max_views = 8;
    // Counts over all layers, so two projection layers make four views. No layers at all is
    // allowed and leaves it at 0.
    uint32_t views = 0;
    std::array<const Swapchain*, max_views> eyes{};
    std::array<XrRect2Di, max_views> rects{};
    for (uint32_t l = 0; l < info->layerCount; ++l) {
        const XrCompositionLayerBaseHeader* layer = info->layers[l];
        // The header is shared by all kinds of layer, so its type must be checked before the cast
        // below.
        if (!layer || layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) return fail_frame(*s, "a layer is not a projection");
        const auto& projection = *reinterpret_cast<const XrCompositionLayerProjection*>(layer);
        if (!projection.space || projection.viewCount != 2) return fail_frame(*s, "a projection layer needs a space and two views");
        for (uint32_t v = 0; v < projection.viewCount; ++v) {
            const XrCompositionLayerProjectionView& view = projection.views[v];
            const auto* sc = reinterpret_cast<const Swapchain*>(view.subImage.swapchain);
            if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW || !sc) return fail_frame(*s, "a view has no image");
            // released is negative until an image has been released once, and acquired is not
            // negative while the game holds one. Both would mean that there is no finished image
            // to show.
            if (sc->released < 0 || sc->acquired >= 0) return fail_frame(*s, "a view's image was not released");
            const XrRect2Di& r = view.subImage.imageRect;
            // The signs are tested first because the sums are then cast to unsigned. In an image
            // 1000 wide, offset 500 with width 500 just fits and 501 does not.
            if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
                static_cast<uint32_t>(r.offset.x + r.extent.width) > sc->width ||
                static_cast<uint32_t>(r.offset.y + r.extent.height) > sc->height)
                return fail_frame(*s, "a view's rectangle leaves its image");
            // Stands before the writes below, so the arrays cannot run over: a fifth projection
            // layer ends here.
            if (views == max_views) return fail_frame(*s, "more views than the runtime takes");
            // The swapchain is noted here and the capture below reads from it, so both have to
            // happen within this call, before the game can acquire again.
            eyes[views] = sc;
            rects[views] = r;
            ++views;
        }
    }
    // Names the state in which the frame was shown; advance_state at the end may already change it
    // for the next one.
    report(in, R"({"event":"frame","frame":%llu,"state":"%s","layers":%u,"views":%u})", static_cast<unsigned long long>(frame),
           state_name(s->state), info->layerCount, views);
    for (const Step& step : in.script.steps) {
        // A frame may have several captures, one for each step that names a file.
        if (step.frame != frame || step.capture.empty()) continue;
        std::string error;
        // A capture needs exactly one projection layer, a left and a right view. A failed capture
        // is only reported; the game's frame still succeeds.
        if (views != 2) {
            report(in, R"({"event":"capture","frame":%llu,"ok":false,"what":"the frame shows no projection layer"})",
                   static_cast<unsigned long long>(frame));
        } else if (!capture(eyes.data(), rects.data(), views, in.script.dir / step.capture, error)) {
            report(in, R"({"event":"capture","frame":%llu,"ok":false,"what":"%s"})", static_cast<unsigned long long>(frame), error.c_str());
        } else {
            report(in, R"({"event":"capture","frame":%llu,"ok":true,"name":"%s"})", static_cast<unsigned long long>(frame), step.capture.c_str());
        }
    }
    // The only place where the session climbs or steps down, so a game that stops ending frames
    // also stops changing state.
    advance_state(*s);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_swapchain_formats(XrSession handle, uint32_t capacity, uint32_t* count, int64_t* out) {
    if (!session_of(handle)) return XR_ERROR_HANDLE_INVALID;
    *count = 2;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
    // OpenXR lists formats by preference, so a game that takes the first gets sRGB.
    out[0] = GL_SRGB8_ALPHA8;
    out[1] = GL_RGBA8;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_swapchain(XrSession handle, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
    Session* s = session_of(handle);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    // One plain 2D image per view: no texture arrays, cube maps or mipmaps, which fits the single
    // glTexImage2D call below.
    if (!info || info->width == 0 || info->height == 0 || info->arraySize != 1 || info->faceCount != 1 || info->mipCount != 1)
        return XR_ERROR_VALIDATION_FAILURE;
    if (info->format != GL_SRGB8_ALPHA8 && info->format != GL_RGBA8) return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
    auto* sc = new Swapchain();
    sc->session = s;
    sc->width = info->width;
    sc->height = info->height;
    sc->format = info->format;
    // The runtime works in the game's own GL context, so the texture it had bound is remembered
    // here and bound again after the loop. Otherwise creating a swapchain would change the game's
    // GL state.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(3, sc->textures.data());
    for (GLuint t : sc->textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        // No data is passed, so the storage exists but its contents are undefined until the game
        // draws into it.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->format), static_cast<GLsizei>(info->width),
                     static_cast<GLsizei>(info->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // GL's default filter expects mipmaps, and with this one level the texture would count as
        // incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    // The session owns the swapchain from here on. swapchain_of finds it through this list, and
    // destroy_session frees what is still in it.
    s->swapchains.push_back(sc);
    *out = reinterpret_cast<XrSwapchain>(sc);
    return XR_SUCCESS;
}

// Searches the live session's list and compares addresses without reading through the handle, so a
// destroyed swapchain gives null. The image functions all start with this.
Swapchain* swapchain_of(XrSwapchain handle) {
    auto* sc = reinterpret_cast<Swapchain*>(handle);
    Instance* in = instance();
    if (!in || !in->session || !sc) return nullptr;
    for (Swapchain* known : in->session->swapchains)
        if (known == sc) return sc;
    return nullptr;
}

XrResult XRAPI_CALL destroy_swapchain(XrSwapchain handle) {
    Swapchain* sc = swapchain_of(handle);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    auto& list = sc->session->swapchains;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == sc) {
            // Must leave the list before the delete, or destroy_session would free it a second
            // time.
            list.erase(it);
            break;
        }
    glDeleteTextures(3, sc->textures.data());
    delete sc;
    return XR_SUCCESS;
}

// The textures stay the same for the swapchain's whole life, so the game can ask once and then use
// the indexes from acquire_image.
XrResult XRAPI_CALL enumerate_swapchain_images(XrSwapchain handle, uint32_t capacity, uint32_t* count, XrSwapchainImageBaseHeader* out) {
    Swapchain* sc = swapchain_of(handle);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    *count = 3;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 3) return XR_ERROR_SIZE_INSUFFICIENT;
    auto* images = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(out);
    for (uint32_t i = 0; i < 3; ++i) {
        // The caller has to fill in the type of each element beforehand. That is what shows the
        // array really is of the OpenGL kind, which the cast above only assumes.
        if (images[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
        images[i].image = sc->textures[i];
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL acquire_image(XrSwapchain handle, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
    Swapchain* sc = swapchain_of(handle);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    // One image at a time: the game must release what it holds before it takes the next.
    if (sc->acquired >= 0) return XR_ERROR_CALL_ORDER_INVALID;
    sc->acquired = static_cast<int>(sc->next);
    // Takes turns 0, 1, 2, 0, so the image released last is not the one handed out next.
    sc->next = (sc->next + 1) % 3;
    // Each acquire needs its own wait, so the mark of the round before is taken off.
    sc->waited = false;
    *index = static_cast<uint32_t>(sc->acquired);
    return XR_SUCCESS;
}

// Never blocks: it only checks and marks the order, which is why the timeout in the info goes
// unread. A second wait for the same image is an error.
XrResult XRAPI_CALL wait_image(XrSwapchain handle, const XrSwapchainImageWaitInfo*) {
    Swapchain* sc = swapchain_of(handle);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    if (sc->acquired < 0 || sc->waited) return XR_ERROR_CALL_ORDER_INVALID;
    sc->waited = true;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL release_image(XrSwapchain handle, const XrSwapchainImageReleaseInfo*) {
    Swapchain* sc = swapchain_of(handle);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    // Releasing without a wait is refused, so a game that forgets the wait fails here.
    if (sc->acquired < 0 || !sc->waited) return XR_ERROR_CALL_ORDER_INVALID;
    // end_frame needs released set and acquired empty. The released index stays until the next
    // release, so a game may show the same image again without drawing.
    sc->released = sc->acquired;
    sc->acquired = -1;
    return XR_SUCCESS;
}

}  // namespace

// Defined in actions.cpp.
XrResult XRAPI_CALL create_action_set(XrInstance, const XrActionSetCreateInfo*, XrActionSet*);
// These stand outside the unnamed namespace on purpose: inside it they would declare separate
// functions private to this source and would not link to the real ones.
XrResult XRAPI_CALL destroy_action_set(XrActionSet);
XrResult XRAPI_CALL create_action(XrActionSet, const XrActionCreateInfo*, XrAction*);
XrResult XRAPI_CALL destroy_action(XrAction);
XrResult XRAPI_CALL suggest_bindings(XrInstance, const XrInteractionProfileSuggestedBinding*);
XrResult XRAPI_CALL attach_action_sets(XrSession, const XrSessionActionSetsAttachInfo*);
XrResult XRAPI_CALL current_profile(XrSession, XrPath, XrInteractionProfileState*);
XrResult XRAPI_CALL sync(XrSession, const XrActionsSyncInfo*);
XrResult XRAPI_CALL state_boolean(XrSession, const XrActionStateGetInfo*, XrActionStateBoolean*);
XrResult XRAPI_CALL state_float(XrSession, const XrActionStateGetInfo*, XrActionStateFloat*);
XrResult XRAPI_CALL state_vector2(XrSession, const XrActionStateGetInfo*, XrActionStateVector2f*);
XrResult XRAPI_CALL state_pose(XrSession, const XrActionStateGetInfo*, XrActionStatePose*);

// --- [loader] ---

namespace {

// Declared ahead because the table lists it and its own body searches the table.
XrResult XRAPI_CALL get_instance_proc_addr(XrInstance handle, const char* name, PFN_xrVoidFunction* out);

// One function under its OpenXR name, kept as the general pointer type that the caller casts back
// to the real one.
struct Entry {
    const char* name;
    PFN_xrVoidFunction function;
};
// The cast hides the signature from the compiler, so a wrong parameter list in a handler would
// show only when it is called. Compare a new entry with the OpenXR header.
#define RIFFBALL_ENTRY(name, function) {name, reinterpret_cast<PFN_xrVoidFunction>(function)}
// All that the runtime offers: a function that is not listed is reported as unsupported, even if
// it is written above.
const Entry entries[] = {
    RIFFBALL_ENTRY("xrGetInstanceProcAddr", get_instance_proc_addr),
    RIFFBALL_ENTRY("xrEnumerateInstanceExtensionProperties", enumerate_extensions),
    RIFFBALL_ENTRY("xrCreateInstance", create_instance),
    RIFFBALL_ENTRY("xrDestroyInstance", destroy_instance),
    RIFFBALL_ENTRY("xrGetInstanceProperties", get_instance_properties),
    RIFFBALL_ENTRY("xrPollEvent", poll_event),
    RIFFBALL_ENTRY("xrResultToString", result_to_string),
    RIFFBALL_ENTRY("xrStructureTypeToString", structure_type_to_string),
    RIFFBALL_ENTRY("xrGetSystem", get_system),
    RIFFBALL_ENTRY("xrGetSystemProperties", get_system_properties),
    RIFFBALL_ENTRY("xrEnumerateEnvironmentBlendModes", enumerate_blend_modes),
    RIFFBALL_ENTRY("xrEnumerateViewConfigurations", enumerate_view_configurations),
    RIFFBALL_ENTRY("xrEnumerateViewConfigurationViews", enumerate_view_configuration_views),
    RIFFBALL_ENTRY("xrGetOpenGLGraphicsRequirementsKHR", gl_requirements),
    RIFFBALL_ENTRY("xrStringToPath", string_to_path),
    RIFFBALL_ENTRY("xrPathToString", path_to_string),
    RIFFBALL_ENTRY("xrCreateSession", create_session),
    RIFFBALL_ENTRY("xrDestroySession", destroy_session),
    RIFFBALL_ENTRY("xrBeginSession", begin_session),
    RIFFBALL_ENTRY("xrEndSession", end_session),
    RIFFBALL_ENTRY("xrRequestExitSession", request_exit_session),
    RIFFBALL_ENTRY("xrEnumerateReferenceSpaces", enumerate_reference_spaces),
    RIFFBALL_ENTRY("xrCreateReferenceSpace", create_reference_space),
    RIFFBALL_ENTRY("xrCreateActionSpace", create_action_space),
    RIFFBALL_ENTRY("xrDestroySpace", destroy_space),
    RIFFBALL_ENTRY("xrLocateSpace", locate_space),
    RIFFBALL_ENTRY("xrLocateViews", locate_views),
    RIFFBALL_ENTRY("xrWaitFrame", wait_frame),
    RIFFBALL_ENTRY("xrBeginFrame", begin_frame),
    RIFFBALL_ENTRY("xrEndFrame", end_frame),
    RIFFBALL_ENTRY("xrEnumerateSwapchainFormats", enumerate_swapchain_formats),
    RIFFBALL_ENTRY("xrCreateSwapchain", create_swapchain),
    RIFFBALL_ENTRY("xrDestroySwapchain", destroy_swapchain),
    RIFFBALL_ENTRY("xrEnumerateSwapchainImages", enumerate_swapchain_images),
    RIFFBALL_ENTRY("xrAcquireSwapchainImage", acquire_image),
    RIFFBALL_ENTRY("xrWaitSwapchainImage", wait_image),
    RIFFBALL_ENTRY("xrReleaseSwapchainImage", release_image),
    RIFFBALL_ENTRY("xrCreateActionSet", create_action_set),
    RIFFBALL_ENTRY("xrDestroyActionSet", destroy_action_set),
    RIFFBALL_ENTRY("xrCreateAction", create_action),
    RIFFBALL_ENTRY("xrDestroyAction", destroy_action),
    RIFFBALL_ENTRY("xrSuggestInteractionProfileBindings", suggest_bindings),
    RIFFBALL_ENTRY("xrAttachSessionActionSets", attach_action_sets),
    RIFFBALL_ENTRY("xrGetCurrentInteractionProfile", current_profile),
    RIFFBALL_ENTRY("xrSyncActions", sync),
    RIFFBALL_ENTRY("xrGetActionStateBoolean", state_boolean),
    RIFFBALL_ENTRY("xrGetActionStateFloat", state_float),
    RIFFBALL_ENTRY("xrGetActionStateVector2f", state_vector2),
    RIFFBALL_ENTRY("xrGetActionStatePose", state_pose),
    RIFFBALL_ENTRY("xrPerfSettingsSetPerformanceLevelEXT", set_performance_level),
};
#undef RIFFBALL_ENTRY

// Looks a name up in the table. The result is set to null first, so a failed lookup does not leave
// an old pointer in the caller's hands.
XrResult XRAPI_CALL get_instance_proc_addr(XrInstance handle, const char* name, PFN_xrVoidFunction* out) {
    if (!name || !out) return XR_ERROR_VALIDATION_FAILURE;
    *out = nullptr;
    // Without an instance only these three may be asked for.
    const bool before = std::strcmp(name, "xrEnumerateInstanceExtensionProperties") == 0 ||
                        std::strcmp(name, "xrCreateInstance") == 0 || std::strcmp(name, "xrEnumerateApiLayerProperties") == 0;
    // The API layer function passes this test but is not in the table, so asking for it ends in
    // "unsupported" and not in a handle error.
    if (!handle && !before) return XR_ERROR_HANDLE_INVALID;
    if (handle && !valid_instance(handle)) return XR_ERROR_HANDLE_INVALID;
    for (const Entry& e : entries)
        if (std::strcmp(e.name, name) == 0) {
            *out = e.function;
            return XR_SUCCESS;
        }
    // Extension functions are found whether or not the extension is enabled; set_performance_level
    // makes that check itself.
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}

// The loader's side of the negotiation (the OpenXR loader's interface, version 1).
enum LoaderInterfaceStructs { loader_info_struct = 1, runtime_request_struct = 3 };
// The loader fills this in its own code, so the order and types of the fields are a binary
// contract and must not change. structSize is compared with sizeof to notice a mismatch.
struct NegotiateLoaderInfo {
    int structType;
    uint32_t structVersion;
    size_t structSize;
    // The range of interface versions the loader can speak; it has to include 1.
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    // The range of OpenXR versions it accepts, of which only the major part is looked at here.
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};
// The first three fields come from the loader and are checked; the last three are the runtime's
// answer. The same fixed layout applies.
struct NegotiateRuntimeRequest {
    int structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    // The loader's way to everything else: it asks this function for the others by name.
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

}  // namespace
}  // namespace testxr

// The loader looks this symbol up by its plain name in the shared library, so it needs C linkage
// and default visibility. It is the first call, before any instance exists.
extern "C" __attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(
    const testxr::NegotiateLoaderInfo* loader, testxr::NegotiateRuntimeRequest* request) {
    using namespace testxr;
    // The null tests come before the fields they guard. The version tests ask whether 1 lies in
    // both ranges: a loader for interfaces 1 to 2 passes, one that starts at 2 does not. On
    // failure nothing is written to the request.
    if (!loader || loader->structType != loader_info_struct || loader->structVersion != 1 ||
        loader->structSize != sizeof(NegotiateLoaderInfo) || !request || request->structType != runtime_request_struct ||
        request->structVersion != 1 || request->structSize != sizeof(NegotiateRuntimeRequest) ||
        loader->minInterfaceVersion > 1 || loader->maxInterfaceVersion < 1 ||
        XR_VERSION_MAJOR(loader->maxApiVersion) < 1 || XR_VERSION_MAJOR(loader->minApiVersion) > 1)
        return XR_ERROR_INITIALIZATION_FAILED;
    request->runtimeInterfaceVersion = 1;
    // The version of the OpenXR headers the runtime was built with, so it changes when they do.
    request->runtimeApiVersion = XR_CURRENT_API_VERSION;
    request->getInstanceProcAddr = get_instance_proc_addr;
    return XR_SUCCESS;
}
