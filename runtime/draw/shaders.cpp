// GLSL of the renderer. Sections: [common] pieces, [meshes], [sprites], [beams], [post], [build].
#include "runtime/draw/shaders.h"

#include <vector>

namespace rt::draw::shaders {

// --- [common] ---

const char* const header = R"(#version 330 core
#define MAX_LIGHTS 128
#define TILE 32
#define MAX_MERGED_MATERIALS 32
)";

// Shared pieces for any stage that calls them; they have to follow the header, which carries the
// #version line. tone() takes 1.0 to 0.7 + 0.3 - 0.09 / 1.2 = 0.925 and 1.3 to exactly 1, and
// untone(0.925) solves the same quadratic back to 1.0, so a change to one curve must be made in
// the other. haze_along() divides by k times the height difference, so a nearly level segment, or
// a zero falloff, takes the density at the mean height instead of dividing by almost nothing.
// rotate() is right only for unit quaternions.
const char* const common = R"(
uniform vec4 u_haze;        // density at the floor, height falloff, floor height, 1 when there is haze
uniform vec3 u_haze_color;

// Linear up to 0.7, then a shoulder that bends smoothly into white at 1.3: the colours designers
// give stay as they are, light that adds up past them rounds off instead of clipping hard.
const float tone_knee = 0.7, tone_white = 1.3;
vec3 tone(vec3 c) {
    vec3 over = clamp(c, tone_knee, tone_white) - tone_knee;
    return min(c, vec3(tone_knee)) + over - over * over / (2.0 * (tone_white - tone_knee));
}
// The colour that tone() turns into `c` (0 to 1): flat things drawn into the HDR target (labels,
// pictures) come out in their own colours.
vec3 untone(vec3 c) {
    float d = 2.0 * (tone_white - tone_knee);
    vec3 over = max(min(c, vec3(1.0)) - tone_knee, vec3(0.0));
    return min(c, vec3(tone_knee)) + 0.5 * (d - sqrt(max(d * d - 4.0 * d * over, 0.0)));
}

float haze_density(float y) {
    return u_haze.x * exp(-u_haze.y * max(y - u_haze.z, 0.0));
}

// How much haze lies between two points (the integral of its density along the segment).
float haze_along(vec3 a, vec3 b) {
    float k = u_haze.y;
    float h0 = max(a.y - u_haze.z, 0.0), h1 = max(b.y - u_haze.z, 0.0);
    float mean = abs(h1 - h0) * k > 1e-3 ? (exp(-k * h0) - exp(-k * h1)) / (k * (h1 - h0)) : exp(-k * 0.5 * (h0 + h1));
    return u_haze.x * length(b - a) * mean;
}

vec3 rotate(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
)";

// --- [meshes] ---

const char* const mesh_vs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_joints;
layout(location = 4) in vec4 a_weights;
layout(location = 5) in vec4 i_row0;
layout(location = 6) in vec4 i_row1;
layout(location = 7) in vec4 i_row2;
layout(location = 8) in vec3 i_n0;
layout(location = 9) in vec3 i_n1;
layout(location = 10) in vec3 i_n2;
layout(location = 11) in vec4 i_color;
layout(location = 12) in vec4 i_emission;  // a: how far between the two skinning frames
layout(location = 13) in vec4 i_params;    // metallic, roughness, first joint of frame a, of frame b (-1: not skinned)
uniform mat4 u_view_proj;
uniform samplerBuffer u_joints;             // three rows of a 3 x 4 matrix per joint
// A model's merged parts: each vertex's first joint is its material, whose colour, emission and
// surface come from the model's table (material 0, the one slot 0 stands for, from the instance).
uniform bool u_merged;
uniform vec4 u_materials[MAX_MERGED_MATERIALS * 3];
// The depth pass and the shading pass must agree on every depth to the last bit.
invariant gl_Position;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
flat out vec4 v_color;
flat out vec3 v_emission;
flat out vec2 v_surface;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    vec3 n = a_normal;
    if (i_params.z >= 0.0) {
        vec4 s0 = vec4(0.0), s1 = vec4(0.0), s2 = vec4(0.0);
        int fa = int(i_params.z), fb = int(i_params.w);
        float t = i_emission.a;
        for (int k = 0; k < 4; ++k) {
            float w = a_weights[k];
            if (w <= 0.0) continue;
            int j = int(a_joints[k] + 0.5);
            int a = (fa + j) * 3, b = (fb + j) * 3;
            if (fb == fa) {  // one pose, not two to blend (low quality)
                s0 += w * texelFetch(u_joints, a);
                s1 += w * texelFetch(u_joints, a + 1);
                s2 += w * texelFetch(u_joints, a + 2);
            } else {
                s0 += w * mix(texelFetch(u_joints, a), texelFetch(u_joints, b), t);
                s1 += w * mix(texelFetch(u_joints, a + 1), texelFetch(u_joints, b + 1), t);
                s2 += w * mix(texelFetch(u_joints, a + 2), texelFetch(u_joints, b + 2), t);
            }
        }
        p = vec4(dot(s0, p), dot(s1, p), dot(s2, p), 1.0);
        n = vec3(dot(s0.xyz, n), dot(s1.xyz, n), dot(s2.xyz, n));
    }
    vec3 w = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
    v_world = w;
    v_normal = mat3(i_n0, i_n1, i_n2) * n;
    v_uv = a_uv;
    v_color = i_color;
    v_emission = i_emission.rgb;
    v_surface = i_params.xy;
    if (u_merged) {
        int m = int(a_joints.x + 0.5) * 3;
        if (m > 0) {
            v_color = u_materials[m];
            v_emission = u_materials[m + 1].rgb;
            v_surface = u_materials[m + 2].xy;
        }
    }
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

const char* const mesh_fs = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
flat in vec4 v_color;
flat in vec3 v_emission;
flat in vec2 v_surface;
uniform bool u_textured;
uniform sampler2D u_texture;
uniform vec3 u_ambient;
uniform vec3 u_eye;
// Per light four vectors: position and range; direction; colour times intensity; the cone's
// cosines (a point light's let everything through).
layout(std140) uniform Lights { vec4 u_light[MAX_LIGHTS * 4]; };
#ifndef LOW
uniform usampler2D u_tiles;  // per tile of TILE pixels, u_tile_slots light numbers (1 + index, 0 ends)
uniform int u_tile_slots;
#endif
uniform int u_light_count;   // low quality: every pixel takes these first lights
uniform int u_dir_count;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform int u_ball_count;    // mirror balls: position and range, colour and cells, spot cosines, turn
uniform vec4 u_ball[2 * 4];
out vec4 frag;

// Two numbers from 0 to 1 for a cell; arithmetic only (no sine), as every pixel a mirror ball
// reaches asks for one.
vec2 hash2(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}

// A mirror ball's spots: on each face of a cube around the ball a grid of `cells` x `cells`,
// one spot in each cell a little off its centre. `d` is the direction in the ball's own space.
float mirror_spots(vec3 d, float cells, float cos_outer, float cos_inner) {
    vec3 a = abs(d);
    vec3 axis, u, v;
    vec2 uv;
    if (a.x >= a.y && a.x >= a.z) {
        axis = vec3(sign(d.x), 0.0, 0.0); u = vec3(0.0, 1.0, 0.0); v = vec3(0.0, 0.0, 1.0); uv = d.yz / a.x;
    } else if (a.y >= a.z) {
        axis = vec3(0.0, sign(d.y), 0.0); u = vec3(1.0, 0.0, 0.0); v = vec3(0.0, 0.0, 1.0); uv = d.xz / a.y;
    } else {
        axis = vec3(0.0, 0.0, sign(d.z)); u = vec3(1.0, 0.0, 0.0); v = vec3(0.0, 1.0, 0.0); uv = d.xy / a.z;
    }
    vec2 cell = floor((uv * 0.5 + 0.5) * cells);
    vec2 centre = (cell + 0.3 + 0.4 * hash2(cell + axis.xy * 17.0 + axis.z * 31.0)) / cells * 2.0 - 1.0;
    vec3 c = normalize(axis + u * centre.x + v * centre.y);
    return smoothstep(cos_outer, cos_inner, dot(c, d));
}

// What a light brings to point `p` before the angle to the surface (`l` points towards it):
// its colour, faded with distance to nothing at its range and at the edge of its cone.
vec3 reach(vec4 at_range, vec3 colour, vec3 direction, vec2 cone, vec3 p, out vec3 l) {
    vec3 to = at_range.xyz - p;
    float dist2 = dot(to, to);
    float x = max(1.0 - dist2 / (at_range.w * at_range.w), 0.0);
    l = to * inversesqrt(max(dist2, 1e-8));
    return colour * (x * x * smoothstep(cone.x, cone.y, dot(-l, direction)));
}

void add_light(vec3 c, vec3 l, vec3 n, vec3 to_eye, float power, bool shiny, inout vec3 light, inout vec3 highlight) {
    float ndl = max(dot(n, l), 0.0);
    light += c * ndl;
#ifndef LOW
    if (shiny && ndl > 0.0) highlight += c * ndl * pow(max(dot(n, normalize(l + to_eye)), 0.0), power);
#endif
}

void main() {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 to_eye = normalize(u_eye - v_world);
    if (dot(n, to_eye) < 0.0) n = -n;  // both sides of thin parts face the viewer
    vec4 albedo = v_color;
    vec3 emission = v_emission;
    if (u_textured) {
        // A textured material glows in its picture's colours (signs, screens).
        vec4 t = texture(u_texture, v_uv);
        albedo *= t;
        emission *= t.rgb;
    }
    float metal = v_surface.x, rough = v_surface.y;
    bool shiny = rough < 0.98;
    float power = exp2(1.0 + 10.0 * (1.0 - rough));
    // A sky-and-floor ambient keeps unlit shapes readable without flattening them.
    vec3 light = u_ambient * (0.8 + 0.35 * n.y);
    vec3 highlight = vec3(0.0);
    // Faint glass shows hardly any light on itself; ambient and glow keep it cheap.
    if (albedo.a >= 0.15) {
        for (int i = 0; i < u_dir_count; ++i) add_light(u_dir_color[i], -u_dir_dir[i], n, to_eye, power, shiny, light, highlight);
        for (int i = 0; i < u_ball_count; ++i) {
            vec3 l;
            vec3 c = reach(u_ball[i * 4], u_ball[i * 4 + 1].rgb, vec3(0.0), vec2(-2.0, -1.5), v_world, l);
            // The spot pattern is the dear part: only where the ball's light can land.
            if (dot(n, l) <= 0.0 || max(c.r, max(c.g, c.b)) <= 0.0) continue;
            vec4 q = u_ball[i * 4 + 3];
            vec2 spot = u_ball[i * 4 + 2].xy;
            c *= mirror_spots(rotate(vec4(-q.xyz, q.w), -l), u_ball[i * 4 + 1].w, spot.x, spot.y);
            add_light(c, l, n, to_eye, power, shiny, light, highlight);
        }
#ifdef LOW
        // The same few lights for every pixel: on a software GL a list per pixel costs more
        // than it saves.
        for (int i = 0; i < u_light_count; ++i) {
            vec3 l;
            vec3 c = reach(u_light[i * 4], u_light[i * 4 + 2].rgb, u_light[i * 4 + 1].xyz, u_light[i * 4 + 3].xy, v_world, l);
            add_light(c, l, n, to_eye, power, shiny, light, highlight);
        }
#else
        // The lights that reach the pixel's tile.
        ivec2 tile = ivec2(gl_FragCoord.xy) / TILE;
        int first = tile.x * u_tile_slots;
        for (int k = 0; k < u_tile_slots; ++k) {
            uint mark = texelFetch(u_tiles, ivec2(first + k, tile.y), 0).r;
            if (mark == 0u) break;
            int i = int(mark) - 1;
            vec3 l;
            vec3 c = reach(u_light[i * 4], u_light[i * 4 + 2].rgb, u_light[i * 4 + 1].xyz, u_light[i * 4 + 3].xy, v_world, l);
            add_light(c, l, n, to_eye, power, shiny, light, highlight);
        }
#endif
    }
    // Metals show less of their own colour and tint their highlights with it.
#ifndef LOW
    vec3 shine = mix(vec3(0.04), albedo.rgb, metal) * (1.0 - rough) * (power + 8.0) / 25.0;
#endif
    // Glowing faces keep a little shape: full glow facing the eye, a bit less at grazing angles.
    float facing = max(dot(n, to_eye), 0.0);
    vec3 c = albedo.rgb * (1.0 - 0.6 * metal) * light + emission * (0.75 + 0.25 * facing);
#ifndef LOW
    c += highlight * shine;
#endif
    if (u_haze.w > 0.0) c = mix(c, u_haze_color, 1.0 - exp(-haze_along(u_eye, v_world)));
    // High quality tone maps the whole picture at the end; low writes what it has, as bright
    // as an 8-bit target holds.
    frag = vec4(c, albedo.a);
}
)";

// The depth pass: the meshes' depth alone, so that the shading pass lights each pixel once.
const char* const depth_fs = R"(
void main() {}
)";

// --- [sprites] ---

const char* const sprite_vs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

// One program serves four kinds of quad, chosen by u_mode, and needs the common piece for
// untone(). A glyph's edge lies where the atlas value crosses 0.5; fwidth widens the soft band as
// the text shrinks on screen, and the floor of 0.02 keeps smoothstep's two edges apart when the
// value is flat. A particle fades with the square of its distance from the rim: halfway out, alpha
// is multiplied by 0.25. Nearly clear pixels are discarded before untone(), whose square root
// would be wasted on them. untone() also caps colours at 1, so sprites do not shine beyond white.
const char* const sprite_fs = R"(
in vec2 v_uv;
in vec4 v_color;
uniform int u_mode;  // 0 plain, 1 texture, 2 glyph, 3 particle
uniform sampler2D u_texture;
uniform bool u_untone;  // drawn into the HDR target, which is tone mapped later
out vec4 frag;
void main() {
    vec4 c = v_color;
    if (u_mode == 1) {
        c *= texture(u_texture, v_uv);
    } else if (u_mode == 2) {
        float d = texture(u_texture, v_uv).r;
        float w = max(fwidth(d) * 0.75, 0.02);
        c.a *= smoothstep(0.5 - w, 0.5 + w, d);
    } else if (u_mode == 3) {
        float r = length(v_uv * 2.0 - 1.0);
        float a = clamp(1.0 - r, 0.0, 1.0);
        c.a *= a * a;
    }
    if (c.a <= 0.002) discard;
    if (u_untone) c.rgb = untone(c.rgb);
    frag = c;
}
)";

// --- [beams] ---

const char* const beam_vs = R"(
layout(location = 0) in vec3 a_pos;           // a unit cone: the tip at 0, a base of radius 1 at z = 1
layout(location = 1) in vec4 i_apex_range;
layout(location = 2) in vec4 i_direction_cos;  // direction, cosine of the outer edge
layout(location = 3) in vec4 i_color_cos;      // colour, cosine of the inner edge
uniform mat4 u_view_proj;
out vec3 v_world;
flat out vec4 v_apex_range;
flat out vec4 v_direction_cos;
flat out vec4 v_color_cos;
void main() {
    vec3 d = i_direction_cos.xyz;
    vec3 x = normalize(cross(abs(d.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), d));
    vec3 y = cross(d, x);
    float c = max(i_direction_cos.w, 0.05);
    float spread = sqrt(max(1.0 - c * c, 0.0)) / c * 1.05;  // a little wider than the soft edge
    vec3 w = i_apex_range.xyz + (x * (a_pos.x * spread) + y * (a_pos.y * spread) + d * a_pos.z) * i_apex_range.w;
    v_world = w;
    v_apex_range = i_apex_range;
    v_direction_cos = i_direction_cos;
    v_color_cos = i_color_cos;
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// cone_span() solves a quadratic for the ray against an endless double cone, keeps the half ahead
// of the light, then cuts it with the sphere of the light's range; it relies on v and the axis
// having unit length. A positive `a` means the ray runs closer to the axis than the cone's edge
// does, so the inside is beyond a root, not between them. Raising t0 to 0 handles an eye inside
// the beam. Stored depth -1 maps to near and 1 to far, measured along u_forward, hence the
// division to get a distance along v. Alpha is 0 because composite_fs reads alpha as cover.
const char* const beam_fs = R"(
in vec3 v_world;
flat in vec4 v_apex_range;
flat in vec4 v_direction_cos;
flat in vec4 v_color_cos;
uniform vec3 u_eye;
uniform bool u_march;        // march through the cone up to the scene's depth (else one sample)
uniform sampler2D u_depth;   // the scene's depth, when marching
uniform vec2 u_near_far;
uniform vec3 u_forward;      // the view's axis
out vec4 frag;

const float gain = 5.0;      // light scattered towards the eye per unit of haze and light
const int steps = 12;

// Where the ray o + t v runs inside the light's cone and its range; false when it misses.
bool cone_span(vec3 o, vec3 v, out float t0, out float t1) {
    vec3 apex = v_apex_range.xyz, axis = v_direction_cos.xyz;
    float range = v_apex_range.w, c2 = v_direction_cos.w * v_direction_cos.w;
    vec3 co = o - apex;
    float vd = dot(v, axis), cd = dot(co, axis);
    // Inside the double cone where g(t) = a t^2 + b t + c >= 0.
    float a = vd * vd - c2, b = 2.0 * (vd * cd - dot(v, co) * c2), c = cd * cd - dot(co, co) * c2;
    t0 = -1e30;
    t1 = 1e30;
    if (abs(a) < 1e-6) {
        if (abs(b) < 1e-9) return false;
        if (b > 0.0) t0 = -c / b; else t1 = -c / b;
    } else {
        float disc = b * b - 4.0 * a * c;
        if (disc < 0.0) {
            if (a < 0.0) return false;
        } else {
            float s = sqrt(disc);
            float r0 = (-b - s) / (2.0 * a), r1 = (-b + s) / (2.0 * a);
            if (r0 > r1) { float r = r0; r0 = r1; r1 = r; }
            if (a < 0.0) { t0 = r0; t1 = r1; }
            else if (vd > 0.0) t0 = r1;  // the line runs through both nappes: the one ahead of the light
            else t1 = r0;
        }
    }
    // Only the nappe the light shines into.
    if (abs(vd) > 1e-6) {
        float tp = -cd / vd;
        if (vd > 0.0) t0 = max(t0, tp); else t1 = min(t1, tp);
    } else if (cd < 0.0) {
        return false;
    }
    float bs = dot(co, v), cs = dot(co, co) - range * range, ds = bs * bs - cs;
    if (ds < 0.0) return false;
    float sq = sqrt(ds);
    t0 = max(t0, -bs - sq);
    t1 = min(t1, -bs + sq);
    return t1 > t0;
}

float scattered(vec3 p) {
    vec3 d = p - v_apex_range.xyz;
    float dist = length(d);
    float x = clamp(1.0 - (dist * dist) / (v_apex_range.w * v_apex_range.w), 0.0, 1.0);
    return x * x * smoothstep(v_direction_cos.w, v_color_cos.w, dot(d, v_direction_cos.xyz) / max(dist, 1e-4)) *
           haze_density(p.y);
}

void main() {
    vec3 v = normalize(v_world - u_eye);
    float t0, t1;
    if (!cone_span(u_eye, v, t0, t1)) discard;
    t0 = max(t0, 0.0);
    float sum = 0.0;
    if (u_march) {
        // Up to the nearest surface behind it.
        float z = texelFetch(u_depth, ivec2(gl_FragCoord.xy), 0).r * 2.0 - 1.0;
        float n = u_near_far.x, f = u_near_far.y;
        float depth = 2.0 * n * f / ((f + n) - z * (f - n));
        t1 = min(t1, depth / max(dot(v, u_forward), 1e-3));
        if (t1 <= t0) discard;
        float dt = (t1 - t0) / float(steps);
        float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
        for (int i = 0; i < steps; ++i) sum += scattered(u_eye + v * (t0 + (float(i) + jitter) * dt));
        sum *= dt;
    } else {
        sum = scattered(u_eye + v * (0.5 * (t0 + t1))) * (t1 - t0);
    }
    frag = vec4(v_color_cos.rgb * (sum * gain), 0.0);
}
)";

// --- [post] ---

const char* const screen_vs = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Averages four samples set one source texel out diagonally, so u_texel must be the source's, not
// the target's. With a threshold of 0 that is all. With a threshold of 1 the knee is 0.5:
// brightness 0.5 gives nothing, 1.0 keeps about 0.125 of the colour, and at 1.5 the curve meets
// the straight line (0.5 either way), so highlights fade in without a visible step. Scaling all
// three channels by one factor keeps the hue, and the two 1e-4 terms avoid dividing by zero on
// black.
const char* const bloom_down_fs = R"(
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_texel;        // one texel of the source
uniform float u_threshold;   // > 0: keep only what is brighter, with a soft knee
out vec4 frag;
void main() {
    vec3 c = 0.25 * (texture(u_source, v_uv + u_texel * vec2(-1.0, -1.0)).rgb +
                     texture(u_source, v_uv + u_texel * vec2(1.0, -1.0)).rgb +
                     texture(u_source, v_uv + u_texel * vec2(-1.0, 1.0)).rgb +
                     texture(u_source, v_uv + u_texel * vec2(1.0, 1.0)).rgb);
    if (u_threshold > 0.0) {
        float bright = max(c.r, max(c.g, c.b));
        float knee = 0.5 * u_threshold;
        float soft = clamp(bright - u_threshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 1e-4);
        c *= max(soft, bright - u_threshold) / max(bright, 1e-4);
    }
    frag = vec4(c, 1.0);
}
)";

// A 3 x 3 tent filter: the centre counts 4, the four sides 2 each and the four corners 1 each.
// Those add up to 16, so the division by 16 makes an even picture of value 1 come out as exactly
// u_weight. Anyone changing a tap has to change the divisor too, or every pass brightens or dims
// the glow. The alpha of 1 carries no meaning for composite_fs, which reads only the colour of the
// bloom texture.
const char* const bloom_up_fs = R"(
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_texel;
uniform float u_weight;
out vec4 frag;
void main() {
    vec3 c = 4.0 * texture(u_source, v_uv).rgb;
    c += 2.0 * (texture(u_source, v_uv + vec2(u_texel.x, 0.0)).rgb + texture(u_source, v_uv - vec2(u_texel.x, 0.0)).rgb +
                texture(u_source, v_uv + vec2(0.0, u_texel.y)).rgb + texture(u_source, v_uv - vec2(0.0, u_texel.y)).rgb);
    c += texture(u_source, v_uv + u_texel).rgb + texture(u_source, v_uv - u_texel).rgb +
         texture(u_source, v_uv + vec2(u_texel.x, -u_texel.y)).rgb + texture(u_source, v_uv + vec2(-u_texel.x, u_texel.y)).rgb;
    frag = vec4(c * (u_weight / 16.0), 1.0);
}
)";

const char* const composite_fs = R"(
in vec2 v_uv;
uniform sampler2D u_scene;
uniform sampler2D u_bloom;
uniform float u_bloom_strength;
out vec4 frag;
void main() {
    // The glow shows where it is brighter than what lies under it: it spills onto the
    // dark around a lit target without washing the target's own colour out.
    // The scene's alpha says how much labels and pictures (drawn after the bloom) cover: no glow
    // over them, so they keep their colours.
    vec4 scene = texture(u_scene, v_uv);
    vec3 glow = texture(u_bloom, v_uv).rgb * (u_bloom_strength * (1.0 - scene.a));
    frag = vec4(tone(scene.rgb + max(glow - scene.rgb, vec3(0.0))), 1.0);
}
)";

// --- [build] ---

namespace {

// Joins the pieces in the order given into one shader and returns its name, which the caller then
// owns, or 0 with the reason in `error`. On success `error` is left as it was. The header has to
// be the first piece, since GLSL allows only comments and blanks before #version, and defines such
// as LOW must come before the code that tests them.
GLuint compile(GLenum kind, std::initializer_list<const char*> pieces, std::string& error) {
    // Copies the pointers only, not the text, to get the plain array that glShaderSource takes.
    const std::vector<const char*> sources(pieces);
    // Should this return 0, the status query below leaves `ok` at 0, so the failure path is taken
    // with an empty log.
    GLuint s = glCreateShader(kind);
    // The null lengths tell GL that each piece ends at its terminator. GL copies the text during
    // this call, so `sources` need not outlive it.
    glShaderSource(s, static_cast<GLsizei>(sources.size()), sources.data(), nullptr);
    // Reports nothing by itself; a failed compile shows only in the status asked for next.
    glCompileShader(s);
    // Starts as failure, so a query that GL rejects is not mistaken for success.
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed, so it is a valid empty string even if GL writes nothing. A log longer than 2047
        // characters is cut off.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        // Only after the log has been read, since the log goes with the shader.
        glDeleteShader(s);
        // GL gives no shader the name 0, so link() can test for it as failure.
        return 0;
    }
    return s;
}

}  // namespace

// Builds a whole program from the two lists of pieces and hands it to the caller, who must delete
// it; 0 means failure, with `error` set by whichever step failed. The context has to be current.
// GLSL 3.30 cannot fix texture units or uniform block bindings in the source, so those have to be
// set on the program returned here.
GLuint link(std::initializer_list<const char*> vertex, std::initializer_list<const char*> fragment, std::string& error) {
    // A failure here ends the build before the fragment stage is tried, so `error` describes the
    // first broken stage only.
    GLuint v = compile(GL_VERTEX_SHADER, vertex, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!f) {
        // The vertex shader compiled but has no program to belong to yet, so it must be freed by
        // hand on this path.
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Here the stages are matched: each input the fragment shader reads needs a vertex output of
    // the same name and type, so mesh_vs and mesh_fs, or beam_vs and beam_fs, have to be edited
    // together.
    glLinkProgram(p);
    // Attached shaders are only marked for deletion and go when the program does. Doing it before
    // the status check covers success and failure alike, so no later path has to free them.
    glDeleteShader(v);
    glDeleteShader(f);
    // Zero until GL says otherwise, as in compile().
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        // Must come before the program is deleted, which would take the log with it.
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        // Also releases both shaders, which were kept alive only by being attached.
        glDeleteProgram(p);
        return 0;
    }
    // Linked but not made current: the caller still has to call glUseProgram before drawing or
    // setting uniforms with glUniform.
    return p;
}

}  // namespace rt::draw::shaders
