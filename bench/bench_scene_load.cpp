// Loading a scene file through the real loader: read, parse, build, commit, lifecycle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/fixture.h"
#include "runtime/components/text_label.h"
#include "runtime/scene/type_registry.h"

namespace {

constexpr int object_count = 1'000;

// A typical small game behaviour: a few designer fields, one of them a reference.
class BenchLoadProbe : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> label;
    int32_t points = 0;
    float speed = 1;
    void on_create() override { ++created; }
    inline static int64_t created = 0;
};
const rt::Registration<BenchLoadProbe> probe_type("BenchLoadProbe", [](auto& t) {
    t.field("label", &BenchLoadProbe::label);
    t.field("points", &BenchLoadProbe::points);
    t.field("speed", &BenchLoadProbe::speed);
});

std::string numbered(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);  // appended, not `prefix + ...`: g++ 12 warns falsely on that
    return s;
}

// Groups of ten: a root and nine children, each object with two labels and a probe.
nlohmann::json big_scene() {
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < object_count; ++i) {
        const std::string id = numbered("o", i);
        nlohmann::json o = {
            {"id", id},
            {"name", numbered("Object ", i)},
            {"transform", {{"position", {i % 10, i / 10 % 10, i / 100}}, {"euler", {0, 15 * (i % 24), 0}}}},
            {"components",
             {{{"type", "TextLabel"}, {"id", id + "_title"}, {"text", numbered("Title ", i)},
               {"color", {1, 0.5, 0.25, 1}}},
              {{"type", "TextLabel"}, {"text", std::to_string(i * 100)}, {"color", {1, 1, 1, 1}}}}},
            {"behaviours",
             {{{"type", "BenchLoadProbe"}, {"label", id + "_title"}, {"points", i}, {"speed", 2.5}}}},
        };
        if (i % 10 != 0) o["parent"] = numbered("o", i - i % 10);
        objects.push_back(std::move(o));
    }
    return bench::scene(std::move(objects));
}

bool loaded_whole(bench::Engine& e) { return e.engine().world().object_count() == object_count; }

// Replacing a running copy of the scene: the unload of the old objects is part of the cost.
void BM_SceneReplaceLoad(benchmark::State& state) {
    bench::Engine e{bench::scene(nlohmann::json::array()), big_scene()};
    e.load_now(1);
    e.frames(1);
    BenchLoadProbe::created = 0;
    for (auto _ : state) e.load_now(1);
    if (!loaded_whole(e) || BenchLoadProbe::created != object_count * state.iterations())
        state.SkipWithError("the scene did not load whole");
    state.SetItemsProcessed(object_count * state.iterations());
}
BENCHMARK(BM_SceneReplaceLoad)->Unit(benchmark::kMillisecond);

// Loading over an empty scene: only the new scene's cost.
void BM_SceneLoadFromEmpty(benchmark::State& state) {
    bench::Engine e{bench::scene(nlohmann::json::array()), big_scene()};
    BenchLoadProbe::created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.load_now(0);
        state.ResumeTiming();
        e.load_now(1);
    }
    if (!loaded_whole(e) || BenchLoadProbe::created != object_count * state.iterations())
        state.SkipWithError("the scene did not load whole");
    state.SetItemsProcessed(object_count * state.iterations());
}
BENCHMARK(BM_SceneLoadFromEmpty)->Unit(benchmark::kMillisecond);

// The other half of a replace: unloading the scene (disable and destruction callbacks, freeing).
void BM_SceneUnload(benchmark::State& state) {
    bench::Engine e{bench::scene(nlohmann::json::array()), big_scene()};
    for (auto _ : state) {
        state.PauseTiming();
        e.load_now(1);
        state.ResumeTiming();
        e.load_now(0);
    }
    if (e.engine().world().object_count() != 0) state.SkipWithError("the scene did not unload");
    state.SetItemsProcessed(object_count * state.iterations());
}
BENCHMARK(BM_SceneUnload)->Unit(benchmark::kMillisecond);

}  // namespace
