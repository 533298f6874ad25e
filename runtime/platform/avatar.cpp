// The local backend's avatars: a look made of the scene's models (or of the engine's shapes),
// posed from the driver's pose frame once a frame.
//
// [Looks]      the user's colours
// [Models]     the models an avatar wears, checked at load
// [Building]   the head and hands as child objects
// [Posing]     the pose frame onto the joints
// [Updating]   the anchor, the driver, the list update_avatars walks
#include "runtime/platform/avatar.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <vector>

#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/enum_field.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/resources.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/head_camera.h"

namespace rt {
namespace {

// Each frame this turns an avatar's user ID and pose frame into moving scene objects. Avatars
// enter a process-wide list on activation and leave it on deactivation; update_avatars walks that
// list. An update reads the user, builds the objects if there are none, recolours them on a change
// of user, places their common root on the anchor, and lets the driver call back into apply_pose.
// Worn models and built-in shapes fill the same joint table, so posing has a single path. Building
// has to precede recolouring and placing, which use the materials and the root it makes.
constexpr float to_radians = 3.14159265358979f / 180.0f;
// Kept in the order of AvatarAnchor's enumerators: decode_enum and encode_enum get only this list,
// so position is what ties a name to its value.
constexpr std::string_view anchor_names[] = {"own_object", "tracking_origin", "tagged"};

// Avatars on active objects. One engine runs at a time, and every avatar leaves the list before
// its object goes, so a process-wide list is enough.
std::vector<Avatar*>& listed() {
    static std::vector<Avatar*> list = [] {
        std::vector<Avatar*> v;
        v.reserve(8);
        return v;
    }();
    return list;
}

// ---------------------------------------------------------------------------------------------
// [Looks]

// Glove colours and skin tones; the user ID picks one of each.
constexpr Color glove_colours[] = {{0.85f, 0.12f, 0.1f, 1}, {0.95f, 0.55f, 0.1f, 1}, {0.2f, 0.45f, 0.95f, 1},
                                   {0.3f, 0.8f, 0.35f, 1},  {0.7f, 0.3f, 0.9f, 1},   {0.95f, 0.85f, 0.2f, 1},
                                   {0.1f, 0.8f, 0.85f, 1},  {0.9f, 0.4f, 0.6f, 1}};
constexpr Color skin_tones[] = {{0.96f, 0.8f, 0.69f, 1}, {0.87f, 0.67f, 0.5f, 1}, {0.64f, 0.45f, 0.3f, 1},
                                {0.42f, 0.28f, 0.18f, 1}};

// Alpha is set to 1 rather than scaled, so a dimmed colour stays opaque.
Color scaled(Color c, float s) { return {c.r * s, c.g * s, c.b * s, 1}; }

// ---------------------------------------------------------------------------------------------
// [Models]

constexpr std::string_view finger_joint_names[avatar_finger_count][3] = {{"thumb_1", "thumb_2", "thumb_3"},
                                                                         {"index_1", "index_2", "index_3"},
                                                                         {"middle_1", "middle_2", "middle_3"},
                                                                         {"ring_1", "ring_2", "ring_3"},
                                                                         {"pinky_1", "pinky_2", "pinky_3"}};

// The palette place of the skin joint called `name`, or -1.
int joint_named(const Model& model, std::string_view name) { return model.joint_of_node(model.find_node(name)); }

// Decodes the model and refuses one whose skin lacks a joint of `joints` (the first that is missing is named).
bool decode_worn_model(const nlohmann::json& j, Asset<Model>& out, std::span<const std::string_view> joints,
                       DecodeContext& ctx) {
    if (!decode(j, out, ctx)) return false;
    const Model* model = out.get();
    // A field that decodes without a model is accepted and skips the joint check; build and
    // build_hand then make that part from shapes.
    if (!model) return true;
    for (std::string_view joint : joints)
        if (joint_named(*model, joint) < 0)
            return ctx.fail(model->file.string() + ": the avatar needs a skinned model with a joint '" + std::string(joint) +
                            "' in its skin, and this one has " + (model->skinned() ? "none of that name" : "no skin"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// [Building]
//
// Hand space: the controller's pose, +z where it points, +y up, +x to the right. Sizes in metres.

struct FingerShape {
    float x;                   // knuckle, across the hand (the right hand's; the left mirrors it)
    // Base to tip. The index finger's 0.045, 0.027 and 0.02 add up to 0.092 m when straight.
    std::array<float, 3> length;
    float thickness;
};
// Index to pinky; the right hand's thumb side is -x.
constexpr FingerShape finger_shapes[4] = {{-0.027f, {0.045f, 0.027f, 0.02f}, 0.018f},
                                          {-0.009f, {0.05f, 0.03f, 0.022f}, 0.019f},
                                          {0.009f, {0.046f, 0.028f, 0.02f}, 0.018f},
                                          {0.026f, {0.036f, 0.022f, 0.018f}, 0.016f}};
constexpr FingerShape thumb_shape{0, {0.04f, 0.03f, 0.024f}, 0.02f};  // its knuckle is thumb_base
// This is the palm's front edge: its centre at -0.02 plus half its 0.09 depth gives 0.025. If
// palm_center or palm_size changes along z, this has to follow, or the fingers float or sink in.
constexpr float knuckle_z = 0.025f;
constexpr Vec3 thumb_base{-0.038f, 0.008f, -0.028f};
constexpr Vec3 palm_center{0, 0, -0.02f};
constexpr Vec3 palm_size{0.08f, 0.03f, 0.09f};
// The most each joint of a finger bends, base to tip, in degrees.
constexpr float finger_bend[3] = {80, 95, 60};
// Joints are nested, so their bends add up: a full curl turns the thumb's tip 10 + 30 + 25 = 65
// degrees, against 80 + 95 + 60 = 235 for a finger. The thumb's base joint gets further turns in
// pose_hand.
constexpr float thumb_bend[3] = {10, 30, 25};

SceneObject& make_part(const std::string& name, SceneObject& parent, Vec3 position, Quat rotation = {}) {
    SceneObject& o = world().create_object(name, &parent);
    o.set_local_position(position);
    o.set_local_rotation(rotation);
    return o;
}

// A shape on an object of its own under `parent`.
void add_shape(SceneObject& parent, const std::string& name, MeshShape shape, Vec3 position, Vec3 size,
               const std::shared_ptr<Material>& look, Quat rotation = {}) {
    SceneObject& o = make_part(name, parent, position, rotation);
    // The size goes on as the scale of this leaf object. The next finger joint hangs from the
    // joint object beside it, so the uneven scale doesn't stretch the rest of the chain.
    o.set_local_scale(size);
    MeshRenderer& r = o.add<MeshRenderer>();
    r.shape = shape;
    // Parts are built before recolour sets any colours, so they have to share the avatar's
    // material to pick them up.
    r.set_shared_material(look);
}

// A chain of three joints from `base`, each with its segment's capsule along +z.
std::array<Ref<SceneObject>, 3> make_finger(SceneObject& hand, const std::string& name, Vec3 base,
                                            const FingerShape& shape, const std::shared_ptr<Material>& look) {
    std::array<Ref<SceneObject>, 3> joints;
    SceneObject* parent = &hand;
    Vec3 at = base;
    for (int j = 0; j < 3; ++j) {
        const float len = shape.length[static_cast<size_t>(j)];
        SceneObject& joint = make_part(name + " " + std::to_string(j + 1), *parent, at);
        // The capsule stands along its y axis: laid along +z, as long as the segment.
        add_shape(joint, name + " " + std::to_string(j + 1) + " Shape", MeshShape::capsule, {0, 0, len * 0.5f},
                  {shape.thickness, len * 0.5f, shape.thickness}, look, angle_axis(90 * to_radians, {1, 0, 0}));
        joints[static_cast<size_t>(j)] = &joint;
        parent = &joint;
        // The next joint starts where this segment ends, in this joint's own space. For a straight
        // index finger the joints stand at z 0.025, 0.07 and 0.097, with the tip at 0.117.
        at = {0, 0, len};
    }
    return joints;
}

// Doesn't clamp t; the curls passed in already lie between 0 and 1.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// ---------------------------------------------------------------------------------------------
// [Posing]

// How far each finger closes for what the controller reports (see the header).
std::array<float, avatar_finger_count> finger_curls(const AvatarControllerPose& c, bool remotes) {
    std::array<float, avatar_finger_count> curl{};
    auto at = [&curl](AvatarFinger f) -> float& { return curl[static_cast<size_t>(f)]; };
    // With remotes the analog triggers and the pointing and thumb-up bits are ignored. The index
    // finger jumps between 0.35 and 1 with the button, and the other three stay at 0.8 as if
    // wrapped around the remote.
    if (remotes) {
        at(AvatarFinger::index) = (c.buttons & avatar_button_one) ? 1.0f : 0.35f;
        at(AvatarFinger::middle) = at(AvatarFinger::ring) = at(AvatarFinger::pinky) = 0.8f;
        at(AvatarFinger::thumb) = (c.touches & avatar_touch_one) ? 0.85f : 0.4f;
        return curl;
    }
    // The curl multiplies the bend angles directly, so an input of 1.2 would turn a finger's base
    // joint 96 degrees instead of its limit of 80.
    const float trigger = std::clamp(c.index_trigger, 0.0f, 1.0f);
    const float grip = std::clamp(c.hand_trigger, 0.0f, 1.0f);
    // Pointing wins over touching. Otherwise the resting bend is a floor, not an offset: touching
    // with the trigger at 0.1 gives 0.25, and at 0.6 gives 0.6.
    if (c.touches & avatar_touch_pointing) at(AvatarFinger::index) = trigger;  // lifted: only a pull bends it
    else at(AvatarFinger::index) = std::max(trigger, (c.touches & avatar_touch_index) ? 0.25f : 0.15f);
    at(AvatarFinger::middle) = at(AvatarFinger::ring) = at(AvatarFinger::pinky) = grip;
    // The order sets the priority: a pressed face button beats the thumb-up bit, which beats a
    // touch. Thumb-up and a touch together therefore still raise the thumb.
    if (c.buttons & (avatar_button_one | avatar_button_two)) at(AvatarFinger::thumb) = 1;
    else if (c.touches & avatar_touch_thumb_up) at(AvatarFinger::thumb) = 0;
    else if (c.touches & (avatar_touch_one | avatar_touch_two | avatar_touch_thumbstick | avatar_touch_thumb_rest))
        at(AvatarFinger::thumb) = 0.8f;
    else at(AvatarFinger::thumb) = 0.6f;
    return curl;
}

// ---------------------------------------------------------------------------------------------

bool anchor_shown(const SceneObject* anchor) { return anchor && anchor->active_in_hierarchy(); }

}  // namespace

// A joint outside 0 to 2 is clamped to the nearest end, so 7 names the tip joint. The finger isn't
// checked and must be one of the five enumerators.
std::string_view avatar_finger_joint_name(AvatarFinger finger, int joint) {
    return finger_joint_names[static_cast<size_t>(finger)][static_cast<size_t>(std::clamp(joint, 0, 2))];
}

bool decode(const nlohmann::json& j, AvatarHeadModel& out, DecodeContext& ctx) {
    static constexpr std::string_view joints[] = {"head"};
    return decode_worn_model(j, out.asset, joints, ctx);
}

bool decode(const nlohmann::json& j, AvatarHandModel& out, DecodeContext& ctx) {
    // Built once: "hand" plus five fingers of three joints, 16 names. They come from the same
    // table build_hand searches with, so the load check and the build agree on what a hand needs.
    static const std::vector<std::string_view> joints = [] {
        std::vector<std::string_view> all{"hand"};
        for (const auto& finger : finger_joint_names) all.insert(all.end(), std::begin(finger), std::end(finger));
        return all;
    }();
    return decode_worn_model(j, out.asset, joints, ctx);
}

// The wrapper adds nothing to the saved form: the field is written as the plain model asset, which
// is what decode reads back.
std::string encode(const AvatarHeadModel& m) { return encode(m.asset); }
std::string encode(const AvatarHandModel& m) { return encode(m.asset); }

bool decode(const nlohmann::json& j, AvatarAnchor& out, DecodeContext& ctx) {
    return detail::decode_enum(j, out, anchor_names, ctx);
}
std::string encode(AvatarAnchor anchor) { return detail::encode_enum(anchor, anchor_names); }

// The way back from the driver: update calls UpdateTransforms, which gets here, and the avatar
// copies the frame. An override that doesn't call this leaves the joints as they were.
void AvatarDriver::update_transforms_from_pose(Avatar& avatar) const { avatar.apply_pose(current_pose); }

Avatar::~Avatar() {
    // The list holds raw pointers, so an avatar destroyed while still listed would leave a
    // dangling one for the next update_avatars.
    if (listed_) on_deactivated();
}

void Avatar::on_activated() {
    // A second activation without this guard would list the avatar twice and update it twice a
    // frame.
    if (listed_) return;
    listed().push_back(this);
    listed_ = true;
}

void Avatar::on_deactivated() {
    if (!listed_) return;
    auto& list = listed();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    listed_ = false;
}

bool Avatar::read_user(uint64_t& id) {
    const char* end = user_id.data() + user_id.size();
    const auto [p, ec] = std::from_chars(user_id.data(), end, id);
    // The whole text has to be the number: "12ab" stops before the end, a value beyond 64 bits
    // sets ec, and a sign or leading space isn't accepted. Zero is refused because shown_user_
    // uses it for nobody. On failure id may hold a partial value, so callers go by the result.
    if (!user_id.empty() && ec == std::errc{} && p == end && id != 0) return true;
    if (!user_id.empty() && warned_id_ != user_id) {
        // This is reached every frame while the ID is bad, so the text is remembered to log it
        // once. Only the last one is kept: "abc", "xyz", "abc" warns three times. An empty ID is
        // silent.
        warned_id_ = user_id;
        log_warning("avatar on '", object().name(), "': user_id \"", user_id,
                    "\" is not a platform user ID (decimal digits); the avatar shows nobody");
    }
    return false;
}

void Avatar::recolour(uint64_t user) {
    // The remainder picks the glove and the quotient the skin, so the two vary independently. User
    // 21 gets glove 21 % 8 = 5 and skin (21 / 8) % 4 = 2, counted from zero. There are 32
    // combinations, and IDs 32 apart look alike.
    const Color glove = glove_colours[user % std::size(glove_colours)];
    skin_->color = skin_tones[(user / std::size(glove_colours)) % std::size(skin_tones)];
    glove_->color = glove;
    // A glow of their own colour, so the player reads them in a dark venue.
    glove_->emission = scaled(glove, 0.3f);
    visor_->color = {0.05f, 0.05f, 0.07f, 1};
    visor_->emission = scaled(glove, 0.45f);
}

void Avatar::build() {
    // Each avatar makes its own materials, so recolouring one leaves the others' colours alone.
    skin_ = std::make_shared<Material>();
    glove_ = std::make_shared<Material>();
    visor_ = std::make_shared<Material>();
    skin_->name = "avatar skin";
    glove_->name = "avatar glove";
    visor_->name = "avatar visor";

    SceneObject& space = make_part("Avatar Space", object(), {});
    // The head and both hands hang from this object, which lets update move or hide the whole look
    // through it.
    space_ = &space;
    SceneObject& head = make_part("Avatar Head", space, {});
    head_ = &head;
    if (const Model* model = head_model.asset.get()) {
        // Its slots: the skin, then the visor.
        auto& r = head.add<SkinnedMeshRenderer>();
        r.model = head_model.asset;
        r.materials = {skin_, visor_};
        r.bones = make_bones(*model, head);
    } else {
        add_shape(head, "Skull", MeshShape::sphere, {0, 0.02f, -0.02f}, {0.18f, 0.22f, 0.2f}, skin_);
        add_shape(head, "Visor", MeshShape::box, {0, 0.025f, 0.075f}, {0.16f, 0.055f, 0.05f}, visor_);
    }
    for (Hand side : {Hand::left, Hand::right}) {
        SceneObject& hand = make_part(side == Hand::left ? "Left Hand" : "Right Hand", space, {});
        HandParts& parts = hands_[side == Hand::left ? 0 : 1];
        parts.root = &hand;
        build_hand(parts, side, hand);
    }
}

void Avatar::build_hand(HandParts& parts, Hand side, SceneObject& hand) {
    // Shape-built joints keep this identity rest, so pose_hand can multiply by the rest turn
    // whether or not a model is worn.
    for (auto& finger : parts.rest) finger.fill(Quat{});
    const AvatarHandModel& worn = side == Hand::left ? left_hand_model : right_hand_model;
    if (const Model* model = worn.asset.get()) {
        // Its slots: the glove, then the skin.
        auto& r = hand.add<SkinnedMeshRenderer>();
        r.model = worn.asset;
        r.materials = {glove_, skin_};
        r.bones = make_bones(*model, hand);
        for (size_t f = 0; f < avatar_finger_count; ++f)
            for (size_t j = 0; j < 3; ++j) {
                const int node = model->find_node(finger_joint_names[f][j]);
                const int joint = model->joint_of_node(node);  // the load made sure it is there
                if (joint < 0) continue;
                // bones is indexed by the joint's place in the skin, while the rest turn below is
                // read by node number. Mixing up the two indices would drive the wrong joint.
                parts.joints[f][j] = r.bones[static_cast<size_t>(joint)];
                // Posing replaces a joint's whole local rotation, so the model's own angle is
                // saved here to be put back under each bend.
                parts.rest[f][j] = model->nodes[static_cast<size_t>(node)].rotation;
            }
        return;
    }
    // Only x positions need the sign, since the palm box is centred on x = 0. The thumb's base
    // lands at -0.038 on the right hand and +0.038 on the left.
    const float across = side == Hand::left ? -1.0f : 1.0f;  // the left hand is the right one mirrored
    const std::string prefix = side == Hand::left ? "Left " : "Right ";
    add_shape(hand, prefix + "Palm", MeshShape::box, palm_center, palm_size, glove_);
    parts.joints[static_cast<size_t>(AvatarFinger::thumb)] =
        make_finger(hand, prefix + "Thumb", {thumb_base.x * across, thumb_base.y, thumb_base.z}, thumb_shape, glove_);
    const char* names[4] = {"Index", "Middle", "Ring", "Pinky"};
    // finger_shapes and names leave out the thumb, which is finger 0, so entry f belongs to finger
    // f + 1.
    for (size_t f = 0; f < 4; ++f)
        parts.joints[f + 1] =
            make_finger(hand, prefix + names[f], {finger_shapes[f].x * across, 0, knuckle_z}, finger_shapes[f], glove_);
}

void Avatar::pose_hand(HandParts& parts, Hand side, Vec3 position, Quat rotation, const AvatarControllerPose& c,
                       bool remotes, Vec3 eye) {
    SceneObject* root = parts.root.get();
    if (!root) return;
    // Hand and eye are both in the avatar's space, so the anchor's scale doesn't change this
    // distance. At the default 0.12, a hand 0.1 from the eye is hidden.
    const bool in_face = first_person && length(position - eye) < first_person_near;
    // A hidden hand is still moved and curled below, so it is up to date on the frame it shows
    // again.
    root->set_active(c.active && !in_face);
    root->set_local_position(position);
    root->set_local_rotation(rotation);
    parts.curl = finger_curls(c, remotes);
    const float across = side == Hand::left ? -1.0f : 1.0f;
    for (size_t f = 0; f < avatar_finger_count; ++f) {
        const float curl = parts.curl[f];
        for (size_t j = 0; j < 3; ++j) {
            SceneObject* joint = parts.joints[f][j].get();
            if (!joint) continue;
            if (f == static_cast<size_t>(AvatarFinger::thumb)) {
                // The thumb leans across the controller's face; up, it stands away from it.
                Quat q = angle_axis(thumb_bend[j] * curl * to_radians, {1, 0, 0});
                // Only the base joint takes the lean and the lift. At curl 0.6 the lean is 19
                // degrees, mirrored between hands, and the lift is -24, against a bend of +6 about
                // the same x axis. The rightmost turn acts first, so the thumb bends and lifts
                // before it swings sideways.
                if (j == 0)
                    q = angle_axis(across * lerp(10, 25, curl) * to_radians, {0, 1, 0}) *
                        angle_axis(-lerp(60, 0, curl) * to_radians, {1, 0, 0}) * q;
                joint->set_local_rotation(parts.rest[f][j] * q);
            } else {
                // The bend is on the right of the rest turn, so it happens about the joint's own x
                // axis. A curl of 0.5 gives 40, 47.5 and 30 degrees from base to tip.
                joint->set_local_rotation(parts.rest[f][j] * angle_axis(finger_bend[j] * curl * to_radians, {1, 0, 0}));
            }
        }
    }
}

void Avatar::apply_pose(const AvatarPoseFrame& frame) {
    // Kept even when there is no look to pose yet; update applies this frame again whenever no
    // driver is running.
    applied_ = frame;
    SceneObject* head = head_.get();
    if (!head) return;
    // Only the head goes through the head camera's mapping; hand positions are used as given. The
    // mapped position also serves as the eye for the near-hand test.
    const VrPose eye = head_camera_pose({frame.head_position, frame.head_rotation});
    head->set_active(!first_person);
    head->set_local_position(eye.position);
    head->set_local_rotation(eye.rotation);
    const bool remotes = vr().tracked_remotes_in_use();
    pose_hand(hands_[0], Hand::left, frame.left_hand_position, frame.left_hand_rotation, frame.left_controller,
              remotes, eye.position);
    pose_hand(hands_[1], Hand::right, frame.right_hand_position, frame.right_hand_rotation, frame.right_controller,
              remotes, eye.position);
}

// ---------------------------------------------------------------------------------------------
// [Updating]

bool Avatar::place_on_anchor() {
    SceneObject& space = *space_;
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    switch (anchor) {
        case AvatarAnchor::own_object: break;
        // Without a tracking origin the defaults above stand and the avatar still counts as
        // placed, unlike a missing tagged anchor, which hides it.
        case AvatarAnchor::tracking_origin:
            if (const SceneObject* origin = tracking_origin()) {
                position = origin->world_position();
                rotation = origin->world_rotation();
                scale = origin->world_scale();
            }
            break;
        case AvatarAnchor::tagged: {
            const SceneObject* tagged = anchor_tag.empty() ? nullptr : world().find_with_tag(anchor_tag);
            // Returning false makes update hide the whole look and skip the driver until the
            // tagged object is there and active.
            if (!anchor_shown(tagged)) return false;
            position = tagged->world_position();
            rotation = tagged->world_rotation();
            scale = tagged->world_scale();
            break;
        }
    }
    if (anchor == AvatarAnchor::own_object) {
        if (space.local_position() != Vec3{}) space.set_local_position({});
        if (space.local_rotation() != Quat{}) space.set_local_rotation({});
        if (space.local_scale() != Vec3{1, 1, 1}) space.set_local_scale({1, 1, 1});
        return true;
    }
    // The avatar's own object may stand anywhere (kept across loads, under its owner).
    const Vec3 own_scale = object().world_scale();
    // The space is a child of the avatar's object, so that object's scale is divided out to end up
    // with the anchor's. An anchor scale of -1 along z under an object scaled by 2 gives -0.5. The
    // object's own scale must not be zero on any axis.
    const Vec3 local_scale{scale.x / own_scale.x, scale.y / own_scale.y, scale.z / own_scale.z};
    if (space.local_scale() != local_scale) space.set_local_scale(local_scale);
    if (space.world_position() != position) space.set_world_position(position);
    if (space.world_rotation() != rotation) space.set_world_rotation(rotation);
    return true;
}

void Avatar::update() {
    uint64_t user = 0;
    if (!read_user(user)) {
        if (SceneObject* space = space_.get()) space->set_active(false);
        // Forgetting the user makes the next valid ID recolour the look, even if it is the same
        // one. The objects are only hidden, so they aren't built again.
        shown_user_ = 0;
        return;
    }
    if (!space_) build();
    if (user != shown_user_) {
        recolour(user);
        shown_user_ = user;
    }
    SceneObject& space = *space_;
    const bool placed = place_on_anchor();
    space.set_active(placed);
    if (!placed) return;
    // Looked up again on each placed update until a driver is found, so one added after the avatar
    // is still picked up.
    if (!driver_) driver_ = object().get<AvatarDriver>();
    if (AvatarDriver* driver = driver_.get(); driver && driver->is_running()) driver->UpdateTransforms(*this);
    else apply_pose(applied_);
}

SceneObject* Avatar::head() const { return head_.get(); }

SceneObject* Avatar::hand(Hand hand) const {
    return hand == Hand::none ? nullptr : hands_[hand == Hand::left ? 0 : 1].root.get();
}

SceneObject* Avatar::finger_joint(Hand hand, AvatarFinger finger, int joint) const {
    if (hand == Hand::none || joint < 0 || joint > 2) return nullptr;
    return hands_[hand == Hand::left ? 0 : 1].joints[static_cast<size_t>(finger)][static_cast<size_t>(joint)].get();
}

float Avatar::finger_curl(Hand hand, AvatarFinger finger) const {
    if (hand == Hand::none) return 0;
    return hands_[hand == Hand::left ? 0 : 1].curl[static_cast<size_t>(finger)];
}

// True for a first-person avatar too, although its head is hidden: this asks about the root and
// its ancestors, not the parts.
bool Avatar::shown() const {
    const SceneObject* space = space_.get();
    return space && space->active_in_hierarchy() && shown_user_ != 0;
}

void update_avatars() {
    // An update may build a look (objects join the world) but never adds or removes avatars:
    // the new objects carry renderers only.
    auto& list = listed();
    // Avatars update in the order they were activated, since on_activated appends and removal
    // keeps the order of the rest.
    for (size_t i = 0; i < list.size(); ++i) list[i]->update();
}

void register_avatar_types() {
    // Being static, the registration happens once however often this is called. The strings are
    // the keys scene files use, so renaming one breaks the scenes that set it.
    static const Registration<Avatar> avatar("Avatar", [](auto& t) {
        t.field("user_id", &Avatar::user_id);
        t.field("first_person", &Avatar::first_person);
        t.field("first_person_near", &Avatar::first_person_near);
        t.field("anchor", &Avatar::anchor);
        t.field("anchor_tag", &Avatar::anchor_tag);
        t.field("head_model", &Avatar::head_model);
        t.field("left_hand_model", &Avatar::left_hand_model);
        t.field("right_hand_model", &Avatar::right_hand_model);
    });
}

}  // namespace rt
