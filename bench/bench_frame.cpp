// Frame cost of every-frame callbacks: one trivial behaviour per object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/fixture.h"
#include "runtime/scene/type_registry.h"

namespace {

int64_t ticks = 0;

class BenchTicker : public rt::Behaviour {
public:
    void on_frame() override { ++ticks; }
};
const rt::Registration<BenchTicker> ticker_type("BenchTicker");

nlohmann::json tickers(int64_t count) {
    nlohmann::json objects = nlohmann::json::array();
    for (int64_t i = 0; i < count; ++i)
        objects.push_back({{"id", "ticker_" + std::to_string(i)}, {"behaviours", {{{"type", "BenchTicker"}}}}});
    return objects;
}

// The fixed cost of a frame with nothing to call, to read the callback numbers against.
void BM_EmptyFrame(benchmark::State& state) {
    bench::Engine e{bench::scene(nlohmann::json::array())};
    e.frames(2);
    for (auto _ : state) e.engine().frame();
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameCallbacks(benchmark::State& state) {
    const int64_t count = state.range(0);
    bench::Engine e{bench::scene(tickers(count))};
    e.frames(2);  // starts have run, the every-frame list is settled
    ticks = 0;
    for (auto _ : state) e.engine().frame();
    if (ticks != count * state.iterations()) state.SkipWithError("not every behaviour got its every-frame call");
    state.SetItemsProcessed(count * state.iterations());
    // Frame time over callbacks, in seconds (printed with an SI prefix: "3.2n" is 3.2 ns).
    state.counters["time_per_callback"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameCallbacks)->Arg(10'000);

}  // namespace
