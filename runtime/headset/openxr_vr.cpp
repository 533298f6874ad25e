// The OpenXR backend's set-up, session states and frames. Sections: [names] results by name,
// [open] instance, headset, session, swapchains, [events] session states, [frames] the frame
// loop's calls. The actions and the input are in openxr_input.cpp.
#include "runtime/headset/openxr_vr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "runtime/base/log.h"
#include "runtime/headset/bindings.h"
// Last: it brings X11's macros.
#include "runtime/headset/openxr_internal.h"

namespace rt {

// --- [names] ---

const char* xr_result_name(XrResult result) {
    // The reflection header's list macro expands to one case per result code, so the names follow
    // the OpenXR headers the game is built with.
    switch (result) {
#define RIFFBALL_XR_RESULT_NAME(name, value) \
    case name: return #name;
        XR_LIST_ENUM_XrResult(RIFFBALL_XR_RESULT_NAME)
#undef RIFFBALL_XR_RESULT_NAME
        default: return "an unknown OpenXR result";
    }
}

namespace {

// Used to list the views, to begin the session and to locate the eyes; all three must name the
// same configuration.
constexpr XrViewConfigurationType stereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;

std::string named(XrResult r) { return std::string(xr_result_name(r)); }

// Why the loader found no runtime to talk to, in the words a player can act on.
std::string no_runtime(XrResult r) {
    const char* chosen = std::getenv("XR_RUNTIME_JSON");
    // A variable that is set but empty counts as not set, so the message does not blame a manifest
    // that nobody named.
    if (chosen && *chosen)
        return std::string("the OpenXR runtime that XR_RUNTIME_JSON names (") + chosen + ") cannot be loaded (" + named(r) +
               "): check that manifest and the library it names, or play with --vr desktop";
    return "no OpenXR runtime is installed and active (" + named(r) +
           "); install one and make it the active runtime, or play with --vr desktop";
}

// Looks through the names that open enabled on the instance, whereas has_extension looks through
// what the runtime offers.
bool has_extension_named(const std::vector<std::string>& enabled, const char* name) {
    for (const std::string& e : enabled)
        if (e == name) return true;
    return false;
}

bool has_extension(const std::vector<XrExtensionProperties>& offered, const char* name) {
    for (const XrExtensionProperties& e : offered)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

}  // namespace

// --- [open] ---

OpenXrVr::OpenXrVr() : xr_(std::make_unique<Xr>()) {}

// Does all that needs no GL context: the bindings, the instance, the headset's system and the
// OpenGL version it asks for. The window can then be made before begin creates the session. On
// failure it returns null with `error` set, and the destructor of `made` releases whatever already
// exists.
std::unique_ptr<OpenXrVr> OpenXrVr::open(const OpenXrSettings& settings, std::string& error) {
    // The loader writes its own lines to stderr; the game says what went wrong in one.
    ::setenv("XR_LOADER_DEBUG", "none", 0);
    std::vector<headset::ProfileBindings> profiles;
    // The bindings come first because they decide which extensions are asked for, and extensions
    // can only be enabled when the instance is made.
    if (!headset::read_bindings(settings.bindings_file, profiles, error)) return nullptr;

    auto made = std::unique_ptr<OpenXrVr>(new OpenXrVr());
    OpenXrVr& vr = *made;
    vr.settings_ = settings;
    Xr& x = *vr.xr_;

    uint32_t count = 0;
    // The usual OpenXR pair of calls: the first, with a capacity of 0, gives the count, the second
    // fills the array. This is also the first call that needs a runtime, so a missing one shows up
    // here.
    XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
    if (XR_FAILED(r)) {
        error = no_runtime(r);
        return nullptr;
    }
    // Every element needs its structure type set before the runtime writes into it, hence the
    // filled constructor.
    std::vector<XrExtensionProperties> offered(count, {XR_TYPE_EXTENSION_PROPERTIES});
    r = xrEnumerateInstanceExtensionProperties(nullptr, count, &count, offered.data());
    if (XR_FAILED(r)) {
        error = no_runtime(r);
        return nullptr;
    }
    if (!has_extension(offered, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME)) {
        error = "the OpenXR runtime cannot show OpenGL frames (it lacks " XR_KHR_OPENGL_ENABLE_EXTENSION_NAME
                "); use a runtime that has it, or play with --vr desktop";
        return nullptr;
    }
    // Holds bare pointers: to literals, and below to the extension strings inside `profiles`.
    // Those strings must stay in place until the names are copied at the end of open.
    std::vector<const char*> enabled{XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
    const bool performance = has_extension(offered, XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME);
    if (performance) enabled.push_back(XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME);
    // Profiles that need an extension are suggested only where the runtime has it.
    for (const headset::ProfileBindings& p : profiles)
        if (!p.extension.empty() && has_extension(offered, p.extension.c_str())) {
            // Several profiles may need the same extension; it is listed once.
            bool listed = false;
            for (const char* e : enabled) listed = listed || p.extension == e;
            if (!listed) enabled.push_back(p.extension.c_str());
        }

    XrInstanceCreateInfo create{XR_TYPE_INSTANCE_CREATE_INFO};
    std::snprintf(create.applicationInfo.applicationName, sizeof create.applicationInfo.applicationName, "%s",
                  settings.application_name);
    create.applicationInfo.applicationVersion = 1;
    std::snprintf(create.applicationInfo.engineName, sizeof create.applicationInfo.engineName, "Riffball runtime");
    create.applicationInfo.apiVersion = XR_CURRENT_API_VERSION;
    create.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    create.enabledExtensionNames = enabled.data();
    {
#if defined(__SANITIZE_ADDRESS__)
        // Debian's loader (1.0.20) keeps a few allocations of each instance past its end; they
        // are the loader's, so the leak checker looks away while it makes one.
        __lsan::ScopedDisabler loader_keeps;
#endif
        r = xrCreateInstance(&create, &x.instance);
    }
    if (XR_FAILED(r)) {
        // Some runtimes are only found missing or broken when the instance is made, so these two
        // results get the same advice as a failed enumeration.
        error = r == XR_ERROR_RUNTIME_UNAVAILABLE || r == XR_ERROR_RUNTIME_FAILURE
                    ? no_runtime(r)
                    : "the OpenXR runtime refuses to start the game (xrCreateInstance: " + named(r) + ")";
        // Null keeps the destructor from destroying an instance that was never made.
        x.instance = XR_NULL_HANDLE;
        return nullptr;
    }
    XrInstanceProperties instance_properties{XR_TYPE_INSTANCE_PROPERTIES};
    // The names are for messages and the log only, so a failure here does not stop the start.
    if (XR_SUCCEEDED(xrGetInstanceProperties(x.instance, &instance_properties)))
        vr.description_ = instance_properties.runtimeName;

    XrSystemGetInfo system_info{XR_TYPE_SYSTEM_GET_INFO};
    system_info.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    r = xrGetSystem(x.instance, &system_info, &x.system);
    if (XR_FAILED(r)) {
        // These two results mean the runtime works but has no headset at hand, which the player
        // can mend by connecting one; other failures are reported by their name.
        error = r == XR_ERROR_FORM_FACTOR_UNAVAILABLE || r == XR_ERROR_FORM_FACTOR_UNSUPPORTED
                    ? "no headset is connected to the OpenXR runtime " + vr.description_ + " (" + named(r) +
                          "); connect and wake the headset, or play with --vr desktop"
                    : "the OpenXR runtime finds no headset (xrGetSystem: " + named(r) + ")";
        return nullptr;
    }
    XrSystemProperties system_properties{XR_TYPE_SYSTEM_PROPERTIES};
    if (XR_SUCCEEDED(xrGetSystemProperties(x.instance, x.system, &system_properties)))
        vr.description_ += std::string(", ") + system_properties.systemName;

    // The loader does not export extension functions, so this one is looked up through the
    // instance.
    PFN_xrGetOpenGLGraphicsRequirementsKHR requirements_of = nullptr;
    r = xrGetInstanceProcAddr(x.instance, "xrGetOpenGLGraphicsRequirementsKHR",
                              reinterpret_cast<PFN_xrVoidFunction*>(&requirements_of));
    XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
    // OpenXR demands this call before a session is created with OpenGL, even if the answer were
    // not needed. `r` holds the failure of whichever step went wrong.
    if (XR_FAILED(r) || !requirements_of || XR_FAILED(r = requirements_of(x.instance, x.system, &requirements))) {
        error = "the OpenXR runtime does not say which OpenGL it needs (" + named(r) + ")";
        return nullptr;
    }
    x.gl_needed = requirements.minApiVersionSupported;
    // Moving the vector hands over its buffer without moving the strings in it, so the pointers in
    // `enabled` still hold when the next line copies them. Both lists are kept for begin, which
    // passes them to make_actions.
    vr.profiles_ = std::make_unique<std::vector<headset::ProfileBindings>>(std::move(profiles));
    vr.extensions_ = std::make_unique<std::vector<std::string>>(enabled.begin(), enabled.end());
    return made;
}

// The second half of the start, run once after open with the window's GL context current on this
// thread. It makes the session, the spaces, the actions and the eyes' swapchains, in that order,
// since the later ones need the session. When it returns false, the handles made so far are left
// to the destructor.
bool OpenXrVr::begin(std::string& error) {
    Xr& x = *xr_;
    OpenXrVr& vr = *this;
    uint32_t count = 0;
    XrResult r = XR_SUCCESS;
    // The GL context: the window's, current on this thread.
    const int gl = epoxy_gl_version();
    // epoxy gives the version as major times ten plus minor: 46 becomes 4.6. XR_MAKE_VERSION packs
    // the major above the minor, so comparing two packed numbers orders the versions.
    const XrVersion have = XR_MAKE_VERSION(gl / 10, gl % 10, 0);
    const XrVersion needed = x.gl_needed;
    if (have < needed) {
        error = "the headset needs OpenGL " + std::to_string(XR_VERSION_MAJOR(needed)) + "." +
                std::to_string(XR_VERSION_MINOR(needed)) + " and the window has " + std::to_string(gl / 10) + "." +
                std::to_string(gl % 10) + "; update the graphics driver";
        return false;
    }
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    GLXDrawable drawable = glXGetCurrentDrawable();
    // A context made through EGL, as on Wayland, leaves the GLX queries null, and the session
    // binding below has only GLX fields to fill.
    if (!display || !context) {
        error = "the window's OpenGL context is not an X11 (GLX) one, which the headset shares its frames through; "
                "play on an X11 display";
        return false;
    }
    int config_id = 0, screen = 0;
    // The runtime wants the context's framebuffer config, but GLX gives only its id. The id and
    // the screen are read from the context and the config is then searched for by that id.
    glXQueryContext(display, context, GLX_FBCONFIG_ID, &config_id);
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    const int wanted[] = {GLX_FBCONFIG_ID, config_id, 0};
    int configs = 0;
    GLXFBConfig* config = glXChooseFBConfig(display, screen, wanted, &configs);
    XrGraphicsBindingOpenGLXlibKHR binding{XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR};
    binding.xDisplay = display;
    binding.glxContext = context;
    binding.glxDrawable = drawable;
    if (config && configs > 0) {
        binding.glxFBConfig = config[0];
        int visual = 0;
        glXGetFBConfigAttrib(display, config[0], GLX_VISUAL_ID, &visual);
        binding.visualid = static_cast<uint32_t>(visual);
    }
    // Xlib allocated the array, so XFree releases it; the config handle copied from it stays
    // usable.
    if (config) XFree(config);

    XrSessionCreateInfo session_info{XR_TYPE_SESSION_CREATE_INFO};
    // The session finds the GL context through this chain, so `binding` must live until
    // xrCreateSession returns.
    session_info.next = &binding;
    session_info.systemId = x.system;
    r = xrCreateSession(x.instance, &session_info, &x.session);
    if (XR_FAILED(r)) {
        error = "the OpenXR runtime cannot share the window's OpenGL context (xrCreateSession: " + named(r) + ")";
        x.session = XR_NULL_HANDLE;
        return false;
    }
    // Without the extension the pointer stays null, which set_performance_levels takes as nothing
    // to do.
    if (has_extension_named(*extensions_, XR_EXT_PERFORMANCE_SETTINGS_EXTENSION_NAME))
        xrGetInstanceProcAddr(x.instance, "xrPerfSettingsSetPerformanceLevelEXT",
                              reinterpret_cast<PFN_xrVoidFunction*>(&x.set_performance_level));

    XrReferenceSpaceCreateInfo head{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    head.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    // An identity rotation is needed, as an all-zero quaternion is refused. With it, locating this
    // space gives the head itself.
    head.poseInReferenceSpace.orientation.w = 1;
    if (XR_FAILED(r = xrCreateReferenceSpace(x.session, &head, &x.view))) {
        error = "the OpenXR runtime cannot track the head (xrCreateReferenceSpace: " + named(r) + ")";
        return false;
    }
    vr.make_base_space();
    // make_base_space returns no result, so the handle shows whether it worked: it is still null
    // if the first space could not be made.
    if (!x.base) {
        error = "the OpenXR runtime has no local space to play in";
        return false;
    }
    if (!vr.make_actions(*profiles_, *extensions_, error)) return false;

    // One swapchain per eye, at the size the runtime recommends.
    XrViewConfigurationView views[eye_count] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW}, {XR_TYPE_VIEW_CONFIGURATION_VIEW}};
    r = xrEnumerateViewConfigurationViews(x.instance, x.system, stereo, eye_count, &count, views);
    // The array has room for eye_count views, and the rest of the class indexes exactly that many,
    // so any other count ends the start.
    if (XR_FAILED(r) || count != eye_count) {
        error = "the headset does not show a view to each eye (" + (XR_FAILED(r) ? named(r) : std::to_string(count) + " views") + ")";
        return false;
    }
    // `count` is used again for each enumeration; the first call of each pair overwrites it.
    r = xrEnumerateSwapchainFormats(x.session, 0, &count, nullptr);
    std::vector<int64_t> formats(count);
    if (XR_SUCCEEDED(r)) r = xrEnumerateSwapchainFormats(x.session, count, &count, formats.data());
    if (XR_FAILED(r) || formats.empty()) {
        error = "the OpenXR runtime offers no image format for the eyes (" + named(r) + ")";
        return false;
    }
    // The drawing writes display (sRGB-encoded) values, as the window shows them: an sRGB image
    // tells the compositor so, and GL stores them as written while GL_FRAMEBUFFER_SRGB is off. A
    // plain 8-bit one is the fallback.
    int64_t format = formats[0];
    // The last match wins, so the order of this list is from worse to better: offered both, sRGB
    // is taken; offered only GL_RGBA8, that is. With neither, the runtime's first format stays.
    for (const int64_t preferred : {int64_t{GL_RGBA8}, int64_t{GL_SRGB8_ALPHA8}})
        for (const int64_t f : formats)
            if (f == preferred) format = f;
    for (int i = 0; i < eye_count; ++i) {
        EyeSwapchain& eye = x.swapchains[static_cast<size_t>(i)];
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        info.format = format;
        info.sampleCount = 1;
        info.width = views[i].recommendedImageRectWidth;
        info.height = views[i].recommendedImageRectHeight;
        info.faceCount = 1;
        info.arraySize = 1;
        info.mipCount = 1;
        if (XR_FAILED(r = xrCreateSwapchain(x.session, &info, &eye.handle))) {
            eye.handle = XR_NULL_HANDLE;
            error = "the OpenXR runtime cannot make the eyes' images (xrCreateSwapchain: " + named(r) + ")";
            return false;
        }
        // The size the swapchain was made with is kept for the depth buffer, for the viewport size
        // bind_eye returns and for the rectangle end_frame submits.
        eye.width = static_cast<int32_t>(info.width);
        eye.height = static_cast<int32_t>(info.height);
        r = xrEnumerateSwapchainImages(eye.handle, 0, &count, nullptr);
        std::vector<XrSwapchainImageOpenGLKHR> images(count, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
        if (XR_SUCCEEDED(r))
            r = xrEnumerateSwapchainImages(eye.handle, count, &count,
                                           reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
        if (XR_FAILED(r) || images.empty()) {
            error = "the OpenXR runtime gives no images for the eyes (" + named(r) + ")";
            return false;
        }
        // One depth buffer serves all images of an eye, since only one of them is drawn into at a
        // time.
        glGenRenderbuffers(1, &eye.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, eye.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, eye.width, eye.height);
        // The framebuffers are made once here in the runtime's image order, so bind_eye can use
        // the acquired index directly and nothing is attached during play.
        for (const XrSwapchainImageOpenGLKHR& image : images) {
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.image, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, eye.depth);
            const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
            eye.textures.push_back(image.image);
            // Stored before the status is tested, so the destructor deletes this framebuffer too
            // when the test fails.
            eye.framebuffers.push_back(fbo);
            if (status != GL_FRAMEBUFFER_COMPLETE) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                error = "the eyes' images cannot be drawn into (framebuffer status " + std::to_string(status) + ")";
                return false;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    log_info("headset: ", vr.description_, ", ", views[0].recommendedImageRectWidth, "x",
             views[0].recommendedImageRectHeight, " an eye");
    return true;
}

// Also runs after a start that stopped halfway: each handle begins as null and only those that
// were made are released. Children go before their parents, with the session and the instance
// last. The GL names belong to the window's context, so it must still be current when eyes were
// made.
OpenXrVr::~OpenXrVr() {
    Xr& x = *xr_;
    for (EyeSwapchain& eye : x.swapchains) {
        if (!eye.framebuffers.empty()) glDeleteFramebuffers(static_cast<GLsizei>(eye.framebuffers.size()), eye.framebuffers.data());
        if (eye.depth) glDeleteRenderbuffers(1, &eye.depth);
        if (eye.handle) xrDestroySwapchain(eye.handle);
    }
    for (XrSpace s : x.hand_spaces)
        if (s) xrDestroySpace(s);
    for (XrAction a : x.actions)
        if (a) xrDestroyAction(a);
    if (x.action_set) xrDestroyActionSet(x.action_set);
    if (x.base) xrDestroySpace(x.base);
    if (x.view) xrDestroySpace(x.view);
    if (x.session) xrDestroySession(x.session);
    if (x.instance) xrDestroyInstance(x.instance);
}

void OpenXrVr::make_base_space() {
    Xr& x = *xr_;
    XrReferenceSpaceCreateInfo local{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    local.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    // The origin is held in the game's axes and has to go back to OpenXR's before the runtime gets
    // it.
    local.poseInReferenceSpace = to_xr(origin_);
    XrSpace made = XR_NULL_HANDLE;
    const XrResult r = xrCreateReferenceSpace(x.session, &local, &made);
    // The new space is made before the old one is destroyed, so a failure leaves x.base as it was
    // and tracking goes on from the old origin.
    if (!check(r, "xrCreateReferenceSpace")) return;
    if (x.base) xrDestroySpace(x.base);
    x.base = made;
}

// --- [events] ---

void OpenXrVr::lose(const std::string& what) {
    // The first reason is kept. Calls that fail afterwards as a result of the loss do not
    // overwrite the message that explains it.
    if (phase_ == Phase::lost) return;
    phase_ = Phase::lost;
    error_ = what;
}

// Passes every OpenXR result through one place. Non-negative codes are successes, among them
// XR_SESSION_NOT_FOCUSED and XR_EVENT_UNAVAILABLE. A lost instance or session moves the phase to
// lost; other failures only return false, and the caller decides what they mean.
bool OpenXrVr::check(long result, const char* call) {
    const auto r = static_cast<XrResult>(result);
    if (XR_SUCCEEDED(r)) return true;
    if (r == XR_ERROR_INSTANCE_LOST) lose(std::string("the OpenXR runtime went away (") + call + ": XR_ERROR_INSTANCE_LOST)");
    else if (r == XR_ERROR_SESSION_LOST) lose(std::string("the headset's session was lost (") + call + ": XR_ERROR_SESSION_LOST)");
    return false;
}

void OpenXrVr::poll_events() {
    Xr& x = *xr_;
    if (phase_ == Phase::lost || !x.instance) return;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    XrResult r;
    // Drains the whole queue. The loop normally ends with XR_EVENT_UNAVAILABLE, which the check
    // after it accepts as a success; a real error ends it too and is looked at there.
    while ((r = xrPollEvent(x.instance, &event)) == XR_SUCCESS) {
        switch (event.type) {
            case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED:
                session_state_changed(reinterpret_cast<const XrEventDataSessionStateChanged&>(event).state);
                break;
            case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
                lose("the OpenXR runtime is going away (it announced the loss of its instance)");
                break;
            case XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING:
                // The runtime recentered its local space itself: the game's origin starts over from it.
                if (reinterpret_cast<const XrEventDataReferenceSpaceChangePending&>(event).referenceSpaceType ==
                    XR_REFERENCE_SPACE_TYPE_LOCAL) {
                    origin_ = {};
                    read_origin_ = {};
                    make_base_space();
                }
                break;
            case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED: log_current_profile(); break;
            default: break;
        }
        // Once lost, the remaining events are left unread, since handling them would call into a
        // session that is gone.
        if (phase_ == Phase::lost) return;
        // The runtime has overwritten the buffer with an event of its own type, and the next poll
        // requires the generic type again.
        event = {XR_TYPE_EVENT_DATA_BUFFER};
    }
    check(r, "xrPollEvent");
}

// Follows the runtime's session states and turns them into the phase: ready begins the session and
// leads to running, stopping and exiting lead to ended, a pending loss to lost. A phase of lost is
// not turned back into ended.
void OpenXrVr::session_state_changed(int state) {
    Xr& x = *xr_;
    x.state = static_cast<XrSessionState>(state);
    switch (x.state) {
        case XR_SESSION_STATE_READY: {
            // The exit was asked for before the session became ready, so it is not begun at all.
            if (x.exit_requested) {
                phase_ = Phase::ended;
                break;
            }
            XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
            begin.primaryViewConfigurationType = stereo;
            const XrResult r = xrBeginSession(x.session, &begin);
            if (check(r, "xrBeginSession")) phase_ = Phase::running;
            else if (phase_ != Phase::lost) lose("the headset's session does not begin (xrBeginSession: " + named(r) + ")");
            break;
        }
        case XR_SESSION_STATE_STOPPING:
            // OpenXR allows xrEndSession only in the stopping state, which is why request_exit
            // asks for that state instead of ending the session directly.
            check(xrEndSession(x.session), "xrEndSession");
            if (phase_ != Phase::lost) phase_ = Phase::ended;
            break;
        case XR_SESSION_STATE_EXITING:
            if (phase_ != Phase::lost) phase_ = Phase::ended;
            break;
        case XR_SESSION_STATE_LOSS_PENDING:
            lose("the headset's session was lost (the headset went away or its runtime stopped it)");
            break;
        default: break;
    }
}

void OpenXrVr::request_exit() {
    Xr& x = *xr_;
    x.exit_requested = true;
    // Only a running session can be asked to exit. One still waiting ends at once, while an ended
    // or lost one keeps its phase.
    if (phase_ != Phase::running) {
        if (phase_ == Phase::waiting) phase_ = Phase::ended;
        return;
    }
    // The phase stays running: the runtime answers with a stopping event later, and until
    // poll_events handles it the frames must go on.
    check(xrRequestExitSession(x.session), "xrRequestExitSession");
}

double OpenXrVr::display_rate() const {
    const XrDuration period = xr_->display_period;
    // The period is in whole nanoseconds: 90 Hz comes as 11111111 ns. Rounded to a hundredth of
    // a hertz it is the display's nominal rate again, which a recording's header shows.
    return period > 0 ? std::round(1e11 / static_cast<double>(period)) / 100 : 0;
}

// --- [frames] ---

bool OpenXrVr::begin_frame() {
    Xr& x = *xr_;
    // Paces the loop, as xrWaitFrame blocks until the runtime wants the next frame. It sets the
    // display time that read, locate_eyes and end_frame all use, so it comes before them. False
    // means no frame was begun, and end_frame then does nothing.
    if (phase_ != Phase::running) return false;
    XrFrameWaitInfo wait{XR_TYPE_FRAME_WAIT_INFO};
    XrFrameState frame{XR_TYPE_FRAME_STATE};
    if (!check(xrWaitFrame(x.session, &wait, &frame), "xrWaitFrame")) return false;
    const XrTime previous = x.display_time;
    x.display_time = frame.predictedDisplayTime;
    x.display_period = frame.predictedDisplayPeriod;
    // The time between two displayed frames, not a fixed period: at 90 Hz a skipped frame gives
    // about 22.2 ms instead of 11.1. The first frame, or a display time that did not advance,
    // falls back to the period.
    const XrDuration span = previous > 0 && x.display_time > previous ? x.display_time - previous : x.display_period;
    x.frame_seconds = static_cast<double>(span) * 1e-9;
    should_render_ = frame.shouldRender == XR_TRUE;
    // Clears what the last frame left, so end_frame cannot submit images or eye poses that this
    // frame did not renew.
    eyes_located_ = false;
    for (EyeSwapchain& eye : x.swapchains) eye.drawn = false;
    XrFrameBeginInfo begin{XR_TYPE_FRAME_BEGIN_INFO};
    if (!check(xrBeginFrame(x.session, &begin), "xrBeginFrame")) return false;
    // Set only once the frame has truly begun, as OpenXR rejects an end without a begin.
    x.frame_begun = true;
    return true;
}

double OpenXrVr::display_frame_time() { return xr_->frame_seconds; }

// Finds each eye's pose and field of view for this frame's display time. Any early return leaves
// eyes_located_ false, as begin_frame set it, so end_frame then submits no layer.
bool OpenXrVr::locate_eyes() {
    Xr& x = *xr_;
    XrViewLocateInfo info{XR_TYPE_VIEW_LOCATE_INFO};
    info.viewConfigurationType = stereo;
    info.displayTime = x.display_time;
    info.space = x.base;
    XrViewState state{XR_TYPE_VIEW_STATE};
    uint32_t count = 0;
    for (XrView& v : x.views) v = {XR_TYPE_VIEW};
    if (!check(xrLocateViews(x.session, &info, &state, eye_count, &count, x.views.data()), "xrLocateViews") ||
        count != eye_count)
        return false;
    const XrViewStateFlags needed = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
    // Views without both a valid position and a valid orientation are not used.
    if ((state.viewStateFlags & needed) != needed) return false;
    // Relative to the head of the same moment, so the game's head camera places the eyes.
    XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
    if (!check(xrLocateSpace(x.view, x.base, x.display_time, &head), "xrLocateSpace")) return false;
    const VrPose head_pose = from_xr(head.pose);
    const Quat back = conjugate(head_pose.rotation);
    for (int i = 0; i < eye_count; ++i) {
        const XrView& v = x.views[static_cast<size_t>(i)];
        const VrPose eye = from_xr(v.pose);
        HeadsetEye& out = eyes_[static_cast<size_t>(i)];
        // The offset is turned into the head's own axes. With the head at (0, 1.7, 0) looking
        // straight ahead and an eye at (0.03, 1.7, 0), from_head is (0.03, 0, 0), and it stays so
        // when the head turns. Normalizing removes the rounding of the product.
        out.from_head = {back * (eye.position - head_pose.position), normalize(back * eye.rotation)};
        // The angles are taken over as they are: from_xr mirrors only z, so left, right, up and
        // down keep their meaning.
        out.angle_left = v.fov.angleLeft;
        out.angle_right = v.fov.angleRight;
        out.angle_up = v.fov.angleUp;
        out.angle_down = v.fov.angleDown;
    }
    eyes_located_ = true;
    return true;
}

// Takes the next image of the eye and binds its framebuffer for drawing. After true, release_eye
// must follow when the drawing is done, before end_frame.
bool OpenXrVr::bind_eye(int i, int& width, int& height) {
    EyeSwapchain& eye = xr_->swapchains[static_cast<size_t>(i)];
    XrSwapchainImageAcquireInfo acquire{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
    uint32_t index = 0;
    if (!check(xrAcquireSwapchainImage(eye.handle, &acquire, &index), "xrAcquireSwapchainImage") ||
        index >= eye.framebuffers.size())
        return false;
    XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
    // With a finite timeout the wait could return XR_TIMEOUT_EXPIRED, which check counts as a
    // success, and the drawing would start while the compositor still reads the image.
    wait.timeout = XR_INFINITE_DURATION;
    if (!check(xrWaitSwapchainImage(eye.handle, &wait), "xrWaitSwapchainImage")) return false;
    eye.acquired = index;
    glBindFramebuffer(GL_FRAMEBUFFER, eye.framebuffers[index]);
    width = eye.width;
    height = eye.height;
    return true;
}

void OpenXrVr::release_eye(int i) {
    EyeSwapchain& eye = xr_->swapchains[static_cast<size_t>(i)];
    XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
    // Only a released image may be shown, so `drawn` follows the result of the release, and
    // end_frame depends on it.
    eye.drawn = check(xrReleaseSwapchainImage(eye.handle, &release), "xrReleaseSwapchainImage");
}

void OpenXrVr::end_frame() {
    Xr& x = *xr_;
    // Every frame that was begun must be ended, even with nothing to show, or the runtime's frame
    // calls fall out of step. The flag makes a call without a begun frame, or a second one, do
    // nothing.
    if (!x.frame_begun) return;
    x.frame_begun = false;
    std::array<XrCompositionLayerProjectionView, eye_count> views{};
    bool drawn = should_render_ && eyes_located_;
    for (int i = 0; i < eye_count; ++i) {
        const EyeSwapchain& eye = x.swapchains[static_cast<size_t>(i)];
        // It takes both eyes: if either was not released this frame, no layer is sent, rather than
        // a picture for one eye.
        drawn = drawn && eye.drawn;
        XrCompositionLayerProjectionView& v = views[static_cast<size_t>(i)];
        v = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
        // These are the runtime's own poses from locate_eyes, not converted to the game's axes.
        // The compositor compares them with where the head is at display time to correct the
        // picture.
        v.pose = x.views[static_cast<size_t>(i)].pose;
        v.fov = x.views[static_cast<size_t>(i)].fov;
        v.subImage.swapchain = eye.handle;
        v.subImage.imageRect = {{0, 0}, {eye.width, eye.height}};
    }
    XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
    layer.space = x.base;
    layer.viewCount = eye_count;
    layer.views = views.data();
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    // Must be the time xrWaitFrame predicted for this same frame.
    end.displayTime = x.display_time;
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    // With 0 layers the frame still ends properly and shows nothing from the game. That is also
    // the way of a frame the runtime did not want rendered.
    end.layerCount = drawn ? 1 : 0;
    end.layers = layers;
    check(xrEndFrame(x.session, &end), "xrEndFrame");
}

}  // namespace rt
