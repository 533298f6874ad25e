// Stage light banks: the start rule and the chase of the five- and six-row banks, and what a
// disable and a re-enable does to each.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/fx/light_bank.h"
#include "runtime/object/scene_object.h"
#include "tests/support/look_timeline.h"
#include "tests/support/test_engine.h"

namespace {

using test::Timeline;
using test::watch;

// One bank on its own in a scene, on a fresh engine.
struct BankRun {
    // A bank of `rows` rows ("r1" ...), each with a lamp child, and its settings.
    bool start(int rows, bool on_at_start, bool chase, double fps = 10) {
        const std::string type = rows == 5 ? "Light_Bank_5x3" : "Light_Bank_6x3";
        std::string objects = R"({"id": "bank", "behaviours": [{"type": ")" + type + R"(", "on_at_start": )" +
                              (on_at_start ? "true" : "false") + R"(, "chase": )" + (chase ? "true" : "false") +
                              R"(, "chase_speed": 0.1)";
        for (int i = 1; i <= rows; ++i) objects += ", \"row" + std::to_string(i) + "\": \"r" + std::to_string(i) + "\"";
        objects += "}]}";
        for (int i = 1; i <= rows; ++i)
            objects += R"(, {"id": "r)" + std::to_string(i) + R"(", "parent": "bank"}, {"id": "lamp)" +
                       std::to_string(i) + R"(", "parent": "r)" + std::to_string(i) + R"("})";
        rows_ = rows;
        h.content().scene_text(0, "bank", R"({"objects": [)" + objects + "]}");
        if (!h.start(0, fps)) return false;  // 0.1 s frames keep every step exact
        h.frames(1);  // the first frame: every bank has started
        return true;
    }
    // Which rows are lit, as "1.3.." for six rows with rows 1 and 3 lit.
    std::string look() const {
        std::string s;
        for (int i = 1; i <= rows_; ++i) {
            std::string row = "r";
            row += std::to_string(i);
            s += test::object_named(row)->active_self() ? static_cast<char>('0' + i) : '.';
        }
        return s;
    }
    Timeline watch_rows(double seconds) {
        return watch(h, seconds, [this] { return look(); });
    }
    rt::Behaviour& bank() {
        for (const auto& p : test::object_named("bank")->parts())
            if (rt::Behaviour* b = rt::as_behaviour(*p)) return *b;
        throw std::runtime_error("no bank");
    }
    test::EngineHarness h;
    int rows_ = 0;
};

TEST(LightBanks, LitAtStartWithoutAChaseStaysLitForGood) {
    for (int rows : {5, 6}) {
        SCOPED_TRACE(rows);
        BankRun run;
        ASSERT_TRUE(run.start(rows, true, false));
        EXPECT_EQ(run.watch_rows(5), (Timeline{{0, rows == 5 ? "12345" : "123456"}}));
    }
}

TEST(LightBanks, TheChaseLightsRowsInOrderThenDarkensThemInTheSameOrderEveryCycle) {
    BankRun run;
    ASSERT_TRUE(run.start(5, true, true));
    // Lit for the first second, then dark but row 1; one step a tenth of a second; a cycle of
    // 10 steps and the 1 s pause.
    EXPECT_EQ(run.watch_rows(4.2), (Timeline{{0, "12345"},
                                         {1000, "1...."},
                                         {1100, "12..."},
                                         {1200, "123.."},
                                         {1300, "1234."},
                                         {1400, "12345"},
                                         {1500, ".2345"},
                                         {1600, "..345"},
                                         {1700, "...45"},
                                         {1800, "....5"},
                                         {1900, "....."},
                                         {3000, "1...."},
                                         {3100, "12..."},
                                         {3200, "123.."},
                                         {3300, "1234."},
                                         {3400, "12345"},
                                         {3500, ".2345"},
                                         {3600, "..345"},
                                         {3700, "...45"},
                                         {3800, "....5"},
                                         {3900, "....."}}));
}

TEST(LightBanks, ASixRowBankEnabledAgainStartsOverAFiveRowBankStaysAsItWas) {
    struct Case {
        int rows;
        double to_two_rows_lit;  // the six-row bank started its chase when enabled, a frame before start
        Timeline after_enable;
    };
    const Case cases[] = {
        {5, 1.1, {{0, "12..."}}},                                       // left as it was, no chase
        {6, 1.0, {{0, "......"}, {1000, "1....."}, {1100, "12...."}}},  // the start rule, then the chase anew
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        BankRun run;
        ASSERT_TRUE(run.start(c.rows, false, true));
        run.h.seconds(c.to_two_rows_lit);
        ASSERT_EQ(run.look().substr(0, 3), "12.");
        test::object_named("bank")->set_active(false);
        run.h.seconds(0.5);
        EXPECT_EQ(run.look().substr(0, 3), "12.") << "disabled, the bank stands still";
        test::object_named("bank")->set_active(true);
        EXPECT_EQ(run.watch_rows(1.1), c.after_enable);
    }
}

TEST(LightBanks, AChaseStopsWhenOnlyTheBehaviourIsDisabled) {
    BankRun run;
    ASSERT_TRUE(run.start(6, false, true));
    run.h.seconds(1.0);
    run.bank().set_enabled(false);
    EXPECT_EQ(run.watch_rows(2), (Timeline{{0, "12...."}}));
    run.bank().set_enabled(true);
    EXPECT_EQ(run.watch_rows(1.1), (Timeline{{0, "......"}, {1000, "1....."}, {1100, "12...."}}));
}

}  // namespace
