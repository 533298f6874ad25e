/*
 * Searches the world afresh on each call, so sources that came or went with a scene need no
 * bookkeeping.
 */
#include "game/audio/song_manager.h"

#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void SongManager::turn_off_audiosources() {
    audioSources.clear();
    for (rt::AudioSource* source : rt::find_all<rt::AudioSource>()) audioSources.emplace_back(source);
    for (const rt::Ref<rt::AudioSource>& source : audioSources) {
        // The tag is read from the source's own object, so a song source on an untagged child
        // plays on.
        if (source && source->object().compare_tag("song")) source->stop();
    }
}

namespace {
const rt::Registration<SongManager> registration("SongManager", [](auto& t) {
    t.operation("turn_off_audiosources", &SongManager::turn_off_audiosources);
});
}  // namespace
