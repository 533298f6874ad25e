/*
 * Holds the scene in a half-float texture, spreads its bright parts into a glow and combines both
 * into a target framebuffer. After init() has succeeded, a frame runs begin(), the scene's own
 * drawing, bloom() and then composite(). The glow is a chain of ever smaller textures, filled
 * downwards and then added together upwards until the first level holds the sum. All sizes come
 * from the last begin(), which rebuilds the textures only when the size changes. A GL context has
 * to be current throughout, including in the destructor.
 */
#include "runtime/draw/post.h"

#include <algorithm>

#include "runtime/draw/shaders.h"

namespace rt::draw {

namespace {

// Leaves the texture bound. The filter has to be set because GL's default expects mipmaps, and
// without them the texture would be incomplete. Clamping stops a blur at one edge from picking up
// the opposite one.
GLuint make_texture(GLint format, int w, int h, GLenum layout, GLenum type, GLint filter) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// Leaves the framebuffer bound, which the completeness checks in begin() rely on. A depth of 0
// means no depth attachment.
GLuint make_fbo(GLuint colour, GLuint depth) {
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    return f;
}

// How much levels 1, 2, ... of the chain add to the level above on the way up: the wide ones
// less, so the glow hugs what shines and fades over a few dozen pixels.
constexpr float level_weight[Post::bloom_levels - 1] = {1.0f, 0.9f, 0.8f, 0.7f};
constexpr float threshold = 0.7f;  // light above this blooms (with a soft knee below it)

}  // namespace

// Stops at the first program that fails to link; those linked before it are freed by the
// destructor.
bool Post::init(std::string& error) {
    down_ = shaders::link({shaders::header, shaders::screen_vs}, {shaders::header, shaders::bloom_down_fs}, error);
    if (!down_) return false;
    up_ = shaders::link({shaders::header, shaders::screen_vs}, {shaders::header, shaders::bloom_up_fs}, error);
    if (!up_) return false;
    composite_ = shaders::link({shaders::header, shaders::screen_vs},
                               {shaders::header, shaders::common, shaders::composite_fs}, error);
    if (!composite_) return false;
    down_texel_ = glGetUniformLocation(down_, "u_texel");
    down_threshold_ = glGetUniformLocation(down_, "u_threshold");
    up_texel_ = glGetUniformLocation(up_, "u_texel");
    up_weight_ = glGetUniformLocation(up_, "u_weight");
    composite_strength_ = glGetUniformLocation(composite_, "u_bloom_strength");
    // glUniform1i acts on the program in use. The texture units never change, so they are set
    // once: the scene on 0 and the glow on 1, as composite() binds them.
    glUseProgram(composite_);
    glUniform1i(glGetUniformLocation(composite_, "u_scene"), 0);
    glUniform1i(glGetUniformLocation(composite_, "u_bloom"), 1);
    glUseProgram(0);
    // A core profile refuses to draw without a vertex array, even when the three vertices have no
    // attributes.
    glGenVertexArrays(1, &empty_vao_);
    return true;
}

Post::~Post() {
    release();
    if (down_) glDeleteProgram(down_);
    if (up_) glDeleteProgram(up_);
    if (composite_) glDeleteProgram(composite_);
    if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
}

// GL ignores the name 0 when deleting, so a second call does nothing. Setting the size to 0 makes
// the next begin() build everything again.
void Post::release() {
    const GLuint fbos[] = {scene_fbo_, colour_fbo_};
    glDeleteFramebuffers(2, fbos);
    const GLuint textures[] = {colour_, depth_};
    glDeleteTextures(2, textures);
    glDeleteFramebuffers(bloom_levels, level_fbo_);
    glDeleteTextures(bloom_levels, level_);
    scene_fbo_ = colour_fbo_ = colour_ = depth_ = 0;
    std::fill(std::begin(level_fbo_), std::end(level_fbo_), 0u);
    std::fill(std::begin(level_), std::end(level_), 0u);
    width_ = height_ = 0;
    complete_ = false;
}

// A size that failed is remembered: later calls with it return false without trying again. On
// success the scene framebuffer is bound, but the viewport is left to the caller.
bool Post::begin(int width, int height) {
    if (width != width_ || height != height_) {
        release();
        width_ = width;
        height_ = height;
        colour_ = make_texture(GL_RGBA16F, width, height, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
        depth_ = make_texture(GL_DEPTH_COMPONENT24, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_NEAREST);
        scene_fbo_ = make_fbo(colour_, depth_);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Shares the colour texture but leaves depth_ unattached, so a shader can read the depth
        // while drawing into the same colour.
        colour_fbo_ = make_fbo(colour_, 0);
        complete_ = complete_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        int w = width, h = height;
        for (int i = 0; i < bloom_levels; ++i) {
            // Halves with rounding down: 1280x720 gives 640x360, 320x180, 160x90, 80x45 and 40x22.
            // The minimum of 1 keeps a tiny or very narrow picture from asking for a texture of
            // size 0.
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            level_w_[i] = w;
            level_h_[i] = h;
            level_[i] = make_texture(GL_RGBA16F, w, h, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
            level_fbo_[i] = make_fbo(level_[i], 0);
            complete_ = complete_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!complete_) return false;
    bind_scene();
    return true;
}

void Post::bind_scene() const { glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_); }

void Post::bind_colour_only() const { glBindFramebuffer(GL_FRAMEBUFFER, colour_fbo_); }

// Needs a begin() that returned true. Depth test and culling stay off afterwards, so a caller that
// needs them has to enable them again.
void Post::bloom() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(empty_vao_);
    glActiveTexture(GL_TEXTURE0);

    // Down: the bright part of the scene into the first level, then each level into the next.
    glUseProgram(down_);
    for (int i = 0; i < bloom_levels; ++i) {
        const int sw = i == 0 ? width_ : level_w_[i - 1], sh = i == 0 ? height_ : level_h_[i - 1];
        glBindFramebuffer(GL_FRAMEBUFFER, level_fbo_[i]);
        glViewport(0, 0, level_w_[i], level_h_[i]);
        glBindTexture(GL_TEXTURE_2D, i == 0 ? colour_ : level_[i - 1]);
        // One texel of the source, not of the level being drawn, because the shader's samples are
        // spaced in the source.
        glUniform2f(down_texel_, 1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh));
        // Only the first step cuts off the dim light; the later levels hold nothing but what
        // passed it, and a second cut would dim the glow.
        glUniform1f(down_threshold_, i == 0 ? threshold : 0.0f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // Up: each level blurred into the next larger one, added to what it holds.
    glUseProgram(up_);
    glEnable(GL_BLEND);
    // Plain addition, so a level keeps its own light from the way down.
    glBlendFunc(GL_ONE, GL_ONE);
    // Runs from the smallest level up, so each one is complete before it is passed on. Level i is
    // scaled by level_weight[i - 1], and reading level i while drawing into i - 1 never touches
    // the same texture twice.
    for (int i = bloom_levels - 1; i > 0; --i) {
        glBindFramebuffer(GL_FRAMEBUFFER, level_fbo_[i - 1]);
        glViewport(0, 0, level_w_[i - 1], level_h_[i - 1]);
        glBindTexture(GL_TEXTURE_2D, level_[i]);
        glUniform2f(up_texel_, 1.0f / static_cast<float>(level_w_[i]), 1.0f / static_cast<float>(level_h_[i]));
        glUniform1f(up_weight_, level_weight[i - 1]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_BLEND);
    bind_scene();
    glViewport(0, 0, width_, height_);
    glDepthMask(GL_TRUE);
}

// Draws over the target from its corner at the scene's size, without blending. Like bloom(), it
// leaves depth test and culling off but turns depth writes back on.
void Post::composite(GLuint target, float bloom_strength) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(empty_vao_);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width_, height_);
    // On the way up every level adds its own blur of the same light: divided by their sum, a wide
    // bright area gets a bloom as bright as its light above the threshold, times the strength.
    float sum = 1, carried = 1;
    // carried is the product of the weights so far, the share with which a level reaches the first
    // one. The sum is 1 + 1 + 0.9 + 0.72 + 0.504 = 4.124, so a strength of 0.4 is passed on as
    // about 0.097.
    for (float w : level_weight) sum += carried *= w;
    glUseProgram(composite_);
    glUniform1f(composite_strength_, bloom_strength / sum);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, level_[0]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Clears unit 1, which is still active here, before unit 0 is selected again for code that
    // binds textures without choosing a unit.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
}

}  // namespace rt::draw
