// The running engine's subsystems, reachable from game code through each subsystem's own
// accessor (rt::world(), rt::time(), rt::scenes(), ...). Set by the Engine for its lifetime.
#pragma once

namespace rt {

class World;
class SequenceScheduler;
class CallScheduler;
class Clock;
class SceneManager;
class Resources;
class KeyValueStore;
class EventStream;
class PhysicsWorld;
class VrRuntime;
class PointerLayer;
class Audio;
class Effects;
class Platform;
class StatsClient;

namespace detail {
struct Services {
    World* world = nullptr;
    SequenceScheduler* sequences = nullptr;
    CallScheduler* calls = nullptr;
    Clock* clock = nullptr;
    SceneManager* scenes = nullptr;
    Resources* resources = nullptr;
    KeyValueStore* store = nullptr;
    EventStream* events = nullptr;
    PhysicsWorld* physics = nullptr;
    VrRuntime* vr = nullptr;
    PointerLayer* pointer = nullptr;
    Audio* audio = nullptr;
    Effects* effects = nullptr;
    Platform* platform = nullptr;
    StatsClient* stats = nullptr;
};
Services& services();
/// Stops the program: a subsystem was used with no engine running.
[[noreturn]] void no_engine(const char* subsystem);

template <class T>
T& require(T* p, const char* subsystem) {
    if (!p) no_engine(subsystem);
    return *p;
}
}  // namespace detail

}  // namespace rt
