// Drawing: the loaded scenes as the head camera (the object tagged "MainCamera") sees them, with
// OpenGL 3.3 core. Two steps a frame: build the draw list (CPU only, no GL: what is visible,
// where, in which colours) and submit it (GL). `draw` does both.
//
// The renderer draws into whatever framebuffer is bound when `draw` is called (a window's
// default framebuffer, or a HeadlessContext's). It resolves GL functions through libepoxy from
// the context that is current, so any GL 3.3 core context serves (SDL's, EGL's).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/math.h"

namespace rt {

class World;
namespace draw {
class DrawList;
}

/// How much the drawing does for its look. `low` keeps a software GL (Mesa's llvmpipe) playable:
/// no HDR target, no bloom, four lights per pixel, beams from one sample. `high` is the full look:
/// HDR with bloom and tone mapping, sixteen lights per pixel, beams marched through the haze.
/// `automatic` picks low on a software GL and high otherwise, when the renderer is made.
enum class DrawQuality : uint8_t { automatic, low, high };

/// "low" or "high" into `out`; false for anything else.
bool parse_draw_quality(std::string_view text, DrawQuality& out);

/// How the view looks; every field has a default that suits a headset-like view.
struct DrawSettings {
    DrawQuality quality = DrawQuality::high;
    float bloom = 1.5f;               // how strongly bright light bleeds into its surroundings (high)
    float vertical_fov_degrees = 90;  // of the head camera
    float near_plane = 0.05f;         // metres
    float far_plane = 300;            // metres
    Color clear_color = {0.015f, 0.015f, 0.025f, 1};
    Color ambient = {0.4f, 0.4f, 0.45f, 1};  // added to every lit surface, before its colour
    /// The font of every text label (a TrueType file).
    std::filesystem::path font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

/// A view given outright rather than taken from the head camera, as a headset's eye: where the
/// eye is and which way it looks in the world (+z forward, +y up), and the edges of its field of
/// view as angles from straight ahead (radians; left and down negative, so the view may be
/// lopsided, as a headset's eyes are).
struct EyeView {
    Vec3 position;
    Quat rotation;
    float angle_left = -0.785398f, angle_right = 0.785398f, angle_up = 0.785398f, angle_down = -0.785398f;
};

/// What the last build found, for tests, benchmarks and the frame-time overlay.
struct DrawStats {
    uint32_t meshes = 0;     // renderers drawn
    uint32_t instances = 0;  // mesh instances drawn (a model: one for its merged parts, one per other part)
    uint32_t batches = 0;    // instanced draw calls of meshes
    uint32_t lights = 0;     // lights used (directional ones and at most draw::DrawList::max_lights others)
    uint32_t beams = 0;      // light beams drawn in the haze
    uint32_t labels = 0;     // text labels drawn
    uint32_t glyphs = 0;     // glyph quads of all labels and the overlay
    uint32_t quads = 0;      // images, raw images, canvases, video quads and particles
    uint32_t lines = 0;      // pointer lines
    bool has_camera = false; // false: nothing but the clear colour was drawn
};

/// Draws the running engine's world (rt::world()). One renderer per GL context; make it while
/// that context is current and destroy it while it is still current.
class SceneRenderer {
public:
    /// Compiles the shaders, makes the meshes and the glyph atlas. Needs a current GL 3.3 core
    /// context. On failure `ok()` is false and `error()` says why; `draw` then does nothing.
    explicit SceneRenderer(DrawSettings settings = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    DrawSettings& settings() { return settings_; }

    /// Builds the draw list of `world` for a view of `width` x `height` pixels and submits it to
    /// the bound framebuffer. Allocates nothing in the steady state.
    void draw(int width, int height);
    void draw(const World& world, int width, int height);
    /// The same from `eye` instead of the head camera (a headset draws each eye so, into that
    /// eye's framebuffer); the scene is drawn whether or not it has a head camera.
    void draw(const World& world, const EyeView& eye, int width, int height);

    /// The two halves of `draw`, for benchmarks that time the CPU side alone.
    void build(const World& world, int width, int height, const EyeView* eye = nullptr);
    void submit(int width, int height);

    /// A line of text drawn in the top left corner of every following frame, over the scene
    /// (the window's frame-time overlay); empty for none. Copies `text`.
    void set_overlay_text(std::string_view text);

    /// Reads the bound framebuffer into `rgba` (width * height * 4 bytes, top row first).
    void read_pixels(int width, int height, std::vector<uint8_t>& rgba) const;
    /// Waits until the GL has finished every frame submitted so far; for timing only.
    void finish() const;

    const DrawStats& stats() const;
    const draw::DrawList& draw_list() const { return *list_; }

private:
    struct Gpu;
    void submit_meshes();
    void submit_beams(bool hdr);
    DrawSettings settings_;
    std::string error_;
    std::unique_ptr<draw::DrawList> list_;
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace rt
