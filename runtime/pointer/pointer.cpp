/*
 * Turns the controller pose into a world-space ray, finds the item under it and raises that item's
 * events, while keeping the registered lines in step with the ray. Components and the layer meet
 * through the service slot: lines add and remove themselves on activation and deactivation, and a
 * deactivated item has itself forgotten. That can happen in the middle of update, from inside a
 * handler, so current_ and pressed_ are shared state that update must read again after raising an
 * event.
 */
#include "runtime/pointer/pointer.h"

#include <algorithm>

#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/pointer_bot.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/head_camera.h"

namespace rt {

PointerLayer& pointer() { return detail::require(detail::services().pointer, "the pointer layer"); }

// --- Components ---

void InteractiveItem::on_deactivated() {
    is_over_ = false;
    // The slot is read directly, not through pointer(), so deactivation also works when no layer
    // exists.
    if (PointerLayer* p = detail::services().pointer) p->forget(*this);
}

// The layer keeps raw pointers, so a line must leave the list before its memory goes.
PointerLine::~PointerLine() {
    if (PointerLayer* p = detail::services().pointer) p->remove_line(*this);
}

void PointerLine::on_activated() {
    if (PointerLayer* p = detail::services().pointer) p->add_line(*this);
}

void PointerLine::on_deactivated() {
    // Once off the list the line gets no more updates, so a stale true would stay.
    has_ray = false;
    if (PointerLayer* p = detail::services().pointer) p->remove_line(*this);
}

// --- The rig ---

SceneObject* tracking_origin() {
    const SceneObject* camera = head_camera();
    return camera ? camera->parent() : nullptr;
}

VrPose tracking_to_world(VrPose pose) {
    const SceneObject* rig = tracking_origin();
    if (!rig) return pose;
    return {rig->transform_point(pose.position), normalize(rig->world_rotation() * pose.rotation)};
}

VrPose world_to_tracking(VrPose pose) {
    const SceneObject* rig = tracking_origin();
    if (!rig) return pose;
    const Quat back = conjugate(rig->world_rotation());
    const Vec3 s = rig->world_scale();
    // Undoes the rig in reverse order: translation, rotation, then scale. With an unrotated rig at
    // x = 10 and scale 2, world x = 14 gives (14 - 10) / 2 = 2. An axis of zero scale yields 0
    // instead of a division by zero.
    const Vec3 p = back * (pose.position - rig->world_position());
    return {{s.x != 0 ? p.x / s.x : 0, s.y != 0 ? p.y / s.y : 0, s.z != 0 ? p.z / s.z : 0},
            normalize(back * pose.rotation)};
}

// --- The layer ---

void PointerLayer::update(const VrRuntime& vr) {
    hand_ = vr.input_focus() ? vr.pointer_hand() : Hand::none;
    has_ray_ = hand_ != Hand::none;
    InteractiveItem* target = nullptr;
    RaycastHit hit{};
    bool hit_something = false;
    if (has_ray_) {
        const VrPose pose = tracking_to_world(vr.controller_pose(hand_));
        ray_origin_ = pose.position;
        ray_direction_ = normalize(pose.rotation * Vec3{0, 0, 1});
        hit_something = raycast(ray_origin_, ray_direction_, max_distance, hit, false, true);
        SceneObject* object = hit_something ? hit.object.get() : nullptr;
        if (object && object->active_in_hierarchy()) target = object->get_in_parents<InteractiveItem>();
    }

    for (PointerLine* line : lines_) {
        line->has_ray = has_ray_;
        line->hit = hit_something;
        line->start = ray_origin_;
        line->end = hit_something ? hit.point : ray_origin_ + ray_direction_ * line->length;
    }

    // Handlers may deactivate or destroy items, so every step re-reads what is current.
    InteractiveItem* before = current_.get();
    if (before != target) {
        // Stored before out is raised, so a handler that deactivates the new target clears it
        // through forget, and the check below then skips over.
        current_ = target;
        if (before) {
            before->is_over_ = false;
            before->out.raise();
        }
        if (target && current_.get() == target && target->object().active_in_hierarchy()) {
            target->is_over_ = true;
            target->over.raise();
        }
    }

    const bool held = has_ray_ && vr.held(hand_, Button::trigger);
    if (held && !trigger_held_) {
        pressed_ = current_;
        if (InteractiveItem* item = current_.get()) item->down.raise();
    } else if (!held && trigger_held_) {
        // Losing the ray while the trigger is held also lands here, but target was null then, so
        // current_ is null and no click follows.
        InteractiveItem* item = pressed_.get();
        pressed_ = nullptr;
        if (item && item == current_.get() && item->object().active_in_hierarchy()) item->click.raise();
    }
    trigger_held_ = held;
}

void PointerLayer::forget(InteractiveItem& item) {
    if (current_.get() == &item) current_ = nullptr;
    if (pressed_.get() == &item) pressed_ = nullptr;
}

void PointerLayer::add_line(PointerLine& line) {
    if (std::find(lines_.begin(), lines_.end(), &line) == lines_.end()) lines_.push_back(&line);
}

void PointerLayer::remove_line(PointerLine& line) { std::erase(lines_, &line); }

void register_pointer_types() {
    static const Registration<InteractiveItem> item("InteractiveItem");
    static const Registration<PointerLine> line("PointerLine", [](auto& t) {
        t.field("material", &PointerLine::material);
        t.field("color", &PointerLine::color);
        t.field("length", &PointerLine::length);
    });
    register_pointer_bots();
}

}  // namespace rt
