// The shipped stage (build index 5) read from where the player stands: every text in view,
// uncovered and clear of the others whenever it shows, also as the full table's features light
// up and multiball runs; the loss messages gone with the next attempt, the list of targets on a
// board of its own that reads lit and unlit, tips on a panel that leaves the table in view, and
// a HOME button in view that lights up like the menu's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/hit_reaction.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/renderer.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/game/flow_fixture.h"
#include "tests/game/stage_view.h"

namespace {

using flow_test::Rig;
using stage_view::Rect;
using stage_view::View;

using StageReadability = flow_test::RecordTest;

constexpr int stage_1 = 5;

rt::SceneObject& must_find(const std::string& name) {
    rt::SceneObject* o = test::object_named(name);
    if (!o) throw std::runtime_error("the stage has no object '" + name + "'");
    return *o;
}

// The object called `name` under `root`.
rt::SceneObject& must_find_under(const rt::SceneObject& root, const std::string& name) {
    rt::SceneObject* found = nullptr;
    rt::world().for_each_object([&](rt::SceneObject& o) {
        if (!found && !o.destroyed() && o.name() == name && stage_view::under(o, root)) found = &o;
    });
    if (!found) throw std::runtime_error(root.name() + " has no '" + name + "'");
    return *found;
}

void set_text(const std::string& object, const std::string& text) {
    must_find(object).get<rt::TextLabel>()->text = text;
}

// Puts the ball somewhere, at rest.
void place_ball(rt::Vec3 where) {
    rt::SceneObject& ball = must_find("Pinball");
    rt::RigidBody& body = *ball.get<rt::RigidBody>();
    body.set_velocity({});
    body.set_kinematic(true);
    ball.set_world_position(where);
    body.set_kinematic(false);
}

void lose_in_reset_zone(Rig& rig) {
    place_ball(must_find("Reset Zone").world_position());
    rig.frames(2);
}

void lose_by_time_out(Rig& rig) {
    Score_Mgr::play_time = 1;
    ASSERT_TRUE(rig.run_until([] { return must_find("Loose").active_self(); }, 300));
}

void relaunch(Rig& rig) {
    ASSERT_TRUE(rig.run_until([] { return !must_find("Loose").active_self(); }, 300));
}

// --- Every text, whenever it shows ---

// A label shown now: its object, its text and where its letters land.
struct Shown {
    const rt::SceneObject* object;
    std::string text;
    std::vector<rt::Vec3> points;
    Rect rect;
};

std::vector<Shown> shown_labels(const View& view) {
    std::vector<Shown> out;
    rt::world().for_each_object([&](const rt::SceneObject& o) {
        if (o.destroyed() || !o.active_in_hierarchy()) return;
        const auto* label = o.get<rt::TextLabel>();
        if (!label || label->text.empty() || label->color.a <= 0) return;
        Shown s{&o, label->text, view.label_points(o, label->text), {}};
        s.rect = view.screen_rect(s.points);
        out.push_back(std::move(s));
    });
    return out;
}

// The counters at the widest values a run reaches: three-digit time and level, two-digit takes.
void widest_counters() {
    set_text("Level Timer", "100");
    set_text("Lit Count", "13");
    set_text("take", "99");
    set_text("level_value", "100");
}

// Every text shown right now lies in the view, nothing opaque stands between the eye and any
// corner of it, and no two of them cover each other.
void expect_every_shown_text_readable(const std::string& moment) {
    SCOPED_TRACE(moment);
    View view;
    view.look();
    const std::vector<Shown> shown = shown_labels(view);
    EXPECT_FALSE(shown.empty());
    const rt::SceneObject& skill_shot = must_find("Skill Shot");
    for (const Shown& s : shown) {
        const std::string what = s.object->name() + " \"" + s.text + "\"";
        EXPECT_TRUE(s.rect.in_view()) << what << " leaves the view: " << stage_view::describe(s.rect);
        // The skill-shot box lays out its own number against its own target; it only has to
        // stay clear of the other texts.
        if (stage_view::under(*s.object, skill_shot)) continue;
        for (const rt::Vec3& p : s.points)
            if (const rt::SceneObject* b = view.blocker(p, s.object)) {
                ADD_FAILURE() << what << " is covered by " << b->name();
                break;
            }
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].rect.overlaps(shown[j].rect, 2))
                << shown[i].object->name() << " \"" << shown[i].text << "\" " << stage_view::describe(shown[i].rect)
                << " overlaps " << shown[j].object->name() << " \"" << shown[j].text << "\" "
                << stage_view::describe(shown[j].rect);
}

// The same with the name of each target popping up as on its first hit, one after the other.
void expect_readable_with_every_pop_up(const std::string& moment) {
    for (const char* name : {"P A", "MONITOR", "AMP", "BASS", "DRUMS", "GUITAR", "MERCH", "SOUND", "SIGN"}) {
        set_text("object_hit", name);
        expect_every_shown_text_readable(moment + (moment.empty() ? "" : ", ") + "the pop-up " + name);
    }
    set_text("object_hit", "");
}

TEST_F(StageReadability, EveryTextIsInViewUncoveredAndClearOfTheOthersWheneverItShows) {
    Score_Mgr::free_time = 50;  // banked by a win: the bonus blinks while the first tip shows
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.frames(3);
    widest_counters();
    set_text("bonus_time", "+50");
    expect_every_shown_text_readable("the first tip, with banked time");

    rig.seconds(2.5);
    widest_counters();
    expect_every_shown_text_readable("waiting for the first strike");
    // The name of each target as it pops up on its first hit.
    expect_readable_with_every_pop_up("");

    lose_in_reset_zone(rig);
    ASSERT_TRUE(must_find("msg_resetzone").active_in_hierarchy());
    widest_counters();
    expect_every_shown_text_readable("a ball lost behind the player");
    relaunch(rig);
    rig.frames(2);
    widest_counters();
    expect_every_shown_text_readable("the second tip");

    rig.seconds(2.5);
    Score_Mgr::play_time = 4;  // the ball left alone to the last seconds
    rig.seconds(1.1);
    ASSERT_TRUE(must_find("hittheball").active_in_hierarchy());
    widest_counters();
    expect_every_shown_text_readable("the hit-the-ball prompt");
    lose_by_time_out(rig);
    ASSERT_TRUE(must_find("msg_outoftime").active_in_hierarchy());
    widest_counters();
    expect_every_shown_text_readable("out of time");
    relaunch(rig);
    rig.frames(2);
    widest_counters();
    expect_every_shown_text_readable("the third tip");

    rig.seconds(2.5);
    lose_in_reset_zone(rig);
    relaunch(rig);
    rig.frames(2);
    widest_counters();
    expect_every_shown_text_readable("the fourth tip");

    rig.seconds(2.5);
    Gameplay_Level_1& c = *must_find("Gameplay").get<Gameplay_Level_1>();
    c.pa_l = c.pa_r = c.monitor_l = c.monitor_r = c.amp_l = c.amp_r = true;
    c.musician_l = c.musician_m = c.musician_r = c.merch_table = c.merch_sign_l = c.sound_table = c.sound_sign_1 = true;
    c.check_if_game_win();
    rig.frames(2);
    ASSERT_TRUE(must_find("Win").active_in_hierarchy());
    widest_counters();
    set_text("win_level", "100");
    expect_every_shown_text_readable("a won level");
}

// --- The full table in play ---

// The physics reports the main ball striking `target`: each behaviour on it hears the hit.
void hit(const std::string& target) {
    rt::Collision c;
    c.collider = must_find("Pinball").get<rt::Collider>();
    c.own_collider = must_find(target).get<rt::Collider>();
    for (const auto& part : must_find(target).parts())
        if (rt::Behaviour* b = rt::as_behaviour(*part)) b->on_collision(c);
}

// ... the main ball entering the trigger `trigger`.
void enter(const std::string& trigger) {
    rt::Collider& ball = *must_find("Pinball").get<rt::Collider>();
    for (const auto& part : must_find(trigger).parts())
        if (rt::Behaviour* b = rt::as_behaviour(*part)) b->on_trigger_enter(ball);
}

// Stage 1's features lit one after the other, as a good first attempt lights them: the texts
// they show (the lit ramps, the fans gone wild, multiball lit and running with its ball count,
// the bonuses, the metal letters) keep clear of each other and of everything else.
TEST_F(StageReadability, EveryTextOfTheFullTableStaysReadableAsItsFeaturesLightUp) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);
    widest_counters();

    for (const char* target : {"Ramp Left Target 1", "Ramp Left Target 2", "Ramp Right Target 1", "Ramp Right Target 2",
                               "Fan Target 1", "Fan Target 2"})
        hit(target);
    rig.frames(2);
    ASSERT_TRUE(must_find("Ramp Left Lit").active_in_hierarchy());
    ASSERT_TRUE(must_find("Ramp Right Lit").active_in_hierarchy());
    ASSERT_TRUE(must_find("Fan Mission Light").active_in_hierarchy());
    ASSERT_TRUE(must_find("Multiball Lit").active_in_hierarchy());
    expect_readable_with_every_pop_up("both ramps and the fans made, multiball lit");

    for (const char* fan : {"Fan 1", "Fan 2", "Fan 3", "Fan 4"}) hit(fan);
    hit("Skill Shot Target");
    rig.frames(2);
    for (const char* bonus : {"fan_1_bonus", "fan_2_bonus", "fan_3_bonus", "fan_4_bonus", "skillshot_bonus"}) {
        ASSERT_TRUE(must_find(bonus).active_in_hierarchy()) << bonus;
        set_text(bonus, "+10");
    }
    expect_every_shown_text_readable("the fans' and the skill shot's bonus time");

    enter("Lock 1 Trigger");
    rig.frames(2);
    expect_every_shown_text_readable("a lock made");
    enter("Lock 2 Trigger");
    rig.frames(2);
    ASSERT_TRUE(must_find("Extra Balls").active_in_hierarchy());
    ASSERT_EQ(Score_Mgr::balls_in_play, 3);
    expect_readable_with_every_pop_up("multiball with three balls");

    for (const char* letter : {"Metal M", "Metal E", "Metal T", "Metal A", "Metal L"}) {
        hit(letter);
        rig.frames(1);
        expect_every_shown_text_readable(std::string("lit up to ") + letter);
    }
    EXPECT_TRUE(must_find("Metal Open").active_in_hierarchy());
}

// --- The loss messages ---

TEST_F(StageReadability, ALossMessageShowsWhileTheLoseSequenceRunsAndIsGoneWithTheNextAttempt) {
    struct Case {
        const char* what;
        void (*lose)(Rig&);
        const char* message;
    };
    const Case cases[] = {
        {"a ball lost behind the player", lose_in_reset_zone, "msg_resetzone"},
        {"out of time", lose_by_time_out, "msg_outoftime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_TRUE(rig.start_real(stage_1));
        rig.seconds(2.5);
        c.lose(rig);
        EXPECT_TRUE(must_find(c.message).active_in_hierarchy());
        rig.seconds(2.5);
        EXPECT_TRUE(must_find(c.message).active_in_hierarchy()) << "shown through the lose sequence";
        relaunch(rig);
        EXPECT_FALSE(must_find(c.message).active_in_hierarchy()) << "gone as the ball is relaunched";
        rig.seconds(10);
        EXPECT_FALSE(must_find("msg_resetzone").active_in_hierarchy());
        EXPECT_FALSE(must_find("msg_outoftime").active_in_hierarchy());
    }
}

// --- What stands in front of the table ---

// What the player must see to play: the pinball at its start point, the thirteen targets, the
// start bumpers, the skill-shot target and the mirror ball.
std::vector<const rt::SceneObject*> table_pieces() {
    std::vector<const rt::SceneObject*> out{&must_find("Pinball"), &must_find("Start Bumper Low"),
                                            &must_find("Start Bumper High"), &must_find("Skill Shot Target"),
                                            &must_find("Mirror Ball")};
    for (const Hit_Reaction* target : rt::world().find_all<Hit_Reaction>()) out.push_back(target->unlit.get());
    return out;
}

// `thing` (with what hangs under it) hides no point of the table that the eye sees without it.
void expect_covers_nothing_of_the_table(const rt::SceneObject& thing) {
    View view;
    view.look();
    for (const rt::SceneObject* piece : table_pieces()) {
        ASSERT_NE(piece, nullptr);
        for (const rt::Vec3& p : view.mesh_points(*piece)) {
            if (view.blocker(p, piece, &thing)) continue;  // hidden anyway
            if (const rt::SceneObject* b = view.blocker(p, piece); b && stage_view::under(*b, thing)) {
                ADD_FAILURE() << thing.name() << " hides " << piece->name() << " behind " << b->name() << " at "
                              << stage_view::describe(view.screen_rect({p}));
                break;
            }
        }
    }
}

// --- The board of targets ---

// The thirteen names on the board, in the order of Liteup_Text_Reset's fields.
std::vector<const rt::SceneObject*> board_labels() {
    std::vector<const rt::SceneObject*> out;
    for (const char* id : {"board_pa_l", "board_pa_r", "board_monitor_l", "board_monitor_r", "board_amp_l",
                           "board_amp_r", "board_musician_l", "board_musician_m", "board_musician_r",
                           "board_merch_table", "board_merch_sign_l", "board_sound_table", "board_sound_sign_1"})
        out.push_back(&must_find(id));
    return out;
}

// Relative luminance of a colour as shown, 0 to 1 per channel (the sRGB curve of WCAG).
double luminance(double r, double g, double b) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
double contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

// The head camera's view drawn headless, to read the colours the player sees.
class Picture {
public:
    Picture() : context_(stage_view::view_width, stage_view::view_height) {}
    bool ok() const { return context_.ok(); }
    const std::string& error() const { return context_.error(); }
    void draw() {
        if (!renderer_) renderer_ = std::make_unique<rt::SceneRenderer>();
        context_.bind();
        renderer_->draw(rt::world(), stage_view::view_width, stage_view::view_height);
        renderer_->read_pixels(stage_view::view_width, stage_view::view_height, pixels_);
    }
    // The median luminance of the pixels inside `r`; -1 when it holds none.
    double median_luminance(const Rect& r) const {
        std::vector<double> ls;
        const int w = stage_view::view_width, h = stage_view::view_height;
        for (int y = std::max(0, static_cast<int>(r.y0)); y < std::min(h, static_cast<int>(r.y1)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x0)); x < std::min(w, static_cast<int>(r.x1)); ++x) {
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
                ls.push_back(luminance(pixels_[i] / 255.0, pixels_[i + 1] / 255.0, pixels_[i + 2] / 255.0));
            }
        if (ls.empty()) return -1;
        std::nth_element(ls.begin(), ls.begin() + static_cast<std::ptrdiff_t>(ls.size() / 2), ls.end());
        return ls[ls.size() / 2];
    }

private:
    rt::HeadlessContext context_;
    std::unique_ptr<rt::SceneRenderer> renderer_;
    std::vector<uint8_t> pixels_;
};

// The board behind a name as drawn: a band just under its letters, clear of the next line.
Rect band_under(const Rect& letters) {
    const float h = letters.y1 - letters.y0;
    return {letters.x0, letters.y1 + h * 0.25f, letters.x1, letters.y1 + h * 0.6f};
}

TEST_F(StageReadability, TheTargetsAreListedInWordsOnABoardOfTheirOwnThatReadsLitAndUnlit) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);
    const rt::SceneObject& board = must_find("Scoreboard");
    const rt::SceneObject& panel = must_find_under(board, "Board Panel");
    View view;
    view.look();
    EXPECT_TRUE(view.screen_rect(view.mesh_points(panel)).in_view()) << "the whole board is in view";

    for (const rt::SceneObject* o : board_labels()) {
        const std::string text = o->get<rt::TextLabel>()->text;
        SCOPED_TRACE(text);
        EXPECT_TRUE(stage_view::under(*o, board));
        // Whole words, no name spelt out letter by letter ("P A L").
        std::istringstream words(text);
        for (std::string word; words >> word;) EXPECT_GE(word.size(), 2u) << "a single letter in \"" << text << "\"";
        // The board stands right behind every name.
        const std::vector<rt::Vec3> points = view.label_points(*o, text);
        ASSERT_FALSE(points.empty());
        const rt::Vec3 centre = points.back();
        const rt::SceneObject* b = view.blocker(centre + rt::normalize(centre - view.eye()) * 0.05f, o);
        EXPECT_TRUE(b && stage_view::under(*b, board)) << "behind it: " << (b ? b->name() : "nothing");
    }
    expect_covers_nothing_of_the_table(board);

    // Lit names turn white (Liteup_Text), unlit ones grey (the scene, then Liteup_Text_Reset):
    // both must stand out from the board as drawn.
    Picture picture;
    ASSERT_TRUE(picture.ok()) << picture.error();
    auto expect_readable = [&](const std::string& state) {
        SCOPED_TRACE(state);
        picture.draw();
        View now;
        now.look();
        for (const rt::SceneObject* o : board_labels()) {
            const rt::TextLabel& label = *o->get<rt::TextLabel>();
            const double ground = picture.median_luminance(band_under(now.screen_rect(now.label_points(*o, label.text))));
            const double letters = luminance(label.color.r, label.color.g, label.color.b);
            EXPECT_GE(contrast(letters, ground), 3.0) << label.text << ": letters " << letters << " on " << ground;
        }
    };
    expect_readable("all unlit at the start");
    const std::vector<Hit_Reaction*> targets = rt::world().find_all<Hit_Reaction>();
    ASSERT_EQ(targets.size(), 13u);
    for (size_t i = 0; i < targets.size(); i += 2) targets[i]->lit->set_active(true);  // every other one lit
    int white = 0;
    for (const rt::SceneObject* o : board_labels()) white += o->get<rt::TextLabel>()->color == rt::Color::white();
    EXPECT_EQ(white, 7);
    expect_readable("seven lit");
    lose_in_reset_zone(rig);
    expect_readable("greyed out again after a loss");
}

// --- Tips ---

TEST_F(StageReadability, EachTipShowsOnAPanelThatLeavesTheBallAndTheTargetsInView) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    const rt::SceneObject& panel = must_find("Tip Panel");
    for (int tip = 1; tip <= 4; ++tip) {
        SCOPED_TRACE("tip " + std::to_string(tip));
        if (tip > 1) {
            lose_in_reset_zone(rig);
            relaunch(rig);
        }
        rig.frames(3);
        const rt::SceneObject& shown = must_find("tip_" + std::to_string(tip));
        ASSERT_TRUE(shown.active_in_hierarchy());
        EXPECT_TRUE(stage_view::under(shown, panel));
        ASSERT_TRUE(panel.active_in_hierarchy());
        expect_covers_nothing_of_the_table(panel);
        rig.seconds(2.5);
        EXPECT_FALSE(panel.active_in_hierarchy()) << "the panel goes with the tip";
    }
}

// --- The way home ---

TEST_F(StageReadability, TheHomeButtonIsInViewBesideTheTableAndLightsUpLikeTheMenuButtons) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);
    const rt::SceneObject& button = must_find("Home Button");
    const rt::SceneObject& plate = must_find_under(button, "Plate");
    const rt::SceneObject& glow = must_find_under(button, "Hover Glow");
    const rt::TextLabel& caption = *must_find_under(button, "Caption").get<rt::TextLabel>();
    View view;
    view.look();
    EXPECT_TRUE(view.screen_rect(view.mesh_points(plate)).in_view());
    for (const rt::Vec3& p : view.mesh_points(plate))
        if (const rt::SceneObject* b = view.blocker(p, &button)) {
            ADD_FAILURE() << "the button is behind " << b->name();
            break;
        }
    expect_covers_nothing_of_the_table(button);

    auto plate_glow = [&] {
        const rt::Color e = plate.get<rt::Renderer>()->materials[0]->emission;
        return e.r + e.g + e.b;
    };
    EXPECT_FALSE(glow.active_in_hierarchy());
    EXPECT_EQ(caption.color, rt::Color::red());
    const float glow_at_rest = plate_glow();
    const uint32_t sounds = button.get<rt::AudioSource>()->play_count();

    rt::ScriptedVr& input = *rig.engine().vr().scripted();
    const rt::Vec3 head = must_find("Head Camera").world_position();
    auto aim = [&](rt::Vec3 at) {
        input.set_pose(rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking({head, rt::look_rotation(at - head)})));
        rig.frames(2);
    };
    aim(button.world_position());
    EXPECT_TRUE(glow.active_in_hierarchy()) << "the hover glow shows";
    EXPECT_GT(plate_glow(), glow_at_rest + 0.5f) << "the plate lights up";
    EXPECT_EQ(caption.color, rt::Color::white());
    EXPECT_EQ(button.get<rt::AudioSource>()->play_count(), sounds + 1);
    aim(head + rt::Vec3{0, 1, 0});
    EXPECT_FALSE(glow.active_in_hierarchy());
    EXPECT_FLOAT_EQ(plate_glow(), glow_at_rest);
    EXPECT_EQ(caption.color, rt::Color::red());
}

}  // namespace
