// Registration of the engine components that scene files can name.
#include "runtime/components/builtin_types.h"

#include "runtime/components/text_label.h"
#include "runtime/components/video_player.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/type_registry.h"

namespace rt {

void register_builtin_types() {
    static bool done = false;
    if (done) return;
    done = true;
    static const Registration<TextLabel> text_label("TextLabel", [](auto& t) {
        t.field("text", &TextLabel::text);
        t.field("color", &TextLabel::color);
    });
    static const Registration<VideoPlayer> video_player("VideoPlayer", [](auto& t) {
        t.field("clip", &VideoPlayer::clip);
        t.field("looping", &VideoPlayer::looping);
    });
    register_physics_types();
    register_pointer_types();
}

}  // namespace rt
