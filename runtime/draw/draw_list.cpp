// Building the draw list. Sections: [kinds] classifying parts, [build] the walk over the world,
// [meshes] renderers and their batches, [flat] labels, images and canvases, [effects] particles
// and the pointer line. Lights, their tiles, beams and haze: draw_lights.cpp.
#include "runtime/draw/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/components/text_label.h"
#include "runtime/components/video_player.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer_line.h"
#include "runtime/render/canvas.h"
#include "runtime/render/particle_effect.h"

namespace rt::draw {

namespace {

constexpr float degrees = 3.14159265f / 180;
// A label without a scale of its own gets a line height of this much per metre from the eye:
// about 2.6 degrees, comfortable in a headset and about 16 pixels in a 720-line 90-degree view.
constexpr float label_lines_per_distance = 0.045f;
// ... and no wider than this much per metre, so that a long tip still fits the view.
constexpr float label_max_width_per_distance = 1.2f;
// Holds for an object as large as its canvas; add_label scales it by the object's size relative to
// the canvas.
constexpr float canvas_label_height = 0.06f;  // in view heights, on a fullscreen canvas
constexpr int particle_count = 24;

// The largest axis whatever its sign, so a radius multiplied by it still covers an object that is
// stretched or mirrored: scale (1, -3, 2) gives 3.
float max_abs(Vec3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

Color times(Color c, Color d) { return {c.r * d.r, c.g * d.g, c.b * d.b, c.a * d.a}; }

// Fixed directions of a burst: a Fibonacci sphere, the same every play.
struct BurstTable {
    Vec3 dir[particle_count];
    float speed[particle_count];
    BurstTable() {
        for (int i = 0; i < particle_count; ++i) {
            // Heights are the middles of 24 equal slices from top to bottom, so no direction falls
            // on a pole: the first is 1 - 2 * 0.5 / 24 = 0.958, the last -0.958. r is the radius
            // of the sphere's circle at that height, which makes every direction unit length.
            const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / particle_count;
            const float r = std::sqrt(std::max(0.0f, 1 - y * y));
            // Turning by the golden angle, in radians, from one slice to the next keeps neighbours
            // from lining up in rows.
            const float a = 2.39996323f * static_cast<float>(i);
            dir[i] = {r * std::cos(a), y, r * std::sin(a)};
            // Speeds spread between 0.7 and 1 so the burst has a ragged edge; they depend on the
            // index alone and so stay the same from play to play.
            speed[i] = 0.7f + 0.3f * std::fabs(std::sin(static_cast<float>(i) * 12.9898f));
        }
    }
};
const BurstTable burst;

}  // namespace

// --- [kinds] ---

void SpriteLane::begin(SpriteMode mode, const std::string* texture) {
    // Opens a batch for the vertices that follow, or goes on with the last one when mode and
    // texture match. An empty name counts as no texture, so the two do not split a batch. The
    // batch keeps the pointer and not a copy, so the string has to outlive the use of the list.
    if (texture && texture->empty()) texture = nullptr;
    if (!batches.empty()) {
        SpriteBatch& last = batches.back();
        const bool same_texture = last.texture == texture || (last.texture && texture && *last.texture == *texture);
        if (last.mode == mode && same_texture) return;
    }
    // The last batch is closed before the new one opens, because its count is the distance from
    // its first vertex to the present end of the lane.
    end();
    batches.push_back({static_cast<uint32_t>(vertices.size()), 0, mode, texture});
}

// Sets the last batch's count, which stays 0 while the batch is open. build() calls it on every
// lane once all sprites are in; without that the final batch would draw nothing. Calling it again
// does no harm, and a lane without batches is left alone.
void SpriteLane::end() {
    if (!batches.empty()) batches.back().count = static_cast<uint32_t>(vertices.size()) - batches.back().first;
}

// Appends two triangles, p00 p10 p11 and p00 p11 p01, so the corners must be given in order around
// the edge. The vertices join whatever batch is open, so begin() has to come first.
void SpriteLane::quad(Vec3 p00, Vec3 p10, Vec3 p11, Vec3 p01, Color c, float u0, float v0, float u1, float v1) {
    auto v = [&](Vec3 p, float u, float w) { vertices.push_back({p.x, p.y, p.z, u, w, c.r, c.g, c.b, c.a}); };
    v(p00, u0, v0);
    v(p10, u1, v0);
    v(p11, u1, v1);
    v(p00, u0, v0);
    v(p11, u1, v1);
    v(p01, u0, v1);
}

// Reserves room up front so that usual frames fill the lists without allocating; build() clears
// them but keeps their room. These are starting sizes, not limits: a larger scene makes the
// vectors grow.
DrawList::DrawList() {
    opaque.reserve(1024);
    see_through.reserve(128);
    instances.reserve(1024 + 128);
    live_joints.reserve(256 * 12);
    opaque_batches.reserve(256);
    see_through_batches.reserve(128);
    order_.reserve(1024);
    // The size must be a power of two, since group_of masks the hash with size - 1; -1 marks an
    // empty slot.
    group_slots_.assign(2048, -1);
    group_keys_.reserve(1024);
    directional_lights.reserve(max_directional_lights);
    mirror_balls.reserve(max_mirror_balls);
    lights.reserve(max_lights);
    candidates_.reserve(256);
    beams.reserve(max_lights);
    // Tiles of a 4K view with sixteen lights each: resizing for any usual view never allocates.
    light_tiles.reserve(120 * 68 * 16);
    tile_counts_.reserve(120 * 68);
    world_sprites.vertices.reserve(8192);
    world_sprites.batches.reserve(64);
    glow_sprites.vertices.reserve(2048);
    glow_sprites.batches.reserve(16);
    screen_sprites.vertices.reserve(1024);
    screen_sprites.batches.reserve(16);
}

DrawList::Kind DrawList::kind_of(const Component& part) {
    // Parts are classified by their dynamic type once; later lookups are a hash and a pointer
    // compare or two (the table is kept at most half full).
    const std::type_info* type = &typeid(part);
    // Multiplying spreads the address into the top bits, which pick the slot; the low bits of an
    // address vary little because of alignment. On a collision the search goes on to the next
    // slot, wrapping at the end.
    const auto hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull;
    auto slot = static_cast<int>(hash >> 57);  // 7 bits: one of kind_slots_
    while (kinds_[slot].type) {
        if (kinds_[slot].type == type) return kinds_[slot].kind;
        slot = (slot + 1) % kind_slots_;
    }
    // The skinned renderer is tested before Renderer, because it is one too and would otherwise be
    // drawn without its bones. A type that matches nothing is stored as none, so scripts and other
    // parts also cost the casts just once while the table has room.
    Kind k = none;
    if (dynamic_cast<const SkinnedMeshRenderer*>(&part)) k = skinned_renderer;
    else if (dynamic_cast<const Renderer*>(&part)) k = renderer;
    else if (dynamic_cast<const Light*>(&part)) k = light;
    else if (dynamic_cast<const TextLabel*>(&part)) k = label;
    else if (dynamic_cast<const Canvas*>(&part)) k = canvas;
    else if (dynamic_cast<const Image*>(&part)) k = image;
    else if (dynamic_cast<const RawImage*>(&part)) k = raw_image;
    else if (dynamic_cast<const ParticleEffect*>(&part)) k = particles;
    else if (dynamic_cast<const PointerLine*>(&part)) k = pointer_line;
    else if (dynamic_cast<const VideoPlayer*>(&part)) k = video;
    else if (dynamic_cast<const Haze*>(&part)) k = haze_part;
    // The search above ends only at an empty slot or a match, so the table must never fill up.
    // Past half full, new types are not stored: they go through the casts at each call and get the
    // same answer.
    if (kind_count_ < kind_slots_ / 2) {
        kinds_[slot] = {type, k};
        ++kind_count_;
    }
    return k;
}

// Walks from the object itself up through its parents and returns the nearest canvas, or null for
// an object that stands in the world. A disabled canvas is returned as well; callers check
// `enabled` themselves.
const Canvas* DrawList::canvas_of(const SceneObject& o) {
    for (const SceneObject* a = &o; a; a = a->parent())
        for (const auto& p : a->parts())
            if (kind_of(*p) == canvas) return static_cast<const Canvas*>(p.get());
    return nullptr;
}

// --- [build] ---

void DrawList::build(const World& world, int w, int h, const DrawSettings& settings, const FontAtlas& font,
                     std::string_view overlay, double now, const EyeView* given) {
    // Rebuilds the whole list for one view. The order matters: the eye, matrices and planes come
    // first because the walk culls with them; batches and lights follow the walk because they work
    // on what it gathered; the lanes are closed last. A size of zero, as a minimised window may
    // give, becomes 1 so that the divisions by width and height hold.
    width = std::max(w, 1);
    height = std::max(h, 1);
    time = now;
    aspect_ = static_cast<float>(width) / static_cast<float>(height);
    // Any setting other than low counts as high, so later code needs to tell only two cases apart.
    quality = settings.quality == DrawQuality::low ? DrawQuality::low : DrawQuality::high;
    opaque.clear();
    see_through.clear();
    instances.clear();
    live_joints.clear();
    opaque_batches.clear();
    see_through_batches.clear();
    directional_lights.clear();
    mirror_balls.clear();
    lights.clear();
    candidates_.clear();
    beams.clear();
    haze = {};
    // Points into the world of the previous build until cleared, so it must not be carried over.
    haze_part_ = nullptr;
    world_sprites.clear();
    glow_sprites.clear();
    screen_sprites.clear();
    stats = {};

    // A given view replaces the tagged camera, which is then not even looked up. With neither, the
    // world is skipped and only the overlay is drawn.
    const SceneObject* camera = given ? nullptr : world.find_with_tag("MainCamera");
    has_camera = camera != nullptr || given != nullptr;
    stats.has_camera = has_camera;
    if (has_camera) {
        float tan_up = 0, tan_down = 0;
        if (given) {
            eye = given->position;
            eye_rotation = given->rotation;
            // Angles are signed from the view axis, so a view down to 40 degrees below it has
            // angle_down at -40 degrees in radians. The four sides may differ, as they do for one
            // eye of a headset.
            tan_up = std::tan(given->angle_up);
            tan_down = std::tan(given->angle_down);
            projection = frustum(std::tan(given->angle_left), std::tan(given->angle_right), tan_up, tan_down,
                                 settings.near_plane, settings.far_plane);
        } else {
            eye = camera->world_position();
            eye_rotation = camera->world_rotation();
            tan_up = std::tan(settings.vertical_fov_degrees * degrees * 0.5f);
            tan_down = -tan_up;
            projection = perspective(settings.vertical_fov_degrees * degrees, aspect_, settings.near_plane,
                                     settings.far_plane);
        }
        view = view_matrix(eye, eye_rotation);
        view_projection = projection * view;
        // The frustum's planes from the rows of the matrix (Gribb and Hartmann), normalised.
        const Mat4& m = view_projection;
        // Each axis gives two planes, w + x >= 0 and w - x >= 0 for the first, with the inside on
        // the positive side. With p = 3, row is 1 and sign is -1: the upper edge of the view.
        for (int p = 0; p < 6; ++p) {
            const int row = p / 2;
            const float sign = p % 2 == 0 ? 1.0f : -1.0f;
            float* plane = planes_[p];
            for (int c = 0; c < 4; ++c) plane[c] = m.at(3, c) + sign * m.at(row, c);
            // Scaling the normal to unit length makes the plane's value a distance in metres,
            // which in_view compares with a radius. The 1 stands in for a zero length to avoid
            // dividing by it.
            const float l = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            for (int c = 0; c < 4; ++c) plane[c] /= l > 0 ? l : 1;
        }
        // The size of a pixel one metre ahead: a 90 degree view of 720 lines gives 2 / 720 =
        // 0.0028 m. Times the distance, it tells add_line how wide a pixel is out there.
        pixel_per_metre_ = (tan_up - tan_down) / static_cast<float>(height);
        // The order of this walk settles ties in batch_meshes and which haze is used, so the
        // picture depends on it.
        world.for_each_object([&](const SceneObject& o) {
            if (o.active_in_hierarchy()) add_object(o, settings, font);
        });
        batch_meshes();
        pick_lights(settings);
    }
    // Added after the canvases, so it comes last in the screen lane; it needs no camera.
    add_overlay(overlay, font);
    world_sprites.end();
    glow_sprites.end();
    screen_sprites.end();
    stats.instances = static_cast<uint32_t>(opaque.size() + see_through.size());
    stats.batches = static_cast<uint32_t>(opaque_batches.size() + see_through_batches.size());
    stats.lights = static_cast<uint32_t>(lights.size() + directional_lights.size() + mirror_balls.size());
    stats.beams = static_cast<uint32_t>(beams.size());
}

// False only when the sphere lies wholly outside one of the six planes. Near a corner of the
// frustum a sphere can be outside without being behind any single plane; it then counts as in
// view, which costs a draw but loses nothing.
bool DrawList::in_view(Vec3 c, float radius) const {
    for (const auto& p : planes_)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
}

// Adds each part of one active object to the list that suits its kind. Lights and haze are only
// gathered here; pick_lights chooses among them once the whole world has been walked.
void DrawList::add_object(const SceneObject& o, const DrawSettings&, const FontAtlas& font) {
    // Found in a pass of its own, because a raw image may stand before the player among the parts
    // and still has to show its picture. With several playing, the last one is taken.
    const VideoPlayer* playing_video = nullptr;
    for (const auto& p : o.parts())
        if (kind_of(*p) == video) {
            const auto* v = static_cast<const VideoPlayer*>(p.get());
            if (v->draws_on_object && v->is_playing()) playing_video = v;
        }

    for (const auto& part : o.parts()) {
        switch (kind_of(*part)) {
        case renderer: {
            const auto& r = static_cast<const Renderer&>(*part);
            if (r.enabled) add_renderer(o, r);
            break;
        }
        case skinned_renderer: {
            const auto& r = static_cast<const SkinnedMeshRenderer&>(*part);
            if (r.enabled) add_renderer(o, r, r.bones.empty() ? nullptr : &r.bones);
            break;
        }
        case light: {
            const auto& l = static_cast<const Light&>(*part);
            if (!l.enabled || l.intensity <= 0) break;
            LightDraw d;
            d.kind = l.kind;
            Vec3 scale;
            o.world_transform(d.position, d.rotation, scale);
            // Lights shine along their own +z axis, the same axis that counts as forward for the
            // eye.
            d.direction = normalize(d.rotation * Vec3{0, 0, 1});
            d.color = {l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity, 1};
            // Kept above zero because pick_lights divides by range plus distance, which would be 0
            // for a light without range at the eye.
            d.range = std::max(l.range, 0.01f);
            if (l.kind == Light::Kind::mirror_ball) {
                // Spots on a cube around the ball, each no wider than half its cell.
                const float spots = l.spots > 0 ? static_cast<float>(l.spots) : 150.0f;
                // The spots are shared out over the six faces as square grids: 150 / 6 = 25, so 5
                // cells along each side. A cell then spans 90 / 5 = 18 degrees, and the half-angle
                // below is held to 22.5 / 5 = 4.5, a spot 9 degrees wide.
                d.cells = std::max(1.0f, std::round(std::sqrt(spots / 6)));
                const float half = std::min(std::clamp(l.spot_angle, 0.2f, 60.0f) * 0.5f, 22.5f / d.cells) * degrees;
                d.cos_outer = std::cos(half);
                d.cos_inner = std::cos(half * 0.6f);
            } else if (l.kind == Light::Kind::spot) {
                const float half = std::clamp(l.spot_angle, 1.0f, 179.0f) * 0.5f * degrees;
                d.cos_outer = std::cos(half);
                // Full brightness up to three quarters of the half-angle, fading from there to the
                // edge. The cosine falls as the angle grows, so cos_inner is the larger of the
                // two.
                d.cos_inner = std::cos(half * 0.75f);
            } else {
                d.cos_outer = -2;  // every direction passes the shader's cone test
                d.cos_inner = -1.5f;
            }
            d.beam = l.kind == Light::Kind::spot ? std::max(l.beam, 0.0f) : 0;
            candidates_.push_back(d);
            break;
        }
        case label: {
            const auto& l = static_cast<const TextLabel&>(*part);
            if (l.text.empty() || l.color.a <= 0) break;
            // The nearest canvas decides for everything below it: switched off, it hides the
            // label; otherwise it tells add_label whether to lay the text out on the screen or in
            // the world.
            const Canvas* c = canvas_of(o);
            if (c && !c->enabled) break;
            add_label(o, l, c, font);
            break;
        }
        case image: {
            const auto& im = static_cast<const Image&>(*part);
            if (!im.enabled) break;
            const Canvas* c = canvas_of(o);
            if (c && !c->enabled) break;
            add_picture(o, c, im.color, &im.sprite, im.sprite.empty() ? SpriteMode::plain : SpriteMode::texture);
            break;
        }
        case raw_image: {
            const auto& im = static_cast<const RawImage&>(*part);
            if (!im.enabled) break;
            const Canvas* c = canvas_of(o);
            if (c && !c->enabled) break;
            if (playing_video) {
                add_picture(o, c, im.color, &playing_video->texture_name(), SpriteMode::texture);
                // Clearing it gives the video to the first raw image drawn; further ones show
                // their own textures, and the quad after the loop is not added.
                playing_video = nullptr;  // drawn on this surface
            } else {
                add_picture(o, c, im.color, &im.texture,
                            im.texture.empty() ? SpriteMode::plain : SpriteMode::texture);
            }
            break;
        }
        case particles: {
            const auto& e = static_cast<const ParticleEffect&>(*part);
            if (e.is_playing()) add_particles(o, e);
            break;
        }
        case pointer_line: add_line(static_cast<const PointerLine&>(*part)); break;
        case haze_part: {
            const auto& hz = static_cast<const Haze&>(*part);
            // The first enabled haze in walk order is used for the whole view; later ones are
            // ignored.
            if (hz.enabled && !haze_part_) haze_part_ = &hz;
            break;
        }
        default: break;
        }
    }
    // A playing video without a picture to show it on plays on a quad of its object's size.
    if (playing_video)
        add_picture(o, canvas_of(o), Color::white(), &playing_video->texture_name(), SpriteMode::texture);
}

// --- [meshes] ---

namespace {

// Writes the upper three rows, twelve floats in row order; the last row of a placing matrix is 0 0
// 0 1 and need not be sent.
void set_rows(float* out, const Mat4& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.at(r, c);
}

void set_color(float* out, Color c) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// Bounding radius of a unit shape.
float shape_radius(MeshShape s) {
    switch (s) {
    case MeshShape::plane: return 7.1f;
    // Half the diagonal of a unit cube, sqrt(3) / 2 = 0.866, rounded up: a radius too small would
    // make boxes vanish at the edge of the view.
    case MeshShape::box: return 0.87f;
    case MeshShape::sphere: return 0.5f;
    default: return 1.0f;
    }
}

// Mixes the addresses in the key with its small fields: live_skin sits in bit 2, the cull mode
// below it and the part above. Addresses change from run to run, so the result may choose a slot
// but must not decide an order that reaches the picture.
uint64_t key_hash(const MeshKey& k) {
    auto address = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
    uint64_t h = address(k.model) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(k.part) << 3 | static_cast<uint64_t>(k.live_skin) << 2 | static_cast<uint64_t>(k.cull)) *
         0xC2B2AE3D27D4EB4Full;
    h ^= address(k.texture) * 0x165667B19E3779F9ull;
    h ^= address(k.image) * 0x27D4EB2F165667C5ull;
    return h ^ (h >> 29);
}

// A float's bits as an integer that sorts as the float does.
uint32_t sortable(float f) {
    // Positive floats get the top bit set, negative ones have all bits flipped, since their larger
    // bit patterns mean smaller values. So -1 becomes 0x407FFFFF and 1 becomes 0xBF800000, which
    // sort the right way round. Negative input does occur: `nearest` is below zero when the eye is
    // inside a mesh's bounding sphere.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

}  // namespace

// Appends the world-space joint matrices of one posed figure and returns the number of its first
// joint, counted in joints of twelve floats, or -1 when the bones do not fit the model. The bones
// are checked before anything is added, so a refusal leaves live_joints as it was and add_renderer
// falls back to the baked poses.
int DrawList::live_palette(const Model& model, const std::vector<Ref<SceneObject>>& bones) {
    if (bones.size() != model.joint_count || model.inverse_binds.size() != model.joint_count) return -1;
    for (const Ref<SceneObject>& b : bones)
        if (!b) return -1;
    const size_t first = live_joints.size() / 12;
    for (size_t j = 0; j < bones.size(); ++j) {
        Vec3 p, s;
        Quat q;
        bones[j]->world_transform(p, q, s);
        // The inverse bind matrix takes a vertex from the model's rest pose into the joint's own
        // space, and the bone's transform takes it from there into the world; the order of the
        // product cannot be swapped.
        const Mat4 m = trs(p, q, s) * model.inverse_binds[j];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) live_joints.push_back(m.at(r, c));
    }
    return static_cast<int>(first);
}

// Turns one renderer into entries for the mesh lists: a single one for a built-in shape, or for a
// model one for its merged parts and one for each remaining primitive. One MeshDraw is reused
// throughout, so each branch must set every field that an earlier part may have left different.
void DrawList::add_renderer(const SceneObject& o, const Renderer& r, const std::vector<Ref<SceneObject>>* bones) {
    Vec3 pos, s;
    Quat rot;
    o.world_transform(pos, rot, s);
    const Model* model = r.model.get();
    const Mat4 object = trs(pos, rot, s);
    const Vec3 center = model ? object.transform_point(model->center) : pos;
    const float radius = (model ? model->radius : shape_radius(r.shape)) * max_abs(s);
    if (!in_view(center, radius)) return;
    const size_t before = opaque.size() + see_through.size();

    MeshDraw d;
    // depth is measured along the view direction and orders see-through meshes; `nearest` is the
    // distance to the near side of the bounding sphere and orders opaque ones.
    d.depth = dot(center - eye, eye_rotation * Vec3{0, 0, 1});
    const float distance = length(center - eye);
    d.nearest = distance - radius;
    // Around the eye (a fade sphere around the head) the inside must show too.
    d.key.cull = distance < radius ? Cull::none : s.x * s.y * s.z < 0 ? Cull::back_mirrored : Cull::back;

    if (!model) {
        const Material* m = r.materials.empty() ? nullptr : r.materials[0].get();
        // Without a model the key's part holds the shape, so equal shapes with the same texture
        // and culling can share a call.
        d.key.part = static_cast<uint32_t>(r.shape);
        d.key.texture = m && !m->texture.empty() ? &m->texture : nullptr;
        set_rows(d.instance.model, object);
        const Mat3 n = normal_matrix(rot, s);
        std::copy(n.m, n.m + 9, d.instance.normal);
        set_color(d.instance.color, m ? m->color : Color::grey());
        set_color(d.instance.emission, m ? m->emission : Color::black());
        d.instance.emission[3] = 0;
        d.instance.params[0] = m ? m->metallic : 0;
        d.instance.params[1] = m ? m->roughness : 1;
        // -1 marks an instance without a skin; skinned parts put the first joints of their two
        // poses here.
        d.instance.params[2] = d.instance.params[3] = -1;
        add_mesh(d, m ? m->color.a : 1);
        if (opaque.size() + see_through.size() > before) ++stats.meshes;
        return;
    }

    // The clip frames the pose lies between (frame 0, the rest pose, without a clip).
    uint32_t frame_a = 0, frame_b = 0;
    float between = 0;
    if (r.clip >= 0 && static_cast<size_t>(r.clip) < model->clips.size()) {
        const ModelClip& c = model->clips[static_cast<size_t>(r.clip)];
        // At 60 poses a second, 0.51 s gives f = 30.6: poses 30 and 31 with `between` at 0.6. Time
        // outside the clip is held at its ends, and at the last pose both frames are the same, so
        // nothing is read past the clip.
        const float f = std::clamp(r.clip_seconds, 0.0f, c.duration) * Model::frame_rate;
        const auto whole = std::min(static_cast<uint32_t>(f), c.frame_count - 1);
        between = std::clamp(f - static_cast<float>(whole), 0.0f, 1.0f);
        frame_a = c.first_frame + whole;
        frame_b = c.first_frame + std::min(whole + 1, c.frame_count - 1);
        // Low quality shows a skinned figure in the nearest baked pose: on a software GL the
        // frames come far slower than the poses (60 a second), and posing from one frame
        // instead of two halves what a crowd costs.
        if (quality == DrawQuality::low && model->skinned()) {
            if (between >= 0.5f) frame_a = frame_b;
            frame_b = frame_a;
            between = 0;
        }
    }
    d.key.model = model;
    d.owner = &r.model.data;
    // Bones that pose the skin give world-space joints: the skinned parts then take no object
    // matrix of their own.
    const int live = bones && model->skinned() ? live_palette(*model, *bones) : -1;
    // The merged parts go in one call, their materials from the model's own table, slot 0 from
    // the instance: so only while the renderer replaces no other slot and its slot 0 is opaque
    // and has no texture of its own; otherwise every part goes on its own, as it would anyway.
    bool merge = model->merged_index_count > 0;
    const Material* slot0 = r.materials.empty() ? nullptr : r.materials[0].get();
    if (merge && slot0) merge = slot0->texture.empty() && slot0->color.a >= 0.999f;
    for (size_t k = 1; merge && k < r.materials.size(); ++k) merge = r.materials[k] == nullptr;
    if (merge) {
        const ModelMaterial* mm = model->materials.empty() ? nullptr : &model->materials[0];
        // A part number of its own keeps the merged call apart from calls that draw a single
        // primitive of the same model.
        d.key.part = merged_parts;
        d.key.texture = nullptr;
        d.key.image = nullptr;
        d.key.live_skin = false;
        set_color(d.instance.color, slot0 ? slot0->color : mm ? mm->color : Color::grey());
        set_color(d.instance.emission, slot0 ? slot0->emission : mm ? mm->emission : Color::black());
        d.instance.emission[3] = 0;
        d.instance.params[0] = slot0 ? slot0->metallic : mm ? mm->metallic : 0;
        d.instance.params[1] = slot0 ? slot0->roughness : mm ? mm->roughness : 1;
        d.instance.params[2] = d.instance.params[3] = -1;
        set_rows(d.instance.model, object);
        const Mat3 n = normal_matrix(rot, s);
        std::copy(n.m, n.m + 9, d.instance.normal);
        add_mesh(d, 1);
    }
    const size_t nodes = model->nodes.size();
    for (size_t i = 0; i < model->primitives.size(); ++i) {
        const ModelPrimitive& prim = model->primitives[i];
        // Already drawn by the merged call; a second copy would only cover the first.
        if (merge && prim.merged) continue;
        // Slot i of the renderer stands in for the model's material i.
        const auto slot = static_cast<size_t>(std::max(prim.material, 0));
        const Material* sm = slot < r.materials.size() ? r.materials[slot].get() : nullptr;
        // A primitive without a material has -1 here: the renderer's slot 0 may still colour it,
        // but there is no model material behind that, so it falls back to grey.
        const ModelMaterial* mm = prim.material >= 0 ? &model->materials[static_cast<size_t>(prim.material)] : nullptr;
        d.key.part = static_cast<uint32_t>(i);
        d.key.texture = sm && !sm->texture.empty() ? &sm->texture : nullptr;
        // The model's own image gives way only to a texture named by the renderer's material. A
        // material without a texture therefore tints the model's image and does not remove it.
        d.key.image = !d.key.texture && mm && mm->image >= 0 ? &model->images[static_cast<size_t>(mm->image)] : nullptr;
        const Color color = sm ? sm->color : mm ? mm->color : Color::grey();
        set_color(d.instance.color, color);
        set_color(d.instance.emission, sm ? sm->emission : mm ? mm->emission : Color::black());
        // The fourth emission value carries the blend between the two poses, not a colour.
        d.instance.emission[3] = between;
        d.instance.params[0] = sm ? sm->metallic : mm ? mm->metallic : 0;
        d.instance.params[1] = sm ? sm->roughness : mm ? mm->roughness : 1;
        d.key.live_skin = false;
        if (prim.skin >= 0 && live >= 0) {
            d.key.live_skin = true;
            // Both poses name the same joints and the blend is 0, since live bones give just one
            // pose. Joint numbers travel as floats, which hold whole numbers exactly up to
            // 16,777,216.
            d.instance.params[2] = d.instance.params[3] =
                static_cast<float>(static_cast<uint32_t>(live) + model->skins[static_cast<size_t>(prim.skin)].first_joint);
            d.instance.emission[3] = 0;
            set_rows(d.instance.model, Mat4{});
            const Mat3 n;
            std::copy(n.m, n.m + 9, d.instance.normal);
        } else if (prim.skin >= 0) {
            const uint32_t first = model->skins[static_cast<size_t>(prim.skin)].first_joint;
            // Baked joints lie frame after frame, joint_count to a frame: with 40 joints, frame 31
            // of a skin that starts at joint 0 begins at 1240. The object matrix still applies, as
            // baked poses are relative to the object.
            d.instance.params[2] = static_cast<float>(frame_a * model->joint_count + first);
            d.instance.params[3] = static_cast<float>(frame_b * model->joint_count + first);
            set_rows(d.instance.model, object);
            const Mat3 n = normal_matrix(rot, s);
            std::copy(n.m, n.m + 9, d.instance.normal);
        } else {
            d.instance.params[2] = d.instance.params[3] = -1;
            const auto node = static_cast<size_t>(prim.node);
            // Rigid parts move with their node, whose baked matrices also lie frame after frame.
            // Both frames are blended here and not in the shader, and the normals come from the
            // finished matrix because the node may turn or scale the part.
            const Mat4& a = model->node_frames[frame_a * nodes + node];
            const Mat4 placed = object * (frame_a == frame_b ? a : blend(a, model->node_frames[frame_b * nodes + node], between));
            set_rows(d.instance.model, placed);
            const Mat3 n = normal_matrix(placed);
            std::copy(n.m, n.m + 9, d.instance.normal);
        }
        add_mesh(d, color.a);
    }
    // Counts renderers that added something, not their parts: a model of five primitives adds 1.
    if (opaque.size() + see_through.size() > before) ++stats.meshes;
}

// Sorts a mesh by its opacity: 0.999 and above is opaque, 0.001 and below is dropped as invisible,
// and the rest is see-through and gets drawn from far to near. The narrow margins catch fades that
// end just short of 0 or 1.
void DrawList::add_mesh(const MeshDraw& d, float alpha) {
    // The lists keep their room between frames: only a frame with more meshes than ever before allocates.
    if (alpha < 0.999f) {
        if (alpha > 0.001f) see_through.push_back(d);
    } else {
        opaque.push_back(d);
    }
}

// Returns the number of the key's group, adding a new group when the key has not been seen this
// frame. Numbers count up from 0 in the order of first use. The search has no other end than a
// match or an empty slot, so batch_meshes must size the table with room to spare.
uint32_t DrawList::group_of(const MeshKey& key) {
    const size_t mask = group_slots_.size() - 1;
    for (size_t s = key_hash(key) & mask;; s = (s + 1) & mask) {
        int32_t& slot = group_slots_[s];
        if (slot < 0) {
            slot = static_cast<int32_t>(group_keys_.size());
            group_keys_.push_back(key);
            return static_cast<uint32_t>(slot);
        }
        if (group_keys_[static_cast<size_t>(slot)] == key) return static_cast<uint32_t>(slot);
    }
}

void DrawList::batch_meshes() {
    // Opaque meshes: grouped by what one instanced call can draw, the groups with the nearest
    // mesh first so that near ones hide the pixels behind them early. The groups are numbered
    // as the walk finds them, never by the addresses in their keys. Every order that reaches the picture
    // (instances in a call, calls in the frame) is by distance, ties by the order the walk
    // found the meshes in, so a run draws the same picture every time (coplanar faces of a
    // model's parts, equally far copies) and a recorded run replays to the same pixels.
    // The hash stays at most half full: at most one group a mesh.
    size_t slots = group_slots_.size();
    while (slots < opaque.size() * 2) slots *= 2;
    // Slots hold group numbers of the previous frame, so they are emptied together with the list
    // of keys they point into.
    group_slots_.assign(slots, -1);
    group_keys_.clear();
    order_.resize(opaque.size());
    // The group fills the upper 32 bits and the distance the lower, so one sort both gathers the
    // groups and puts the nearest mesh of each first. At this stage group 0 at 9 m still comes
    // before group 1 at 3 m; the second sort puts the calls in order of distance.
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = {static_cast<uint64_t>(group_of(opaque[i].key)) << 32 | sortable(opaque[i].nearest),
                     static_cast<uint32_t>(i)};
    std::sort(order_.begin(), order_.end(), [](const SortEntry& a, const SortEntry& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    });
    for (size_t i = 0; i < order_.size(); ++i) {
        const MeshDraw& m = opaque[order_[i].index];
        // A change in the upper half of the key starts a new batch. Its first mesh is the nearest
        // of the group, so its distance stands for the whole batch.
        if (i == 0 || order_[i].key >> 32 != order_[i - 1].key >> 32)
            opaque_batches.push_back({m.key, m.owner, static_cast<uint32_t>(i), 0, m.nearest});
        ++opaque_batches.back().count;
    }
    // A batch's `first` is still its place in order_, whose entry there is its nearest mesh.
    std::sort(opaque_batches.begin(), opaque_batches.end(), [&](const MeshBatch& a, const MeshBatch& b) {
        if (a.nearest != b.nearest) return a.nearest < b.nearest;
        return order_[a.first].index < order_[b.first].index;
    });
    // `first` turns from a place in order_ into a place in instances. This has to wait until the
    // batches are sorted, because the comparison reads order_ through it, and because a call needs
    // its instances side by side in the final order.
    for (MeshBatch& b : opaque_batches) {
        const uint32_t from = b.first;
        b.first = static_cast<uint32_t>(instances.size());
        for (uint32_t k = 0; k < b.count; ++k) instances.push_back(opaque[order_[from + k].index].instance);
    }

    // See-through ones keep their order far to near; only neighbours of one kind share a call.
    std::sort(see_through.begin(), see_through.end(), [](const MeshDraw& a, const MeshDraw& b) { return a.depth > b.depth; });
    for (const MeshDraw& m : see_through) {
        // Only the batch just before can be joined, or the order from far to near would break:
        // meshes of kinds A A B A take three calls.
        if (see_through_batches.empty() || !(see_through_batches.back().key == m.key))
            see_through_batches.push_back({m.key, m.owner, static_cast<uint32_t>(instances.size()), 0, m.nearest});
        ++see_through_batches.back().count;
        instances.push_back(m.instance);
    }
}

// --- [flat] ---

void DrawList::screen_rect(const SceneObject& o, const SceneObject& c, Vec3& center, Vec3& right, Vec3& up) const {
    // On a fullscreen canvas one unit is the view's height; the canvas object itself covers it.
    const float sx = 2 / aspect_, sy = 2;
    // Works out the middle and the half extents of an object in clip units, where the view runs
    // from -1 to 1 both ways. The canvas object itself fills the view whatever its own scale.
    if (&o == &c) {
        center = {0, 0, 0};
        right = {1, 0, 0};
        up = {0, 1, 0};
        return;
    }
    // The conjugate undoes the canvas's rotation, so positions are read along the canvas's own
    // axes and the canvas may stand anywhere in the world.
    const Quat back = conjugate(c.world_rotation());
    const Vec3 cs = c.world_scale();
    // A canvas scale of zero on an axis leaves the value undivided, so no infinite coordinates
    // reach the vertices.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    const Vec3 rel = back * (o.world_position() - c.world_position());
    const Vec3 s = o.world_scale();
    // With an aspect of 2 and a canvas of scale 1, an object 0.5 to the right lands at 0.5 * 2 / 2
    // = 0.5, three quarters of the way across the view.
    center = {div(rel.x, cs.x) * sx, div(rel.y, cs.y) * sy, 0};
    right = {div(s.x, cs.x) * sx * 0.5f, 0, 0};
    up = {0, div(s.y, cs.y) * sy * 0.5f, 0};
}

namespace {
// Works out where a label's text starts and how long a line's right and up vectors are in the
// world. Both drawing and world_label_frame go through it, so what is drawn and what is reported
// agree. The label may be null; the text is then sized by distance and placed by default.
LabelFrame label_frame(const SceneObject& o, std::string_view text, const TextLabel* label, Vec3 eye,
                       const FontAtlas& font) {
    Vec3 pos, s;
    Quat rot;
    o.world_transform(pos, rot, s);
    float line = label ? label->line_height : 0;
    if (line <= 0) {
        // Held to at least 0.1 m, so a label right at the eye keeps a size above zero.
        const float distance = std::max(length(pos - eye), 0.1f);
        line = label_lines_per_distance * distance;
        float text_width = 0;
        int lines = 0;
        font.measure(text, text_width, lines);
        const float max_width = label_max_width_per_distance * distance;
        // Text width is measured in line heights. At 2 m a line is 0.09 m high, so text 40 wide
        // would span 3.6 m; the limit there is 2.4 m, and the line shrinks to 2.4 / 40 = 0.06 m.
        // Empty text has no width, fails the test and so never divides by zero.
        if (text_width * line > max_width) line = max_width / text_width;
    }
    LabelFrame frame{pos, rot * Vec3{line * s.x, 0, 0}, rot * Vec3{0, line * s.y, 0}, {}};
    if (label) {
        frame.placement.anchor_x = anchor_x(label->anchor);
        frame.placement.anchor_y = anchor_y(label->anchor);
        if (label->wrap_lines > 0) {
            frame.placement.lines_per_block = label->wrap_lines;
            frame.placement.block_step = rot * Vec3{label->wrap_step * s.x, 0, 0};
        }
    }
    return frame;
}
}  // namespace

LabelFrame world_label_frame(const SceneObject& o, std::string_view text, Vec3 eye, const FontAtlas& font) {
    return label_frame(o, text, o.get<TextLabel>(), eye, font);
}

// Lays the text out on the screen lane for a fullscreen canvas and in the world otherwise,
// including canvases that stand in the world. On the screen, size follows the object's scale
// relative to the canvas; line_height and wrapping are not read there.
void DrawList::add_label(const SceneObject& o, const TextLabel& l, const Canvas* c, const FontAtlas& font) {
    ++stats.labels;
    const size_t before = world_sprites.vertices.size() + screen_sprites.vertices.size();
    if (c && c->fullscreen) {
        const SceneObject& co = c->object();
        Vec3 center, right, up;
        screen_rect(o, co, center, right, up);
        // Twice the constant, since the view is 2 clip units high: an object as large as its
        // canvas gets lines of 0.12, one half that size 0.06. The lower limit keeps a canvas of
        // scale zero from dividing by zero.
        const float h = canvas_label_height * 2 * (&o == &co ? 1 : max_abs(o.world_scale()) / std::max(max_abs(co.world_scale()), 1e-6f));
        screen_sprites.begin(SpriteMode::glyph, nullptr);
        // The width of a line unit is divided by the aspect, because a clip unit is wider than it
        // is high in a wide view and letters would come out stretched.
        font.layout(l.text, center, Vec3{h / aspect_, 0, 0}, Vec3{0, h, 0}, l.color, screen_sprites.vertices,
                    {.anchor_x = anchor_x(l.anchor), .anchor_y = anchor_y(l.anchor)});
    } else {
        const LabelFrame f = label_frame(o, l.text, &l, eye, font);
        world_sprites.begin(SpriteMode::glyph, nullptr);
        font.layout(l.text, f.origin, f.right, f.up, l.color, world_sprites.vertices, f.placement);
    }
    // Only one of the two lanes has grown, so the sum of both gives the vertices of this label,
    // six to a glyph.
    stats.glyphs += static_cast<uint32_t>((world_sprites.vertices.size() + screen_sprites.vertices.size() - before) / 6);
}

void DrawList::add_picture(const SceneObject& o, const Canvas* c, Color color, const std::string* texture,
                           SpriteMode mode) {
    // Tested before anything is counted, so an invisible picture costs neither a quad nor a batch.
    if (color.a <= 0) return;
    ++stats.quads;
    Vec3 center, right, up;
    SpriteLane* lane = &world_sprites;
    if (c && c->fullscreen) {
        screen_rect(o, c->object(), center, right, up);
        lane = &screen_sprites;
    } else {
        Quat rot;
        Vec3 s;
        o.world_transform(center, rot, s);
        // Half extents, because the corners are taken from the middle outwards: an object of scale
        // 2 by 1 gives a quad 2 m wide and 1 m high.
        right = rot * Vec3{s.x * 0.5f, 0, 0};
        up = rot * Vec3{0, s.y * 0.5f, 0};
    }
    lane->begin(mode, texture);
    lane->quad(center - right - up, center + right - up, center + right + up, center - right + up, color);
}

// --- [effects] ---

void DrawList::add_particles(const SceneObject& o, const ParticleEffect& e) {
    // Draws a burst from its age alone, with no state kept between frames, so the same time gives
    // the same picture. The lower limit keeps the divisions by duration valid.
    const float duration = std::max(e.duration, 0.05f);
    float t = static_cast<float>(e.time());
    if (e.looping) t = std::fmod(t, duration);
    const float f = std::clamp(t / duration, 0.0f, 1.0f);
    const Vec3 origin = o.world_position();
    const float scale = std::max(max_abs(o.world_scale()), 0.05f);
    // Halfway through, at f = 0.5, particles have covered 1 - 0.25 = 75 % of their way, have
    // shrunk to 70 % of their size and keep 25 % of their opacity.
    const float reach = 0.9f * scale * (1 - (1 - f) * (1 - f));  // fast start, easing out
    const float size = 0.12f * scale * (1 - 0.6f * f);
    Color c = e.color;
    c.a *= (1 - f) * (1 - f);
    // Built from the eye's rotation, so the quads stay parallel to the view and are never seen
    // edge-on.
    const Vec3 right = eye_rotation * Vec3{size, 0, 0}, up = eye_rotation * Vec3{0, size, 0};
    glow_sprites.begin(SpriteMode::particle, nullptr);
    for (int i = 0; i < particle_count; ++i) {
        const Vec3 p = origin + burst.dir[i] * (reach * burst.speed[i]);
        glow_sprites.quad(p - right - up, p + right - up, p + right + up, p - right + up, c);
    }
    // A bright core that fades first.
    const float core = size * 2.5f * (1 - f);
    // The core shrinks to nothing at the end of the burst, where a quad without area would be
    // pointless.
    if (core > 0) {
        const Vec3 r2 = eye_rotation * Vec3{core, 0, 0}, u2 = eye_rotation * Vec3{0, core, 0};
        Color w = {std::min(1.0f, c.r + 0.5f), std::min(1.0f, c.g + 0.5f), std::min(1.0f, c.b + 0.5f), c.a};
        glow_sprites.quad(origin - r2 - u2, origin + r2 - u2, origin + r2 + u2, origin - r2 + u2, w);
    }
    stats.quads += particle_count + 1;
}

void DrawList::add_line(const PointerLine& line) {
    if (!line.has_ray) return;
    const Vec3 d = line.end - line.start;
    // A line this short has no usable direction for the ribbon's sides.
    if (length(d) < 1e-4f) return;
    Color c = line.color;
    if (line.material) c = times(line.material->color, c);
    if (c.a <= 0) return;
    // A ribbon that faces the eye, 3 mm wide up close and never thinner than two pixels.
    auto side = [&](Vec3 p) {
        // Square to both the line and the direction to the eye, so the ribbon turns its flat side
        // to the viewer; each end gets its own side and width.
        const Vec3 s = normalize(cross(d, p - eye));
        // Half a width of at least one pixel: in a 90 degree view of 720 lines the pixel limit
        // takes over beyond 0.0015 / 0.0028 = 0.54 m.
        const float half = std::max(0.0015f, pixel_per_metre_ * length(p - eye));
        return s * half;
    };
    const Vec3 sa = side(line.start), sb = side(line.end);
    world_sprites.begin(SpriteMode::plain, nullptr);
    world_sprites.quad(line.start - sa, line.start + sa, line.end + sb, line.end - sb, c);
    ++stats.lines;
}

// Puts a text block in the top left corner on a dark plate. It works in clip units and uses
// neither eye nor planes, so it can be drawn without a camera.
void DrawList::add_overlay(std::string_view text, const FontAtlas& font) {
    if (text.empty()) return;
    float w = 0;
    int lines = 0;
    font.measure(text, w, lines);
    const float h = 0.05f;  // line height in clip units (a fortieth of the view)
    const float x_unit = h / aspect_;
    const float half_w = w * x_unit * 0.5f, half_h = static_cast<float>(lines) * h * 0.5f;
    const Vec3 center{-1 + 0.02f + half_w, 1 - 0.03f - half_h, 0};
    const Vec3 r{half_w + 0.01f, 0, 0}, u{0, half_h + 0.01f, 0};
    screen_sprites.begin(SpriteMode::plain, nullptr);
    // The plate goes into the lane before the glyphs so that the text lies on top of it.
    screen_sprites.quad(center - r - u, center + r - u, center + r + u, center - r + u, {0, 0, 0, 0.55f});
    const size_t before = screen_sprites.vertices.size();
    screen_sprites.begin(SpriteMode::glyph, nullptr);
    font.layout(text, center, {x_unit, 0, 0}, {0, h, 0}, Color::white(), screen_sprites.vertices);
    stats.glyphs += static_cast<uint32_t>((screen_sprites.vertices.size() - before) / 6);
}

// Gives the pixel at which a world point appears, counted from the top left corner. False, with x
// and y left untouched, when there is no camera or the point is level with the eye or behind it. A
// point outside the view still gives true, with coordinates beyond the edges, so callers have to
// check the range themselves.
bool DrawList::project(Vec3 p, float& x, float& y) const {
    if (!has_camera) return false;
    const Mat4& m = view_projection;
    const float cx = m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3);
    const float cy = m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3);
    const float cw = m.at(3, 0) * p.x + m.at(3, 1) * p.y + m.at(3, 2) * p.z + m.at(3, 3);
    // Behind the eye w turns negative, and dividing by it would mirror the point into the view.
    if (cw <= 1e-6f) return false;
    x = (cx / cw * 0.5f + 0.5f) * static_cast<float>(width);
    // Clip space has y going up and pixels count down, hence the 1 - : a point at the upper edge,
    // cy / cw = 1, gives 0.
    y = (1 - (cy / cw * 0.5f + 0.5f)) * static_cast<float>(height);
    return true;
}

}  // namespace rt::draw
