// The headset platform's avatars: an Avatar component shows a platform user as a head and two
// hands whose fingers follow the controllers, posed on every update by a pose driver
// (AvatarDriver) on the same object.
//
// - An update runs once a frame in the engine's late phase (update_avatars), after the game's
//   frame, its sequences and scheduled calls, so it sees where everything ended up. It asks
//   the driver's UpdateTransforms, which fills the driver's pose frame and applies it to the
//   avatar. Without a running driver the avatar keeps its last pose.
// - The pose frame is in the avatar's space: hands where the controllers are in tracking space,
//   the head moved from the head camera's eye point the way the head camera is
//   (runtime/vr/head_camera.h), so a head pose at the tracking origin stands at the eye point.
//   That space sits on the avatar's own object, on the player's tracking origin (the head
//   camera's parent: the hands are then where the player holds the controllers, whatever scene
//   is loaded), or on the first active object with a tag (nothing shows while there is none).
//   The anchor's scale applies too, so an anchor scaled by -1 along z shows a mirror image.
// - The local backend builds the look as child objects of the avatar's object, at the first
//   update that has a user: a head with a visor, and per hand a palm and fingers of three
//   joints each. The scene names the models it wears (`head_model`, `left_hand_model`,
//   `right_hand_model`: skinned models made by tools/make_models, docs/models.md): the avatar
//   makes the model's joints as objects (the bones its renderer's skin follows) and turns the
//   finger joints, so the skinned mesh curls. A part without a model is built from the
//   engine's shapes instead (tests and greyboxing), each finger segment a joint object with its
//   shape on a child of its own. The user ID picks the colours: the skin, the gloves and the
//   visor's glow (the models' first slots). Until `user_id` holds a user (decimal digits, as the
//   platform writes IDs) nothing shows.
// - How the fingers read the controller pose: the index finger curls with the index trigger,
//   rests lightly bent while it touches the trigger and is straight while pointing; the other
//   three close with the hand trigger; the thumb is up while the thumb-up bit is set, pressed
//   down on a face button, and otherwise rests on the controller. With tracked remotes the hand
//   holds the remote: the index finger curls while the trigger (button bit 1) is held. A hand
//   whose controller is not active is hidden.
// - A first-person avatar (the one the player looks out of) hides its head, and any hand that
//   comes closer to the eye than `first_person_near`: it would fill the view.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/component.h"
#include "runtime/render/model.h"
#include "runtime/scene/resources.h"
#include "runtime/scene/fields.h"
#include "runtime/vr/vr.h"

namespace rt {

class SceneObject;
class Material;

/// Bits of AvatarControllerPose::buttons.
inline constexpr uint32_t avatar_button_one = 1;         // first face button
inline constexpr uint32_t avatar_button_two = 2;         // second face button
inline constexpr uint32_t avatar_button_start = 4;
inline constexpr uint32_t avatar_button_thumbstick = 8;  // pressed
/// Bits of AvatarControllerPose::touches. Bit 32 is never used.
inline constexpr uint32_t avatar_touch_one = 1;
inline constexpr uint32_t avatar_touch_two = 2;
inline constexpr uint32_t avatar_touch_thumbstick = 4;
inline constexpr uint32_t avatar_touch_thumb_rest = 8;
inline constexpr uint32_t avatar_touch_index = 16;     // index finger on the trigger
inline constexpr uint32_t avatar_touch_pointing = 64;  // index finger not near the trigger
inline constexpr uint32_t avatar_touch_thumb_up = 128; // thumb not near the thumb buttons

/// What one controller tells the avatar about the hand holding it.
struct AvatarControllerPose {
    uint32_t buttons = 0;
    uint32_t touches = 0;
    float stick_x = 0, stick_y = 0;  // thumbstick or touchpad, -1 to 1
    float index_trigger = 0;         // 0 to 1
    float hand_trigger = 0;          // 0 to 1
    bool active = false;             // among the VR runtime's active controllers
    friend bool operator==(const AvatarControllerPose&, const AvatarControllerPose&) = default;
};

/// One update's pose of an avatar, in the avatar's space (see the file comment).
struct AvatarPoseFrame {
    Vec3 head_position;
    Quat head_rotation;
    Vec3 left_hand_position;
    Quat left_hand_rotation;
    Vec3 right_hand_position;
    Quat right_hand_rotation;
    float voice_amplitude = 0;
    AvatarControllerPose left_controller;
    AvatarControllerPose right_controller;
    friend bool operator==(const AvatarPoseFrame&, const AvatarPoseFrame&) = default;
};

class Avatar;

/// Base of a pose driver: a behaviour on the avatar's object that the avatar asks on each of
/// its updates (only while the driver runs). It holds the current pose frame.
class AvatarDriver : public Behaviour {
public:
    /// Called by the avatar on each update. The base applies the current pose frame as it is; a
    /// driver fills it first, then calls update_transforms_from_pose with the same avatar.
    virtual void UpdateTransforms(Avatar& avatar) { update_transforms_from_pose(avatar); }

    /// The pose frame the driver last wrote.
    const AvatarPoseFrame& pose_frame() const { return current_pose; }

protected:
    /// The player holds tracked remotes (the single pointer controllers of the mobile headsets)
    /// rather than hand controllers.
    static bool use_tracked_remotes() { return vr().tracked_remotes_in_use(); }
    /// Poses `avatar` from current_pose.
    void update_transforms_from_pose(Avatar& avatar) const;

    AvatarPoseFrame current_pose;
};

/// Where an avatar's pose frame sits (see the file comment).
enum class AvatarAnchor : uint8_t { own_object, tracking_origin, tagged };
/// Scene files name the anchor: "own_object", "tracking_origin" or "tagged".
bool decode(const nlohmann::json& j, AvatarAnchor& out, DecodeContext& ctx);
std::string encode(AvatarAnchor anchor);

enum class AvatarFinger : uint8_t { thumb, index, middle, ring, pinky };
inline constexpr size_t avatar_finger_count = 5;

/// The joint a hand model's skin has for `joint` (0 at the knuckle to 2 at the tip) of `finger`:
/// "thumb_1" to "pinky_3". A finger curls by turning its joints about their x axes, tips down.
std::string_view avatar_finger_joint_name(AvatarFinger finger, int joint);

/// The model an avatar wears for its head: a skinned model whose skin has a joint "head" (at
/// the eyes). The load refuses any other.
struct AvatarHeadModel {
    Asset<Model> asset;
};
/// The model an avatar wears for a hand: a skinned model whose skin has the joints "hand" (at
/// the controller) and every finger's (avatar_finger_joint_name). The load refuses any other.
struct AvatarHandModel {
    Asset<Model> asset;
};
bool decode(const nlohmann::json& j, AvatarHeadModel& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, AvatarHandModel& out, DecodeContext& ctx);
std::string encode(const AvatarHeadModel& m);
std::string encode(const AvatarHandModel& m);

class Avatar : public Component {
public:
    /// The platform user shown: their ID in decimal. Anything else shows nothing (a text that is
    /// not an ID is logged once as a warning).
    std::string user_id;
    /// The avatar the player looks out of (see the file comment).
    bool first_person = false;
    /// Metres from the eye within which a first-person avatar hides a hand.
    float first_person_near = 0.12f;
    AvatarAnchor anchor = AvatarAnchor::own_object;
    /// The tag of the anchor object, for AvatarAnchor::tagged.
    std::string anchor_tag;
    /// What it wears (see the file comment); none builds that part from shapes.
    AvatarHeadModel head_model;
    AvatarHandModel left_hand_model, right_hand_model;

    ~Avatar() override;

    /// One update: find the anchor, ask the driver, show what the pose frame shows. The engine
    /// calls it once a frame for every avatar on an active object (update_avatars).
    void update();
    /// Poses the look from `frame`; what AvatarDriver::update_transforms_from_pose does.
    void apply_pose(const AvatarPoseFrame& frame);

    // --- What it shows, for tests and tools ---
    /// The user it shows; 0 while `user_id` holds none.
    uint64_t shown_user() const { return shown_user_; }
    /// The look's objects, once built: its head (with the visor) and each hand (palm and fingers).
    SceneObject* head() const;
    SceneObject* hand(Hand hand) const;
    /// The joint objects of a finger, from its base to its tip.
    SceneObject* finger_joint(Hand hand, AvatarFinger finger, int joint) const;
    /// How far a finger was last curled: 0 straight (for the thumb: up), 1 closed.
    float finger_curl(Hand hand, AvatarFinger finger) const;
    /// The pose frame last applied.
    const AvatarPoseFrame& applied_pose() const { return applied_; }
    /// Shown: the look is built and visible (its anchor is there and it has a user).
    bool shown() const;

    void on_activated() override;
    void on_deactivated() override;

private:
    struct HandParts {
        Ref<SceneObject> root;
        std::array<std::array<Ref<SceneObject>, 3>, avatar_finger_count> joints;
        std::array<std::array<Quat, 3>, avatar_finger_count> rest;  // each joint's turn in the bind pose
        std::array<float, avatar_finger_count> curl{};
    };
    bool read_user(uint64_t& id);
    void build();
    void build_hand(HandParts& parts, Hand side, SceneObject& hand);
    void recolour(uint64_t user);
    bool place_on_anchor();
    void pose_hand(HandParts& parts, Hand side, Vec3 position, Quat rotation, const AvatarControllerPose& controller,
                   bool remotes, Vec3 eye);

    Ref<SceneObject> space_;  // the look's root, placed on the anchor
    Ref<SceneObject> head_;
    HandParts hands_[2];      // left, right
    Ref<AvatarDriver> driver_;
    std::shared_ptr<Material> skin_, glove_, visor_;  // this avatar's own looks
    AvatarPoseFrame applied_;
    uint64_t shown_user_ = 0;
    std::string warned_id_;   // the bad ID already warned about
    bool listed_ = false;     // in the list update_avatars walks
};

/// Updates every avatar on an active object; the engine calls it once a frame, in its late
/// phase. Allocates nothing once every avatar has been built.
void update_avatars();

/// Registers Avatar for scene files; called from register_builtin_types.
void register_avatar_types();

}  // namespace rt
