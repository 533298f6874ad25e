/*
 * Opens an SDL window with an OpenGL 3.3 core context and turns its events into calls on
 * DesktopVr. The constructor stops at the first step that fails and leaves the reason in error_,
 * while the destructor releases just what was made. After that, poll drains the events and swap
 * shows the finished frame. The sizes kept by update_size serve both the cursor mapping and the
 * drawing.
 */
#include "runtime/window/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "runtime/vr/desktop_vr.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace rt {

// The null handles and the flag record how far setup got, which is what the destructor and the
// guards in the other methods go by.
struct Window::Sdl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool video_started = false;
};

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no display. Only the environment is looked
        // at; no connection is tried.
        if (value && *value) return true;
    }
    return false;
}

Window::Window(const WindowSettings& settings) : sdl_(std::make_unique<Sdl>()) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL's D-Bus connection and the GL driver it loads keep a few allocations past SDL_Quit;
    // they are the system libraries', so the leak checker is told to look away while they start.
    __lsan::ScopedDisabler system_libraries_start;
#endif
    // Ctrl-C stays the program's own business.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The click that brings the window to the front is a click in the game too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The hints come first because SDL decides on its signal handlers while it starts up.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("cannot open a window: ") + SDL_GetError() +
                 " (is there a display? without one, run with --headless)";
        return;
    }
    sdl_->video_started = true;
    // SDL reads these attributes when it makes the window and the context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // A width or height of zero or less falls back to 1280 by 720, each on its own.
    const int w = settings.width > 0 ? settings.width : 1280;
    const int h = settings.height > 0 ? settings.height : 720;
    sdl_->window = SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!sdl_->window) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return;
    }
    sdl_->context = SDL_GL_CreateContext(sdl_->window);
    if (!sdl_->context) {
        error_ = std::string("cannot make an OpenGL 3.3 core context: ") + SDL_GetError() +
                 " (install Mesa's drivers, libgl1-mesa-dri, or update the graphics driver)";
        return;
    }
    SDL_GL_MakeCurrent(sdl_->window, sdl_->context);
    // Epoxy reports ten times the major version plus the minor, so 3.2 reads as 32 and is refused.
    // It asks the current context, hence the call after SDL_GL_MakeCurrent.
    if (epoxy_gl_version() < 33) {
        error_ = "the OpenGL context is older than 3.3 core; update the graphics driver";
        return;
    }
    fullscreen_ = settings.fullscreen;
    // A refused swap interval does not fail the constructor; the window still opens.
    set_vsync(settings.vsync);
    update_size();
}

Window::~Window() {
    // The context goes before the window it was made for, and SDL itself goes last.
    if (sdl_->context) SDL_GL_DeleteContext(sdl_->context);
    if (sdl_->window) SDL_DestroyWindow(sdl_->window);
    // All of SDL, so its D-Bus connection (screen saver, input methods) goes too.
    if (sdl_->video_started) SDL_Quit();
}

void Window::update_size() {
    // On a high-density display these differ: mouse events come in window units, while drawing
    // needs pixels.
    SDL_GetWindowSize(sdl_->window, &width_, &height_);
    SDL_GL_GetDrawableSize(sdl_->window, &pixel_width_, &pixel_height_);
    SDL_DisplayMode mode{};
    // Zero stands for an unknown rate, which makes target_frame_ms fall back to 90 Hz when the
    // scene sets no rate.
    refresh_rate_ = SDL_GetWindowDisplayMode(sdl_->window, &mode) == 0 ? std::max(mode.refresh_rate, 0) : 0;
}

namespace {

// -1 to 1 across the window, +y up, through the middle of the pixel under the cursor.
void feed_cursor(DesktopVr& desktop, int x, int y, int width, int height) {
    // Avoids dividing by zero while the window has no size; the cursor then stays where it was.
    if (width <= 0 || height <= 0) return;
    // In a window 1280 wide, x runs from 0 to 1279 and maps to about -0.9992 to 0.9992, so the
    // ends are never quite reached. SDL counts y downwards, hence the subtraction from 1.
    desktop.set_cursor((static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f,
                       1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f);
}

// Returns false and leaves key untouched for a key with no desktop meaning.
bool desktop_key(SDL_Keycode code, DesktopKey& key) {
    switch (code) {
        case SDLK_ESCAPE: key = DesktopKey::escape; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: key = DesktopKey::enter; return true;
        case SDLK_r: key = DesktopKey::recenter; return true;
        case SDLK_n: key = DesktopKey::nod; return true;
        default: return false;
    }
}

}  // namespace

// Empties the whole queue, so run_in_window calls it before engine.frame to give that frame the
// latest input. With a null desktop the close button, resizing, F3 and F11 still work.
void Window::poll(DesktopVr* desktop) {
    if (!sdl_->window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                // Kept in the window as well, so that closing it ends the run when there is no
                // desktop backend to tell.
                close_requested_ = true;
                if (desktop) desktop->request_quit();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        focused_ = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                        if (desktop) desktop->set_focus(focused_);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                    // A move to another display can change the refresh rate and pixel density even
                    // if the window's size stays the same.
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED: update_size(); break;
                    case SDL_WINDOWEVENT_CLOSE:
                        close_requested_ = true;
                        if (desktop) desktop->request_quit();
                        break;
                    default: break;
                }
                break;
            case SDL_MOUSEMOTION:
                if (desktop) {
                    // Uses the size in window units, to match the event's coordinates, not the
                    // pixel size.
                    feed_cursor(*desktop, e.motion.x, e.motion.y, width_, height_);
                    desktop->mouse_moved(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (desktop && (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)) {
                    // The cursor is placed before the button changes, so the click lands where it
                    // happened even if no motion event came first.
                    feed_cursor(*desktop, e.button.x, e.button.y, width_, height_);
                    desktop->set_mouse_button(e.button.button == SDL_BUTTON_LEFT ? MouseButton::left : MouseButton::right,
                                              e.type == SDL_MOUSEBUTTONDOWN);
                }
                break;
            case SDL_KEYDOWN: {
                // Without this, holding F11 would keep switching fullscreen on and off.
                if (e.key.repeat) break;
                const SDL_Keycode code = e.key.keysym.sym;
                if (code == SDLK_F3) {
                    overlay_shown_ = !overlay_shown_;
                } else if (code == SDLK_F11) {
                    set_fullscreen(!fullscreen_);
                } else if (DesktopKey key{}; desktop && desktop_key(code, key)) {
                    desktop->key_pressed(key);
                }
                break;
            }
            default: break;
        }
    }
}

void Window::set_fullscreen(bool on) {
    if (!sdl_->window) return;
    // The flag follows only a switch that worked, so the next F11 toggles from the real state.
    if (SDL_SetWindowFullscreen(sdl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
    update_size();
}

bool Window::set_vsync(bool on) {
    if (!sdl_->context) return false;
    // The interval applies to the current context, so the constructor makes it current first. On
    // refusal vsync_ keeps its value.
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) return false;
    vsync_ = on;
    return true;
}

void Window::set_title(const char* title) {
    if (sdl_->window) SDL_SetWindowTitle(sdl_->window, title);
}

void Window::swap() {
    // With vsync on, this can wait for the display's refresh and so pace the loop in
    // run_in_window.
    if (sdl_->window) SDL_GL_SwapWindow(sdl_->window);
}

}  // namespace rt
