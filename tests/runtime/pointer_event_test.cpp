// Pointer events and their handlers: subscribing twice, unsubscribing what is not there,
// destroyed listeners, and changes to the handlers while the event is being raised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/log.h"
#include "runtime/pointer/interactive_item.h"
#include "tests/runtime/pointer_listener.h"
#include "tests/support/test_engine.h"

namespace {

using test::journal;
using test::journal_of;
using test::PointerListener;
using Handler = void (PointerListener::*)();

// Raises an item's over and click events directly, with no ray or controller involved, and checks
// which handlers ran and in what order. The fixture loads one host item and three listeners, a, b
// and c, whose handlers write label:event entries to a shared journal. Since the journal outlives
// a raise, it is cleared before each one that is checked. The item pointer is kept for the whole
// test, which holds because no test destroys the host, while listeners are looked up again by id.
class PointerEvents : public ::testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        h.content().scene_text(0, "fixture", R"({"objects": [
            {"id": "host", "components": [{"type": "InteractiveItem"}]},
            {"id": "a", "behaviours": [{"type": "PointerListener", "label": "a"}]},
            {"id": "b", "behaviours": [{"type": "PointerListener", "label": "b"}]},
            {"id": "c", "behaviours": [{"type": "PointerListener", "label": "c"}]}
        ]})");
        ASSERT_TRUE(h.start(0));
        h.frames(1);
        item = test::object_named("host")->get<rt::InteractiveItem>();
        ASSERT_NE(item, nullptr);
    }
    // The result is dereferenced unchecked, so the id must name an object that still has its
    // listener.
    PointerListener& listener(const char* id) { return *test::object_named(id)->get<PointerListener>(); }
    // Raises `over` and returns what ran, clearing the journal.
    std::string raise_over() {
        journal().clear();
        item->over.raise();
        return journal_of();
    }
    test::EngineHarness h;
    rt::InteractiveItem* item = nullptr;
};

// One step of a case: subscribes or unsubscribes the pair of a listener and a handler.
struct Change {
    bool subscribe;
    const char* who;
    Handler handler;
};

// The changes are applied in order, then a raise must journal exactly the text in runs, empty when
// nothing should run.
struct SubscriptionCase {
    const char* what;
    std::vector<Change> changes;
    const char* runs;
};

TEST_F(PointerEvents, HandlersRunOncePerSubscriptionAndUnsubscribingRemovesOne) {
    const Handler over = &PointerListener::HandleOver, other = &PointerListener::other;
    // The order of the entries tells which duplicate was removed. After a, b, a and one removal of
    // a, "a:over b:over" means the last went; removing the first would give "b:over a:over".
    const SubscriptionCase cases[] = {
        {"in the order subscribed, twice runs twice", {{true, "a", over}, {true, "b", over}, {true, "a", over}},
         "a:over b:over a:over"},
        {"one unsubscription removes one subscription", {{true, "a", over}, {true, "a", over}, {false, "a", over}},
         "a:over"},
        {"the latest one goes", {{true, "a", over}, {true, "b", over}, {true, "a", over}, {false, "a", over}},
         "a:over b:over"},
        {"unsubscribing what was never subscribed does nothing", {{false, "a", over}}, ""},
        {"another listener's or another handler's subscription stays",
         {{true, "a", over}, {false, "b", over}, {false, "a", other}}, "a:over"},
        {"two handlers of one listener are separate", {{true, "a", over}, {true, "a", other}, {false, "a", over}},
         "a:other"},
        {"subscribing after unsubscribing everything", {{true, "a", over}, {false, "a", over}, {false, "a", over},
                                                        {true, "c", over}}, "c:over"},
    };
    for (const SubscriptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Change& ch : c.changes) {
            if (ch.subscribe) item->over.subscribe(listener(ch.who), ch.handler);
            else item->over.unsubscribe(listener(ch.who), ch.handler);
        }
        EXPECT_EQ(raise_over(), c.runs);
        // Raising uses up no subscriptions.
        EXPECT_EQ(raise_over(), c.runs) << "raising again runs the same";
        // Leave the event empty for the next case.
        for (const char* who : {"a", "b", "c"})
            for (Handler hd : {over, other})
                for (int i = 0; i < 4; ++i) item->over.unsubscribe(listener(who), hd);
        // No case subscribes the same pair more than twice, so four removals of each are enough.
        // An assertion, because a leftover would spoil the cases that follow.
        ASSERT_EQ(raise_over(), "");
    }
}

TEST_F(PointerEvents, OperationsCanBeNamed) {
    item->click.subscribe(listener("a"), "HandleClick");
    item->click.subscribe(listener("b"), &PointerListener::HandleClick);
    // Subscribed by member pointer and removed by name: both forms must resolve to the same
    // handler, or b would still run below.
    item->click.unsubscribe(listener("b"), "HandleClick");  // the same operation as by reference
    journal().clear();
    item->click.raise();
    EXPECT_EQ(journal_of(), "a:click");

    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    // An unknown name is reported with a warning and subscribes nothing, so the raise below still
    // runs a alone.
    item->click.subscribe(listener("c"), "HandleNothing");
    item->click.unsubscribe(listener("c"), "HandleNothing");
    rt::set_log_to_stderr(true);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "HandleNothing"));
    journal().clear();
    item->click.raise();
    EXPECT_EQ(journal_of(), "a:click");
}

TEST_F(PointerEvents, HandlersOfDestroyedBehavioursAreSkipped) {
    for (const char* who : {"a", "b", "c"}) item->over.subscribe(listener(who), &PointerListener::HandleOver);

    // Destroyed earlier in the frame: still in memory until the frame ends, but skipped.
    rt::destroy(*test::object_named("b"));
    // Nothing unsubscribed b; the raise itself has to notice that the listener is destroyed.
    EXPECT_EQ(raise_over(), "a:over c:over");
    h.frames(1);  // now freed
    // The listener's memory is gone by now, so skipping it must not depend on reading the
    // listener.
    EXPECT_EQ(raise_over(), "a:over c:over");

    // Destroyed by an earlier handler of the same raise.
    listener("a").on_event_do = [](PointerListener&, const std::string&) { rt::destroy(*test::object_named("c")); };
    // c was alive when this raise began, so the check has to be made at each handler's turn, not
    // once at the start.
    EXPECT_EQ(raise_over(), "a:over");
}

TEST_F(PointerEvents, ChangingTheHandlersDuringARaiseIsSafe) {
    for (const char* who : {"a", "b", "c"}) item->over.subscribe(listener(who), &PointerListener::HandleOver);
    // The hook below keeps this reference, which stays good because b is only unsubscribed, never
    // destroyed.
    PointerListener& b = listener("b");
    // a unsubscribes itself and b, and subscribes b's other handler, in the middle of a raise.
    listener("a").on_event_do = [this, &b](PointerListener& self, const std::string&) {
        // Removes the very subscription that is running at this moment.
        item->over.unsubscribe(self, &PointerListener::HandleOver);
        item->over.unsubscribe(b, &PointerListener::HandleOver);
        item->over.subscribe(b, &PointerListener::other);
        // A hundred additions and as many removals make the list grow and shrink under the raise,
        // where an iterator or reference held into a growing vector could dangle. The net effect
        // is nil: b keeps the one subscription made just before.
        for (int i = 0; i < 100; ++i) item->over.subscribe(b, &PointerListener::other);  // the list grows
        for (int i = 0; i < 100; ++i) item->over.unsubscribe(b, &PointerListener::other);
    };
    EXPECT_EQ(raise_over(), "a:over c:over");  // b's unsubscribed handler does not run, nor the new one yet
    // What the first raise left: a is gone, so its hook does not run again, and b's new handler
    // comes after c because it was subscribed later.
    EXPECT_EQ(raise_over(), "c:over b:other");
}

}  // namespace
