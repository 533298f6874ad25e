// Steady frames must not touch the heap: once a scene has warmed up, every-frame and
// physics-step callbacks, running sequences of every wait kind, re-scheduled calls, objects
// switched on and off each frame, the input snapshot with the pointer's ray cast and events, and
// physics steps with contacts, triggers and ray casts all run on memory the runtime already holds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "runtime/audio/audio.h"
#include "runtime/components/timeline_player.h"
#include "runtime/components/video_player.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/particle_effect.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "tests/support/heap/heap_counter.h"
#include "tests/support/test_engine.h"

// Heap counting: the binary links riffball_heap_counter (tests/support/heap/heap_counter.h).
using test::heap::AllocationCounter;
using test::heap::first_size;

namespace {

// --- Scene parts -------------------------------------------------------------------------------
// What each kind of work did, so the test can tell the frames really exercised it.
struct Tally {
    int frames = 0, physics_steps = 0, timed = 0, next_frame = 0, end_of_frame = 0, conditions = 0, calls = 0,
        named_calls = 0, enables = 0, disables = 0, toggled_sequences = 0, sound_restarts = 0, timeline_restarts = 0;
} tally;

class AllocFrameWork : public rt::Behaviour {
public:
    void on_frame() override { ++tally.frames; }
    void on_physics_step() override { ++tally.physics_steps; }
};

// One sequence of each wait kind, all looping.
class AllocSequences : public rt::Behaviour {
public:
    void on_start() override {
        start_sequence(timed());
        start_sequence(each_frame());
        start_sequence(frame_end());
        start_sequence(condition());
    }

private:
    rt::Sequence timed() {
        for (;;) {
            co_await rt::Wait{0.05f};
            ++tally.timed;
        }
    }
    rt::Sequence each_frame() {
        for (;;) {
            co_await rt::next_frame;
            ++tally.next_frame;
        }
    }
    rt::Sequence frame_end() {
        for (;;) {
            co_await rt::end_of_frame;
            ++tally.end_of_frame;
        }
    }
    rt::Sequence condition() {
        for (;;) {
            const uint64_t from = rt::time().frame_count();
            co_await rt::wait_until([from] { return rt::time().frame_count() >= from + 3; });
            ++tally.conditions;
        }
    }
};

// Operations that schedule themselves again each time they run, by reference and by name.
class AllocRescheduler : public rt::Behaviour {
public:
    void on_start() override {
        schedule(0.0f, &AllocRescheduler::tick);
        schedule(0.04f, "tock");
    }
    void tick() {
        ++tally.calls;
        schedule(0.0f, &AllocRescheduler::tick);
    }
    void tock() {
        ++tally.named_calls;
        schedule(0.04f, "tock");
    }
};

// Flips its target's active flag every frame.
class AllocToggler : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> target;
    void on_frame() override {
        if (rt::SceneObject* t = target.get()) t->set_active(!t->active_self());
    }
};

// On the toggled object and its children: each activation starts a fresh sequence, which gets
// to the end of that frame and is ended by the next deactivation in the middle of a time wait.
class AllocToggled : public rt::Behaviour {
public:
    void on_enable() override {
        ++tally.enables;
        start_sequence(pulse());
    }
    void on_disable() override { ++tally.disables; }
    void on_frame() override {}
    void on_physics_step() override {}

private:
    rt::Sequence pulse() {
        co_await rt::end_of_frame;
        ++tally.toggled_sequences;
        co_await rt::Wait{0.5f};
        ++tally.toggled_sequences;  // never: the object is off again by then
    }
};

// Sound and effects: restarts its short clip whenever it ends, plays a one-shot every 10 frames,
// moves the explosion every 5 (it replays when moved) and restarts the timeline every 30.
class AllocSoundAndFx : public rt::Behaviour {
public:
    rt::Ref<rt::AudioSource> source;
    rt::Ref<rt::SceneObject> explosion;
    rt::Ref<rt::TimelinePlayer> timeline;
    void on_frame() override {
        const uint64_t f = rt::time().frame_count();
        if (rt::AudioSource* s = source.get(); s && !s->is_playing()) {
            s->play();
            ++tally.sound_restarts;
        }
        if (f % 10 == 0 && source) rt::audio().play_clip_at_point(source->clip, {0, 1, 0}, 0.5f);
        if (f % 5 == 0 && explosion) explosion->set_world_position({static_cast<float>(f % 3), 0, 2});
        if (rt::TimelinePlayer* t = timeline.get(); t && f % 30 == 0) {
            t->set_time(0);
            t->play();
            ++tally.timeline_restarts;
        }
    }
};

const rt::Registration<AllocFrameWork> frame_work_type("AllocFrameWork");
const rt::Registration<AllocSoundAndFx> sound_and_fx_type("AllocSoundAndFx", [](auto& t) {
    t.field("source", &AllocSoundAndFx::source);
    t.field("explosion", &AllocSoundAndFx::explosion);
    t.field("timeline", &AllocSoundAndFx::timeline);
});
const rt::Registration<AllocSequences> sequences_type("AllocSequences");
const rt::Registration<AllocRescheduler> rescheduler_type("AllocRescheduler",
                                                          [](auto& t) { t.operation("tock", &AllocRescheduler::tock); });
const rt::Registration<AllocToggler> toggler_type("AllocToggler",
                                                  [](auto& t) { t.field("target", &AllocToggler::target); });
const rt::Registration<AllocToggled> toggled_type("AllocToggled");

nlohmann::json steady_scene() {
    using nlohmann::json;
    json objects = json::array();
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        objects.push_back({{"id", "worker_" + n},
                           {"behaviours",
                            {{{"type", "AllocFrameWork"}}, {{"type", "AllocSequences"}}, {{"type", "AllocRescheduler"}}}}});
    }
    objects.push_back({{"id", "switch"}, {"behaviours", {{{"type", "AllocToggler"}, {"target", "blinking"}}}}});
    objects.push_back({{"id", "blinking"}, {"behaviours", {{{"type", "AllocToggled"}}}}});
    for (int i = 0; i < 3; ++i) {
        objects.push_back({{"id", "blinking_child_" + std::to_string(i)},
                           {"parent", "blinking"},
                           {"components",
                            {{{"type", "TextLabel"}, {"text", "lamp"}},
                             {{"type", "AudioSource"}, {"clip", "tick"}, {"play_on_create", true}},
                             {{"type", "ParticleEffect"}, {"duration", 0.05}, {"play_on_create", true}}}},
                           {"behaviours", {{{"type", "AllocToggled"}}}}});
    }
    objects.push_back({{"id", "speakers"},
                       {"components",
                        {{{"type", "AudioSource"}, {"clip", "hum"}, {"loop", true}, {"play_on_create", true}},
                         {{"type", "AudioSource"}, {"id", "ticker"}, {"clip", "tick"}},
                         {{"type", "TimelinePlayer"}, {"id", "show"}, {"duration", 0.2}}}},
                       {"behaviours",
                        {{{"type", "AllocSoundAndFx"}, {"source", "ticker"}, {"explosion", "explosion"}, {"timeline", "show"}}}}});
    objects.push_back({{"id", "explosion"},
                       {"components", {{{"type", "ParticleEffect"}, {"duration", 0.1}, {"replay_on_move", true}}}}});
    objects.push_back({{"id", "smoke"},
                       {"components", {{{"type", "ParticleEffect"}, {"looping", true}, {"play_on_create", true}}}}});
    return {{"objects", objects}};
}

TEST(SteadyFrameAllocation, SteadyFramesDoNotAllocate) {
    test::EngineHarness h;
    h.content().audio_clip("hum", 2);
    h.content().audio_clip("tick", 0.1);
    h.content().scene(0, "steady", steady_scene());
    ASSERT_TRUE(h.start(0));
    h.frames(30);  // queues and pools reach their working size

    tally = {};
    rt::ParticleEffect* explosion = test::object_named("explosion")->get<rt::ParticleEffect>();
    const uint32_t explosions_before = explosion->play_count();
    const uint32_t one_shots_before = rt::audio().one_shots_started();
    constexpr int frames = 100;
    int64_t counted = 0;
    {
        AllocationCounter counter;
        h.frames(frames);
        counted = counter.count();
    }
    EXPECT_EQ(counted, 0) << "heap allocations during " << frames << " steady frames (the first of "
                          << first_size.load() << " bytes)";

    // The frames did do the work they were meant to measure.
    EXPECT_EQ(tally.frames, 20 * frames);
    EXPECT_GE(tally.physics_steps, 20 * 50);  // 0.02 s steps at 90 frames per second
    EXPECT_GE(tally.timed, 20 * 19);
    EXPECT_EQ(tally.next_frame, 20 * frames);
    EXPECT_EQ(tally.end_of_frame, 20 * frames);
    EXPECT_GE(tally.conditions, 20 * 30);
    EXPECT_EQ(tally.calls, 20 * frames);
    EXPECT_GE(tally.named_calls, 20 * 24);
    EXPECT_EQ(tally.enables, 4 * frames / 2);
    EXPECT_EQ(tally.disables, 4 * frames / 2);
    EXPECT_EQ(tally.toggled_sequences, 4 * frames / 2);
    EXPECT_GE(tally.sound_restarts, frames / 10);  // a 0.1 s clip, 9 frames
    EXPECT_EQ(rt::audio().one_shots_started() - one_shots_before, static_cast<uint32_t>(frames / 10));
    EXPECT_EQ(explosion->play_count() - explosions_before, static_cast<uint32_t>(frames / 5));
    EXPECT_GE(tally.timeline_restarts, frames / 30);
    EXPECT_TRUE(test::object_named("smoke")->get<rt::ParticleEffect>()->is_playing());
}

// --- Pointer scene -----------------------------------------------------------------------------
struct PointerTally {
    int overs = 0, outs = 0, downs = 0, clicks = 0;
} pointer_tally;

class AllocPointerListener : public rt::Behaviour {
public:
    void on_create() override {
        if (auto* item = object().get<rt::InteractiveItem>()) {
            item->over.subscribe(*this, &AllocPointerListener::over);
            item->out.subscribe(*this, &AllocPointerListener::out);
            item->down.subscribe(*this, &AllocPointerListener::down);
            item->click.subscribe(*this, &AllocPointerListener::click);
        }
    }
    void over() { ++pointer_tally.overs; }
    void out() { ++pointer_tally.outs; }
    void down() { ++pointer_tally.downs; }
    void click() { ++pointer_tally.clicks; }
};

// Drives the scripted input in a cycle of six frames: onto the left item, press, release (a
// click), onto the right item pressed, off it, release over nothing.
class AllocPointerDriver : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> left, right;
    void on_frame() override {
        rt::ScriptedVr* input = rt::vr().scripted();
        const int step = static_cast<int>(rt::time().frame_count() % 6);
        rt::SceneObject* target = step < 3 ? left.get() : step == 3 ? right.get() : nullptr;
        const rt::Vec3 direction = target ? target->world_position() : rt::Vec3{0, 1, 0};
        input->set_pose(rt::Hand::right, {{}, rt::look_rotation(direction)});
        input->set_button(rt::Hand::right, rt::Button::trigger, step == 1 || step == 3 || step == 4);
    }
};

const rt::Registration<AllocPointerListener> pointer_listener_type("AllocPointerListener");
const rt::Registration<AllocPointerDriver> pointer_driver_type("AllocPointerDriver", [](auto& t) {
    t.field("left", &AllocPointerDriver::left);
    t.field("right", &AllocPointerDriver::right);
});

TEST(SteadyFrameAllocation, InputAndThePointerDoNotAllocate) {
    using nlohmann::json;
    json objects = json::array();
    objects.push_back({{"id", "head"}, {"tag", "MainCamera"}});
    for (const char* id : {"left", "right"}) {
        objects.push_back({{"id", id},
                           {"transform", {{"position", {id[0] == 'l' ? -1 : 1, 0, 4}}}},
                           {"components", {{{"type", "BoxCollider"}}, {{"type", "InteractiveItem"}}}},
                           {"behaviours", {{{"type", "AllocPointerListener"}}}}});
    }
    objects.push_back({{"id", "hand"}, {"components", {{{"type", "PointerLine"}, {"material", "laser"}}}}});
    objects.push_back({{"id", "driver"}, {"behaviours", {{{"type", "AllocPointerDriver"}, {"left", "left"}, {"right", "right"}}}}});
    test::EngineHarness h;
    h.content().material("laser", {{"color", {1, 0, 0, 1}}});
    h.content().scene(0, "pointer", {{"objects", objects}});
    ASSERT_TRUE(h.start(0));
    h.frames(30);

    pointer_tally = {};
    constexpr int frames = 120;
    int64_t counted = 0;
    {
        AllocationCounter counter;
        h.frames(frames);
        counted = counter.count();
    }
    EXPECT_EQ(counted, 0) << "heap allocations during " << frames << " frames of pointing (the first of "
                          << first_size.load() << " bytes)";
    // Every cycle: over and out of both items, a press on each, a click on the left one.
    EXPECT_EQ(pointer_tally.overs, 2 * frames / 6);
    EXPECT_EQ(pointer_tally.outs, 2 * frames / 6);
    EXPECT_EQ(pointer_tally.downs, 2 * frames / 6);
    EXPECT_EQ(pointer_tally.clicks, frames / 6);
}

// --- Physics scene -----------------------------------------------------------------------------
// Balls bouncing on a floor through a trigger zone, one of them continuous, a kinematic paddle
// and a static post moved every frame, a force every step and a ray cast every frame. Bullet's
// memory comes from operator new, so the counter sees it too.
struct PhysicsTally {
    int collisions = 0, entries = 0, stays = 0, ray_hits = 0, steps = 0;
} physics_tally;

class AllocBall : public rt::Behaviour {
public:
    void on_physics_step() override {
        ++physics_tally.steps;
        if (auto* body = object().get<rt::RigidBody>()) body->add_force({0, 0.01f, 0});
    }
    void on_collision(const rt::Collision&) override { ++physics_tally.collisions; }
    void on_trigger_enter(rt::Collider&) override { ++physics_tally.entries; }
    void on_trigger_stay(rt::Collider&) override { ++physics_tally.stays; }
};

// Swings its object along x each frame; casts a ray down through the balls' row.
class AllocSwinger : public rt::Behaviour {
public:
    void on_frame() override {
        const float t = static_cast<float>(rt::time().game_time());
        rt::Vec3 p = object().world_position();
        p.x = 1.5f * std::sin(t);
        object().set_world_position(p);
        rt::RaycastHit hit;
        if (rt::raycast({p.x, 5, 0}, {0, -1, 0}, 10, hit)) ++physics_tally.ray_hits;
    }
};

const rt::Registration<AllocBall> physics_ball_type("AllocBall");
const rt::Registration<AllocSwinger> physics_swinger_type("AllocSwinger");

TEST(SteadyFrameAllocation, PhysicsStepsWithContactsTriggersAndRaysDoNotAllocate) {
    using nlohmann::json;
    json objects = json::array();
    objects.push_back({{"id", "floor"},
                       {"transform", {{"position", {0, -0.5, 0}}}},
                       {"components", {{{"type", "BoxCollider"}, {"size", {10, 1, 10}}, {"bounce", 1}}}}});
    objects.push_back({{"id", "zone"},
                       {"transform", {{"position", {0, 0.5, 0}}}},
                       {"components", {{{"type", "BoxCollider"}, {"size", {10, 0.2, 10}}, {"is_trigger", true}}}}});
    for (int i = 0; i < 4; ++i) {
        objects.push_back({{"id", "ball_" + std::to_string(i)},
                           {"transform", {{"position", {-1.5 + i, 0.8 + 0.3 * i, 0}}}},
                           {"components",
                            {{{"type", "RigidBody"}, {"continuous", i == 0}, {"angular_drag", 0}},
                             {{"type", "SphereCollider"}, {"radius", 0.1}, {"bounce", 1}}}},
                           {"behaviours", {{{"type", "AllocBall"}}}}});
    }
    objects.push_back({{"id", "paddle"},
                       {"transform", {{"position", {0, 0.1, 0.5}}}},
                       {"components",
                        {{{"type", "RigidBody"}, {"is_kinematic", true}}, {{"type", "BoxCollider"}, {"size", {0.3, 0.2, 0.2}}}}},
                       {"behaviours", {{{"type", "AllocSwinger"}}}}});
    objects.push_back({{"id", "post"},
                       {"transform", {{"position", {0, 0.3, -0.5}}}},
                       {"components", {{{"type", "CapsuleCollider"}, {"radius", 0.05}, {"height", 0.6}}}},
                       {"behaviours", {{{"type", "AllocSwinger"}}}}});
    test::EngineHarness h;
    h.content().scene(0, "physics", {{"objects", objects}});
    ASSERT_TRUE(h.start(0));
    h.frames(600);  // several bounces of every ball: Bullet's pools and pair tables have grown

    physics_tally = {};
    constexpr int frames = 300;
    int64_t counted = 0;
    {
        AllocationCounter counter;
        h.frames(frames);
        counted = counter.count();
    }
    EXPECT_EQ(counted, 0) << "heap allocations during " << frames << " frames of physics (the first of "
                          << first_size.load() << " bytes)";
    EXPECT_GE(physics_tally.steps, 4 * 150);
    EXPECT_GE(physics_tally.collisions, 8);  // every ball bounces at least twice
    EXPECT_GE(physics_tally.entries, 8);
    EXPECT_GT(physics_tally.stays, physics_tally.entries);
    EXPECT_GT(physics_tally.ray_hits, frames);  // both swingers, nearly every frame
}

// The counter itself must see allocations, or the test above proves nothing.
TEST(SteadyFrameAllocation, CounterSeesAllocations) {
    AllocationCounter counter;
    // Direct calls, which the compiler may not elide as it may a new-expression.
    void* a = ::operator new(16);
    void* b = ::operator new[](64);
    void* c = ::operator new(64, std::align_val_t{64});
    ::operator delete(a);
    ::operator delete[](b);
    ::operator delete(c, std::align_val_t{64});
    EXPECT_EQ(counter.count(), 3);
}

}  // namespace

// --- Video -----------------------------------------------------------------------------------

TEST(SteadyFrameAllocation, APlayingVideoDoesNotAllocate) {
    test::EngineHarness h;
    h.content().video("clip", test::FixtureVideo{.length = 0.5});
    h.content().scene_text(0, "video", R"({"objects": [{"id": "screen", "components": [
        {"type": "AudioSource"}, {"type": "VideoPlayer", "clip": "clip", "looping": true, "audio_output": "screen"}]}]})");
    ASSERT_TRUE(h.start(0));
    auto* player = test::object_named("screen")->get<rt::VideoPlayer>();
    player->play();
    h.frames(30);
    ASSERT_TRUE(player->is_playing());
    uint64_t before = 0, after = 0;
    player->picture(before);
    constexpr int frames = 120;  // past the clip's end three times
    int64_t counted = 0;
    {
        AllocationCounter counter;
        h.frames(frames);
        counted = counter.count();
    }
    player->picture(after);
    EXPECT_EQ(counted, 0) << "heap allocations during " << frames << " frames of video (the first of "
                          << first_size.load() << " bytes)";
    EXPECT_GE(after - before, 1u) << "the pictures moved on";
    EXPECT_TRUE(player->is_playing());
}
