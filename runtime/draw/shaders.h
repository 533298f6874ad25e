// The renderer's GLSL programs (internal to runtime/draw): their sources and how they are built.
#pragma once

#include <epoxy/gl.h>

#include <initializer_list>
#include <string>

namespace rt::draw::shaders {

// Pieces every program may take: the tone curve, the haze, the lights' uniform block.
extern const char* const header;  // #version and the limits
extern const char* const common;  // tone(), untone(), haze_density(), haze_along(), rotate()

extern const char* const mesh_vs;  // instanced, skinned from a buffer texture of joint rows
extern const char* const mesh_fs;  // lights (tiled, or with LOW defined the same few for all), mirror balls, haze
extern const char* const depth_fs; // nothing but the depth, for the meshes' depth pass
extern const char* const sprite_vs;
extern const char* const sprite_fs;
extern const char* const beam_vs;  // a cone per spot light with a beam
extern const char* const beam_fs;  // the light scattered by the haze inside it
extern const char* const screen_vs;      // a triangle over the whole target
extern const char* const bloom_down_fs;  // a 4 x 4 box down to half the size; with u_threshold > 0 only bright light
extern const char* const bloom_up_fs;    // a tent filter up to twice the size, added
extern const char* const composite_fs;   // the scene plus its bloom, tone mapped

/// Compiles and links a program from pieces of source; 0 with `error` set when the driver
/// refuses it.
GLuint link(std::initializer_list<const char*> vertex, std::initializer_list<const char*> fragment, std::string& error);

}  // namespace rt::draw::shaders
