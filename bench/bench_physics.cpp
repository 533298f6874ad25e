// Cost of a physics step and of a ray cast in a closed room of 100 static box tiles with 10
// triggers inside and 5 fast continuous balls bouncing off the walls and through the triggers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "bench/fixture.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {

int64_t collisions = 0, entries = 0;

// Keeps its ball at 25 m/s, as the game's strikes would, and counts its events.
class BenchBall : public rt::Behaviour {
public:
    void on_physics_step() override {
        if (auto* body = object().get<rt::RigidBody>()) body->set_velocity(normalize(body->velocity()) * 25.0f);
    }
    void on_collision(const rt::Collision&) override { ++collisions; }
    void on_trigger_enter(rt::Collider&) override { ++entries; }
};
const rt::Registration<BenchBall> ball_type("BenchBall");

nlohmann::json box(const std::string& id, rt::Vec3 at, rt::Vec3 size, bool trigger = false) {
    nlohmann::json collider = {{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}, {"bounce", 1}, {"friction", 0}};
    if (trigger) collider["is_trigger"] = true;
    return {{"id", id}, {"transform", {{"position", {at.x, at.y, at.z}}}}, {"components", {collider}}};
}

// The room is 2 × 2 × 2 m about the origin. Each side wall is 4 × 5 tiles 5 cm thick, the floor
// and the ceiling 10 strips each: 100 boxes.
nlohmann::json room() {
    nlohmann::json objects = nlohmann::json::array();
    int n = 0;
    for (int side = 0; side < 4; ++side) {
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 4; ++col) {
                const float y = -0.8f + 0.4f * static_cast<float>(row);
                const float along = -0.75f + 0.5f * static_cast<float>(col);
                const float out = side % 2 ? 1.025f : -1.025f;
                const bool x_wall = side < 2;
                objects.push_back(box("tile_" + std::to_string(n++), x_wall ? rt::Vec3{out, y, along} : rt::Vec3{along, y, out},
                                      x_wall ? rt::Vec3{0.05f, 0.4f, 0.5f} : rt::Vec3{0.5f, 0.4f, 0.05f}));
            }
        }
    }
    for (int i = 0; i < 10; ++i) {
        const float x = -0.9f + 0.2f * static_cast<float>(i);
        objects.push_back(box("floor_" + std::to_string(i), {x, -1.025f, 0}, {0.2f, 0.05f, 2}));
        objects.push_back(box("ceiling_" + std::to_string(i), {x, 1.025f, 0}, {0.2f, 0.05f, 2}));
    }
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 0.628f;
        objects.push_back(box("zone_" + std::to_string(i), {0.55f * std::cos(a), 0.3f * std::sin(3 * a), 0.55f * std::sin(a)},
                              {0.3f, 0.3f, 0.3f}, true));
    }
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 1.3f;
        const rt::Vec3 v = normalize(rt::Vec3{std::cos(a), 0.4f * std::sin(2 * a) + 0.1f, std::sin(a)}) * 25.0f;
        objects.push_back({{"id", "ball_" + std::to_string(i)},
                           {"transform", {{"position", {0.1f * static_cast<float>(i) - 0.2f, 0.05f * static_cast<float>(i), 0}}}},
                           {"components",
                            {{{"type", "RigidBody"}, {"use_gravity", false}, {"continuous", true}, {"angular_drag", 0},
                              {"velocity", {v.x, v.y, v.z}}},
                             {{"type", "SphereCollider"}, {"radius", 0.05}, {"bounce", 1}, {"friction", 0}}}},
                           {"behaviours", {{{"type", "BenchBall"}}}}});
    }
    return objects;
}

bool balls_inside() {
    bool inside = true;
    rt::world().for_each_object([&](rt::SceneObject& o) {
        if (o.get<rt::RigidBody>()) {
            const rt::Vec3 p = o.world_position();
            inside &= std::fabs(p.x) < 1 && std::fabs(p.y) < 1 && std::fabs(p.z) < 1;
        }
    });
    return inside;
}

// One fixed step as the engine runs it: the physics-step callbacks, the step itself (moves,
// Bullet, poses written back, events collected) and the delivery of its events.
void BM_PhysicsStep(benchmark::State& state) {
    bench::Engine e{bench::scene(room())};
    e.frames(90);  // the balls are spread over the room, Bullet's pools have grown
    rt::World& world = e.engine().world();
    rt::PhysicsWorld& physics = e.engine().physics();
    collisions = entries = 0;
    for (auto _ : state) {
        world.run_physics_step();
        physics.step(0.02f);
        physics.deliver_events();
    }
    if (!balls_inside()) state.SkipWithError("a ball left the room");
    else if (state.iterations() >= 100 && (collisions == 0 || entries == 0))
        state.SkipWithError("no collisions or no trigger entries");
    state.counters["collisions_per_step"] = static_cast<double>(collisions) / static_cast<double>(state.iterations());
    state.counters["entries_per_step"] = static_cast<double>(entries) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PhysicsStep);

// The nearest hit of a ray across the room, through two triggers, to a wall tile (or a ball on
// the way).
void BM_Raycast(benchmark::State& state) {
    const bool include_triggers = state.range(0) != 0;
    bench::Engine e{bench::scene(room())};
    e.frames(90);  // Bullet's broadphase has settled the static boxes into its tree for them
    rt::RaycastHit hit;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += rt::raycast({-0.95f, 0.18f, -0.52f}, {1, 0, 0}, 10, hit, include_triggers);
        benchmark::DoNotOptimize(hit);
    }
    if (hits != state.iterations()) state.SkipWithError("the ray missed");
    else if (hit.collider->is_trigger() != include_triggers) state.SkipWithError("the ray hit the wrong collider");
}
BENCHMARK(BM_Raycast)->Arg(0)->Arg(1)->ArgName("include_triggers");

}  // namespace
