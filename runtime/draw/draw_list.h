// The draw list: what one frame shows, built on the CPU from the world (no GL), then submitted
// by the SceneRenderer. Kept between frames so that a steady frame allocates nothing.
//
// Texture names point into the world's materials and images: valid until the world changes,
// which is why the renderer submits right after building.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "runtime/draw/draw_math.h"
#include "runtime/draw/font_atlas.h"
#include "runtime/draw/renderer.h"
#include "runtime/render/light.h"
#include "runtime/render/renderer.h"

namespace rt {

class SceneObject;
class Component;
class Canvas;
class TextLabel;
class ParticleEffect;
class PointerLine;

namespace draw {

struct MeshDraw {
    Mat4 model;
    Mat3 normal;
    MeshShape shape = MeshShape::box;
    Color color;
    Color emission = Color::black();
    const std::string* texture = nullptr;  // null or empty: none
    float depth = 0;                       // distance along the view, for sorting see-through ones
    float nearest = 0;                     // distance from the eye to its bounding sphere, for sorting
    bool mirrored = false;                 // an odd number of negative scales turns its faces
    bool two_sided = false;                // around the eye: draw its inside too
};

struct LightDraw {
    Light::Kind kind = Light::Kind::point;
    Vec3 position;
    Vec3 direction;  // directional and spot lights shine along it
    Color color;     // times the intensity
    float range = 10;
    float cos_outer = 0, cos_inner = 0;  // spot cone edges
};

enum class SpriteMode : uint8_t { plain, texture, glyph, particle, video };

/// A run of sprite triangles drawn with one state.
struct SpriteBatch {
    uint32_t first = 0, count = 0;  // vertices
    SpriteMode mode = SpriteMode::plain;
    const std::string* texture = nullptr;
};

/// Sprite triangles of one blending and depth setup, in drawing order.
struct SpriteLane {
    std::vector<SpriteVertex> vertices;
    std::vector<SpriteBatch> batches;
    void clear() {
        vertices.clear();
        batches.clear();
    }
    /// Starts or continues a batch; then push the batch's vertices.
    void begin(SpriteMode mode, const std::string* texture);
    void end();
    /// Two triangles: corners counter-clockwise from bottom left, with their texture corners.
    void quad(Vec3 p00, Vec3 p10, Vec3 p11, Vec3 p01, Color c, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1);
};

/// Where a world-space label (one not on a fullscreen canvas) is laid out for an eye at `eye`:
/// its anchor point, its right and up vectors, each one line height long, and the placement of
/// its lines, as FontAtlas::layout takes them. The size may follow the distance to the eye, so
/// this is what tests and tools use to find the box a label covers.
struct LabelFrame {
    Vec3 origin, right, up;
    TextPlacement placement;
};
LabelFrame world_label_frame(const SceneObject& o, std::string_view text, Vec3 eye, const FontAtlas& font);

class DrawList {
public:
    static constexpr int max_lights = 8;

    DrawList();

    /// Collects what `world`'s head camera sees in a `width` x `height` view at game time `time`.
    void build(const World& world, int width, int height, const DrawSettings& settings, const FontAtlas& font,
               std::string_view overlay, double time);

    bool has_camera = false;
    Vec3 eye;
    Quat eye_rotation;
    Mat4 view, projection, view_projection;
    int width = 0, height = 0;
    double time = 0;

    std::vector<MeshDraw> opaque;       // meshes, near to far
    std::vector<MeshDraw> see_through;  // meshes whose colour has alpha below 1, far to near
    std::vector<LightDraw> lights;      // at most max_lights, the strongest at the camera first
    SpriteLane world_sprites;           // images, labels, lines: blended, depth tested
    SpriteLane glow_sprites;            // particles: added, depth tested
    SpriteLane screen_sprites;          // fullscreen canvases and the overlay, in clip space
    DrawStats stats;

    /// Where a world point lands in the last built view, in pixels from the top left; false when
    /// it is behind the camera.
    bool project(Vec3 world_point, float& x, float& y) const;

private:
    enum Kind : uint8_t { none, renderer, light, label, canvas, image, raw_image, particles, pointer_line, video };
    Kind kind_of(const Component& part);
    const Canvas* canvas_of(const SceneObject& o);
    void add_object(const SceneObject& o, const DrawSettings& settings, const FontAtlas& font);
    void add_label(const SceneObject& o, const TextLabel& label, const Canvas* canvas, const FontAtlas& font);
    void add_picture(const SceneObject& o, const Canvas* canvas, Color color, const std::string* texture,
                     SpriteMode mode);
    void add_particles(const SceneObject& o, const ParticleEffect& effect);
    void add_line(const PointerLine& line);
    void add_overlay(std::string_view text, const FontAtlas& font);
    void pick_lights();
    /// The quad of a flat part on a fullscreen canvas, in clip space.
    void screen_rect(const SceneObject& o, const SceneObject& canvas, Vec3& center, Vec3& right, Vec3& up) const;

    struct KindEntry {
        const std::type_info* type;
        Kind kind;
    };
    KindEntry kinds_[64]{};
    int kind_count_ = 0;
    std::vector<LightDraw> candidates_;
    std::vector<float> light_scores_;
    float aspect_ = 1;
    float pixel_per_metre_ = 0.001f;  // size of one pixel at 1 m from the eye
};

}  // namespace draw
}  // namespace rt
