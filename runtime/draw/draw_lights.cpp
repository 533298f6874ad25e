// The draw list's lights: which are used, the screen tiles each one reaches (so a pixel walks
// only the lights that can touch it), the beams of spot lights in the haze, and the haze.
#include <algorithm>
#include <cmath>

#include "runtime/draw/draw_list.h"

namespace rt::draw {

namespace {
constexpr int high_tile_slots = 16;  // lights per pixel, at most, in high quality
constexpr int low_lights = 8;        // lights of the whole view in low quality
constexpr float cos_45 = 0.70710678f;

// The smallest sphere around what a light reaches: all around a point light; for a spot light
// the cone's sector, which for narrow cones is a sphere in front of the light.
void light_bounds(const LightDraw& l, Vec3& center, float& radius) {
    if (l.kind == Light::Kind::spot && l.cos_outer >= cos_45) {
        radius = l.range / (2 * l.cos_outer);
        center = l.position + l.direction * radius;
    } else {
        radius = l.range;
        center = l.position;
    }
}
}  // namespace

void DrawList::pick_lights(const DrawSettings& settings) {
    if (haze_part_ && haze_part_->density > 0) {
        haze.on = true;
        haze.density = std::min(haze_part_->density, 1.0f);
        haze.height_falloff = std::max(haze_part_->height_falloff, 0.0f);
        haze.floor = haze_part_->floor;
        haze.color = haze_part_->color;
    }

    // The strongest at the eye first: they win the tiles' slots and the places in the list.
    for (LightDraw& l : candidates_) {
        const float strength = std::max(l.color.r, std::max(l.color.g, l.color.b));
        l.score = l.kind == Light::Kind::directional ? strength + 1e6f
                                                     : strength * l.range / (l.range + length(l.position - eye));
    }
    std::sort(candidates_.begin(), candidates_.end(), [](const LightDraw& a, const LightDraw& b) { return a.score > b.score; });

    // Low quality: the strongest few for every pixel, no tiles.
    const bool tiled = quality == DrawQuality::high;
    const size_t most = tiled ? static_cast<size_t>(max_lights) : static_cast<size_t>(low_lights);
    tiles_x = tiled ? (width + tile_size - 1) / tile_size : 0;
    tiles_y = tiled ? (height + tile_size - 1) / tile_size : 0;
    tile_slots = tiled ? high_tile_slots : 0;
    light_tiles.assign(static_cast<size_t>(tiles_x * tiles_y * tile_slots), 0);
    tile_counts_.assign(static_cast<size_t>(tiles_x * tiles_y), 0);

    for (const LightDraw& l : candidates_) {
        if (l.kind == Light::Kind::directional) {
            if (directional_lights.size() < static_cast<size_t>(max_directional_lights)) directional_lights.push_back(l);
            continue;
        }
        Vec3 center;
        float radius = 0;
        light_bounds(l, center, radius);
        if (!in_view(center, radius)) continue;
        if (l.kind == Light::Kind::mirror_ball) {
            if (mirror_balls.size() < static_cast<size_t>(max_mirror_balls)) mirror_balls.push_back(l);
            continue;
        }
        if (lights.size() < most) {  // the weakest are left out
            if (tiled) tile_light(static_cast<int>(lights.size()), center, radius, settings.near_plane);
            lights.push_back(l);
        }
        // Every beam in view shows, also of a light too weak to light surfaces in low quality.
        if (l.beam > 0 && haze.on && beams.size() < static_cast<size_t>(max_lights)) {
            BeamDraw b{};
            b.apex_range[0] = l.position.x, b.apex_range[1] = l.position.y, b.apex_range[2] = l.position.z;
            b.apex_range[3] = l.range;
            b.direction_cos_outer[0] = l.direction.x, b.direction_cos_outer[1] = l.direction.y;
            b.direction_cos_outer[2] = l.direction.z, b.direction_cos_outer[3] = l.cos_outer;
            b.color_cos_inner[0] = l.color.r * l.beam, b.color_cos_inner[1] = l.color.g * l.beam;
            b.color_cos_inner[2] = l.color.b * l.beam, b.color_cos_inner[3] = l.cos_inner;
            beams.push_back(b);
        }
    }
    // Low quality: a mirror ball in view takes the place of the weakest light, so every pixel
    // still walks eight.
    if (!tiled)
        while (!lights.empty() && lights.size() + mirror_balls.size() > static_cast<size_t>(low_lights)) lights.pop_back();
}

void DrawList::tile_light(int index, Vec3 center, float radius, float near_plane) {
    const Vec3 c = view.transform_point(center);  // the view looks along -z
    int x0 = 0, y0 = 0, x1 = tiles_x - 1, y1 = tiles_y - 1;
    if (c.z + radius < -near_plane) {
        // Wholly in front of the eye: the tiles under the projection of a box around the sphere.
        float lo_x = 1e30f, lo_y = 1e30f, hi_x = -1e30f, hi_y = -1e30f;
        for (int k = 0; k < 8; ++k) {
            const Vec3 p = c + Vec3{k & 1 ? radius : -radius, k & 2 ? radius : -radius, k & 4 ? radius : -radius};
            const float w = -p.z;
            const float x = (projection.at(0, 0) * p.x / w * 0.5f + 0.5f) * static_cast<float>(width);
            const float y = (projection.at(1, 1) * p.y / w * 0.5f + 0.5f) * static_cast<float>(height);
            lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
            lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
        }
        if (hi_x < 0 || hi_y < 0 || lo_x >= static_cast<float>(width) || lo_y >= static_cast<float>(height)) return;
        const auto tile = static_cast<float>(tile_size);
        x0 = std::max(0, static_cast<int>(lo_x / tile));
        y0 = std::max(0, static_cast<int>(lo_y / tile));
        x1 = std::min(tiles_x - 1, static_cast<int>(hi_x / tile));
        y1 = std::min(tiles_y - 1, static_cast<int>(hi_y / tile));
    }
    const auto mark = static_cast<uint8_t>(index + 1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const auto t = static_cast<size_t>(ty * tiles_x + tx);
            const uint8_t n = tile_counts_[t];
            if (n >= tile_slots) continue;  // full: the stronger lights already there win
            light_tiles[t * static_cast<size_t>(tile_slots) + n] = mark;
            tile_counts_[t] = static_cast<uint8_t>(n + 1);
        }
}

}  // namespace rt::draw
