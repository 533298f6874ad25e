// Physics tests: a headless engine at 50 frames per second, so each frame runs exactly one
// 0.02 s physics step, and a behaviour that writes down every physics event it gets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "tests/support/test_engine.h"

namespace test {

/// One physics event as a behaviour saw it.
struct PhysicsNote {
    std::string kind;   // "collision", "enter" or "stay"
    std::string other;  // the other collider's object
    std::string other_tag;
    uint64_t step = 0;  // the engine's frame count (one step per frame here)
    rt::Collision collision;
};

/// Writes down the events of its object; `on_event` lets a test act inside delivery.
class PhysicsRecorder : public rt::Behaviour {
public:
    std::vector<PhysicsNote> notes;
    std::function<void(PhysicsRecorder&, const PhysicsNote&)> on_event;

    void on_collision(const rt::Collision& c) override { note("collision", *c.collider, c); }
    void on_trigger_enter(rt::Collider& other) override { note("enter", other, {}); }
    void on_trigger_stay(rt::Collider& other) override { note("stay", other, {}); }

    int count(const std::string& kind, const std::string& other = "") const;
    /// Frame counts of the events of one kind, in order.
    std::vector<uint64_t> steps(const std::string& kind) const;

private:
    void note(const char* kind, rt::Collider& other, const rt::Collision& c);
};

class PhysicsTest : public ::testing::Test {
protected:
    /// Starts a scene of these objects (a JSON array) at 50 frames per second.
    bool start(const std::string& objects_json);
    void frames(int n) { h.frames(n); }
    static rt::SceneObject& object(const std::string& name);
    static rt::RigidBody& body(const std::string& name);
    static PhysicsRecorder& recorder(const std::string& name);
    template <class T>
    static T& part(const std::string& name) {
        T* p = object(name).get<T>();
        if (!p) {
            ADD_FAILURE() << "no such part on " << name;
            std::abort();
        }
        return *p;
    }

    EngineHarness h;
};

}  // namespace test
