// Timed sequences and scheduled calls: when they resume, who owns them, what ends them.
#include <gtest/gtest.h>

#include "runtime/sequence/call_scheduler.h"
#include "tests/runtime/probe.h"
#include "tests/support/test_engine.h"

using test::journal;
using test::journal_of;
using test::Probe;

namespace {

uint64_t frame() { return rt::time().frame_count(); }

// The wait and the tag are taken by value because the coroutine goes on after the call has
// returned; a reference to a temporary tag would dangle at the second note.
rt::Sequence wait_then_note(Probe& self, rt::Wait wait, std::string tag) {
    self.note(tag + "-begin@" + std::to_string(frame()));
    co_await wait;
    self.note(tag + "-end@" + std::to_string(frame()));
}

// The Probe parameter is unused in the body but ties the routine to a behaviour, which may differ
// from the owner that starts it. The counter is written on every resume, so it must outlive the
// frames that are run.
rt::Sequence forever(Probe& self, int* resumes) {
    (void)self;
    for (;;) {
        co_await rt::next_frame;
        ++*resumes;
    }
}

class Sequences : public ::testing::Test {
protected:
    // Frame 1 is run and the journal emptied here, so tests begin in frame 1 with start and
    // first-frame entries out of the way.
    void SetUp() override {
        journal().clear();
        h.content().scene_text(0, "fixture", R"({"objects": [
            {"id": "a", "behaviours": [{"type": "Probe", "label": "a"}]},
            {"id": "b", "behaviours": [{"type": "Probe", "label": "b"}]}
        ]})");
        ASSERT_TRUE(h.start(0));
        h.frames(1);  // frame 1: starts and first frames
        a = test::object_named("a")->get<Probe>();
        b = test::object_named("b")->get<Probe>();
        journal().clear();
    }
    test::EngineHarness h;
    // Plain pointers into the scene: they dangle once a test has destroyed the object and a frame
    // has ended.
    Probe* a = nullptr;
    Probe* b = nullptr;
};

TEST_F(Sequences, StartRunsUpToTheFirstWaitBeforeTheStarterGoesOn) {
    // The body runs inside start_sequence() up to its co_await, so its first note comes before the
    // starter's.
    a->start_sequence(wait_then_note(*a, rt::Wait{1.0f}, "s"));
    a->note("starter");
    EXPECT_EQ(journal_of(), "a:s-begin@1 a:starter");
}

TEST_F(Sequences, WaitsResumeOnTheRightFrame) {
    // At 90 frames a second, started in frame 1.
    struct Case {
        float seconds;
        // Frame of the resume if the wait began in frame 1: 0.5 s is 45 frames, so 1 + 45 = 46.
        // Zero and negative waits still give up the rest of the current frame and end in frame 2.
        uint64_t end_frame;
    } cases[] = {{0.0f, 2}, {-1.0f, 2}, {1.0f / 90, 2}, {0.5f, 46}, {1.0f, 91}, {2.0f, 181}};
    for (const Case& c : cases) {
        journal().clear();
        h.engine().world();  // same engine; sequences keep their own start frame
        uint64_t start = frame();
        a->start_sequence(wait_then_note(*a, rt::Wait{c.seconds}, "w"));
        // 225 frames, longer than the longest wait, so no sequence runs over into the next case.
        // The second case thus starts in frame 226 and is expected to end in 226 + 2 - 1 = 227.
        h.seconds(2.5);
        std::string expected = "a:w-begin@" + std::to_string(start) + " a:w-end@" +
                               std::to_string(start + c.end_frame - 1);
        EXPECT_EQ(journal_of(), expected) << "wait of " << c.seconds << " s";
    }
}

TEST_F(Sequences, WaitsEndingTogetherResumeInTheOrderTheyBegan) {
    // A coroutine lambda does not copy its captures into the coroutine, so this one has none and
    // takes all it needs as parameters.
    auto note_after = [](Probe& self, float seconds, std::string tag) -> rt::Sequence {
        co_await rt::Wait{seconds};
        self.note(tag);
    };
    a->start_sequence(note_after(*a, 0.5f, "first"));
    b->start_sequence(note_after(*b, 0.2f, "short"));
    b->start_sequence(note_after(*b, 0.5f, "second"));
    a->start_sequence(note_after(*a, 0.5f, "third"));
    // Stopped before any frame has run, in the middle of the queue of equal waits: it must leave
    // no note and not disturb the order of the others.
    a->stop_sequence(b->start_sequence(note_after(*b, 0.5f, "stopped")));
    // 27 frames. The short wait ends after 18 of them; the others are due after 45.
    h.seconds(0.3);
    // 27 + 18 = 45 frames, so this falls due together with the 0.5 s waits and must still resume
    // after them.
    b->start_sequence(note_after(*b, 0.2f, "late"));  // ends with them, began last
    h.seconds(0.3);
    EXPECT_EQ(journal_of(), "b:short a:first b:second a:third b:late");
}

TEST_F(Sequences, MomentsOfTheFrameAreInOrder) {
    // Frame callbacks, then next-frame and time waits, then scheduled calls, then end of frame.
    auto at_end = [](Probe& self) -> rt::Sequence {
        co_await rt::end_of_frame;
        self.note("end-of-frame");
    };
    auto at_next = [](Probe& self) -> rt::Sequence {
        co_await rt::next_frame;
        self.note("next-frame");
    };
    // Asked for between frames: all of it happens in the coming frame.
    a->start_sequence(at_end(*a));
    b->start_sequence(at_next(*b));
    a->schedule(0.0f, &Probe::ping);
    h.frames(1);
    // The end-of-frame sequence was started first and notes last: the moment within the frame
    // decides, not the order of starting.
    EXPECT_EQ(journal_of(), "b:next-frame a:ping a:end-of-frame");

    // Asked for inside a frame callback: the next-frame wait is for the frame after.
    journal().clear();
    a->on_frame_do = [&](Probe& self) {
        self.note("frame");
        // Frame 1 ran in SetUp and frame 2 above, so 3 is the first of the two frames run below.
        if (self.frames != 3) return;
        self.start_sequence(at_next(self));
        self.schedule(0.0f, &Probe::ping);
        self.start_sequence(at_end(self));
    };
    h.frames(2);
    // A zero-delay call made in a frame callback still runs in that frame, whereas the next-frame
    // wait ends one frame later, after that frame's own callback.
    EXPECT_EQ(journal_of(), "a:frame a:ping a:end-of-frame a:frame a:next-frame");
}

TEST_F(Sequences, ConditionsAreTestedOnceAFrameFromTheNextFrameOn) {
    int tests = 0;
    bool open = false;
    // This lambda does capture, and the coroutine reaches the captures through the lambda object,
    // so gate has to stay alive while the sequence waits. As a local of the test body it does.
    auto gate = [&](Probe& self) -> rt::Sequence {
        co_await rt::wait_until([&] {
            ++tests;
            return open;
        });
        self.note("through@" + std::to_string(frame()));
    };
    a->start_sequence(gate(*a));
    // Waiting does not test the condition on the spot, even though the sequence has already
    // reached its co_await.
    EXPECT_EQ(tests, 0);
    h.frames(3);
    // One test in each of frames 2, 3 and 4. It turns true in frame 5, and the count then stays at
    // 4 because a condition that has been met is dropped.
    EXPECT_EQ(tests, 3);
    open = true;
    h.frames(1);
    EXPECT_EQ(journal_of(), "a:through@5");
    h.frames(2);
    EXPECT_EQ(tests, 4);
}

TEST_F(Sequences, TheOwnerDecidesTheirLifeNotTheRoutinesBehaviour) {
    int resumes = 0;
    a->start_sequence(forever(*b, &resumes));  // b's routine, owned by a
    h.frames(2);
    EXPECT_EQ(resumes, 2);

    test::object_named("b")->set_active(false);  // not the owner: goes on
    h.frames(1);
    EXPECT_EQ(resumes, 3);
    a->set_enabled(false);  // disabling the owner alone: goes on
    h.frames(1);
    EXPECT_EQ(resumes, 4);
    test::object_named("a")->set_active(false);  // the owner's object: ends
    h.frames(2);
    EXPECT_EQ(resumes, 4);
    // Shows that the sequence has ended and is not merely paused until its owner's object is
    // active again.
    EXPECT_EQ(rt::sequences().alive_count(), 0);
}

TEST_F(Sequences, StopAllEndsOnlyTheOwnersSequencesEvenFromInsideOne) {
    int mine = 0, theirs = 0;
    a->start_sequence(forever(*a, &mine));
    b->start_sequence(forever(*b, &theirs));
    auto stopper = [](Probe& self) -> rt::Sequence {
        co_await rt::next_frame;
        // The call returns normally and the body runs on to its next co_await, from which it is
        // not resumed.
        self.stop_all_sequences();  // ends itself too, after this suspension
        co_await rt::next_frame;
        self.note("never");
    };
    a->start_sequence(stopper(*a));
    h.frames(3);
    // Waits that end together resume in the order they began, so a's counter gets its turn in
    // frame 2 just before the stopper ends it.
    EXPECT_EQ(mine, 1);  // resumed in frame 2 before the stopper
    EXPECT_EQ(theirs, 3);
    EXPECT_EQ(journal_of(), "");
    EXPECT_EQ(rt::sequences().alive_count(), 1);
}

TEST_F(Sequences, DestroyingTheOwnerOrTheRoutinesBehaviourEndsThem) {
    int owned = 0, foreign = 0;
    a->start_sequence(forever(*a, &owned));
    a->start_sequence(forever(*b, &foreign));  // runs b's routine: must not outlive b
    // Called between frames, so b lives through the next one and its routine is resumed once more.
    // The other sequence of a is unaffected and counts both frames.
    rt::destroy(*test::object_named("b"));
    h.frames(2);
    EXPECT_EQ(owned, 2);
    EXPECT_EQ(foreign, 1);  // b is freed at the end of the frame, and its routine with it
    rt::destroy(*test::object_named("a"));
    h.frames(1);
    EXPECT_EQ(rt::sequences().alive_count(), 0);
}

TEST_F(Sequences, ASequenceThatDeactivatesItsObjectReplaysOnTheNextActivation) {
    rt::SceneObject* host = test::object_named("a");
    // Runs on every activation, so each one starts a new sequence. The inner lambda is a temporary
    // and must not capture; the probe goes in as a parameter.
    a->on_enable_do = [](Probe& self) {
        self.start_sequence([](Probe& me) -> rt::Sequence {
            me.note("run");
            co_await rt::Wait{0.1f};
            // Deactivating ends the sequence from within, but not in the middle of a statement:
            // the note after it is still written.
            me.object().set_active(false);
            me.note("after-deactivate");  // the routine goes on to its next wait
        }(self));
    };
    // The object has been active since SetUp, so it must go off and on again for the hook to run.
    host->set_active(false);
    host->set_active(true);
    h.seconds(0.5);
    EXPECT_FALSE(host->active_self());
    host->set_active(true);
    h.seconds(0.5);
    EXPECT_EQ(journal_of("a:run"), "a:run a:run");
    EXPECT_EQ(rt::sequences().alive_count(), 0);
}

TEST_F(Sequences, TimeScaleZeroFreezesWaitsAndPhysics) {
    a->start_sequence(wait_then_note(*a, rt::Wait{0.5f}, "w"));
    int steps_before = a->physics_steps;
    rt::time().set_time_scale(0);
    // The harness still runs frames while game time stands still.
    h.seconds(2);
    EXPECT_EQ(journal_of(), "a:w-begin@1");
    EXPECT_EQ(a->physics_steps, steps_before);
    rt::time().set_time_scale(1);
    h.seconds(1);
    // Compares just the 8 characters before the frame number, which does not matter here.
    EXPECT_EQ(journal_of("a:w-end").substr(0, 8), "a:w-end@");
    // 0.02 s steps: 50 a second.
    EXPECT_EQ(a->physics_steps - steps_before, 50);
}

TEST_F(Sequences, ScheduledCallsByReferenceAndByName) {
    // Picks out the ping lines, since deactivating and destroying objects can journal other
    // entries. Each line is followed by a space, hence the trailing ones in the expected texts.
    auto pings = [] {
        std::string out;
        for (const std::string& line : journal())
            if (line.find(":ping") != std::string::npos) out += line + " ";
        return out;
    };
    // Scheduled first but due last: the due time comes before the order of scheduling. The first
    // 0.3 s covers the two 0.25 s calls, and this one falls in the second.
    a->schedule(0.5f, &Probe::ping);
    a->schedule(0.25f, "ping");
    b->schedule(0.25f, "ping");
    h.seconds(0.3);
    EXPECT_EQ(pings(), "a:ping b:ping ");  // same due time: in order of scheduling
    test::object_named("a")->set_active(false);  // deactivation does not drop a call
    h.seconds(0.3);
    EXPECT_EQ(pings(), "a:ping b:ping a:ping ");

    b->schedule(0.1f, &Probe::ping);
    rt::destroy(*test::object_named("b"));  // destruction does
    h.seconds(0.3);
    // The call is removed from the queue, not left there to be skipped when its time comes.
    EXPECT_EQ(rt::calls().pending_count(), 0u);
    EXPECT_EQ(pings(), "a:ping b:ping a:ping ");
}

TEST_F(Sequences, SchedulingAnUnknownOperationNameWarns) {
    rt::LogCapture log;
    // The name is looked up when scheduling: the warning is there without a frame being run, and
    // nothing is queued.
    a->schedule(0.1f, "no_such_operation");
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "no_such_operation"));
    EXPECT_EQ(rt::calls().pending_count(), 0u);
}

TEST_F(Sequences, StartingOnAnInactiveObjectWarnsAndDoesNothing) {
    test::object_named("b")->set_active(false);
    rt::LogCapture log;
    int resumes = 0;
    // The refusal happens in the call itself: the returned id tests false and the routine passed
    // in is not kept alive.
    rt::SequenceId id = b->start_sequence(forever(*b, &resumes));
    EXPECT_FALSE(id);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "not active"));
    EXPECT_EQ(rt::sequences().alive_count(), 0);
}

}  // namespace
