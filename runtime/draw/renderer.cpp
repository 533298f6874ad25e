// The GL side of the drawing. Sections: [gpu] what lives on the GPU, [textures] loaded by name on
// first use, [models] uploaded on first sight, [setup] programs, buffers, meshes, atlas,
// [submit] one frame: meshes, beams, sprites, and in high quality the HDR passes, [read] pixels back.
#include "runtime/draw/renderer.h"

#include <epoxy/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/components/video_player.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/post.h"
#include "runtime/draw/shaders.h"
#include "runtime/draw/shapes.h"
#include "runtime/object/world.h"
#include "runtime/scene/resources.h"
#include "runtime/time/clock.h"

namespace rt {

// The match is exact and case-sensitive. Any other text, an empty string included, returns false
// and leaves `out` as the caller set it, so a default put there beforehand survives a bad value.
bool parse_draw_quality(std::string_view text, DrawQuality& out) {
    if (text == "low") out = DrawQuality::low;
    else if (text == "high") out = DrawQuality::high;
    else return false;
    return true;
}

namespace {

// --- [gpu] ---

// Texture units the programs read.
constexpr GLint unit_albedo = 0, unit_tiles = 1, unit_joints = 2, unit_depth = 3;
// Sizes three things that must agree: the uniform buffer made in the constructor, the CPU copy in
// light_block and the stride submit_meshes writes with. Four vectors are 16 floats, so one light
// takes 64 bytes.
constexpr int light_vectors = 4;  // vec4s per light in the uniform block
constexpr int cone_segments = 24;

// Uniform locations of one mesh program. The constructor fills it by position from a braced list,
// so the order of the members here and of the lookups there must change together; a swap would
// still compile, as each is a GLint.
struct MeshUniforms {
    GLint view_proj, textured, ambient, eye, tile_slots, light_count, dir_count, dir_dir, dir_color, ball_count, ball,
        haze, haze_color, merged, materials;
};

// Filled by position in the constructor, like MeshUniforms, so members and lookups must keep the
// same order.
struct SpriteUniforms {
    GLint view_proj, mode, texture, untone;
};

// A video player's picture as a texture, uploaded again whenever the player shows a new one.
struct VideoTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    // Set back to 0 when the texture is allocated again, so the next picture with another serial
    // is uploaded even if the player has not moved on.
    uint64_t serial = 0;  // of the picture uploaded
};

// Filled by position in the constructor too; the depth sampler is not kept here because its unit
// is set once, at setup.
struct BeamUniforms {
    GLint view_proj, eye, march, near_far, forward, haze, haze_color;
};

// A model's meshes, joints and pictures on the GPU; holds the model so that its address stays its own.
struct GpuModel {
    std::shared_ptr<const Model> model;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLuint joints_buffer = 0, joints_texture = 0;  // baked skinning matrices, rows as RGBA32F texels
    // In the order of the model's own images; draw_batches relies on that to turn a pointer to a
    // ModelImage into an index here.
    std::vector<GLuint> images;
    // Colour, emission and surface (metallic, roughness) of each material, as the merged parts
    // read them by their vertices' material number.
    std::vector<float> materials;
};

// Points the per-instance attributes (5 to 13) of the bound vertex array at instance `first`
// of the bound array buffer.
void point_instances(size_t first) {
    const auto stride = static_cast<GLsizei>(sizeof(draw::MeshInstance));
    const size_t base = first * sizeof(draw::MeshInstance);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    // Three rows of four floats, 16 bytes apart, go to attributes 5, 6 and 7; the three normal
    // columns below are 12 bytes apart and take 8, 9 and 10. The mesh vertex shader's locations
    // have to match.
    for (GLuint r = 0; r < 3; ++r)
        glVertexAttribPointer(5 + r, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(draw::MeshInstance, model) + r * 16));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(draw::MeshInstance, normal) + c * 12));
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(draw::MeshInstance, color)));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(draw::MeshInstance, emission)));
    glVertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(draw::MeshInstance, params)));
}

// Called with the vertex array to be set up bound, because the enables, divisors and pointers are
// stored in it. A divisor of 1 moves these attributes on once per instance instead of once per
// vertex. Leaves the instance buffer bound to GL_ARRAY_BUFFER.
void enable_instances(GLuint instance_buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    for (GLuint a = 5; a <= 13; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    point_instances(0);
}

// Grows a stream buffer to hold `bytes` and orphans its old storage, so the driver need not wait
// for the previous frame; then uploads `data`.
void stream(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
    // The capacity is in bytes, is kept by the caller between frames and only grows by doubling:
    // 4096 asked to hold 10000 becomes 8192, then 16384. It must start above zero, or the doubling
    // would never end. The buffer's name stays the same, so vertex arrays and buffer textures that
    // refer to it stay attached to the new storage.
    glBindBuffer(target, buffer);
    while (capacity < bytes) capacity *= 2;
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

// Owns the GL objects of one renderer. The constructor hands it to gpu_ only when setup has run to
// its end, so the methods below can test that one pointer and then rely on the whole. Its
// destructor calls GL, so the context must be current then.
struct SceneRenderer::Gpu {
    GLuint mesh_programs[2] = {}, sprite_program = 0, beam_program = 0;  // meshes: [0] low quality, [1] high
    GLuint depth_program = 0;  // the opaque meshes' depth, drawn before they are shaded
    GLint depth_view_proj = -1;
    // Indexed like mesh_programs: the same uniform can have a different location in each build, so
    // a program must be used with the set of its own index.
    MeshUniforms mesh_uniforms[2]{};
    SpriteUniforms su{};
    BeamUniforms bu{};
    GLuint shape_vao = 0, shape_vbo = 0, shape_ibo = 0;
    GLuint instance_vbo = 0;
    size_t instance_capacity = 0;  // bytes
    GLuint lights_ubo = 0;
    GLuint tiles_texture = 0;
    // Size of the storage last allocated for the tiles, in texels. Zero at the start, so the first
    // frame that has tiles allocates, and later frames of the same size only replace the contents.
    int tiles_width = 0, tiles_height = 0;
    GLuint cone_vao = 0, cone_vbo = 0, cone_ibo = 0, beam_vbo = 0;
    size_t beam_capacity = 0;  // bytes
    GLsizei cone_indices = 0;
    GLuint sprite_vao = 0, sprite_vbo = 0;
    size_t sprite_capacity = 0;  // vertices the buffer holds
    GLuint font_texture = 0, white_texture = 0, no_joints_buffer = 0, no_joints_texture = 0;
    GLuint live_joints_buffer = 0, live_joints_texture = 0;  // the frame's bone-posed skins (DrawList::live_joints)
    size_t live_joints_capacity = 4096;  // bytes
    draw::ShapeMeshes shapes;
    draw::FontAtlas font;
    draw::Post post;
    bool post_ok = false;
    std::unordered_map<std::string, GLuint> textures;  // by name; 0 for one that failed to load
    std::unordered_map<std::string, VideoTexture> video_textures;  // by the players' texture names
    // Entries are not erased while the renderer lives, and an unordered_map keeps references to
    // its elements valid when it grows, so draw_batches may hold a GpuModel pointer while other
    // models are added.
    std::unordered_map<const Model*, GpuModel> models;
    std::vector<float> light_block;  // the uniform block's data, kept between frames
    std::string overlay;

    GLuint texture(const std::string* name);
    GLuint video_texture(const std::string& name, const VideoPlayer& player);
    GpuModel& model(const std::shared_ptr<const Model>& m);
    ~Gpu();
};

// --- [textures] ---

GLuint SceneRenderer::Gpu::texture(const std::string* name) {
    // Finds the texture for a name in a fixed order: no name gives white, then a video player of
    // that name, then the cache, then the file. The caller always gets a usable texture, since
    // each failure falls back to white.
    if (!name || name->empty()) return white_texture;
    // Asked before the cache and on every call, so a video player takes precedence over a picture
    // file of the same name and its newest picture is fetched each time it is drawn.
    if (const VideoPlayer* player = find_video_player(*name)) return video_texture(*name, *player);
    if (auto it = textures.find(*name); it != textures.end()) return it->second ? it->second : white_texture;
    GLuint id = 0;
    std::filesystem::path file;
    std::string problem;
    const Resources* res = detail::services().resources;
    if (res && res->resolve("texture", "textures", *name, ".png", file, problem)) {
        int w = 0, h = 0, channels = 0;
        // This is a global setting of stb_image, so it is set before each load rather than once;
        // other code that loads pictures may have changed it.
        stbi_set_flip_vertically_on_load(1);  // texture rows bottom up, as GL reads them
        // The last argument asks for four channels whatever the file holds, which makes the pixels
        // match GL_RGBA; `channels` receives the file's own count and is not used further.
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
    // A failure is stored as 0. Later calls find the entry and return white at once, so a missing
    // picture is looked for and logged a single time and not every frame. A file that appears
    // later is therefore not picked up by this renderer.
    textures.emplace(*name, id);
    return id ? id : white_texture;
}

// --- [models] ---

GpuModel& SceneRenderer::Gpu::model(const std::shared_ptr<const Model>& m) {
    // Uploads on first sight and finds the entry by address afterwards. The entry keeps a shared
    // pointer to the model, so the address cannot be freed and reused by another model. The
    // geometry is uploaded only here, so a change to the vertices or indices later would not reach
    // the GPU.
    if (auto it = models.find(m.get()); it != models.end()) return it->second;
    GpuModel& g = models[m.get()];
    g.model = m;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    // Attributes 0 to 4 latch this buffer when their pointers are set below. enable_instances then
    // binds the instance buffer for 5 to 13, so one vertex array reads from two buffers.
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(ModelVertex)), m->vertices.data(),
                 GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(ModelVertex));
    auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    for (GLuint a = 0; a < 5; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, px)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, nx)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, u)));
    // Joint numbers arrive as unsigned shorts and are converted to floats without normalising:
    // joint 7 reaches the shader as 7.0, not as a fraction of 65535.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_SHORT, GL_FALSE, stride, at(offsetof(ModelVertex, joints)));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(ModelVertex, weights)));
    glGenBuffers(1, &g.ibo);
    // The element buffer binding is part of the vertex array's state, so it has to be made while
    // the array is bound; a draw then needs only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)), m->indices.data(),
                 GL_STATIC_DRAW);
    enable_instances(instance_vbo);
    glBindVertexArray(0);
    // A model without baked joint frames keeps joints_texture at 0, and draw_batches then binds
    // the shared one-texel joint buffer in its place.
    if (!m->joint_frames.empty()) {
        glGenBuffers(1, &g.joints_buffer);
        glBindBuffer(GL_TEXTURE_BUFFER, g.joints_buffer);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(m->joint_frames.size() * sizeof(float)),
                     m->joint_frames.data(), GL_STATIC_DRAW);
        glGenTextures(1, &g.joints_texture);
        glBindTexture(GL_TEXTURE_BUFFER, g.joints_texture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, g.joints_buffer);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    // Twelve floats, or three vec4s, per material: colour, then emission with a zero, then
    // metallic and roughness with two zeros. Material 2 therefore starts at float 24. Materials
    // past max_merged_materials get no row.
    const size_t table = std::min(m->materials.size(), static_cast<size_t>(Model::max_merged_materials));
    g.materials.assign(table * 12, 0.0f);
    for (size_t i = 0; i < table; ++i) {
        const ModelMaterial& mm = m->materials[i];
        const float values[12] = {mm.color.r,    mm.color.g,    mm.color.b, mm.color.a, mm.emission.r, mm.emission.g,
                                  mm.emission.b, 0,             mm.metallic, mm.roughness, 0,           0};
        std::copy(values, values + 12, &g.materials[i * 12]);
    }
    // The model's pictures as glTF gives them: the first row at v = 0.
    for (const ModelImage& im : m->images) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, im.width, im.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, im.rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g.images.push_back(id);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return g;
}

GLuint SceneRenderer::Gpu::video_texture(const std::string& name, const VideoPlayer& player) {
    // Returns the player's texture, brought up to date first. A player with no clip yet has no
    // size to allocate by, so it is drawn white and gets no entry in the map.
    if (!player.clip) return white_texture;
    const int w = player.clip->width, h = player.clip->height;
    VideoTexture& t = video_textures[name];  // a new entry only for a new player name
    // True for a new player and when its clip changes size. The texture name is kept and only its
    // storage is replaced; the upload further down needs storage of exactly w by h.
    if (!t.id || t.width != w || t.height != h) {
        // Black until the first picture: a screen is dark while its video prepares.
        const std::vector<uint8_t> black(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        if (!t.id) glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
        // Linear without mipmaps: only level 0 is filled, and GL's default minifying filter would
        // make such a texture incomplete.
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
    // Unless the player shows a picture other than the one uploaded, nothing is sent, so several
    // uses of one screen in a frame, or a paused video, cost no further upload. With no picture
    // the texture keeps what it had.
    if (picture && serial != t.serial) {
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture);
        t.serial = serial;
    }
    return t.id;
}

// Also runs when the constructor gives up halfway, with many names still 0. GL ignores the name 0
// in its delete calls, so the arrays below can be passed whole. The members, such as the post
// passes and the held models, are destroyed after this body.
SceneRenderer::Gpu::~Gpu() {
    for (auto& [name, id] : textures)
        if (id) glDeleteTextures(1, &id);
    for (auto& [name, t] : video_textures)
        if (t.id) glDeleteTextures(1, &t.id);
    for (auto& [key, m] : models) {
        glDeleteVertexArrays(1, &m.vao);
        const GLuint buffers[3] = {m.vbo, m.ibo, m.joints_buffer};
        glDeleteBuffers(3, buffers);
        if (m.joints_texture) glDeleteTextures(1, &m.joints_texture);
        if (!m.images.empty()) glDeleteTextures(static_cast<GLsizei>(m.images.size()), m.images.data());
    }
    const GLuint own_textures[] = {font_texture, white_texture, no_joints_texture, live_joints_texture, tiles_texture};
    glDeleteTextures(static_cast<GLsizei>(std::size(own_textures)), own_textures);
    const GLuint arrays[] = {shape_vao, cone_vao, sprite_vao};
    glDeleteVertexArrays(3, arrays);
    const GLuint buffers[] = {shape_vbo, shape_ibo, instance_vbo, lights_ubo, cone_vbo, cone_ibo, beam_vbo, sprite_vbo, no_joints_buffer, live_joints_buffer};
    glDeleteBuffers(static_cast<GLsizei>(std::size(buffers)), buffers);
    for (GLuint p : {mesh_programs[0], mesh_programs[1], depth_program, sprite_program, beam_program})
        if (p) glDeleteProgram(p);
}

// --- [setup] ---

namespace {

// The beams' cone: the tip at 0, a ring of radius 1 at z = 1 and the disc closing it, faces
// turned outwards as the shapes' are.
void make_cone(std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    // Vertex 0 is the tip, 1 to 24 are the ring and 25 is the centre of the disc, which makes 26
    // vertices. Each segment adds one side triangle and one disc triangle, so there are 144
    // indices.
    vertices = {0, 0, 0};
    for (int k = 0; k < cone_segments; ++k) {
        const float a = 2 * 3.14159265f * static_cast<float>(k) / cone_segments;
        vertices.insert(vertices.end(), {std::cos(a), std::sin(a), 1});
    }
    vertices.insert(vertices.end(), {0, 0, 1});
    const auto centre = static_cast<uint32_t>(cone_segments + 1);
    for (uint32_t k = 0; k < static_cast<uint32_t>(cone_segments); ++k) {
        // The remainder closes the ring: for the last segment, k = 23, a is 24 and b is 1 + 24 %
        // 24 = 1, the first ring vertex. The side goes b then a and the disc a then b, which is
        // what turns both outwards.
        const uint32_t a = 1 + k, b = 1 + (k + 1) % cone_segments;
        indices.insert(indices.end(), {0, b, a, centre, a, b});
    }
}

bool software_gl() {
    // Recognises Mesa's software rasterisers by the renderer's name. Needs a current context;
    // glGetString may return null, which is then read as an empty name and counts as hardware.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string_view r = renderer ? renderer : "";
    return r.find("llvmpipe") != std::string_view::npos || r.find("softpipe") != std::string_view::npos ||
           r.find("swrast") != std::string_view::npos;
}

}  // namespace

// Sets up everything the frames need, with the target context current. Each failure that stops it
// returns early with error_ filled and gpu_ still null, and what was made so far is released by
// the local owner. Drawing then does nothing, so the caller has to look at the error to learn why.
SceneRenderer::SceneRenderer(DrawSettings settings)
    : settings_(std::move(settings)), list_(std::make_unique<draw::DrawList>()) {
    if (epoxy_gl_version() < 33) {
        error_ = "OpenGL 3.3 is needed, the current context has " + std::to_string(epoxy_gl_version() / 10) + "." +
                 std::to_string(epoxy_gl_version() % 10);
        return;
    }
    // Settled once, so build() passes on a quality that is low or high and never automatic. It has
    // to come after the version check, as it asks the driver for its name.
    if (settings_.quality == DrawQuality::automatic)
        settings_.quality = software_gl() ? DrawQuality::low : DrawQuality::high;
    namespace sh = draw::shaders;
    auto g = std::make_unique<Gpu>();
    // The mesh shader in two builds: low quality leaves out the light tiles and the highlights.
    for (int q = 0; q < 2; ++q) {
        g->mesh_programs[q] = sh::link({sh::header, sh::mesh_vs}, {sh::header, q == 0 ? "#define LOW\n" : "", sh::common, sh::mesh_fs}, error_);
        if (!g->mesh_programs[q]) return;
    }
    // Linked with the same vertex shader as the shading programs. The depth pass and the shading
    // pass must arrive at the same depth for a mesh, or the shading pass would fail its
    // less-or-equal test and leave holes.
    g->depth_program = sh::link({sh::header, sh::mesh_vs}, {sh::header, sh::depth_fs}, error_);
    if (!g->depth_program) return;
    g->sprite_program = sh::link({sh::header, sh::sprite_vs}, {sh::header, sh::common, sh::sprite_fs}, error_);
    if (!g->sprite_program) return;
    g->beam_program = sh::link({sh::header, sh::beam_vs}, {sh::header, sh::common, sh::beam_fs}, error_);
    if (!g->beam_program) return;
    std::string post_error;
    // The one step here that may fail without ending setup: post_ok stays false, submit() then
    // never takes the HDR path, and the message goes to the log instead of error_.
    g->post_ok = g->post.init(post_error);
    if (!g->post_ok) log_warning("drawing without bloom and tone mapping: ", post_error);
    if (!g->font.load(settings_.font_file, error_)) return;

    for (int q = 0; q < 2; ++q) {
        const GLuint mp = g->mesh_programs[q];
        // A uniform that a build does not use has location -1, and GL ignores values set there, so
        // both builds can go through the same lookups and the same calls in submit_meshes.
        auto mesh = [&](const char* name) { return glGetUniformLocation(mp, name); };
        g->mesh_uniforms[q] = {mesh("u_view_proj"),  mesh("u_textured"),    mesh("u_ambient"),    mesh("u_eye"),
                               mesh("u_tile_slots"), mesh("u_light_count"), mesh("u_dir_count"),  mesh("u_dir_dir"),
                               mesh("u_dir_color"),  mesh("u_ball_count"),  mesh("u_ball"),       mesh("u_haze"),
                               mesh("u_haze_color"), mesh("u_merged"),      mesh("u_materials")};
        // Sampler units are stored in the program, so they are set once here, with the program in
        // use, and last for every frame.
        glUseProgram(mp);
        glUniform1i(mesh("u_texture"), unit_albedo);
        glUniform1i(mesh("u_tiles"), unit_tiles);
        glUniform1i(mesh("u_joints"), unit_joints);
        // Block binding 0 is the meeting point of program and buffer; the glBindBufferBase calls
        // here and in submit_meshes use the same number.
        glUniformBlockBinding(mp, glGetUniformBlockIndex(mp, "Lights"), 0);
    }
    g->depth_view_proj = glGetUniformLocation(g->depth_program, "u_view_proj");
    glUseProgram(g->depth_program);
    glUniform1i(glGetUniformLocation(g->depth_program, "u_joints"), unit_joints);
    const GLuint sp = g->sprite_program;
    g->su = {glGetUniformLocation(sp, "u_view_proj"), glGetUniformLocation(sp, "u_mode"),
             glGetUniformLocation(sp, "u_texture"), glGetUniformLocation(sp, "u_untone")};
    const GLuint bp = g->beam_program;
    auto beam = [&](const char* name) { return glGetUniformLocation(bp, name); };
    g->bu = {beam("u_view_proj"), beam("u_eye"), beam("u_march"), beam("u_near_far"),
             beam("u_forward"), beam("u_haze"), beam("u_haze_color")};
    glUseProgram(bp);
    glUniform1i(beam("u_depth"), unit_depth);
    glUseProgram(0);

    // Per-instance data of the meshes, streamed every frame.
    glGenBuffers(1, &g->instance_vbo);
    g->instance_capacity = 1024 * sizeof(draw::MeshInstance);
    glBindBuffer(GL_ARRAY_BUFFER, g->instance_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->instance_capacity), nullptr, GL_STREAM_DRAW);

    g->shapes = draw::make_shape_meshes();
    glGenVertexArrays(1, &g->shape_vao);
    glBindVertexArray(g->shape_vao);
    glGenBuffers(1, &g->shape_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g->shape_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->shapes.vertices.size() * sizeof(draw::MeshVertex)),
                 g->shapes.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g->shape_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->shape_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->shapes.indices.size() * sizeof(uint32_t)),
                 g->shapes.indices.data(), GL_STATIC_DRAW);
    // The offsets below are written out by hand: three floats, three floats, two floats, at bytes
    // 0, 12 and 24. A change to the layout of draw::MeshVertex must be repeated here.
    const auto stride = static_cast<GLsizei>(sizeof(draw::MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    enable_instances(g->instance_vbo);  // joints and weights stay off: shapes are never skinned

    // The lights' uniform block, always bound whole, and their tiles.
    glGenBuffers(1, &g->lights_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, g->lights_ubo);
    // Sized for max_lights, 16 floats each, and never resized. submit_meshes writes into it
    // without a bounds check, so it relies on the draw list keeping to that limit.
    g->light_block.assign(static_cast<size_t>(draw::DrawList::max_lights * light_vectors * 4), 0.0f);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(g->light_block.size() * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, g->lights_ubo);
    glGenTextures(1, &g->tiles_texture);
    glBindTexture(GL_TEXTURE_2D, g->tiles_texture);
    // Nearest is required and not a matter of looks: integer textures cannot be filtered, and with
    // a linear or mipmapped filter GL would treat this one as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Shapes and skinless models still need a joint buffer bound where the program reads one.
    const float no_joint[4] = {};
    glGenBuffers(1, &g->no_joints_buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, g->no_joints_buffer);
    glBufferData(GL_TEXTURE_BUFFER, sizeof no_joint, no_joint, GL_STATIC_DRAW);
    glGenTextures(1, &g->no_joints_texture);
    glBindTexture(GL_TEXTURE_BUFFER, g->no_joints_texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, g->no_joints_buffer);
    glGenBuffers(1, &g->live_joints_buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, g->live_joints_buffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(g->live_joints_capacity), nullptr, GL_STREAM_DRAW);
    glGenTextures(1, &g->live_joints_texture);
    glBindTexture(GL_TEXTURE_BUFFER, g->live_joints_texture);
    // The texture refers to the buffer object and not to its present storage, so stream() may
    // reallocate the buffer later without attaching it again.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, g->live_joints_buffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);

    std::vector<float> cone_vertices;
    std::vector<uint32_t> cone_indices;
    make_cone(cone_vertices, cone_indices);
    g->cone_indices = static_cast<GLsizei>(cone_indices.size());
    glGenVertexArrays(1, &g->cone_vao);
    glBindVertexArray(g->cone_vao);
    glGenBuffers(1, &g->cone_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g->cone_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cone_vertices.size() * sizeof(float)), cone_vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), reinterpret_cast<void*>(0));
    glGenBuffers(1, &g->cone_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->cone_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cone_indices.size() * sizeof(uint32_t)), cone_indices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &g->beam_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g->beam_vbo);
    g->beam_capacity = 64 * sizeof(draw::BeamDraw);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->beam_capacity), nullptr, GL_STREAM_DRAW);
    // Attributes 1 to 3 are the three vec4s of a beam, one set per instance, at bytes 0, 16 and
    // 32; BeamDraw must begin with those twelve floats. Beams are always drawn from instance 0, so
    // these pointers are never moved.
    for (GLuint a = 1; a <= 3; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(draw::BeamDraw), reinterpret_cast<void*>((a - 1) * 4 * sizeof(float)));
    }

    glGenVertexArrays(1, &g->sprite_vao);
    glBindVertexArray(g->sprite_vao);
    glGenBuffers(1, &g->sprite_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g->sprite_vbo);
    // Counted in vertices, unlike the instance and beam capacities, which are in bytes; submit()
    // multiplies by the vertex size when it allocates.
    g->sprite_capacity = 16384;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g->sprite_capacity * sizeof(draw::SpriteVertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    const auto sstride = static_cast<GLsizei>(sizeof(draw::SpriteVertex));
    glEnableVertexAttribArray(0);
    // Position, texture coordinates and colour as three, two and four floats, at bytes 0, 12 and
    // 20; to be kept in step with draw::SpriteVertex.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);

    glGenTextures(1, &g->font_texture);
    glBindTexture(GL_TEXTURE_2D, g->font_texture);
    // One byte a texel: with alignment 1 the rows are read tightly packed whatever the atlas size.
    // The default of 4 is put back after the upload.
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
    g->models.reserve(64);
    g->textures.reserve(64);
    // The last step on purpose: gpu_ is non-null only for a renderer that is set up completely.
    gpu_ = std::move(g);
}

SceneRenderer::~SceneRenderer() = default;

const DrawStats& SceneRenderer::stats() const { return list_->stats; }

// The text is copied and stays on every later frame until it is replaced; an empty text clears it.
// Without a working renderer the call does nothing.
void SceneRenderer::set_overlay_text(std::string_view text) {
    if (gpu_) gpu_->overlay.assign(text);
}

void SceneRenderer::draw(int width, int height) { draw(world(), width, height); }

// build() fills the draw list on the CPU and submit() sends that same list to GL, so the order
// matters and both must get the same size. The list is reused from frame to frame.
void SceneRenderer::draw(const World& w, int width, int height) {
    build(w, width, height);
    submit(width, height);
}

void SceneRenderer::draw(const World& w, const EyeView& eye, int width, int height) {
    build(w, width, height, &eye);
    submit(width, height);
}

// Makes no GL calls of its own and works from the settings, the font and the overlay text. When no
// clock service is running the game time is taken as 0.
void SceneRenderer::build(const World& w, int width, int height, const EyeView* eye) {
    if (!gpu_) return;
    const Clock* clock = detail::services().clock;
    list_->build(w, width, height, settings_, gpu_->font, gpu_->overlay, clock ? clock->game_time() : 0.0, eye);
}

// --- [submit] ---

void SceneRenderer::submit(int width, int height) {
    // Draws the list into the framebuffer bound at the call: meshes, beams, glowing sprites, flat
    // sprites in the world, then those on the screen. The order carries the picture, as later
    // parts test against the depth or blend over the colour that earlier ones left.
    if (!gpu_) return;
    Gpu& g = *gpu_;
    const draw::DrawList& d = *list_;
    GLint bound = 0;
    // Read before the HDR target is bound below, since that replaces the binding; composite()
    // needs this name to bring the picture back to the caller's framebuffer.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const auto target = static_cast<GLuint>(bound);
    // High quality draws the scene into the HDR target and tone maps it at the end; low draws
    // straight into the caller's target and tone maps in the shaders.
    const bool hdr = d.has_camera && d.quality == DrawQuality::high && g.post_ok && g.post.begin(width, height);
    glViewport(0, 0, width, height);
    glClearColor(settings_.clear_color.r, settings_.clear_color.g, settings_.clear_color.b, 1);
    // glClear obeys the depth mask, so with depth writes left off by earlier drawing the old depth
    // would stay.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);

    if (d.has_camera) {
        submit_meshes();
        submit_beams(hdr);
    }

    // Sprites: one upload of every lane, then each lane's batches with its blending. Blending
    // never changes the framebuffer's alpha: the picture stays opaque (PNG files, compositors).
    const size_t total =
        d.world_sprites.vertices.size() + d.glow_sprites.vertices.size() + d.screen_sprites.vertices.size();
    glUseProgram(g.sprite_program);
    glUniform1i(g.su.texture, 0);
    glBindVertexArray(g.sprite_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.sprite_vbo);
    if (total > 0) {
        while (g.sprite_capacity < total) g.sprite_capacity *= 2;
        // Orphan the old storage so the driver need not wait for the previous frame.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.sprite_capacity * sizeof(draw::SpriteVertex)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    // The lanes share one buffer in the order world, glow, screen, but are drawn glow first. With
    // 6, 12 and 30 vertices, glow starts at 6 and screen at 18; `offset` is set by hand before
    // each lane that is out of order.
    size_t offset = 0;
    auto draw_lane = [&](const draw::SpriteLane& lane) {
        // Uploads a lane at `offset`, moves `offset` past it and draws its batches. A batch's
        // first vertex counts from the start of its lane, hence the base: in a lane at 6, a batch
        // starting at 6 is drawn from vertex 12.
        const size_t base = offset;
        if (!lane.vertices.empty())
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset * sizeof(draw::SpriteVertex)),
                            static_cast<GLsizeiptr>(lane.vertices.size() * sizeof(draw::SpriteVertex)),
                            lane.vertices.data());
        offset += lane.vertices.size();
        for (const draw::SpriteBatch& b : lane.batches) {
            if (b.count == 0) continue;
            glUniform1i(g.su.mode, static_cast<GLint>(b.mode));
            // Textures are bound without naming a unit, so this counts on unit 0 being active, as
            // sprite_state leaves it. Only glyphs use the atlas; other batches go by name, and a
            // null name gives white.
            glBindTexture(GL_TEXTURE_2D, b.mode == draw::SpriteMode::glyph ? g.font_texture : g.texture(b.texture));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(base + b.first), static_cast<GLsizei>(b.count));
        }
    };
    // Run again after each post pass, because those use programs and a vertex array of their own.
    // The matrix is not repeated, since uniforms stay with the sprite program; `untone` changes
    // between the passes and is set by each caller.
    auto sprite_state = [&] {
        glUseProgram(g.sprite_program);
        glBindVertexArray(g.sprite_vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.sprite_vbo);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
    };
    sprite_state();
    glUniform1i(g.su.untone, 0);
    if (d.has_camera) {
        // Sparks first, so that in high quality they bloom; then labels, pictures and lines,
        // which keep their own colours and crisp edges.
        glEnable(GL_DEPTH_TEST);
        glUniformMatrix4fv(g.su.view_proj, 1, GL_FALSE, d.view_projection.m);
        // Additive: the colour, scaled by its alpha, is added to what is there, so the order of
        // the sparks does not matter. The factors GL_ZERO and GL_ONE leave the target's alpha
        // alone.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        const size_t glow_at = d.world_sprites.vertices.size();
        offset = glow_at;
        draw_lane(d.glow_sprites);
        if (hdr) {
            g.post.bloom();
            // The target's alpha from here on counts what the flat parts cover.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            // Both masks count: with colour writes still limited to alpha, the labels and pictures
            // drawn next would leave no colour.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            sprite_state();
            glEnable(GL_DEPTH_TEST);
            glUniform1i(g.su.untone, 1);
        }
        offset = 0;
        // In HDR the alpha gathers coverage: starting from 0, a part of alpha 0.5 gives 0.5, and a
        // second over it gives 0.5 + 0.5 * 0.5 = 0.75. In the direct path the alpha is the
        // caller's and is left as it is.
        if (hdr) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        draw_lane(d.world_sprites);
        // Steps over the glow lane, which is already uploaded and drawn, to where the screen lane
        // belongs.
        offset = glow_at + d.glow_sprites.vertices.size();
        if (hdr) {
            g.post.composite(target, settings_.bloom);
            sprite_state();
            glUniform1i(g.su.untone, 0);
        }
    } else {
        // Without a camera neither world lane is uploaded or drawn, yet the screen lane keeps its
        // usual place in the buffer, which was sized for all three.
        offset += d.world_sprites.vertices.size() + d.glow_sprites.vertices.size();
    }
    // Screen sprites go on top of everything, after tone mapping, so they keep their colours. The
    // identity matrix passes their positions through unchanged, so they must already be in the
    // space the view projection would have produced.
    glDisable(GL_DEPTH_TEST);
    const draw::Mat4 identity;
    glUniformMatrix4fv(g.su.view_proj, 1, GL_FALSE, identity.m);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    draw_lane(d.screen_sprites);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

// Sets the frame's uniforms, uploads lights, tiles, instances and live joints, then draws the
// batches in three passes. It leaves blending on and depth writes off; submit_beams and
// sprite_state set what they need themselves.
void SceneRenderer::submit_meshes() {
    Gpu& g = *gpu_;
    const draw::DrawList& d = *list_;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    const bool high = d.quality == DrawQuality::high;
    glUseProgram(g.mesh_programs[high ? 1 : 0]);
    const MeshUniforms& mu = g.mesh_uniforms[high ? 1 : 0];
    glUniformMatrix4fv(mu.view_proj, 1, GL_FALSE, d.view_projection.m);
    glUniform3f(mu.ambient, settings_.ambient.r, settings_.ambient.g, settings_.ambient.b);
    glUniform3f(mu.eye, d.eye.x, d.eye.y, d.eye.z);
    glUniform4f(mu.haze, d.haze.density, d.haze.height_falloff, d.haze.floor, d.haze.on ? 1.0f : 0.0f);
    glUniform3f(mu.haze_color, d.haze.color.r, d.haze.color.g, d.haze.color.b);

    // The arrays are uploaded whole, with zeros in the unused places, and the count tells the
    // shader how many to read. Light 1 starts at float 3. The list must hold no more than the
    // maximum, since nothing here checks it.
    float dir[3 * draw::DrawList::max_directional_lights] = {}, dir_color[3 * draw::DrawList::max_directional_lights] = {};
    for (size_t i = 0; i < d.directional_lights.size(); ++i) {
        const draw::LightDraw& l = d.directional_lights[i];
        const float v[3] = {l.direction.x, l.direction.y, l.direction.z}, c[3] = {l.color.r, l.color.g, l.color.b};
        std::copy(v, v + 3, dir + 3 * i);
        std::copy(c, c + 3, dir_color + 3 * i);
    }
    glUniform1i(mu.dir_count, static_cast<GLint>(d.directional_lights.size()));
    glUniform3fv(mu.dir_dir, draw::DrawList::max_directional_lights, dir);
    glUniform3fv(mu.dir_color, draw::DrawList::max_directional_lights, dir_color);

    // Sixteen floats, or four vec4s, for each ball: position and range, colour and cells, the two
    // cosines with padding, and the rotation.
    float balls[draw::DrawList::max_mirror_balls * 16] = {};
    for (size_t i = 0; i < d.mirror_balls.size(); ++i) {
        const draw::LightDraw& l = d.mirror_balls[i];
        const float v[16] = {l.position.x, l.position.y, l.position.z, l.range, l.color.r, l.color.g, l.color.b, l.cells,
                             l.cos_outer, l.cos_inner, 0, 0, l.rotation.x, l.rotation.y, l.rotation.z, l.rotation.w};
        std::copy(v, v + 16, balls + 16 * i);
    }
    glUniform1i(mu.ball_count, static_cast<GLint>(d.mirror_balls.size()));
    glUniform4fv(mu.ball, draw::DrawList::max_mirror_balls * 4, balls);

    // The lights' block: four vectors a light, as the mesh shader reads them.
    float* b = g.light_block.data();
    for (size_t i = 0; i < d.lights.size(); ++i, b += light_vectors * 4) {
        const draw::LightDraw& l = d.lights[i];
        const float v[light_vectors * 4] = {l.position.x,  l.position.y,  l.position.z,  l.range,
                                            l.direction.x, l.direction.y, l.direction.z, 0,
                                            l.color.r,     l.color.g,     l.color.b,     0,
                                            l.cos_outer,   l.cos_inner,   0,             0};
        std::copy(v, v + light_vectors * 4, b);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, g.lights_ubo);
    if (!d.lights.empty())
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(d.lights.size() * light_vectors * 4 * sizeof(float)),
                        g.light_block.data());
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, g.lights_ubo);
    glActiveTexture(GL_TEXTURE0 + unit_tiles);
    glBindTexture(GL_TEXTURE_2D, g.tiles_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A texel is one slot of one tile, a single byte. For example, 40 tiles across with 8 slots
    // each make a row of 320 texels. The width need not be a multiple of four, hence the unpack
    // alignment of 1 around the upload.
    const int tiles_width = d.tiles_x * d.tile_slots;
    if (tiles_width == 0) {
        // Low quality: no tiles.
    } else if (tiles_width != g.tiles_width || d.tiles_y != g.tiles_height) {
        g.tiles_width = tiles_width;
        g.tiles_height = d.tiles_y;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, tiles_width, d.tiles_y, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, d.light_tiles.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tiles_width, d.tiles_y, GL_RED_INTEGER, GL_UNSIGNED_BYTE, d.light_tiles.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glUniform1i(mu.tile_slots, d.tile_slots);
    glUniform1i(mu.light_count, static_cast<GLint>(d.lights.size()));

    // All batches of the frame share this one upload and pick their part by `first`, so it has to
    // happen before any of them is drawn.
    stream(GL_ARRAY_BUFFER, g.instance_vbo, g.instance_capacity, d.instances.data(),
           d.instances.size() * sizeof(draw::MeshInstance));
    if (!d.live_joints.empty())
        stream(GL_TEXTURE_BUFFER, g.live_joints_buffer, g.live_joints_capacity, d.live_joints.data(),
               d.live_joints.size() * sizeof(float));

    // The view mirrors the world (its +x stays right), which turns windings: front faces are
    // clockwise on screen.
    GLuint vao = 0, joints = 0, texture = 0;
    const GpuModel* table = nullptr;  // whose materials the merged parts read
    bool merged = false;
    // `depth_only`: the depth pass, which takes no material.
    auto draw_batches = [&](const std::vector<draw::MeshBatch>& batches, bool depth_only) {
        for (const draw::MeshBatch& batch : batches) {
            GLuint want_vao = g.shape_vao, want_joints = g.no_joints_texture;
            uint32_t first = 0, count = 0;
            GpuModel* model = nullptr;
            const bool want_merged = batch.key.part == draw::merged_parts;
            if (batch.key.model && batch.owner && *batch.owner) {
                model = &g.model(*batch.owner);
                if (want_merged) {
                    // The depth pass takes the body alone, as below.
                    if (depth_only && model->model->merged_body_index_count == 0) continue;
                    // The body is a range of its own within the model's merged indices, so the
                    // depth pass can draw it by choosing another first index and count, with the
                    // same vertex array.
                    first = depth_only ? model->model->merged_body_first_index : model->model->merged_first_index;
                    count = depth_only ? model->model->merged_body_index_count : model->model->merged_index_count;
                } else {
                    const ModelPrimitive& p = model->model->primitives[batch.key.part];
                    // The depth pass takes what hides much for little: a model's body (its first
                    // material), not its details (grilles, knobs, hardware) nor skinned figures,
                    // the dearest to pose. The shading pass draws those, writing their depth then.
                    if (depth_only && (p.skin >= 0 || p.material > 0)) continue;
                    first = p.first_index;
                    count = p.index_count;
                }
                want_vao = model->vao;
                // Skins posed this frame are read from the live joint buffer; otherwise the
                // model's baked frames are used, if it has any.
                if (batch.key.live_skin) want_joints = g.live_joints_texture;
                else if (model->joints_texture) want_joints = model->joints_texture;
            } else {
                // For a batch without a model, `part` does not number a primitive but names the
                // shape, whose range lies in the shared shape buffers.
                const draw::ShapeMeshes::Range& r = g.shapes.range(static_cast<MeshShape>(batch.key.part));
                first = r.first;
                count = r.count;
            }
            if (want_vao != vao) {
                glBindVertexArray(want_vao);
                vao = want_vao;
            }
            if (want_joints != joints) {
                glActiveTexture(GL_TEXTURE0 + unit_joints);
                glBindTexture(GL_TEXTURE_BUFFER, want_joints);
                joints = want_joints;
            }
            if (!depth_only) {
                GLuint want_texture = g.white_texture;
                if (batch.key.texture) want_texture = g.texture(batch.key.texture);
                else if (batch.key.image && model) want_texture = model->images[static_cast<size_t>(batch.key.image - model->model->images.data())];
                // White stands for no picture, so a texture that failed to load is shaded like a
                // part that never had one.
                glUniform1i(mu.textured, want_texture != g.white_texture ? 1 : 0);
                if (want_merged != merged) {
                    glUniform1i(mu.merged, want_merged ? 1 : 0);
                    merged = want_merged;
                }
                if (want_merged && model != table) {
                    glUniform4fv(mu.materials, static_cast<GLsizei>(model->materials.size() / 4), model->materials.data());
                    table = model;
                }
                if (want_texture != texture) {
                    glActiveTexture(GL_TEXTURE0 + unit_albedo);
                    glBindTexture(GL_TEXTURE_2D, want_texture);
                    texture = want_texture;
                }
            }
            if (batch.key.cull == draw::Cull::none) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                // Two mirrorings cancel out: an instance that is itself mirrored turns its
                // windings once more, so its front faces are counter-clockwise again.
                glFrontFace(batch.key.cull == draw::Cull::back_mirrored ? GL_CCW : GL_CW);
            }
            glBindBuffer(GL_ARRAY_BUFFER, g.instance_vbo);
            // Moves the instance attributes of the bound vertex array to the batch's first
            // instance. Needed for each batch, even with the same vertex array as before, as the
            // pointers still stand at the previous batch.
            point_instances(batch.first);
            // The offset into the element buffer is in bytes: a part starting at index 300 begins
            // at 300 * 4 = 1200.
            glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)),
                                    static_cast<GLsizei>(batch.count));
        }
    };
    // Opaque meshes: first their depth alone, then shaded where they are the nearest, so every
    // pixel is lit once however many meshes lie behind it (on a software GL the lighting is
    // what a frame costs; the batches go nearest first all the same). Then see-through ones far
    // to near without writing depth.
    glUseProgram(g.depth_program);
    glUniformMatrix4fv(g.depth_view_proj, 1, GL_FALSE, d.view_projection.m);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_LESS);
    draw_batches(d.opaque_batches, true);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Less-or-equal lets the surface that set the depth pass its own test, while what lies behind
    // it is rejected. Parts left out of the depth pass are tested and written here as usual.
    glDepthFunc(GL_LEQUAL);
    glUseProgram(g.mesh_programs[high ? 1 : 0]);
    draw_batches(d.opaque_batches, false);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // See-through surfaces still test against the opaque depth but must not write their own, or
    // one would hide beams and sprites drawn later behind it.
    glDepthMask(GL_FALSE);
    draw_batches(d.see_through_batches, false);
    // Culling off and counter-clockwise fronts are GL's defaults, put back so that the passes
    // after this one do not inherit the mirrored winding.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glActiveTexture(GL_TEXTURE0);
}

void SceneRenderer::submit_beams(bool hdr) {
    Gpu& g = *gpu_;
    const draw::DrawList& d = *list_;
    // Draws every beam as one instance of the cone in a single call, after the opaque meshes,
    // whose depth it needs. With no beams it returns before touching any state.
    if (d.beams.empty()) return;
    glUseProgram(g.beam_program);
    glUniformMatrix4fv(g.bu.view_proj, 1, GL_FALSE, d.view_projection.m);
    glUniform3f(g.bu.eye, d.eye.x, d.eye.y, d.eye.z);
    glUniform4f(g.bu.haze, d.haze.density, d.haze.height_falloff, d.haze.floor, 1.0f);
    glUniform3f(g.bu.haze_color, d.haze.color.r, d.haze.color.g, d.haze.color.b);
    glUniform2f(g.bu.near_far, settings_.near_plane, settings_.far_plane);
    const Vec3 forward = d.eye_rotation * Vec3{0, 0, 1};
    glUniform3f(g.bu.forward, forward.x, forward.y, forward.z);
    glUniform1i(g.bu.march, hdr ? 1 : 0);
    glBindVertexArray(g.cone_vao);
    // The cone's vertex array already refers to this buffer by name, so new contents or larger
    // storage need no new pointers.
    stream(GL_ARRAY_BUFFER, g.beam_vbo, g.beam_capacity, d.beams.data(), d.beams.size() * sizeof(draw::BeamDraw));
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);  // light on light
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    // Clockwise fronts, for the same mirrored view as the meshes; culling picks the side of the
    // cone by this.
    glFrontFace(GL_CW);
    if (hdr) {
        // Each pixel the cone covers once, from its far side, whether the eye is outside or
        // inside it; the march stops at the scene's depth, read from its texture.
        g.post.bind_colour_only();
        glDisable(GL_DEPTH_TEST);
        glCullFace(GL_FRONT);
        glActiveTexture(GL_TEXTURE0 + unit_depth);
        glBindTexture(GL_TEXTURE_2D, g.post.depth_texture());
    } else {
        glEnable(GL_DEPTH_TEST);
        // Here the near faces are drawn, against the real depth buffer, so meshes in front of a
        // beam hide it without the shader reading any depth.
        glCullFace(GL_BACK);
    }
    glDrawElementsInstanced(GL_TRIANGLES, g.cone_indices, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(d.beams.size()));
    if (hdr) {
        // Unbound before the scene's framebuffer takes the depth back as an attachment, so that
        // later draws do not have it in both roles.
        glBindTexture(GL_TEXTURE_2D, 0);
        g.post.bind_scene();
    }
    glActiveTexture(GL_TEXTURE0);
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
}

// --- [read] ---

void SceneRenderer::finish() const { glFinish(); }

// Reads from the framebuffer bound for reading at the call, so it should follow the drawing while
// that binding is still in place. Resizes the vector to width * height * 4 bytes and waits for the
// pixels to arrive.
void SceneRenderer::read_pixels(int width, int height, std::vector<uint8_t>& rgba) const {
    const size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * static_cast<size_t>(height));
    // Matches the tight rows the vector is sized for. It is left at 1 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL reads bottom up; swap rows in place so the first row is the top.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y)),
                         rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y + 1)),
                         rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(height - 1 - y)));
}

}  // namespace rt
