/*
 * Keeps each song button's look in step with its song and handles the press that starts or stops
 * it. The frame check polls the audio source, so the look follows a song stopped from elsewhere
 * too, while the over and out hooks switch the credits. A press goes through play_or_stop, which
 * also sets the static listened flag, saves it and has the unlocks panel check its tile.
 */
#include "game/ui/song_buttons.h"

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "game/progress/ui_unlocks.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void SongButton::on_start() { _ui_unlocks = rt::find_on_tagged<UI_Unlocks>("unlocks"); }

void SongButton::after_over() {
    if (songcredits) songcredits->set_active(true);
}

void SongButton::after_out() {
    if (songcredits) songcredits->set_active(false);
}

void SongButton::on_frame() {
    if (song && song->is_playing()) {
        if (fx && !fx->active_self()) fx->set_active(true);
        // Written when the colour differs, so a playing song does not set the caption anew every
        // frame.
        if (_labeltext && !(_labeltext->color == rt::Color::white())) _labeltext->color = rt::Color::white();
        return;
    }
    // A silent song under the pointer keeps the highlight that the over event gave it.
    if (m_InteractiveItem && m_InteractiveItem->is_over()) return;
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void SongButton::play_or_stop() {
    if (song && song->is_playing()) {
        song->stop();
    } else {
        // Must come before play(): the manager silences every song, so the other order would stop
        // this one as well.
        if (_songmanager) _songmanager->turn_off_audiosources();
        if (song) song->play();
    }
    // Both branches above end here, so a press that stops the song marks it as listened too.
    const bool second = listened_ == ListenedSong::song_2;
    bool& flag = second ? Score_Mgr::listen_song_2_completed : Score_Mgr::listen_song_1_completed;
    flag = true;
    saved_progress::save(second ? saved_progress::listen_song_2_completed : saved_progress::listen_song_1_completed,
                         flag);
    if (UI_Unlocks* panel = _ui_unlocks.get()) second ? panel->check_panel_6() : panel->check_panel_5();
}

namespace {
const auto quell = SongButton::registration("PlaySong_Quell", "Play_Song_Quell", &PlaySong_Quell::Play_Song_Quell);
const auto durnok = SongButton::registration("PlaySong_Durnok", "Play_Song_Durnok", &PlaySong_Durnok::Play_Song_Durnok);
const auto halvstrom =
    SongButton::registration("PlaySong_Halvstrom", "Play_Song_Halvstrom", &PlaySong_Halvstrom::Play_Song_Halvstrom);
const auto ilveraat =
    SongButton::registration("PlaySong_Ilveraat", "Play_Song_Ilveraat", &PlaySong_Ilveraat::Play_Song_Ilveraat);
const auto morvask =
    SongButton::registration("PlaySong_Morvask", "play_song_morvask", &PlaySong_Morvask::play_song_morvask);
const auto tessarin =
    SongButton::registration("PlaySong_Tessarin", "Play_Song_Tessarin", &PlaySong_Tessarin::Play_Song_Tessarin);
const auto ulgrim = SongButton::registration("PlaySong_Ulgrim", "Play_Song_Ulgrim", &PlaySong_Ulgrim::Play_Song_Ulgrim);
}  // namespace
