// The desktop window: an SDL2 window with an OpenGL 3.3 core context, and the mouse and
// keyboard fed to the desktop VR backend.
//
// Controls (the backend gives them their meaning, runtime/vr/desktop_vr.h): the mouse points,
// the left button is the trigger, dragging with the right button turns the head, R looks
// straight ahead, N nods, Escape asks to quit (Escape or Enter again confirms, and so do a click
// on the prompt and the game asking again). F3 shows or hides the frame-time overlay, F11
// switches between windowed and fullscreen. The close button quits at once. Losing focus is the
// headset's focus loss.
#pragma once

#include <memory>
#include <string>

namespace rt {

class DesktopVr;

struct WindowSettings {
    int width = 1280;         // windowed size, in screen coordinates
    int height = 720;
    bool fullscreen = false;  // borderless, at the display's own size
    bool vsync = true;        // wait for the display between frames
    const char* title = "Riffball";
};

/// One window per process. Its GL context is current on the creating thread for its whole life.
class Window {
public:
    /// Opens the window; check `ok()`.
    explicit Window(const WindowSettings& settings = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// False when there is no display, or no GL 3.3 core context; `error()` says which and what to do.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    /// Handles every event waiting: input goes to `desktop` (may be null), and the window's own
    /// keys, focus, size and close button to the window. Allocates nothing.
    void poll(DesktopVr* desktop);
    /// The close button was pressed.
    bool close_requested() const { return close_requested_; }
    bool focused() const { return focused_; }

    /// The drawable size in pixels (what the renderer draws), and the window's size in screen
    /// coordinates (what the mouse reports); they differ on high-density displays.
    int pixel_width() const { return pixel_width_; }
    int pixel_height() const { return pixel_height_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// The refresh rate of the display the window is on, in Hz; 0 when the display does not say.
    int refresh_rate() const { return refresh_rate_; }

    bool fullscreen() const { return fullscreen_; }
    void set_fullscreen(bool on);
    /// False when the driver cannot switch vsync as asked (it stays as it was).
    bool set_vsync(bool on);
    bool vsync() const { return vsync_; }
    /// The F3 key flips this.
    bool overlay_shown() const { return overlay_shown_; }
    void set_overlay_shown(bool on) { overlay_shown_ = on; }
    void set_title(const char* title);

    /// Shows the frame drawn into the default framebuffer.
    void swap();

private:
    void update_size();

    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    std::string error_;
    int width_ = 0, height_ = 0;
    int pixel_width_ = 0, pixel_height_ = 0;
    int refresh_rate_ = 0;
    bool fullscreen_ = false;
    bool vsync_ = false;
    bool overlay_shown_ = false;
    bool focused_ = true;
    bool close_requested_ = false;
};

/// Whether a display is there to open a window on ($DISPLAY or $WAYLAND_DISPLAY is set).
bool display_available();

}  // namespace rt
