// The song menu: every song button plays and stops its song, one song at a time, sets and saves
// its listened flag, refreshes its unlocks tile, stays lit while its song plays and shows the
// credits while the pointer is on it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/ui/song_buttons.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/type_registry.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;
using rt::Color;
using rt::Vec3;

// One song button type with what sets it apart. The test that walks this table uses one scene
// layout for all types, so a new type needs just a row here.
struct Member {
    const char* type;
    const char* play;  // its play operation
    bool song_2;       // sets listen_song_2_completed and refreshes tile 6 (else song 1, tile 5)
};
// The play names must be spelt as the type registry knows them, including the one in small
// letters, because the test looks them up as strings.
const Member members[] = {
    {"PlaySong_Quell", "Play_Song_Quell", false},       {"PlaySong_Durnok", "Play_Song_Durnok", false},
    {"PlaySong_Halvstrom", "Play_Song_Halvstrom", true}, {"PlaySong_Ilveraat", "Play_Song_Ilveraat", true},
    {"PlaySong_Morvask", "play_song_morvask", false},    {"PlaySong_Tessarin", "Play_Song_Tessarin", false},
    {"PlaySong_Ulgrim", "Play_Song_Ulgrim", false},
};

json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }

// Button `id` of type `type` at `at`, with its song `id`_song (tagged "song"), its effect,
// caption and credits as children.
std::vector<json> song_button(const std::string& id, const std::string& type, Vec3 at) {
    // The button refers to itself for its interactive item and its hover sound, while the song has
    // its own object and AudioSource. So asking whether the song plays is never answered by the
    // hover sound. In nlohmann's braces a list of string-keyed pairs becomes an object, hence the
    // additional level around components and behaviours, which have to come out as arrays.
    return {
        {{"id", id},
         {"transform", {{"position", vec(at)}}},
         {"components", {{{"type", "BoxCollider"}}, {{"type", "InteractiveItem"}}, {{"type", "AudioSource"}, {"clip", "hover"}}}},
         {"behaviours",
          {{{"type", type}, {"m_InteractiveItem", id}, {"vfx", id + "_fx"}, {"sfx", id}, {"song", id + "_song"},
            {"_labeltext", id + "_caption"}, {"songcredits", id + "_credits"}, {"_songmanager", "songs"}}}}},
        {{"id", id + "_fx"}, {"parent", id}},
        {{"id", id + "_caption"}, {"parent", id}, {"components", {{{"type", "TextLabel"}, {"text", id}}}}},
        {{"id", id + "_credits"}, {"parent", id}, {"active", false}},
        {{"id", id + "_song"}, {"tag", "song"}, {"components", {{{"type", "AudioSource"}, {"clip", "tune"}}}}},
    };
}

// A headless run on a menu scene (build index 2): the song manager, a source not tagged "song",
// the unlocks panel with tiles 5 and 6 (unless left out) and the given buttons.
class Menu {
public:
    // Takes pairs of id and type name; the position in the list decides where the button stands
    // and is the index press expects. Returns false if the scene does not start, so callers assert
    // it.
    bool start(const std::vector<std::pair<std::string, std::string>>& buttons, bool with_panel = true) {
        json all = json::array({{{"id", "head"}, {"tag", "MainCamera"}},
                                {{"id", "songs"}, {"behaviours", {{{"type", "SongManager"}}}}},
                                {{"id", "other"}, {"components", {{{"type", "AudioSource"}, {"clip", "tune"}}}}}});
        // The lit and unlit halves of both tiles exist only together with the panel, so tile_lit
        // must not be asked in a run started without it.
        if (with_panel) {
            all.push_back({{"id", "unlocks"},
                           {"tag", "unlocks"},
                           {"behaviours",
                            {{{"type", "UI_Unlocks"}, {"panel_5_unlit", "t5u"}, {"panel_5_lit", "t5l"},
                              {"panel_6_unlit", "t6u"}, {"panel_6_lit", "t6l"}}}}});
            for (const char* t : {"t5u", "t5l", "t6u", "t6l"}) all.push_back({{"id", t}, {"parent", "unlocks"}});
        }
        for (size_t i = 0; i < buttons.size(); ++i)
            for (json& o : song_button(buttons[i].first, buttons[i].second, place(i))) all.push_back(o);
        rig.content().audio_clip("hover", 0.2);
        // The 3 s length is relied on by the test that waits for a song to end by itself.
        rig.content().audio_clip("tune", 3);
        rig.content().scene(2, "menu", {{"objects", all}});
        if (!rig.start(2)) return false;
        // Points away and runs a frame before the test begins, so no button starts out under the
        // pointer and the first aim at one is a real entering.
        aim(std::nullopt);
        rig.frames(1);
        return true;
    }
    // Button 0 stands at x = -3, button 1 at x = -1, and so on in steps of 2, all 5 ahead of the
    // origin.
    static Vec3 place(size_t i) { return {-3.0f + 2.0f * static_cast<float>(i), 0, 5}; }
    void aim(std::optional<Vec3> target) {
        // The hand sits at the origin, so a button's position also serves as the direction to it.
        // Without a target it points straight up, where no button stands.
        const Vec3 direction = target ? *target : Vec3{0, 1, 0};
        // Only the scripted hand is set here; the menu sees the new aim when the next frame runs.
        // The wanted world pose is turned back into the raw pose a device would report.
        rig.engine().vr().scripted()->set_pose(
            rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking({{0, 0, 0}, rt::look_rotation(direction)})));
    }
    // Points at button i, presses and releases, and points away again; a frame each.
    void press(size_t i) {
        // The pointer gets a frame on the button before the trigger goes down, so that the press
        // finds it already hovered. Release and turning away share the last frame, so afterwards
        // the pointer is off the button and three frames have passed.
        aim(place(i));
        rig.frames(1);
        rig.engine().vr().scripted()->set_button(rt::Hand::right, rt::Button::trigger, true);
        rig.frames(1);
        rig.engine().vr().scripted()->set_button(rt::Hand::right, rt::Button::trigger, false);
        aim(std::nullopt);
        rig.frames(1);
    }
    static rt::AudioSource& song(const std::string& id) { return *test::object_named(id + "_song")->get<rt::AudioSource>(); }
    // Lit and idle each need both signs, effect and caption colour, to agree. They are not
    // opposites: a button with its effect on and a red caption is neither, so tests expect the one
    // they mean instead of denying the other.
    static bool lit(const std::string& id) {
        return test::object_named(id + "_fx")->active_self() &&
               test::object_named(id + "_caption")->get<rt::TextLabel>()->color == Color::white();
    }
    static bool idle(const std::string& id) {
        return !test::object_named(id + "_fx")->active_self() &&
               test::object_named(id + "_caption")->get<rt::TextLabel>()->color == Color::red();
    }
    static bool credits(const std::string& id) { return test::object_named(id + "_credits")->active_self(); }
    // Both halves are checked, so a tile showing lit and unlit at once does not count as lit.
    static bool tile_lit(int tile) {
        const std::string t = "t" + std::to_string(tile);
        return test::object_named(t + "l")->active_self() && !test::object_named(t + "u")->active_self();
    }

    flow_test::Rig rig;
};

using SongMenu = flow_test::RecordTest;

TEST_F(SongMenu, EveryMemberPlaysItsSongSetsAndSavesItsFlagAndLightsItsTile) {
    for (const Member& m : members) {
        SCOPED_TRACE(m.type);
        // The listened flags are static, so without this a flag set by one member would still be
        // set for the next and light its tile too early.
        flow_test::record_at_process_start.restore();
        Menu menu;
        ASSERT_TRUE(menu.start({{"a", m.type}}));
        EXPECT_FALSE(Menu::tile_lit(5));
        EXPECT_FALSE(Menu::tile_lit(6));
        menu.press(0);
        EXPECT_TRUE(Menu::song("a").is_playing());
        // Checks both flags against the same row: the right one must be set and the other left
        // alone. For PlaySong_Halvstrom, song 2 must be true and song 1 false.
        EXPECT_EQ(Score_Mgr::listen_song_2_completed, m.song_2);
        EXPECT_EQ(Score_Mgr::listen_song_1_completed, !m.song_2);
        const char* key = m.song_2 ? "listen_song_2_completed" : "listen_song_1_completed";
        EXPECT_EQ(menu.rig.store().get(key), 1);
        const std::vector<std::string>& calls = menu.rig.store_calls();
        // Has to stop the test when it fails: with fewer than two calls the index size() - 2 would
        // wrap around.
        ASSERT_GE(calls.size(), 2u);
        // The order matters as well as the content: the value is set first and the save is the
        // very last call, so the save covers it.
        EXPECT_EQ(calls[calls.size() - 2], std::string("set ") + key + "=1");
        EXPECT_EQ(calls.back(), "save");
        EXPECT_EQ(Menu::tile_lit(6), m.song_2);
        EXPECT_EQ(Menu::tile_lit(5), !m.song_2);
        // The play operation is the member's own, by name.
        const rt::TypeInfo* type = rt::TypeRegistry::instance().find(m.type);
        ASSERT_NE(type, nullptr);
        EXPECT_NE(type->operation(m.play), nullptr);
    }
}

TEST_F(SongMenu, ASecondPressStopsTheSongAndStillCountsAsListening) {
    Menu menu;
    ASSERT_TRUE(menu.start({{"a", "PlaySong_Halvstrom"}}));
    menu.press(0);
    ASSERT_TRUE(Menu::song("a").is_playing());
    // Cleared by hand so that the second press has to set it again; otherwise the value left by
    // the first press would satisfy the check.
    Score_Mgr::listen_song_2_completed = false;
    const size_t calls_before = menu.rig.store_calls().size();
    menu.press(0);
    EXPECT_FALSE(Menu::song("a").is_playing());
    EXPECT_TRUE(Score_Mgr::listen_song_2_completed);
    EXPECT_EQ(menu.rig.store_calls().size(), calls_before + 2) << "set and save again";
    EXPECT_TRUE(Menu::tile_lit(6));
    // The idle look is checked a frame after the press has ended, because the button follows its
    // song from frame to frame.
    menu.rig.frames(1);
    EXPECT_TRUE(Menu::idle("a"));
}

TEST_F(SongMenu, OnlyOneSongPlaysAndTheOtherButtonTurnsIdle) {
    Menu menu;
    ASSERT_TRUE(menu.start({{"a", "PlaySong_Quell"}, {"b", "PlaySong_Durnok"}}));
    // Plays the same clip as the songs but lacks the tag, so only the tag can decide that it is
    // spared when the songs are stopped.
    test::object_named("other")->get<rt::AudioSource>()->play();
    menu.press(0);
    ASSERT_TRUE(Menu::song("a").is_playing());
    EXPECT_TRUE(Menu::lit("a"));
    menu.press(1);
    EXPECT_FALSE(Menu::song("a").is_playing()) << "stopped through the song manager";
    EXPECT_TRUE(Menu::song("b").is_playing());
    EXPECT_TRUE(test::object_named("other")->get<rt::AudioSource>()->is_playing()) << "not tagged song";
    EXPECT_TRUE(Menu::idle("a"));
    EXPECT_TRUE(Menu::lit("b"));
}

TEST_F(SongMenu, TheButtonStaysLitWhileItsSongPlaysAndTurnsIdleWhenItEnds) {
    Menu menu;
    ASSERT_TRUE(menu.start({{"a", "PlaySong_Ulgrim"}}));
    // Hovering alone, before any press, must already give the lit look and the credits.
    menu.aim(Menu::place(0));
    menu.rig.frames(1);
    EXPECT_TRUE(Menu::lit("a"));
    EXPECT_TRUE(Menu::credits("a"));
    // Done by hand instead of through press, which would turn the pointer away in its last frame;
    // here it has to stay on the button while the song starts.
    menu.rig.engine().vr().scripted()->set_button(rt::Hand::right, rt::Button::trigger, true);
    menu.rig.frames(1);
    menu.rig.engine().vr().scripted()->set_button(rt::Hand::right, rt::Button::trigger, false);
    ASSERT_TRUE(Menu::song("a").is_playing());
    // The pointer leaves: out makes the button idle and hides the credits; the next frame its
    // song lights it again, and the credits stay hidden.
    menu.aim(std::nullopt);
    menu.rig.frames(1);
    EXPECT_FALSE(Menu::credits("a"));
    menu.rig.frames(1);
    EXPECT_TRUE(Menu::lit("a"));
    EXPECT_FALSE(Menu::credits("a"));
    // The song is 3 s long and began only a few frames ago, so it is still playing here and is
    // what keeps the button lit, with the pointer away.
    menu.rig.seconds(2);
    EXPECT_TRUE(Menu::lit("a"));
    // The 3 s song ends by itself: idle on the next frame, unless the pointer is on the button.
    menu.aim(Menu::place(0));
    // Brings the wait to more than 3.2 s, past the end of the song. The pointer has returned
    // before that, so the end happens under it.
    menu.rig.seconds(1.2);
    ASSERT_FALSE(Menu::song("a").is_playing());
    EXPECT_TRUE(Menu::lit("a")) << "the pointer is over it: the hover look stays";
    EXPECT_TRUE(Menu::credits("a"));
    // With the song over, nothing lights the button again after the pointer leaves, unlike the
    // first time it left.
    menu.aim(std::nullopt);
    menu.rig.frames(2);
    EXPECT_TRUE(Menu::idle("a"));
    EXPECT_FALSE(Menu::credits("a"));
}

TEST_F(SongMenu, WithoutAnUnlocksPanelThePressStillPlaysAndSaves) {
    Menu menu;
    // The false leaves out the unlocks object and its tiles, so the refresh finds no panel;
    // playing, flag and store must not depend on it.
    ASSERT_TRUE(menu.start({{"a", "PlaySong_Tessarin"}}, false));
    menu.press(0);
    EXPECT_TRUE(Menu::song("a").is_playing());
    EXPECT_TRUE(Score_Mgr::listen_song_1_completed);
    EXPECT_EQ(menu.rig.store().get("listen_song_1_completed"), 1);
}

TEST_F(SongMenu, DisableThenEnableAPressPlaysOrStopsOnce) {
    Menu menu;
    ASSERT_TRUE(menu.start({{"a", "PlaySong_Morvask"}}));
    auto* button = test::object_named("a")->get<SongButton>();
    // If enabling added a second listener without the first being removed, one press would act
    // twice: it would start the song and stop it again.
    button->set_enabled(false);
    button->set_enabled(true);
    menu.press(0);
    EXPECT_TRUE(Menu::song("a").is_playing()) << "played once, not played and stopped";
    // Complements the check above: a press handled twice that ended with the song playing would
    // still show up in the count.
    EXPECT_EQ(Menu::song("a").play_count(), 1u);
}

// The shipped home scene: the seven songs' buttons arrive with the song scenes, each with its
// own song.
TEST(ShippedSongMenu, TheHomeVenueOffersTheSevenSongs) {
    flow_test::Rig rig;
    ASSERT_TRUE(rig.start_real(2));
    // The buttons come with scenes loaded after the home scene, so searching right after the start
    // could find too few.
    rig.seconds(3);
    // Searches by the base type, so it finds each button whatever its own song type is.
    const std::vector<SongButton*> buttons = rt::find_all<SongButton>();
    ASSERT_EQ(buttons.size(), 7u);
    std::vector<std::string> clips;
    for (SongButton* b : buttons) {
        // The references are asserted before they are followed, so an unwired button fails under
        // its type name instead of crashing the run.
        ASSERT_TRUE(b->song) << b->type_name();
        EXPECT_TRUE(b->song->object().compare_tag("song"));
        ASSERT_TRUE(b->song->clip);
        clips.push_back(b->song->clip.name);
        EXPECT_TRUE(b->_songmanager);
        ASSERT_TRUE(b->songcredits);
        EXPECT_FALSE(b->songcredits->active_self());
    }
    // The search promises no order, so the names are sorted to match the alphabetical list below.
    // Comparing whole lists also catches a song used twice: two entries of "song_quell" would push
    // another name out of the seven.
    std::sort(clips.begin(), clips.end());
    EXPECT_EQ(clips, (std::vector<std::string>{"song_durnok", "song_halvstrom", "song_ilveraat", "song_morvask",
                                                "song_quell", "song_tessarin", "song_ulgrim"}));
}

}  // namespace
