// The high-quality frame's targets and its last passes (internal to runtime/draw): the scene is
// drawn into a floating-point (HDR) target, bright light is blurred into a bloom over a chain of
// smaller targets, and both are tone mapped into the target the caller bound.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace rt::draw {

class Post {
public:
    static constexpr int bloom_levels = 5;  // half, quarter, ... a thirty-second of the view

    /// Builds the programs; false with `error` set when the driver refuses them.
    bool init(std::string& error);
    ~Post();

    /// Makes the targets `width` x `height` (again, when the size changed) and binds the scene's:
    /// colour and depth. False when the driver cannot make them (the frame then draws straight
    /// into the caller's target, as the low quality does).
    bool begin(int width, int height);
    /// Binds the scene's colour without its depth, for passes that read the depth as a texture.
    void bind_colour_only() const;
    void bind_scene() const;
    GLuint depth_texture() const { return depth_; }
    /// Blurs the scene's bright light into the bloom; the scene's target stays bound, so more
    /// can be drawn that does not bloom.
    void bloom();
    /// Tone maps the scene and its bloom into `target` (a framebuffer name), which stays bound.
    void composite(GLuint target, float bloom_strength);

private:
    void release();
    GLuint down_ = 0, up_ = 0, composite_ = 0, empty_vao_ = 0;
    GLint down_texel_ = -1, down_threshold_ = -1, up_texel_ = -1, up_weight_ = -1, composite_strength_ = -1;
    GLuint scene_fbo_ = 0, colour_fbo_ = 0, colour_ = 0, depth_ = 0;
    GLuint level_fbo_[bloom_levels] = {}, level_[bloom_levels] = {};
    int level_w_[bloom_levels] = {}, level_h_[bloom_levels] = {};
    int width_ = 0, height_ = 0;
    bool complete_ = false;
};

}  // namespace rt::draw
