/*
 * Drives and observes the pointer with no player present. The bot turns game time into a target
 * and a trigger state each frame and writes them to the scripted VR input, from which the pointer
 * layer later derives its ray and events. The log sits on the same object as an item and
 * subscribes while enabled, turning those events into log lines; its handlers are also registered
 * as named operations, so they can be subscribed by name.
 */
#include "runtime/pointer/pointer_bot.h"

#include <cmath>

#include "runtime/base/log.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "runtime/vr/scripted_vr.h"
#include "runtime/vr/vr.h"

namespace rt {

void PointerBot::on_start() { start_time_ = time().game_time(); }

void PointerBot::on_frame() {
    ScriptedVr* script = vr().scripted();
    const Hand hand = vr().pointer_hand();
    // A dwell of zero or less is refused because the step below divides by it.
    if (!script || hand == Hand::none || targets.empty() || dwell <= 0) return;

    // It sets the input the next frame reads, so it works one frame ahead of its own clock.
    const double t = time().game_time() + time().frame_time() - start_time_;
    // With dwell 0.5 and hold 0.1, t = 0.75 gives step 1 and into 0.25, the exact middle, so the
    // trigger is held; it is held while into lies between 0.2 and 0.3. With three targets, step 4
    // wraps to index 1 when looping; otherwise target stays null from step 3 on, and the bot aims
    // up with the trigger released.
    const auto step = static_cast<size_t>(std::floor(t / dwell));
    SceneObject* target = nullptr;
    bool press = false;
    if (loop || step < targets.size()) {
        target = targets[step % targets.size()].get();
        const double into = t - static_cast<double>(step) * dwell;
        press = std::abs(into - dwell * 0.5) < hold * 0.5;
    }

    // Aims from where the controller is now, in the world, then back into raw tracking space.
    const VrPose now = tracking_to_world(vr().controller_pose(hand));
    const Vec3 direction = target ? target->world_position() - now.position : Vec3{0, 1, 0};
    const VrPose aimed = world_to_tracking({now.position, look_rotation(direction)});
    script->set_pose(hand, vr().raw_pose(aimed));
    script->set_button(hand, Button::trigger, press);
    script->set_axis(hand, Axis::trigger, press ? 1.0f : 0.0f);
}

void PointerLog::on_enable() {
    if (auto* item = object().get<InteractiveItem>()) {
        item->over.subscribe(*this, &PointerLog::log_over);
        item->out.subscribe(*this, &PointerLog::log_out);
        item->down.subscribe(*this, &PointerLog::log_down);
        item->click.subscribe(*this, &PointerLog::log_click);
    } else {
        log_warning("PointerLog on '", object().name(), "' has no InteractiveItem to listen to");
    }
}

// Must mirror on_enable pair for pair, or handlers would run twice after the behaviour is enabled
// again.
void PointerLog::on_disable() {
    if (auto* item = object().get<InteractiveItem>()) {
        item->over.unsubscribe(*this, &PointerLog::log_over);
        item->out.unsubscribe(*this, &PointerLog::log_out);
        item->down.unsubscribe(*this, &PointerLog::log_down);
        item->click.unsubscribe(*this, &PointerLog::log_click);
    }
}

void PointerLog::log_over() { log_info("pointer over '", object().name(), "'"); }
void PointerLog::log_out() { log_info("pointer out '", object().name(), "'"); }
void PointerLog::log_down() { log_info("pointer down '", object().name(), "'"); }
void PointerLog::log_click() { log_info("pointer click '", object().name(), "'"); }

void register_pointer_bots() {
    static const Registration<PointerBot> bot("PointerBot", [](auto& t) {
        t.field("targets", &PointerBot::targets);
        t.field("dwell", &PointerBot::dwell);
        t.field("hold", &PointerBot::hold);
        t.field("loop", &PointerBot::loop);
    });
    static const Registration<PointerLog> log_type("PointerLog", [](auto& t) {
        t.operation("log_over", &PointerLog::log_over);
        t.operation("log_out", &PointerLog::log_out);
        t.operation("log_down", &PointerLog::log_down);
        t.operation("log_click", &PointerLog::log_click);
    });
}

}  // namespace rt
