/*
 * Sets up OpenGL without a window and writes pixel buffers to PNG files. The constructor goes from
 * finding libEGL through display, context and framebuffer, and stops at the first failure with a
 * message in error_, which is what ok() tests. The destructor undoes just the steps that were
 * reached, judging by which handles are set. PNG writing is independent of the context and needs
 * only the pixels.
 */
#include "runtime/draw/headless_context.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

namespace rt {

namespace {
constexpr const char* install_hint = " (on Debian: apt-get install libegl1 libegl-mesa0 libgl1-mesa-dri)";

// Keeps Mesa's driver libraries loaded until the program ends. EGL unloads them when its display
// goes, and the few bytes they never free would then be reported by the leak checker against
// whatever is mapped at their old addresses later; kept loaded, they are named and suppressed.
void pin_driver_libraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name, which matches none of these.
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libLLVM") ||
                         std::strstr(name, "libEGL_mesa") || std::strstr(name, "libglapi")))
                dlopen(name, RTLD_LAZY | RTLD_NOLOAD);  // one more reference, never released
            // A value other than 0 would end the walk at the first library.
            return 0;
        },
        nullptr);
}
}  // namespace

// The empty handles tell the destructor how far the constructor got.
struct HeadlessContext::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// A failure returns normally instead of throwing, so the destructor still runs and frees what was
// made up to then.
HeadlessContext::HeadlessContext(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        error_ = "the picture size must be positive";
        return;
    }
    // libepoxy aborts the program when it cannot open libEGL; ask first so we can say so.
    void* lib = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        error_ = std::string("EGL is not installed: ") + dlerror() + install_hint;
        return;
    }
    // The handle only served to test that the library opens; libepoxy opens it again for itself.
    dlclose(lib);
    // Asking with no display lists the client extensions, the only ones that can be queried before
    // a display exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        error_ = std::string("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)") + install_hint;
        return;
    }
    // Made only after the checks above, so a null egl_ tells the destructor that there is nothing
    // to undo in EGL.
    egl_ = std::make_unique<Egl>();
    Egl& e = *egl_;
    // Looked up by hand: libepoxy cannot know the EGL version before there is a display.
    using GetPlatformDisplay = EGLDisplay (*)(EGLenum, void*, const EGLAttrib*);
    using GetPlatformDisplayExt = EGLDisplay (*)(EGLenum, void*, const EGLint*);
    // The core function and the older extension take attribute lists of different integer types,
    // so each needs its own pointer type.
    if (auto get = reinterpret_cast<GetPlatformDisplay>(eglGetProcAddress("eglGetPlatformDisplay")))
        e.display = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    else if (auto get_ext = reinterpret_cast<GetPlatformDisplayExt>(eglGetProcAddress("eglGetPlatformDisplayEXT")))
        e.display = get_ext(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (e.display == EGL_NO_DISPLAY || !eglInitialize(e.display, &major, &minor)) {
        error_ = std::string("cannot open EGL's surfaceless display") + install_hint;
        // Cleared so that the destructor does not terminate a display that was never initialised.
        e.display = EGL_NO_DISPLAY;
        return;
    }
    // EGL starts out bound to OpenGL ES, so this has to come before the context is created.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = std::string("EGL offers no desktop OpenGL") + install_hint;
        return;
    }
    // A surface type of 0 accepts configs that support no surface at all; left out, EGL would ask
    // for window support by default.
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // Finding no config is not an error yet: the context is then requested without one, and that
    // call decides.
    if (!eglChooseConfig(e.display, config_attribs, &config, 1, &configs) || configs < 1) config = nullptr;
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    e.context = eglCreateContext(e.display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attribs);
    if (e.context == EGL_NO_CONTEXT) {
        error_ = std::string("cannot make an OpenGL 3.3 core context on EGL") + install_hint;
        return;
    }
    if (!eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, e.context)) {
        error_ = "cannot make the EGL context current without a surface (EGL_KHR_surfaceless_context)";
        return;
    }
    // Has to follow the driver's loading, because RTLD_NOLOAD finds only libraries that are
    // already mapped.
    pin_driver_libraries();
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // One packed buffer serves as both depth and stencil, so it is attached once to the combined
    // attachment point.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "the offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height) +
                 " is not complete (too large?)";
        return;
    }
    glViewport(0, 0, width, height);
}

// The GL objects go while the context is still current, then the context, then the display. If
// making it current failed, the names are still 0 and no GL delete is called.
HeadlessContext::~HeadlessContext() {
    if (!egl_) return;
    if (egl_->context != EGL_NO_CONTEXT) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (color_) glDeleteRenderbuffers(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(egl_->display, egl_->context);
    }
    if (egl_->display != EGL_NO_DISPLAY) eglTerminate(egl_->display);
}

// Restores the binding only; the viewport stays as other code left it. After a failed construction
// it does nothing.
void HeadlessContext::bind() const {
    if (ok()) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

bool write_png(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba,
               std::string& error) {
    // Multiplied as size_t because the product can exceed an int: 30000 x 30000 x 4 is 3.6 billion
    // bytes. A larger buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "no picture of " + std::to_string(width) + "x" + std::to_string(height) + " to write";
        return false;
    }
    // Written through our own file, so a short write (a full disk) is seen: the library's own
    // file writer reports success whatever happens.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    struct Sink {
        std::FILE* out;
        int error = 0;
    } sink{out};
    // Captures nothing, so it converts to the plain function pointer the library takes; the state
    // travels through context. After the first error later chunks are dropped, which keeps the
    // original errno.
    const auto write = [](void* context, void* data, int size) {
        auto* s = static_cast<Sink*>(context);
        if (s->error == 0 && size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), s->out) != static_cast<size_t>(size))
            s->error = errno ? errno : EIO;
    };
    const bool encoded = stbi_write_png_to_func(write, &sink, width, height, 4, rgba.data(), width * 4) != 0;
    // Buffered bytes may reach the disk only now, so a full disk can show up here or in fclose.
    // The file is closed whatever happened before, and a failed write leaves the partial file in
    // place.
    if (std::fflush(out) != 0 && sink.error == 0) sink.error = errno;
    if (std::fclose(out) != 0 && sink.error == 0) sink.error = errno;
    if (!encoded || sink.error != 0) {
        error = "cannot write " + file.string() + ": " + (sink.error ? std::strerror(sink.error) : "the picture cannot be encoded");
        return false;
    }
    return true;
}

}  // namespace rt
