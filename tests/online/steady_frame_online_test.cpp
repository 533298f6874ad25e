// Frames with nothing in flight touch neither the heap nor the network: once the statistics link
// and the boards have their answers, the client's poll costs a test and nothing more. The service
// is riffball-stats as a child process, so its threads never count here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/core/score_mgr.h"
#include "runtime/online/stats_client.h"
#include "tests/online/online_fixture.h"
#include "tests/support/heap/heap_counter.h"

namespace online_test {
namespace {

using nlohmann::json;

json board_scene() {
    json objects = json::array();
    for (const char* id : {"win_city", "win_country", "win_score", "hb_city", "hb_country", "hb_score", "you_city",
                           "you_country", "you_level"})
        objects.push_back({{"id", id}, {"components", {{{"type", "TextLabel"}, {"text", "..."}}}}});
    objects.push_back({{"id", "link"},
                       {"tag", "skyboard"},
                       {"behaviours",
                        {{{"type", "SkyboardLogin"},
                          {"level_value_ui", "you_level"},
                          {"win_city", "win_city"},
                          {"win_country", "win_country"},
                          {"win_score", "win_score"},
                          {"hb_city", "hb_city"},
                          {"hb_country", "hb_country"},
                          {"hb_score", "hb_score"}}}}});
    objects.push_back({{"id", "you"},
                       {"behaviours",
                        {{{"type", "Skyboard_LeaderboardAroundPlayer"},
                          {"win_city", "you_city"},
                          {"win_country", "you_country"},
                          {"win_score", "you_level"}}}}});
    return {{"objects", objects}};
}

TEST(OnlineSteadyFrames, AllocateNothingOnceEveryAnswerIsIn) {
    Score_Mgr::level = 3;
    ChildService service;
    OnlineGame game;
    game.content().scene(0, "boards", board_scene());
    game.point_at(service.url());
    ASSERT_TRUE(game.start(0));
    ASSERT_TRUE(game.settle());
    ASSERT_TRUE(rt::stats().is_logged_in());
    // The answers are in (the board read beside the first update may not hold the player yet).
    ASSERT_NE(label_text("win_score"), "...");
    ASSERT_NE(label_text("hb_score"), "...");
    ASSERT_EQ(label_text("you_level"), "3");
    game.frames(10);

    test::heap::AllocationCounter counter;
    game.frames(300);
    EXPECT_EQ(counter.count(), 0) << "first allocation of " << test::heap::first_size << " bytes";
    Score_Mgr::level = 0;
}

}  // namespace
}  // namespace online_test
