// The GL side of the drawing. Sections: [shaders], [setup] buffers, meshes, atlas, [textures]
// loaded by name on first use, [submit] one frame, [read] pixels back.
#include "runtime/draw/renderer.h"

#include <epoxy/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <unordered_map>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/components/video_player.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/shapes.h"
#include "runtime/object/world.h"
#include "runtime/scene/resources.h"
#include "runtime/time/clock.h"

namespace rt {

namespace {

// --- [shaders] ---

const char* mesh_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_view_proj;
uniform mat4 u_model;
uniform mat3 u_normal;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = u_normal * a_normal;
    v_uv = a_uv;
    gl_Position = u_view_proj * w;
}
)";

const char* mesh_fs = R"(#version 330 core
#define MAX_LIGHTS 8
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform vec4 u_emission;
uniform bool u_textured;
uniform sampler2D u_texture;
uniform vec3 u_ambient;
uniform vec3 u_eye;
uniform int u_light_count;
uniform int u_light_kind[MAX_LIGHTS];      // 0 directional, 1 point, 2 spot
uniform vec3 u_light_pos[MAX_LIGHTS];
uniform vec3 u_light_dir[MAX_LIGHTS];
uniform vec3 u_light_color[MAX_LIGHTS];
uniform vec3 u_light_cone[MAX_LIGHTS];     // range, cos outer, cos inner
out vec4 frag;
void main() {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 to_eye = normalize(u_eye - v_world);
    if (dot(n, to_eye) < 0.0) n = -n;  // both sides of thin parts face the viewer
    vec4 albedo = u_color;
    vec3 emission = u_emission.rgb;
    if (u_textured) {
        // A textured material glows in its picture's colours (signs, screens).
        vec4 t = texture(u_texture, v_uv);
        albedo *= t;
        emission *= t.rgb;
    }
    // A sky-and-floor ambient keeps unlit shapes readable without flattening them.
    vec3 light = u_ambient * (0.8 + 0.35 * n.y);
    for (int i = 0; i < u_light_count; ++i) {
        vec3 l;
        float att = 1.0;
        if (u_light_kind[i] == 0) {
            l = -u_light_dir[i];
        } else {
            vec3 d = u_light_pos[i] - v_world;
            float dist = length(d);
            l = d / max(dist, 1e-4);
            float x = clamp(1.0 - (dist * dist) / (u_light_cone[i].x * u_light_cone[i].x), 0.0, 1.0);
            att = x * x;
            if (u_light_kind[i] == 2)
                att *= smoothstep(u_light_cone[i].y, u_light_cone[i].z, dot(-l, u_light_dir[i]));
            if (att <= 0.0) continue;  // out of reach: most pixels for most lights
        }
        light += u_light_color[i] * (att * max(dot(n, l), 0.0));
    }
    // Glowing faces keep a little shape: full glow facing the eye, a bit less at grazing angles.
    float facing = max(dot(n, to_eye), 0.0);
    vec3 c = albedo.rgb * light + emission * (0.75 + 0.25 * facing);
    frag = vec4(c, albedo.a);
}
)";

const char* sprite_vs = R"(#version 330 core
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

const char* sprite_fs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform int u_mode;  // 0 plain, 1 texture, 2 glyph, 3 particle
uniform sampler2D u_texture;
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
    frag = c;
}
)";

GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct MeshUniforms {
    GLint view_proj, model, normal, color, emission, textured, texture, ambient, eye, light_count;
    GLint light_kind, light_pos, light_dir, light_color, light_cone;
};

struct SpriteUniforms {
    GLint view_proj, mode, texture;
};

// A video player's picture as a texture, uploaded again whenever the player shows a new one.
struct VideoTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    uint64_t serial = 0;  // of the picture uploaded
};

}  // namespace

struct SceneRenderer::Gpu {
    GLuint mesh_program = 0, sprite_program = 0;
    MeshUniforms mu{};
    SpriteUniforms su{};
    GLuint mesh_vao = 0, mesh_vbo = 0, mesh_ibo = 0;
    GLuint sprite_vao = 0, sprite_vbo = 0;
    size_t sprite_capacity = 0;  // vertices the buffer holds
    GLuint font_texture = 0, white_texture = 0;
    draw::ShapeMeshes shapes;
    draw::FontAtlas font;
    std::unordered_map<std::string, GLuint> textures;  // by name; 0 for one that failed to load
    std::unordered_map<std::string, VideoTexture> video_textures;  // by the players' texture names
    std::string overlay;

    GLuint texture(const std::string* name);
    GLuint video_texture(const std::string& name, const VideoPlayer& player);
    ~Gpu();
};

// --- [textures] ---

GLuint SceneRenderer::Gpu::texture(const std::string* name) {
    if (!name || name->empty()) return white_texture;
    if (const VideoPlayer* player = find_video_player(*name)) return video_texture(*name, *player);
    if (auto it = textures.find(*name); it != textures.end()) return it->second ? it->second : white_texture;
    GLuint id = 0;
    std::filesystem::path file;
    std::string problem;
    const Resources* res = detail::services().resources;
    if (res && res->resolve("texture", "textures", *name, ".png", file, problem)) {
        int w = 0, h = 0, channels = 0;
        stbi_set_flip_vertically_on_load(1);  // texture rows bottom up, as GL reads them
        if (unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4)) {
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            stbi_image_free(pixels);
        } else {
            problem = file.string() + " is not a readable PNG: " + stbi_failure_reason();
        }
    } else if (!res) {
        problem = "no engine is running to find it";
    }
    if (!id) log_warning("texture '" + *name + "' is not drawn: " + problem);
    textures.emplace(*name, id);
    return id ? id : white_texture;
}

GLuint SceneRenderer::Gpu::video_texture(const std::string& name, const VideoPlayer& player) {
    if (!player.clip) return white_texture;
    const int w = player.clip->width, h = player.clip->height;
    VideoTexture& t = video_textures[name];  // a new entry only for a new player name
    if (!t.id || t.width != w || t.height != h) {
        // Black until the first picture: a screen is dark while its video prepares.
        const std::vector<uint8_t> black(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        if (!t.id) glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.width = w;
        t.height = h;
        t.serial = 0;
    }
    uint64_t serial = 0;
    const uint8_t* picture = player.picture(serial);
    if (picture && serial != t.serial) {
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture);
        t.serial = serial;
    }
    return t.id;
}

SceneRenderer::Gpu::~Gpu() {
    for (auto& [name, id] : textures)
        if (id) glDeleteTextures(1, &id);
    for (auto& [name, t] : video_textures)
        if (t.id) glDeleteTextures(1, &t.id);
    if (font_texture) glDeleteTextures(1, &font_texture);
    if (white_texture) glDeleteTextures(1, &white_texture);
    if (mesh_vao) glDeleteVertexArrays(1, &mesh_vao);
    if (sprite_vao) glDeleteVertexArrays(1, &sprite_vao);
    const GLuint buffers[3] = {mesh_vbo, mesh_ibo, sprite_vbo};
    glDeleteBuffers(3, buffers);
    if (mesh_program) glDeleteProgram(mesh_program);
    if (sprite_program) glDeleteProgram(sprite_program);
}

// --- [setup] ---

SceneRenderer::SceneRenderer(DrawSettings settings)
    : settings_(std::move(settings)), list_(std::make_unique<draw::DrawList>()) {
    if (epoxy_gl_version() < 33) {
        error_ = "OpenGL 3.3 is needed, the current context has " + std::to_string(epoxy_gl_version() / 10) + "." +
                 std::to_string(epoxy_gl_version() % 10);
        return;
    }
    auto g = std::make_unique<Gpu>();
    g->mesh_program = link(mesh_vs, mesh_fs, error_);
    if (!g->mesh_program) return;
    g->sprite_program = link(sprite_vs, sprite_fs, error_);
    if (!g->sprite_program) return;
    if (!g->font.load(settings_.font_file, error_)) return;

    const GLuint mp = g->mesh_program;
    g->mu = {glGetUniformLocation(mp, "u_view_proj"),  glGetUniformLocation(mp, "u_model"),
             glGetUniformLocation(mp, "u_normal"),     glGetUniformLocation(mp, "u_color"),
             glGetUniformLocation(mp, "u_emission"),   glGetUniformLocation(mp, "u_textured"),
             glGetUniformLocation(mp, "u_texture"),    glGetUniformLocation(mp, "u_ambient"),
             glGetUniformLocation(mp, "u_eye"),        glGetUniformLocation(mp, "u_light_count"),
             glGetUniformLocation(mp, "u_light_kind"), glGetUniformLocation(mp, "u_light_pos"),
             glGetUniformLocation(mp, "u_light_dir"),  glGetUniformLocation(mp, "u_light_color"),
             glGetUniformLocation(mp, "u_light_cone")};
    const GLuint sp = g->sprite_program;
    g->su = {glGetUniformLocation(sp, "u_view_proj"), glGetUniformLocation(sp, "u_mode"),
             glGetUniformLocation(sp, "u_texture")};

    g->shapes = draw::make_shape_meshes();
    glGenVertexArrays(1, &g->mesh_vao);
    glBindVertexArray(g->mesh_vao);
    glGenBuffers(1, &g->mesh_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g->mesh_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->shapes.vertices.size() * sizeof(draw::MeshVertex)),
                 g->shapes.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g->mesh_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->mesh_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->shapes.indices.size() * sizeof(uint32_t)),
                 g->shapes.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(draw::MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));

    glGenVertexArrays(1, &g->sprite_vao);
    glBindVertexArray(g->sprite_vao);
    glGenBuffers(1, &g->sprite_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g->sprite_vbo);
    g->sprite_capacity = 16384;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->sprite_capacity * sizeof(draw::SpriteVertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    const auto sstride = static_cast<GLsizei>(sizeof(draw::SpriteVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);

    glGenTextures(1, &g->font_texture);
    glBindTexture(GL_TEXTURE_2D, g->font_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, draw::FontAtlas::atlas_size, draw::FontAtlas::atlas_size, 0, GL_RED,
                 GL_UNSIGNED_BYTE, g->font.pixels().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &g->white_texture);
    glBindTexture(GL_TEXTURE_2D, g->white_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    g->overlay.reserve(256);
    gpu_ = std::move(g);
}

SceneRenderer::~SceneRenderer() = default;

const DrawStats& SceneRenderer::stats() const { return list_->stats; }

void SceneRenderer::set_overlay_text(std::string_view text) {
    if (gpu_) gpu_->overlay.assign(text);
}

void SceneRenderer::draw(int width, int height) { draw(world(), width, height); }

void SceneRenderer::draw(const World& w, int width, int height) {
    build(w, width, height);
    submit(width, height);
}

void SceneRenderer::build(const World& w, int width, int height) {
    if (!gpu_) return;
    const Clock* clock = detail::services().clock;
    list_->build(w, width, height, settings_, gpu_->font, gpu_->overlay, clock ? clock->game_time() : 0.0);
}

// --- [submit] ---

void SceneRenderer::submit(int width, int height) {
    if (!gpu_) return;
    Gpu& g = *gpu_;
    const draw::DrawList& d = *list_;
    glViewport(0, 0, width, height);
    glClearColor(settings_.clear_color.r, settings_.clear_color.g, settings_.clear_color.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);

    if (d.has_camera) {
        // Meshes: opaque ones near to far (so hidden pixels are skipped early), then see-through
        // ones far to near without writing depth.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glUseProgram(g.mesh_program);
        glUniformMatrix4fv(g.mu.view_proj, 1, GL_FALSE, d.view_projection.m);
        glUniform3f(g.mu.ambient, settings_.ambient.r, settings_.ambient.g, settings_.ambient.b);
        glUniform3f(g.mu.eye, d.eye.x, d.eye.y, d.eye.z);
        glUniform1i(g.mu.texture, 0);
        GLint kinds[draw::DrawList::max_lights] = {};
        float pos[3 * draw::DrawList::max_lights] = {}, dir[3 * draw::DrawList::max_lights] = {};
        float color[3 * draw::DrawList::max_lights] = {}, cone[3 * draw::DrawList::max_lights] = {};
        const auto count = static_cast<GLsizei>(d.lights.size());
        for (size_t i = 0; i < d.lights.size(); ++i) {
            const draw::LightDraw& l = d.lights[i];
            kinds[i] = static_cast<GLint>(l.kind);
            const float p[3] = {l.position.x, l.position.y, l.position.z};
            const float q[3] = {l.direction.x, l.direction.y, l.direction.z};
            const float c[3] = {l.color.r, l.color.g, l.color.b};
            const float k[3] = {l.range, l.cos_outer, l.cos_inner};
            std::copy(p, p + 3, pos + 3 * i);
            std::copy(q, q + 3, dir + 3 * i);
            std::copy(c, c + 3, color + 3 * i);
            std::copy(k, k + 3, cone + 3 * i);
        }
        glUniform1i(g.mu.light_count, count);
        if (count > 0) {
            glUniform1iv(g.mu.light_kind, count, kinds);
            glUniform3fv(g.mu.light_pos, count, pos);
            glUniform3fv(g.mu.light_dir, count, dir);
            glUniform3fv(g.mu.light_color, count, color);
            glUniform3fv(g.mu.light_cone, count, cone);
        }
        glBindVertexArray(g.mesh_vao);
        glActiveTexture(GL_TEXTURE0);
        // Meshes show their outer faces only, unless the eye is inside them (a blackout sphere
        // around the head must hide the view).
        glFrontFace(GL_CW);  // the view mirrors the world (its +x stays right), which turns windings
        auto draw_meshes = [&](const std::vector<draw::MeshDraw>& meshes, bool cull) {
            for (const draw::MeshDraw& m : meshes) {
                if (cull && !m.two_sided) {
                    glEnable(GL_CULL_FACE);
                    glFrontFace(m.mirrored ? GL_CCW : GL_CW);
                } else {
                    glDisable(GL_CULL_FACE);
                }
                glUniformMatrix4fv(g.mu.model, 1, GL_FALSE, m.model.m);
                glUniformMatrix3fv(g.mu.normal, 1, GL_FALSE, m.normal.m);
                glUniform4f(g.mu.color, m.color.r, m.color.g, m.color.b, m.color.a);
                glUniform4f(g.mu.emission, m.emission.r, m.emission.g, m.emission.b, m.emission.a);
                const bool textured = m.texture != nullptr;
                glUniform1i(g.mu.textured, textured ? 1 : 0);
                if (textured) glBindTexture(GL_TEXTURE_2D, g.texture(m.texture));
                // Faint glass shows hardly any light on itself; ambient and glow keep it cheap.
                glUniform1i(g.mu.light_count, m.color.a < 0.15f ? 0 : count);
                const draw::ShapeMeshes::Range& r = g.shapes.range(m.shape);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(r.first) * sizeof(uint32_t)));
            }
        };
        draw_meshes(d.opaque, true);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        draw_meshes(d.see_through, true);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
    }

    // Sprites: one upload of every lane, then each lane's batches with its blending. Blending
    // never changes the framebuffer's alpha: the picture stays opaque (PNG files, compositors).
    const size_t total =
        d.world_sprites.vertices.size() + d.glow_sprites.vertices.size() + d.screen_sprites.vertices.size();
    if (total == 0) return;
    glUseProgram(g.sprite_program);
    glUniform1i(g.su.texture, 0);
    glBindVertexArray(g.sprite_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.sprite_vbo);
    if (total > g.sprite_capacity) {
        while (g.sprite_capacity < total) g.sprite_capacity *= 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.sprite_capacity * sizeof(draw::SpriteVertex)),
                     nullptr, GL_DYNAMIC_DRAW);
    } else {
        // Orphan the old storage so the driver need not wait for the previous frame.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.sprite_capacity * sizeof(draw::SpriteVertex)),
                     nullptr, GL_DYNAMIC_DRAW);
    }
    size_t offset = 0;
    auto draw_lane = [&](const draw::SpriteLane& lane) {
        const size_t base = offset;
        if (!lane.vertices.empty())
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset * sizeof(draw::SpriteVertex)),
                            static_cast<GLsizeiptr>(lane.vertices.size() * sizeof(draw::SpriteVertex)),
                            lane.vertices.data());
        offset += lane.vertices.size();
        for (const draw::SpriteBatch& b : lane.batches) {
            if (b.count == 0) continue;
            glUniform1i(g.su.mode, static_cast<GLint>(b.mode));
            glBindTexture(GL_TEXTURE_2D, b.mode == draw::SpriteMode::glyph ? g.font_texture : g.texture(b.texture));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(base + b.first), static_cast<GLsizei>(b.count));
        }
    };
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (d.has_camera) {
        glEnable(GL_DEPTH_TEST);
        glUniformMatrix4fv(g.su.view_proj, 1, GL_FALSE, d.view_projection.m);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        draw_lane(d.world_sprites);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        draw_lane(d.glow_sprites);
    } else {
        offset += d.world_sprites.vertices.size() + d.glow_sprites.vertices.size();
    }
    glDisable(GL_DEPTH_TEST);
    const draw::Mat4 identity;
    glUniformMatrix4fv(g.su.view_proj, 1, GL_FALSE, identity.m);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    draw_lane(d.screen_sprites);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

// --- [read] ---

void SceneRenderer::finish() const { glFinish(); }

void SceneRenderer::read_pixels(int width, int height, std::vector<uint8_t>& rgba) const {
    const size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL reads bottom up; swap rows in place so the first row is the top.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y)),
                         rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y + 1)),
                         rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(height - 1 - y)));
}

}  // namespace rt
