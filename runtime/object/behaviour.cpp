/*
 * Forwards a behaviour's requests to the world and the two schedulers, passing the behaviour
 * itself as the owner. Starting a sequence requires an object active in the hierarchy; scheduling
 * a delayed call makes no such check.
 */
#include "runtime/object/behaviour.h"

#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/sequence/call_scheduler.h"
#include "runtime/sequence/sequence_scheduler.h"

namespace rt {

// Until the object is live only the flag changes, and the world is not told.
void Behaviour::set_enabled(bool enabled) {
    if (object().live_) world().set_enabled(*this, enabled);
    else enabled_ = enabled;
}

SequenceId Behaviour::start_sequence(Sequence routine) {
    if (!object().active_in_hierarchy()) {
        log_warning("sequence not started: '", object().name(), "' (", type_name(), ") is not active");
        return {};
    }
    return sequences().start(*this, std::move(routine));
}

void Behaviour::stop_all_sequences() { sequences().stop_owned_by(*this); }

void Behaviour::stop_sequence(SequenceId id) { sequences().stop(id); }

void Behaviour::schedule_member(float delay, void (Behaviour::*operation)()) {
    calls().schedule(*this, delay, operation);
}

void Behaviour::schedule(float delay, std::string_view operation_name) {
    // The name is resolved now, not after the delay; an unregistered type has no operations and
    // ends in the same warning.
    const OperationInfo* op = type() ? type()->operation(operation_name) : nullptr;
    if (!op) {
        log_warning("cannot schedule '", operation_name, "' on '", object().name(), "': ", type_name(),
                    " has no such operation");
        return;
    }
    calls().schedule(*this, delay, op->call);
}

}  // namespace rt
