#include "tests/game/stage_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>

#include "runtime/draw/renderer.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/render/model.h"
#include "runtime/render/renderer.h"

namespace stage_view {

using rt::Vec3;

namespace {

constexpr float miss = std::numeric_limits<float>::infinity();
constexpr float pull_in = 0.01f;  // of a box's size, on each side

// The segment p + t·d, t from 0 to 1, against an axis-aligned box of half size `half` about
// the origin: the t where it enters, or `miss`. A segment that starts inside enters at 0.
float meets_box(Vec3 p, Vec3 d, Vec3 half) {
    float enter = 0, leave = 1;
    const float ps[3] = {p.x, p.y, p.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ds[i]) < 1e-9f) {
            if (ps[i] < -hs[i] || ps[i] > hs[i]) return miss;
            continue;
        }
        float t0 = (-hs[i] - ps[i]) / ds[i], t1 = (hs[i] - ps[i]) / ds[i];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return miss;
    }
    return enter;
}

// ... against a sphere of `radius` about `centre`.
float meets_sphere(Vec3 p, Vec3 d, Vec3 centre, float radius) {
    const Vec3 m = p - centre;
    const float c = dot(m, m) - radius * radius;
    if (c <= 0) return 0;
    const float a = dot(d, d), b = dot(m, d);
    const float disc = b * b - a * c;
    if (a <= 0 || disc < 0) return miss;
    const float t = (-b - std::sqrt(disc)) / a;
    return t >= 0 && t <= 1 ? t : miss;
}

// ... against a cylinder of `radius` about the y axis between heights -h and h.
float meets_cylinder(Vec3 p, Vec3 d, float radius, float h) {
    const float a = d.x * d.x + d.z * d.z, b = p.x * d.x + p.z * d.z, c = p.x * p.x + p.z * p.z - radius * radius;
    float enter = 0, leave = 1;
    if (a < 1e-12f) {
        if (c > 0) return miss;
    } else {
        const float disc = b * b - a * c;
        if (disc < 0) return miss;
        const float r = std::sqrt(disc);
        enter = std::max(enter, (-b - r) / a);
        leave = std::min(leave, (-b + r) / a);
    }
    if (std::fabs(d.y) < 1e-9f) {
        if (std::fabs(p.y) > h) return miss;
    } else {
        float t0 = (-h - p.y) / d.y, t1 = (h - p.y) / d.y;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave ? enter : miss;
}

float meets_shape(rt::MeshShape shape, Vec3 p, Vec3 d) {
    switch (shape) {
    case rt::MeshShape::box: return meets_box(p, d, {0.5f, 0.5f, 0.5f});
    case rt::MeshShape::sphere: return meets_sphere(p, d, {}, 0.5f);
    case rt::MeshShape::cylinder: return meets_cylinder(p, d, 0.5f, 1);
    case rt::MeshShape::capsule:
        return std::min({meets_cylinder(p, d, 0.5f, 0.5f), meets_sphere(p, d, {0, 0.5f, 0}, 0.5f),
                         meets_sphere(p, d, {0, -0.5f, 0}, 0.5f)});
    case rt::MeshShape::plane: return meets_box(p, d, {5, 0, 5});
    }
    return miss;
}

bool inside_shape(rt::MeshShape shape, Vec3 p) {
    switch (shape) {
    case rt::MeshShape::box: return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && std::fabs(p.z) <= 0.5f;
    case rt::MeshShape::sphere: return dot(p, p) <= 0.25f;
    case rt::MeshShape::cylinder: return p.x * p.x + p.z * p.z <= 0.25f && std::fabs(p.y) <= 1;
    case rt::MeshShape::capsule: {
        const Vec3 axis{0, std::clamp(p.y, -0.5f, 0.5f), 0};
        return dot(p - axis, p - axis) <= 0.25f;
    }
    case rt::MeshShape::plane: return false;
    }
    return false;
}

Vec3 shape_half_size(rt::MeshShape shape) {
    switch (shape) {
    case rt::MeshShape::box:
    case rt::MeshShape::sphere: return {0.5f, 0.5f, 0.5f};
    case rt::MeshShape::capsule:
    case rt::MeshShape::cylinder: return {0.5f, 1, 0.5f};
    case rt::MeshShape::plane: return {5, 0, 5};
    }
    return {};
}

// The box round a model's rest pose in its own space (each part placed by its node; skinned
// parts are in the model's space already), worked out once per model.
struct Box {
    Vec3 center, half;
};
// Kept by the file the model was read from, not by its address: the models of one test's world
// are freed with it, and the next test's may be read into the same memory.
const Box& model_box(const rt::Model& m) {
    static std::map<std::filesystem::path, Box> boxes;
    auto found = boxes.find(m.file);
    if (found != boxes.end()) return found->second;
    Vec3 lo{miss, miss, miss}, hi{-miss, -miss, -miss};
    for (const rt::ModelPrimitive& p : m.primitives) {
        const bool placed = p.skin < 0 && static_cast<size_t>(p.node) < m.nodes.size() && !m.node_frames.empty();
        for (uint32_t i = p.first_index; i < p.first_index + p.index_count; ++i) {
            const rt::ModelVertex& v = m.vertices[m.indices[i]];
            Vec3 q{v.px, v.py, v.pz};
            if (placed) q = m.node_frames[static_cast<size_t>(p.node)].transform_point(q);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    }
    const Box b = lo.x <= hi.x ? Box{(lo + hi) * 0.5f, (hi - lo) * 0.5f} : Box{};
    return boxes.emplace(m.file, b).first->second;
}

// The renderer the draw list shows opaque on `o`, or null: enabled, and a slot 0 material
// that is not see-through (an empty slot draws opaque grey).
const rt::Renderer* opaque_renderer(const rt::SceneObject& o) {
    if (!o.active_in_hierarchy()) return nullptr;
    for (const auto& part : o.parts()) {
        const auto* r = dynamic_cast<const rt::Renderer*>(part.get());
        if (!r || !r->enabled) continue;
        const rt::Material* m = r->materials.empty() ? nullptr : r->materials[0].get();
        if (!m || m->color.a >= 0.999f) return r;
    }
    return nullptr;
}

// A point of `o`'s space in the world.
Vec3 to_world(const rt::SceneObject& o, Vec3 local) {
    return o.world_position() + o.world_rotation() * rt::scale(o.world_scale(), local);
}

}  // namespace

std::string describe(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "[%.0f, %.0f]-[%.0f, %.0f]", r.x0, r.y0, r.x1, r.y1);
    return text;
}

const rt::draw::FontAtlas& font() {
    static const rt::draw::FontAtlas atlas = [] {
        rt::draw::FontAtlas a;
        std::string error;
        if (!a.load(rt::DrawSettings{}.font_file, error)) throw std::runtime_error("the labels' font: " + error);
        return a;
    }();
    return atlas;
}

bool under(const rt::SceneObject& o, const rt::SceneObject& root) {
    for (const rt::SceneObject* a = &o; a; a = a->parent())
        if (a == &root) return true;
    return false;
}

void View::look() { list_.build(rt::world(), view_width, view_height, rt::DrawSettings{}, font(), "", 0); }

std::vector<Vec3> View::label_points(const rt::SceneObject& o, const std::string& text) const {
    const rt::draw::LabelFrame f = rt::draw::world_label_frame(o, text, list_.eye, font());
    std::vector<rt::draw::SpriteVertex> glyphs;
    font().layout(text, f.origin, f.right, f.up, rt::Color::white(), glyphs, f.placement);
    if (glyphs.empty()) return {};
    // The letters' extent along the label's own axes.
    const Vec3 right = rt::normalize(f.right), up = rt::normalize(f.up);
    float x0 = miss, y0 = miss, x1 = -miss, y1 = -miss;
    for (const auto& v : glyphs) {
        const Vec3 rel = Vec3{v.x, v.y, v.z} - f.origin;
        x0 = std::min(x0, dot(rel, right));
        x1 = std::max(x1, dot(rel, right));
        y0 = std::min(y0, dot(rel, up));
        y1 = std::max(y1, dot(rel, up));
    }
    const float px = (x1 - x0) * pull_in, py = (y1 - y0) * pull_in;
    x0 += px, x1 -= px, y0 += py, y1 -= py;
    // A hair toward the eye, off whatever board the label hangs on.
    const Vec3 lift = rt::normalize(list_.eye - f.origin) * 0.002f;
    auto at = [&](float x, float y) { return f.origin + right * x + up * y + lift; };
    return {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), at((x0 + x1) / 2, (y0 + y1) / 2)};
}

std::vector<Vec3> View::mesh_points(const rt::SceneObject& o) const {
    const rt::Renderer* r = o.get<rt::Renderer>();
    const rt::Model* m = r ? r->model.get() : nullptr;
    const Box box = m ? model_box(*m) : Box{{}, shape_half_size(r ? r->shape : rt::MeshShape::box)};
    const Vec3 h = box.half * (1 - 2 * pull_in);
    std::vector<Vec3> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(to_world(o, box.center + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z}));
    out.push_back(to_world(o, box.center));
    return out;
}

Rect View::screen_rect(const std::vector<Vec3>& points) const {
    Rect r{miss, miss, -miss, -miss};
    for (const Vec3& p : points) {
        float x = 0, y = 0;
        if (!list_.project(p, x, y)) return {};
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
    }
    return points.empty() ? Rect{} : r;
}

const rt::SceneObject* View::blocker(Vec3 point, const rt::SceneObject* self, const rt::SceneObject* also) const {
    const rt::SceneObject* nearest = nullptr;
    float nearest_t = miss;
    const Vec3 eye = list_.eye;
    rt::world().for_each_object([&](const rt::SceneObject& o) {
        if (o.destroyed() || (self && under(o, *self)) || (also && under(o, *also))) return;
        const rt::Renderer* r = opaque_renderer(o);
        if (!r) return;
        const Vec3 s = o.world_scale();
        if (s.x == 0 || s.y == 0 || s.z == 0) return;
        // The segment in the shape's own space.
        const rt::Quat back = rt::conjugate(o.world_rotation());
        auto local = [&](Vec3 p) {
            const Vec3 q = back * (p - o.world_position());
            return Vec3{q.x / s.x, q.y / s.y, q.z / s.z};
        };
        const Vec3 a = local(eye), b = local(point);
        // From inside a mesh its inner faces show (a blackout sphere around the head): it
        // covers what lies outside it, not what lies within. A model counts as the box round it.
        float t = 0;
        if (const rt::Model* m = r->model.get()) {
            const Box& box = model_box(*m);
            const Vec3 h = box.half;
            auto inside = [&](Vec3 p) {
                const Vec3 q = p - box.center;
                return std::fabs(q.x) <= h.x && std::fabs(q.y) <= h.y && std::fabs(q.z) <= h.z;
            };
            if (inside(a)) {
                if (inside(b)) return;
            } else {
                t = meets_box(a - box.center, b - a, h);
            }
        } else if (inside_shape(r->shape, a)) {
            if (inside_shape(r->shape, b)) return;
        } else {
            t = meets_shape(r->shape, a, b - a);
        }
        if (t < nearest_t) {
            nearest_t = t;
            nearest = &o;
        }
    });
    return nearest;
}

}  // namespace stage_view
