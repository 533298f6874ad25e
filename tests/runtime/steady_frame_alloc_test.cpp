// Steady frames must not touch the heap: once a scene has warmed up, every-frame and
// physics-step callbacks, running sequences of every wait kind, re-scheduled calls and objects
// switched on and off each frame all run on memory the runtime already holds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "tests/support/test_engine.h"

// --- Heap counting -----------------------------------------------------------------------------
// The whole runtime test binary shares these replacements, so they only count while a test asks
// and otherwise are plain malloc and free (which AddressSanitizer still intercepts).
namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
std::atomic<size_t> first_size{0};  // size of the first counted allocation, for the message

void note_allocation(std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    if (allocations.fetch_add(1, std::memory_order_relaxed) == 0) first_size.store(size, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    note_allocation(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    note_allocation(size);
    const auto a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Counts heap allocations from construction to `count()`.
class AllocationCounter {
public:
    AllocationCounter() {
        allocations = 0;
        first_size = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int64_t count() {
        counting = false;
        return allocations;
    }
};

// --- Scene parts -------------------------------------------------------------------------------
// What each kind of work did, so the test can tell the frames really exercised it.
struct Tally {
    int frames = 0, physics_steps = 0, timed = 0, next_frame = 0, end_of_frame = 0, conditions = 0, calls = 0,
        named_calls = 0, enables = 0, disables = 0, toggled_sequences = 0;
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

const rt::Registration<AllocFrameWork> frame_work_type("AllocFrameWork");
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
                           {"components", {{{"type", "TextLabel"}, {"text", "lamp"}}}},
                           {"behaviours", {{{"type", "AllocToggled"}}}}});
    }
    return {{"objects", objects}};
}

TEST(SteadyFrameAllocation, SteadyFramesDoNotAllocate) {
    test::EngineHarness h;
    h.content().scene(0, "steady", steady_scene());
    ASSERT_TRUE(h.start(0));
    h.frames(30);  // queues and pools reach their working size

    tally = {};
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
