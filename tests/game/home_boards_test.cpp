// The home venue's online boards read from where the player stands: with a full answer of 100
// entries (the longest city names, six-digit values), each board's rows are in view when the
// player turns to it, tall enough to read in a 1280 x 720 view, clear of every prop, and its three
// columns never run into each other. The service is scripted: the layout is what is tested.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/online/scripted_stats.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/game/flow_fixture.h"
#include "tests/game/stage_view.h"

namespace {

using nlohmann::json;
using stage_view::Rect;
using stage_view::View;

constexpr const char* longest_city = "Washington, D.C.";

std::string full_board(int32_t top) {
    json entries = json::array();
    for (int i = 0; i < 100; ++i)
        entries.push_back({{"rank", i + 1},
                           {"player_id", "0000000000000" + std::to_string(100 + i)},
                           {"value", top - i},
                           {"profile", {{"locations", {{{"city", longest_city}, {"country", "US"}}}}}}});
    return json{{"entries", entries}}.dump();
}

class HomeBoards : public flow_test::RecordTest {
protected:
    void SetUp() override {
        flow_test::RecordTest::SetUp();
        auto service = std::make_unique<rt::ScriptedStatsTransport>();
        service->answer = [](const rt::StatsCall& call) {
            using Answer = rt::ScriptedStatsTransport::Answer;
            if (call.path == "/v1/login") return Answer::of(200, R"({"player_id":"0000000000000001","session_ticket":"t"})");
            if (call.path == "/v1/statistics/get") return Answer::of(200, R"({"statistics":[]})");
            if (call.path == "/v1/statistics/update") return Answer::of(200, R"({"statistics":[]})");
            if (call.path == "/v1/leaderboard/around")
                return Answer::of(200, R"({"entries":[{"rank":1,"player_id":"0000000000000001","value":0,
                    "profile":{"locations":[{"city":"Washington, D.C.","country":"US"}]}}]})");
            return Answer::of(200, full_board(call.body.find("headbangs") != std::string::npos ? 999999 : 999));
        };
        rt::EngineConfig config;
        config.content_dir = flow_test::real_content_dir;
        config.store = rt::make_memory_store();
        config.audio_output = rt::AudioOutput::none;
        config.stats.device_id = "home-boards-test";
        config.stats_transport = std::move(service);
        Score_Mgr::level_to_load = 2;
        engine = std::make_unique<rt::Engine>(std::move(config));
        ASSERT_TRUE(engine->start(0)) << engine->error();
        for (int i = 0; i < 30; ++i) engine->frame();  // home is up, every answer is in
    }
    void TearDown() override {
        engine.reset();
        flow_test::RecordTest::TearDown();
    }
    // Turns the head about the vertical by `yaw` degrees (positive to the right) and looks.
    View look(float yaw) {
        const float half = yaw * 3.14159265f / 360;
        rt::vr().scripted()->next.head.rotation = rt::Quat{0, std::sin(half), 0, std::cos(half)};
        engine->frame();
        View view;
        view.look();
        return view;
    }
    std::unique_ptr<rt::Engine> engine;
};

struct Board {
    const char* root;  // object names
    const char* city;
    const char* country;
    const char* value;
    float yaw;  // the player faces it
};

TEST_F(HomeBoards, AFullBoardIsInViewReadableUncoveredAndItsColumnsNeverMeet) {
    for (const Board& b : {Board{"Top 100 Levels", "level_board_city", "level_board_country", "level_board_value", -110},
                           Board{"Top 100 Headbangers", "headbang_board_city", "headbang_board_country",
                                 "headbang_board_value", 110}}) {
        SCOPED_TRACE(b.root);
        const View view = look(b.yaw);
        for (const char* column : {b.city, b.country, b.value}) {
            SCOPED_TRACE(column);
            const rt::SceneObject* o = test::object_named(column);
            ASSERT_NE(o, nullptr);
            const rt::TextLabel& label = *o->get<rt::TextLabel>();
            ASSERT_EQ(std::count(label.text.begin(), label.text.end(), '\n'), 100) << "the answer is in";
            const Rect r = view.screen_rect(view.label_points(*o, label.text));
            EXPECT_TRUE(r.in_view()) << stage_view::describe(r);
            // 25 rows a block (and the empty line after the last): at least 11 pixels a row.
            EXPECT_GE((r.y1 - r.y0) / 25, 11.0f) << stage_view::describe(r);
            for (const rt::Vec3& p : view.label_points(*o, label.text))
                if (const rt::SceneObject* blocker = view.blocker(p, o)) {
                    ADD_FAILURE() << "covered by " << blocker->name();
                    break;
                }
        }
        // Within a block: the longest city ends before the country begins, the country before
        // the widest value, all in the board's own plane (its labels share one line height).
        const rt::SceneObject& city = *test::object_named(b.city);
        const rt::SceneObject& country = *test::object_named(b.country);
        const rt::SceneObject& value = *test::object_named(b.value);
        const float line = city.get<rt::TextLabel>()->line_height;
        ASSERT_GT(line, 0);
        EXPECT_EQ(country.get<rt::TextLabel>()->line_height, line);
        EXPECT_EQ(value.get<rt::TextLabel>()->line_height, line);
        float w = 0;
        int lines = 0;
        const auto width = [&](const char* text) {
            stage_view::font().measure(text, w, lines);
            return w * line;
        };
        const rt::Vec3 along = rt::normalize(city.world_rotation() * rt::Vec3{1, 0, 0});
        const auto at = [&](const rt::SceneObject& o) { return rt::dot(o.world_position(), along); };
        EXPECT_LT(at(city) + width(longest_city), at(country) - width("WW") / 2);
        EXPECT_LT(at(country) + width("WW") / 2, at(value) - width("999999"));
        // The next block starts after this one's values.
        EXPECT_LT(at(value), at(city) + static_cast<float>(city.get<rt::TextLabel>()->wrap_step));
    }
}

// Facing the menu, every text in the view (the menu, the unlocks, the songs, the mirror's name
// and headbang count) has nothing opaque in front of it: the crowd and the props stand clear.
TEST_F(HomeBoards, FacingTheMenuEveryTextInViewIsUncovered) {
    const View view = look(0);
    int seen = 0;
    rt::world().for_each_object([&](const rt::SceneObject& o) {
        if (o.destroyed() || !o.active_in_hierarchy()) return;
        const auto* label = o.get<rt::TextLabel>();
        if (!label || label->text.empty() || label->color.a <= 0) return;
        const std::vector<rt::Vec3> points = view.label_points(o, label->text);
        if (!view.screen_rect(points).in_view()) return;  // the boards beside the player
        ++seen;
        for (const rt::Vec3& p : points)
            if (const rt::SceneObject* blocker = view.blocker(p, &o)) {
                ADD_FAILURE() << o.name() << " \"" << label->text << "\" is covered by " << blocker->name();
                break;
            }
    });
    EXPECT_GT(seen, 20) << "the menu, the unlocks and the songs are in view";
}

TEST_F(HomeBoards, ThePlayersOwnPlaceShowsAboveTheLevelBoard) {
    EXPECT_EQ(test::object_named("you_city")->get<rt::TextLabel>()->text, "Washington, D.C.\n");
    EXPECT_EQ(test::object_named("you_country")->get<rt::TextLabel>()->text, "US\n");
    EXPECT_EQ(test::object_named("you_level")->get<rt::TextLabel>()->text, "0");
    const View view = look(-110);
    for (const char* name : {"you_caption", "you_city", "you_country", "you_level_caption", "you_level"}) {
        const rt::SceneObject* o = test::object_named(name);
        ASSERT_NE(o, nullptr) << name;
        const Rect r = view.screen_rect(view.label_points(*o, o->get<rt::TextLabel>()->text));
        EXPECT_TRUE(r.in_view()) << name << " " << stage_view::describe(r);
    }
}

}  // namespace
