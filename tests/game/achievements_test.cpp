// The platform achievements: which milestones each level asks the platform for, and that the
// platform keeps them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/progress/visor_achievements.h"
#include "game/stage/score_level_value.h"
#include "runtime/app/engine.h"
#include "runtime/platform/platform.h"
#include "runtime/storage/key_value_store.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

// Platform services that write down what the game asks of them.
struct PlatformCalls {
    bool initialized = false;
    int initialize_calls = 0;
    std::vector<std::string> unlocks;
};

class RecordingPlatform final : public rt::Platform {
public:
    explicit RecordingPlatform(PlatformCalls& calls) : calls_(calls) {}
    void initialize() override {
        ++calls_.initialize_calls;
        calls_.initialized = true;
    }
    bool initialized() const override { return calls_.initialized; }
    void get_logged_in_user(std::function<void(bool, const rt::PlatformUser&)>) override {}
    void run_pending_callbacks() override {}
    void unlock_achievement(std::string_view name) override { calls_.unlocks.emplace_back(name); }
    std::vector<std::string> unlocked_achievements() const override { return {}; }

private:
    PlatformCalls& calls_;
};

// One object with the achievements, and the level display that calls them.
const char* const scene = R"({"objects": [
    {"id": "achievements", "behaviours": [{"type": "Visor_Achievements"}]},
    {"id": "level", "behaviours": [{"type": "Score_Level_Value", "_visor_achievements": "achievements"}]}]})";

const std::vector<std::string> all_seven = {"level_1_complete",  "level_2_complete",  "level_3_complete",
                                            "level_10_complete", "level_20_complete", "level_30_complete",
                                            "level_100_complete"};

class Achievements : public flow_test::RecordTest {
protected:
    // Starts an engine on the scene with either `platform` or the local backend keeping its
    // achievements in `data_dir`.
    bool start(std::unique_ptr<rt::Platform> platform, const std::filesystem::path& data_dir = {}) {
        content.scene_text(0, "achievements", scene);
        content.write_build_table();
        rt::EngineConfig config;
        config.content_dir = content.dir();
        config.store = rt::make_memory_store();
        config.data_dir = data_dir;
        config.platform = std::move(platform);
        engine.reset();
        engine = std::make_unique<rt::Engine>(std::move(config));
        if (!engine->start(0)) return false;
        engine->frame();
        return true;
    }
    static Visor_Achievements& achievements() {
        return *test::object_named("achievements")->get<Visor_Achievements>();
    }
    test::TempDir temp;
    test::TestContent content{temp.path() / "content"};
    std::unique_ptr<rt::Engine> engine;
};

TEST_F(Achievements, EveryCallAsksForEveryMilestoneTheLevelHasReachedInAscendingOrder) {
    PlatformCalls calls;
    ASSERT_TRUE(start(std::make_unique<RecordingPlatform>(calls)));
    struct Row {
        int32_t level;
        size_t reached;  // how many of the seven, from the first
    };
    for (const Row row : {Row{0, 0}, Row{1, 1}, Row{3, 3}, Row{9, 3}, Row{10, 4}, Row{29, 5}, Row{30, 6},
                          Row{99, 6}, Row{100, 7}, Row{250, 7}}) {
        SCOPED_TRACE(row.level);
        Score_Mgr::level = row.level;
        std::vector<std::string> expected(all_seven.begin(), all_seven.begin() + static_cast<long>(row.reached));
        calls.unlocks.clear();
        achievements().RecordAchievementComplete();
        EXPECT_EQ(calls.unlocks, expected);
        calls.unlocks.clear();
        achievements().RecordAchievementComplete();  // asked again: nothing is remembered here
        EXPECT_EQ(calls.unlocks, expected);
    }
}

TEST_F(Achievements, TheServicesAreStartedOnCreationOnlyWhenNotYetStarted) {
    PlatformCalls fresh;
    ASSERT_TRUE(start(std::make_unique<RecordingPlatform>(fresh)));
    EXPECT_TRUE(fresh.initialized);
    EXPECT_EQ(fresh.initialize_calls, 1);

    PlatformCalls started;
    started.initialized = true;  // the avatar behaviour did it earlier
    ASSERT_TRUE(start(std::make_unique<RecordingPlatform>(started)));
    EXPECT_EQ(started.initialize_calls, 0);
}

TEST_F(Achievements, AWonLevelUnlocksItsMilestonesAndThePlatformKeepsThemAcrossRuns) {
    test::TempDir data;
    Score_Mgr::level = 2;
    ASSERT_TRUE(start(nullptr, data.path()));
    EXPECT_TRUE(rt::platform().initialized());
    test::object_named("level")->get<Score_Level_Value>()->level_increase();
    EXPECT_EQ(Score_Mgr::level, 3);
    const std::vector<std::string> first_three(all_seven.begin(), all_seven.begin() + 3);
    EXPECT_EQ(rt::platform().unlocked_achievements(), first_three);

    Score_Mgr::level = 0;
    ASSERT_TRUE(start(nullptr, data.path()));  // a new run of the game
    EXPECT_EQ(rt::platform().unlocked_achievements(), first_three);
    achievements().RecordAchievementComplete();  // level 0 asks for nothing and takes nothing away
    EXPECT_EQ(rt::platform().unlocked_achievements(), first_three);
    engine.reset();  // closes the achievements file before its folder goes
}

}  // namespace
