// Cost of resuming timed sequences: time waits, and next-frame waits at growing counts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/fixture.h"
#include "runtime/scene/type_registry.h"

namespace {

int64_t resumes = 0;

// Starts `count` looping sequences when the scene starts.
class BenchSequenceHost : public rt::Behaviour {
public:
    int32_t count = 0;
    bool timed = false;     // 0.1 s waits; otherwise next-frame waits
    bool distinct = false;  // every timed sequence waits a slightly different time

    void on_start() override {
        for (int32_t i = 0; i < count; ++i) {
            const float wait = distinct ? 0.1f + static_cast<float>(i) * 1e-5f : 0.1f;
            start_sequence(timed ? timed_loop(i % 9, wait) : frame_loop());
        }
    }

private:
    // Phases spread the resumes over the nine frames a 0.1 s wait lasts at 90 frames per
    // second, as independent game timers would be.
    rt::Sequence timed_loop(int phase, float wait) {
        co_await rt::Wait{static_cast<float>(phase) / 90.0f};
        for (;;) {
            co_await rt::Wait{wait};
            ++resumes;
        }
    }
    rt::Sequence frame_loop() {
        for (;;) {
            co_await rt::next_frame;
            ++resumes;
        }
    }
};
const rt::Registration<BenchSequenceHost> host_type("BenchSequenceHost", [](auto& t) {
    t.field("count", &BenchSequenceHost::count);
    t.field("timed", &BenchSequenceHost::timed);
    t.field("distinct", &BenchSequenceHost::distinct);
});

nlohmann::json host_scene(int64_t count, bool timed, bool distinct = false) {
    return bench::scene(nlohmann::json::array({{{"id", "host"},
                                                {"behaviours",
                                                 {{{"type", "BenchSequenceHost"},
                                                   {"count", count},
                                                   {"timed", timed},
                                                   {"distinct", distinct}}}}}}));
}

// Frame time over resumes, in seconds (printed with an SI prefix: "45n" is 45 ns).
benchmark::Counter per_resume(int64_t resumed) {
    return benchmark::Counter(static_cast<double>(resumed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TimedWaitResume(benchmark::State& state) {
    const int64_t count = state.range(0);
    bench::Engine e{host_scene(count, true)};
    e.frames(20);  // every sequence is past its phase wait
    if (e.engine().sequences().alive_count() != count) state.SkipWithError("sequences did not start");
    resumes = 0;
    for (auto _ : state) e.engine().frame();
    // Each sequence resumes once every nine frames.
    const int64_t expected = count * state.iterations() / 9;
    if (resumes < expected - count || resumes > expected + count) state.SkipWithError("wrong number of resumes");
    state.SetItemsProcessed(resumes);
    state.counters["time_per_resume"] = per_resume(resumes);
}
BENCHMARK(BM_TimedWaitResume)->Arg(1'000);

// The worst case for time waits: no two end at the same moment, so none share a group.
void BM_TimedWaitResumeDistinctEnds(benchmark::State& state) {
    const int64_t count = state.range(0);
    bench::Engine e{host_scene(count, true, true)};
    e.frames(20);
    if (e.engine().sequences().alive_count() != count) state.SkipWithError("sequences did not start");
    resumes = 0;
    for (auto _ : state) e.engine().frame();
    // Waits of 0.1 to 0.11 s: each sequence resumes every nine or ten frames.
    const int64_t fewest = count * state.iterations() / 10 - count, most = count * state.iterations() / 9 + count;
    if (resumes < fewest || resumes > most) state.SkipWithError("wrong number of resumes");
    state.SetItemsProcessed(resumes);
    state.counters["time_per_resume"] = per_resume(resumes);
}
BENCHMARK(BM_TimedWaitResumeDistinctEnds)->Arg(1'000);

void BM_NextFrameResume(benchmark::State& state) {
    const int64_t count = state.range(0);
    bench::Engine e{host_scene(count, false)};
    e.frames(2);
    if (e.engine().sequences().alive_count() != count) state.SkipWithError("sequences did not start");
    resumes = 0;
    for (auto _ : state) e.engine().frame();
    if (resumes != count * state.iterations()) state.SkipWithError("not every sequence resumed every frame");
    state.SetItemsProcessed(resumes);
    state.SetComplexityN(count);
    state.counters["time_per_resume"] = per_resume(resumes);
}
BENCHMARK(BM_NextFrameResume)->Arg(1'000)->Arg(2'000)->Arg(4'000)->Arg(8'000)->Complexity(benchmark::oN);

}  // namespace
