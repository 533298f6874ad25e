/*
 * Logs the physics events a behaviour receives and gives tests a running scene whose objects they
 * reach by name. The callbacks all go through note(), which stamps the current frame count, so
 * count() and steps() read one log in delivery order. The lookups return references, so a missing
 * object or part ends the process.
 */
#include "tests/runtime/physics_fixture.h"

#include <cstdlib>

#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

namespace test {

namespace {
const rt::Registration<PhysicsRecorder> recorder_type("PhysicsRecorder");
}

void PhysicsRecorder::note(const char* kind, rt::Collider& other, const rt::Collision& c) {
    notes.push_back({kind, other.object().name(), other.object().tag(), rt::time().frame_count(), c});
    // The note is stored first, so a handler already finds it in count(). Its reference points
    // into `notes` and dies if the vector grows.
    if (on_event) on_event(*this, notes.back());
}

int PhysicsRecorder::count(const std::string& kind, const std::string& other) const {
    int n = 0;
    for (const PhysicsNote& e : notes) n += e.kind == kind && (other.empty() || e.other == other);
    return n;
}

std::vector<uint64_t> PhysicsRecorder::steps(const std::string& kind) const {
    std::vector<uint64_t> out;
    for (const PhysicsNote& e : notes)
        if (e.kind == kind) out.push_back(e.step);
    return out;
}

bool PhysicsTest::start(const std::string& objects_json) {
    h.content().scene_text(0, "physics", "{\"objects\": " + objects_json + "}");
    return h.start(0, 50);
}

rt::SceneObject& PhysicsTest::object(const std::string& name) {
    rt::SceneObject* o = object_named(name);
    if (!o) {
        ADD_FAILURE() << "no object " << name;
        std::abort();
    }
    return *o;
}

rt::RigidBody& PhysicsTest::body(const std::string& name) { return part<rt::RigidBody>(name); }
PhysicsRecorder& PhysicsTest::recorder(const std::string& name) { return part<PhysicsRecorder>(name); }

}  // namespace test
