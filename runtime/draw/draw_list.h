// The draw list: what one frame shows, built on the CPU from the world (no GL), then submitted
// by the SceneRenderer. Kept between frames so that a steady frame allocates nothing.
//
// Texture names and models point into the world's materials, images and renderers: valid until
// the world changes, which is why the renderer submits right after building.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "runtime/draw/draw_math.h"
#include "runtime/draw/font_atlas.h"
#include "runtime/draw/renderer.h"
#include "runtime/render/haze.h"
#include "runtime/render/light.h"
#include "runtime/render/model.h"
#include "runtime/render/renderer.h"

namespace rt {

class SceneObject;
class Component;
class Canvas;
class TextLabel;
class ParticleEffect;
class PointerLine;

namespace draw {

/// One drawn copy of a mesh, laid out as the mesh shader reads it per instance.
struct MeshInstance {
    float model[12];     // rows of the 3 x 4 object-to-world matrix
    float normal[9];     // columns of the normal matrix
    float color[4];
    float emission[4];   // rgb; a: how far between the two skinning frames (0 to 1)
    float params[4];     // metallic, roughness, first joint of skinning frame a and of frame b (-1: not skinned)
};

enum class Cull : uint8_t { back, back_mirrored, none };

/// MeshKey::part of a model's merged parts (Model::merged_first_index), drawn by one call.
inline constexpr uint32_t merged_parts = UINT32_MAX;

/// What decides whether two meshes can be drawn by one instanced call.
struct MeshKey {
    const Model* model = nullptr;           // null: a built-in shape
    uint32_t part = 0;                      // the model's primitive, merged_parts, or the MeshShape
    const std::string* texture = nullptr;   // a content texture by name, or
    const ModelImage* image = nullptr;      // the model's own picture
    Cull cull = Cull::back;                 // an odd number of negative scales turns faces; around the eye both sides show
    bool live_skin = false;                 // skinned from DrawList::live_joints, not the model's baked poses
    friend bool operator==(const MeshKey&, const MeshKey&) = default;
};

/// One renderer's mesh (a shape, or one primitive of its model) before batching.
struct MeshDraw {
    MeshKey key;
    const std::shared_ptr<const Model>* owner = nullptr;  // the renderer's model, kept for the GPU's copy
    MeshInstance instance;
    float depth = 0;    // distance along the view, for sorting see-through ones
    float nearest = 0;  // distance from the eye to its bounding sphere, for sorting
};

/// One instanced draw call: `count` instances from `first` of DrawList::instances.
struct MeshBatch {
    MeshKey key;
    const std::shared_ptr<const Model>* owner = nullptr;
    uint32_t first = 0, count = 0;
    float nearest = 0;  // of its nearest instance
};

struct LightDraw {
    Light::Kind kind = Light::Kind::point;
    Vec3 position;
    Vec3 direction;  // directional and spot lights shine along it
    Quat rotation;   // a mirror ball's spots turn with it
    Color color;     // times the intensity
    float range = 10;
    float cos_outer = 0, cos_inner = 0;  // spot cone edges (a point light's let all through); a mirror ball's spot size
    float cells = 0;                     // a mirror ball's spots across each face of its cube
    float beam = 0;                      // the beam's strength in the haze
    float score = 0;                     // how much it matters at the eye
};

/// A spot light's beam in the haze, as the beam shader reads it per instance.
struct BeamDraw {
    float apex_range[4];  // where it starts, how far it reaches
    float direction_cos_outer[4];
    float color_cos_inner[4];  // colour times intensity times the beam's strength
};

/// The haze of the scene: Haze's fields, or `on` false.
struct HazeDraw {
    bool on = false;
    float density = 0, height_falloff = 0, floor = 0;
    Color color;
};

enum class SpriteMode : uint8_t { plain, texture, glyph, particle };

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
    static constexpr int max_lights = 128;             // point, spot and mirror ball lights a frame
    static constexpr int max_directional_lights = 4;
    static constexpr int max_mirror_balls = 2;
    static constexpr int tile_size = 32;               // pixels of a square of the light tiles

    DrawList();

    /// Collects what `world`'s head camera sees in a `width` x `height` view at game time `time`;
    /// or, when `eye` is given, what that eye sees.
    void build(const World& world, int width, int height, const DrawSettings& settings, const FontAtlas& font,
               std::string_view overlay, double time, const EyeView* eye = nullptr);

    bool has_camera = false;
    Vec3 eye;
    Quat eye_rotation;
    Mat4 view, projection, view_projection;
    int width = 0, height = 0;
    double time = 0;
    DrawQuality quality = DrawQuality::high;

    std::vector<MeshDraw> opaque;       // meshes in view, as found (the batches give the drawing order)
    std::vector<MeshDraw> see_through;  // meshes whose colour has alpha below 1, far to near
    std::vector<MeshInstance> instances;       // every mesh instance, batch after batch
    /// Skinning matrices (rows of 3 x 4, 12 floats a joint) of the renderers posed by their bones
    /// this frame, each renderer's palette after the one before; already in world space.
    std::vector<float> live_joints;
    std::vector<MeshBatch> opaque_batches;      // the nearest first, so hidden pixels are skipped early
    std::vector<MeshBatch> see_through_batches; // far to near
    std::vector<LightDraw> directional_lights;  // at most max_directional_lights, the strongest
    std::vector<LightDraw> mirror_balls;        // at most max_mirror_balls, the strongest, lighting every pixel
    std::vector<LightDraw> lights;              // point and spot lights in view, the strongest first: at most max_lights (low quality: 8)
    /// For each light tile (tiles_x by tiles_y squares of tile_size pixels, bottom row first,
    /// as GL counts), `tile_slots` bytes: 1 + the index into `lights` of each light that reaches
    /// into it, the strongest first, then zeros.
    std::vector<uint8_t> light_tiles;
    int tiles_x = 0, tiles_y = 0, tile_slots = 0;
    std::vector<BeamDraw> beams;                // of spot lights in view with a beam, when there is haze
    HazeDraw haze;
    SpriteLane world_sprites;           // images, labels, lines: blended, depth tested
    SpriteLane glow_sprites;            // particles: added, depth tested
    SpriteLane screen_sprites;          // fullscreen canvases and the overlay, in clip space
    DrawStats stats;

    /// Where a world point lands in the last built view, in pixels from the top left; false when
    /// it is behind the camera.
    bool project(Vec3 world_point, float& x, float& y) const;

private:
    enum Kind : uint8_t { none, renderer, skinned_renderer, light, label, canvas, image, raw_image, particles, pointer_line, video, haze_part };
    Kind kind_of(const Component& part);
    const Canvas* canvas_of(const SceneObject& o);
    void add_object(const SceneObject& o, const DrawSettings& settings, const FontAtlas& font);
    void add_renderer(const SceneObject& o, const Renderer& r, const std::vector<Ref<SceneObject>>* bones = nullptr);
    /// Appends the palette `bones` pose for `model` to live_joints; its first joint's place there,
    /// or -1 (nothing added) when a bone is missing.
    int live_palette(const Model& model, const std::vector<Ref<SceneObject>>& bones);
    void add_mesh(const MeshDraw& d, float alpha);
    void add_label(const SceneObject& o, const TextLabel& label, const Canvas* canvas, const FontAtlas& font);
    void add_picture(const SceneObject& o, const Canvas* canvas, Color color, const std::string* texture,
                     SpriteMode mode);
    void add_particles(const SceneObject& o, const ParticleEffect& effect);
    void add_line(const PointerLine& line);
    void add_overlay(std::string_view text, const FontAtlas& font);
    void batch_meshes();
    void pick_lights(const DrawSettings& settings);
    void tile_light(int index, Vec3 center, float radius, float near_plane);
    /// False when a sphere lies wholly outside the view.
    bool in_view(Vec3 center, float radius) const;
    /// The quad of a flat part on a fullscreen canvas, in clip space.
    void screen_rect(const SceneObject& o, const SceneObject& canvas, Vec3& center, Vec3& right, Vec3& up) const;

    struct KindEntry {
        const std::type_info* type;
        Kind kind;
    };
    // The parts' types seen so far, hashed by their type's address: a stage has dozens of part
    // types and thousands of parts a frame, too many for a walk through a list.
    static constexpr int kind_slots_ = 128;
    KindEntry kinds_[kind_slots_]{};
    int kind_count_ = 0;
    std::vector<LightDraw> candidates_;
    // Sorting the opaque meshes into batches: each one's group (what one call draws, numbered
    // in the order the walk first found it) and its distance packed into one integer, ties by
    // its place in `opaque`.
    struct SortEntry {
        uint64_t key;
        uint32_t index;
    };
    uint32_t group_of(const MeshKey& key);
    std::vector<SortEntry> order_;
    std::vector<int32_t> group_slots_;  // an open hash of the groups' keys: into group_keys_, or -1
    std::vector<MeshKey> group_keys_;
    std::vector<uint8_t> tile_counts_;  // lights in each tile so far
    const Haze* haze_part_ = nullptr;
    float planes_[6][4] = {};           // the view's frustum, inward normals
    float aspect_ = 1;
    float pixel_per_metre_ = 0.001f;  // size of one pixel at 1 m from the eye
};

}  // namespace draw
}  // namespace rt
