// The song menu's buttons: one per song, each plays its full song or stops it, marks a song as
// listened and refreshes that song's unlocks tile. The seven buttons are one SongButton each,
// differing only in their names, the listened flag they set and the tile they refresh.
#pragma once

#include <cstdint>

#include "game/audio/song_manager.h"
#include "game/ui/menu_button.h"
#include "runtime/audio/audio_source.h"
#include "runtime/object/scene_object.h"

/// Which listened flag a song button sets, and so which unlocks tile it refreshes.
enum class ListenedSong : uint8_t {
    song_1,  // listen_song_1_completed, tile 5 (check_panel_5)
    song_2,  // listen_song_2_completed, tile 6 (check_panel_6)
};

/// The menu-button pattern (MenuButton), with the song's look on top: over shows `vfx`, plays
/// `sfx`, turns the caption white and shows `songcredits`; out hides `vfx`, turns the caption red
/// and hides the credits. While its song plays the button stays highlighted by itself (every
/// frame: effect shown, caption white); once it is silent and the pointer is elsewhere it turns
/// idle (effect hidden, caption red). Missing fields are skipped.
class UI_Unlocks;

class SongButton : public MenuButton {
public:
    rt::Ref<rt::AudioSource> song;           // the full song, on an object tagged "song"
    rt::Ref<rt::SceneObject> songcredits;    // shown while the pointer is over the button
    rt::Ref<SongManager> _songmanager;       // stops the other songs first
    rt::Ref<UI_Unlocks> _ui_unlocks;         // the unlocks panel, found on start (tag "unlocks"); may be absent

    void on_start() override;
    void on_frame() override;

    /// The play operation of every member: stops the song when it plays, else stops every song
    /// (through the song manager) and plays this one from its start; either way sets and saves
    /// the member's listened flag and refreshes its unlocks tile.
    void play_or_stop();

    /// The registration of member Button under `type_name`, its play operation under `operation`.
    template <class Button>
    static rt::Registration<Button> registration(const char* type_name, const char* operation,
                                                 void (Button::*play)());

protected:
    template <class Button>
    SongButton(ListenedSong listened, void (Button::*play)()) : MenuButton({}, play), listened_(listened) {}

private:
    void after_over() override;
    void after_out() override;

    ListenedSong listened_;
};

// The seven members; the operation names are the songs' own.
class PlaySong_Quell : public SongButton {
public:
    PlaySong_Quell() : SongButton(ListenedSong::song_1, &PlaySong_Quell::Play_Song_Quell) {}
    void Play_Song_Quell() { play_or_stop(); }
};
class PlaySong_Durnok : public SongButton {
public:
    PlaySong_Durnok() : SongButton(ListenedSong::song_1, &PlaySong_Durnok::Play_Song_Durnok) {}
    void Play_Song_Durnok() { play_or_stop(); }
};
class PlaySong_Halvstrom : public SongButton {
public:
    PlaySong_Halvstrom() : SongButton(ListenedSong::song_2, &PlaySong_Halvstrom::Play_Song_Halvstrom) {}
    void Play_Song_Halvstrom() { play_or_stop(); }
};
class PlaySong_Ilveraat : public SongButton {
public:
    PlaySong_Ilveraat() : SongButton(ListenedSong::song_2, &PlaySong_Ilveraat::Play_Song_Ilveraat) {}
    void Play_Song_Ilveraat() { play_or_stop(); }
};
class PlaySong_Morvask : public SongButton {
public:
    PlaySong_Morvask() : SongButton(ListenedSong::song_1, &PlaySong_Morvask::play_song_morvask) {}
    void play_song_morvask() { play_or_stop(); }
};
class PlaySong_Tessarin : public SongButton {
public:
    PlaySong_Tessarin() : SongButton(ListenedSong::song_1, &PlaySong_Tessarin::Play_Song_Tessarin) {}
    void Play_Song_Tessarin() { play_or_stop(); }
};
class PlaySong_Ulgrim : public SongButton {
public:
    PlaySong_Ulgrim() : SongButton(ListenedSong::song_1, &PlaySong_Ulgrim::Play_Song_Ulgrim) {}
    void Play_Song_Ulgrim() { play_or_stop(); }
};

template <class Button>
rt::Registration<Button> SongButton::registration(const char* type_name, const char* operation,
                                                  void (Button::*play)()) {
    return rt::Registration<Button>(type_name, [&](rt::TypeBuilder<Button>& t) {
        t.field("m_InteractiveItem", &MenuButton::m_InteractiveItem);
        t.field("vfx", &MenuButton::fx);
        t.field("sfx", &MenuButton::sfx);
        t.field("song", &SongButton::song);
        t.field("_labeltext", &MenuButton::_labeltext);
        t.field("songcredits", &SongButton::songcredits);
        t.field("_songmanager", &SongButton::_songmanager);
        t.operation(operation, play);
    });
}
