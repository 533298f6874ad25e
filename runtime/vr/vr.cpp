/*
 * Chooses where VR input comes from and turns each raw reading into the snapshot the game queries.
 * make_vr_backend picks the source and may wrap it in a recorder, and VrRuntime owns the result.
 * Once a frame, read_frame saves the old buttons, reads the backend and applies the tracking
 * origin that recenter last set.
 */
#include "runtime/vr/vr.h"

#include <cmath>

#include "runtime/base/services.h"
#include "runtime/vr/input_replay.h"
#include "runtime/vr/scripted_vr.h"

namespace rt {
namespace {

// The turn about the vertical axis of `q`: where it faces, ignoring tilt and roll.
Quat yaw_only(Quat q) {
    Vec3 facing = q * Vec3{0, 0, 1};
    // Looking straight up or down, the top of the head shows the facing instead.
    if (facing.x * facing.x + facing.z * facing.z < 1e-8f) facing = (q * Vec3{0, 1, 0}) * (facing.y < 0 ? 1.0f : -1.0f);
    // The angle is measured from +z towards +x, so facing (0,0,1) gives no turn and facing (1,0,0)
    // a quarter turn. The vector need not be unit length, because atan2 uses only the ratio and
    // signs.
    return angle_axis(std::atan2(facing.x, facing.z), {0, 1, 0});
}

}  // namespace

VrRuntime& vr() { return detail::require(detail::services().vr, "the VR runtime"); }

void ScriptedVr::set_button(Hand hand, Button button, bool held) {
    ButtonSet& set = next.controller(hand).held;
    set = held ? set | bit(button) : set & ~bit(button);
}

std::unique_ptr<VrBackend> make_vr_backend(const VrSettings& settings, std::unique_ptr<VrBackend> backend,
                                           std::string& error) {
    if (!settings.replay_file.empty()) {
        // A replay takes the place of a backend passed in, which this assignment destroys.
        backend = ReplayVr::open(settings.replay_file, error);
        if (!backend) return nullptr;
    } else if (!backend) {
        auto scripted = std::make_unique<ScriptedVr>();
        scripted->next.headset_type = settings.headset_type;
        scripted->next.dominant_hand = settings.dominant_hand;
        backend = std::move(scripted);
    }
    // The recorder goes on the outside, so it sees whatever source was chosen, even a replay.
    if (!settings.record_file.empty()) return RecordingVr::open(std::move(backend), settings.record_file, error);
    return backend;
}

VrRuntime::VrRuntime(std::unique_ptr<VrBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) backend_ = std::make_unique<ScriptedVr>();
}

void VrRuntime::read_frame(float elapsed) {
    // Must come before the read overwrites now_, since pressed and released compare the two. A
    // second call in the same frame would hide that frame's presses.
    previous_left_held_ = now_.left.held;
    previous_right_held_ = now_.right.held;
    backend_->read(now_, elapsed);
    raw_head_ = now_.head;
    if (origin_ == VrPose{}) return;  // never recentered away from where tracking began
    now_.head = recentered(now_.head);
    now_.centre_eye_rotation = normalize(conjugate(origin_.rotation) * now_.centre_eye_rotation);
    now_.left.pose = recentered(now_.left.pose);
    now_.right.pose = recentered(now_.right.pose);
}

VrPose VrRuntime::recentered(VrPose raw) const {
    const Quat back = conjugate(origin_.rotation);
    // With the origin at (1,0,0) facing +x, a raw position of (3,0,0) is offset by (2,0,0) and
    // turns back to (0,0,2): two metres ahead.
    return {back * (raw.position - origin_.position), normalize(back * raw.rotation)};
}

VrPose VrRuntime::raw_pose(VrPose pose) const {
    // Undoes recentered, so the turn comes before the shift: (0,0,2) in the example there becomes
    // (2,0,0), then (3,0,0).
    return {origin_.position + origin_.rotation * pose.position, normalize(origin_.rotation * pose.rotation)};
}

bool VrRuntime::touched(Hand hand, Button button) const {
    return hand != Hand::none && (now_.controller(hand).touched & bit(button));
}

bool VrRuntime::near_touched(Hand hand, Button button) const {
    return hand != Hand::none && (now_.controller(hand).near_touched & bit(button));
}

float VrRuntime::axis(Hand hand, Axis which) const {
    return hand == Hand::none ? 0.0f : now_.controller(hand).axes[static_cast<size_t>(which)];
}

bool VrRuntime::controller_active(Hand hand) const {
    switch (hand) {
        case Hand::left: return now_.active & (left_hand_controller | left_tracked_remote);
        case Hand::right: return now_.active & (right_hand_controller | right_tracked_remote);
        case Hand::none: break;
    }
    return false;
}

Hand VrRuntime::pointer_hand() const {
    if (now_.dominant_hand != Hand::none && controller_active(now_.dominant_hand)) return now_.dominant_hand;
    if (controller_active(Hand::right)) return Hand::right;
    if (controller_active(Hand::left)) return Hand::left;
    return Hand::none;
}

void VrRuntime::set_cpu_level(int32_t level) {
    cpu_level_ = level;
    // Both levels go out together, so a first call with 2 sends 2 and -1.
    backend_->set_performance_levels(cpu_level_, gpu_level_);
}

void VrRuntime::set_gpu_level(int32_t level) {
    gpu_level_ = level;
    backend_->set_performance_levels(cpu_level_, gpu_level_);
}

// Changes only the origin: raw_pose follows it at once, while the snapshot keeps the old one until
// the next read_frame. Height is part of the origin too, so a still head then reads as position
// zero.
void VrRuntime::recenter() {
    // From the raw head, so recentering twice in a row is the same as once.
    origin_ = {raw_head_.position, yaw_only(raw_head_.rotation)};
}

void VrRuntime::show_quit_confirmation() {
    ++quit_confirmations_;
    backend_->show_quit_confirmation();
}

}  // namespace rt
