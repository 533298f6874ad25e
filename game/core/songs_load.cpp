/*
 * A single sequence started on start does all the work: it begins one background load, looks at it
 * once a frame until it is done, hides the matching indicator and moves on. The frame keeps
 * running between looks.
 */
#include "game/core/songs_load.h"

#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Songs_Load::on_start() { start_sequence(load_sequence()); }

rt::Sequence Songs_Load::load_sequence() {
    const rt::Ref<rt::SceneObject>* indicators[] = {&loading_1, &loading_2, &loading_3, &loading_4,
                                                    &loading_5, &loading_6, &loading_7, &loading_8};
    for (int k = 11; k <= 18; ++k) {
        rt::LoadHandle load = rt::scenes().load(k, rt::LoadMode::background_add);
        while (!load->done()) co_await rt::next_frame;
        // Scene k belongs to indicator k - 11: scene 14 gives index 3, so loading_4 goes dark.
        // With no indicator set, the scene has still been loaded and the loop goes on.
        if (rt::SceneObject* indicator = indicators[k - 11]->get()) indicator->set_active(false);
    }
}

namespace {
const rt::Registration<Songs_Load> registration("Songs_Load", [](auto& t) {
    t.loads_scenes({11, 12, 13, 14, 15, 16, 17, 18});
    t.field("loading_1", &Songs_Load::loading_1);
    t.field("loading_2", &Songs_Load::loading_2);
    t.field("loading_3", &Songs_Load::loading_3);
    t.field("loading_4", &Songs_Load::loading_4);
    t.field("loading_5", &Songs_Load::loading_5);
    t.field("loading_6", &Songs_Load::loading_6);
    t.field("loading_7", &Songs_Load::loading_7);
    t.field("loading_8", &Songs_Load::loading_8);
});
}
