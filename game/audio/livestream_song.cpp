/*
 * Runs one sequence from start: play the song, wait for its end, then load scene 0 with scene 7
 * noted as the level to go to.
 */
#include "game/audio/livestream_song.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Livestream_Song::on_start() { start_sequence(Livestream_Sequence()); }

rt::Sequence Livestream_Song::Livestream_Sequence() {
    if (_audiosource) _audiosource->play();
    // Tested before the first wait: a song that cannot play leaves in this very frame.
    while (_audiosource && _audiosource->is_playing()) co_await rt::next_frame;
    // Set before the load is requested, so the number is in place when scene 0 takes over.
    Score_Mgr::level_to_load = 7;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<Livestream_Song> registration("Livestream_Song",
                                                     [](auto& t) {
                                                         // Scene 7 is listed too, although this code passes
                                                         // only 0 to load.
                                                         t.loads_scenes({0, 7});
                                                         t.field("_audiosource", &Livestream_Song::_audiosource);
                                                     });
}
