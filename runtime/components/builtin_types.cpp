// Registration of the engine components that scene files can name.
#include "runtime/components/builtin_types.h"

#include "runtime/anim/animator.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/components/timeline_player.h"
#include "runtime/components/video_player.h"
#include "runtime/physics/physics.h"
#include "runtime/platform/avatar.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/canvas.h"
#include "runtime/render/haze.h"
#include "runtime/render/light.h"
#include "runtime/render/particle_effect.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"

namespace rt {

namespace {
// Registers the fields that MeshRenderer and SkinnedMeshRenderer have in common, so a field added
// here becomes available under both type names.
template <class R>
void renderer_fields(TypeBuilder<R>& t) {
    // The members are Renderer's: name the type so they convert to members of R.
    t.template field<bool>("enabled", &R::enabled);
    // `template` is needed because the type of t depends on R; without it the compiler would read
    // the < as a comparison.
    t.template field<Asset<Model>>("model", &R::model);
    t.template field<MeshShape>("shape", &R::shape);
    t.template field<std::vector<MaterialRef>>("materials", &R::materials);
}
}  // namespace

// Registers each type on the first call and does nothing on later ones. The Registration objects
// are function-local statics: they are built in the order written when control first reaches them,
// and live until the program exits.
void register_builtin_types() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a nested call would return at once. The statics would be built only
    // once anyway, but the register_*_types() calls at the end rely on this flag.
    done = true;
    // The name strings are separate from the C++ identifiers. Renaming a member leaves its string
    // as it was, while changing a string changes the name under which the type or field is
    // registered.
    static const Registration<TextLabel> text_label("TextLabel", [](auto& t) {
        t.field("text", &TextLabel::text);
        t.field("color", &TextLabel::color);
        t.template field<TextAnchor>("anchor", &TextLabel::anchor);
        t.field("line_height", &TextLabel::line_height);
        t.field("wrap_lines", &TextLabel::wrap_lines);
        t.field("wrap_step", &TextLabel::wrap_step);
    });
    static const Registration<VideoPlayer> video_player("VideoPlayer", [](auto& t) {
        t.field("clip", &VideoPlayer::clip);
        t.field("looping", &VideoPlayer::looping);
        t.field("draws_on_object", &VideoPlayer::draws_on_object);
        t.field("audio_output", &VideoPlayer::audio_output);
    });
    static const Registration<TimelinePlayer> timeline_player("TimelinePlayer", [](auto& t) {
        t.field("duration", &TimelinePlayer::duration);
        t.field("looping", &TimelinePlayer::looping);
        t.field("play_on_create", &TimelinePlayer::play_on_create);
    });
    // The play position and playing state are not registered. A scene starts the sound through
    // play_on_create, which on_activated() reads, so setting it on a source that is already active
    // starts nothing until the next activation.
    static const Registration<AudioSource> audio_source("AudioSource", [](auto& t) {
        // An Asset<AudioClip> has its own decode() overload, which looks the clip up by name and
        // fails when it cannot be loaded.
        t.field("clip", &AudioSource::clip);
        t.field("volume", &AudioSource::volume);
        t.field("loop", &AudioSource::loop);
        t.field("play_on_create", &AudioSource::play_on_create);
        t.field("spatial_blend", &AudioSource::spatial_blend);
    });
    static const Registration<MeshRenderer> mesh_renderer("MeshRenderer", [](auto& t) { renderer_fields(t); });
    static const Registration<SkinnedMeshRenderer> skinned_mesh_renderer("SkinnedMeshRenderer",
                                                                         [](auto& t) { renderer_fields(t); });
    static const Registration<Light> light("Light", [](auto& t) {
        t.field("enabled", &Light::enabled);
        t.field("kind", &Light::kind);
        t.field("color", &Light::color);
        t.field("intensity", &Light::intensity);
        t.field("range", &Light::range);
        t.field("spot_angle", &Light::spot_angle);
        t.field("beam", &Light::beam);
        t.field("spots", &Light::spots);
    });
    static const Registration<Haze> haze("Haze", [](auto& t) {
        t.field("enabled", &Haze::enabled);
        t.field("density", &Haze::density);
        t.field("color", &Haze::color);
        t.field("height_falloff", &Haze::height_falloff);
        t.field("floor", &Haze::floor);
    });
    static const Registration<ParticleEffect> particle_effect("ParticleEffect", [](auto& t) {
        t.field("duration", &ParticleEffect::duration);
        // Field names belong to their own type: this one is "looping", while AudioSource registers
        // "loop".
        t.field("looping", &ParticleEffect::looping);
        t.field("play_on_create", &ParticleEffect::play_on_create);
        t.field("replay_on_move", &ParticleEffect::replay_on_move);
        t.field("color", &ParticleEffect::color);
    });
    static const Registration<Canvas> canvas("Canvas", [](auto& t) {
        t.field("enabled", &Canvas::enabled);
        t.field("fullscreen", &Canvas::fullscreen);
    });
    static const Registration<Image> image("Image", [](auto& t) {
        t.field("enabled", &Image::enabled);
        t.field("color", &Image::color);
        t.field("sprite", &Image::sprite);
    });
    static const Registration<RawImage> raw_image("RawImage", [](auto& t) {
        t.field("enabled", &RawImage::enabled);
        t.field("color", &RawImage::color);
        t.field("texture", &RawImage::texture);
    });
    // These calls sit behind the same flag, so this function makes each of them at most once,
    // after the registrations above.
    register_anim_types();
    register_physics_types();
    register_pointer_types();
    register_avatar_types();
}

}  // namespace rt
