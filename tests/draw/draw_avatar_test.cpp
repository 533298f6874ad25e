// The avatar's models as the player sees them: the hands' skins follow the finger joints the
// avatar turns, so a fist shows where an open hand did not, and a steady frame of it allocates
// nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/platform/avatar.h"
#include "runtime/scene/type_registry.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/heap/heap_counter.h"

namespace {

using rt::AvatarFinger;
using rt::Hand;
using rt::Vec3;
using test::DrawTest;
using test::heap::allocations;
using test::heap::counting;

// The right hand held up in front of the eye, its back toward it, fingers up; the left one
// lower and to the side. `fist` closes every finger of both.
class Showing_Driver : public rt::AvatarDriver {
public:
    bool fist = false;
    void UpdateTransforms(rt::Avatar& avatar) override {
        const rt::Quat fingers_up = rt::angle_axis(-1.5707963f, {1, 0, 0});
        current_pose.right_hand_position = {0.02f, 1.6f, 0.3f};
        current_pose.right_hand_rotation = fingers_up;
        current_pose.left_hand_position = {-0.15f, 1.55f, 0.35f};
        current_pose.left_hand_rotation = fingers_up;
        for (rt::AvatarControllerPose* c : {&current_pose.left_controller, &current_pose.right_controller}) {
            *c = fist ? rt::AvatarControllerPose{.touches = rt::avatar_touch_index, .index_trigger = 1, .hand_trigger = 1, .active = true}
                      : rt::AvatarControllerPose{.touches = rt::avatar_touch_pointing | rt::avatar_touch_thumb_up, .active = true};
        }
        update_transforms_from_pose(avatar);
    }
};
const rt::Registration<Showing_Driver> showing_driver("Showing_Driver");

void copy_avatar_models(test::TestContent& content) {
    const std::filesystem::path from = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content" / "models";
    std::filesystem::create_directories(content.dir() / "models");
    for (const char* name : {"avatar_head", "avatar_hand_left", "avatar_hand_right"})
        std::filesystem::copy_file(from / (std::string(name) + ".glb"), content.dir() / "models" / (std::string(name) + ".glb"),
                                   std::filesystem::copy_options::overwrite_existing);
}

class DrawAvatarTest : public DrawTest {
protected:
    void start_wearing() {
        copy_avatar_models(h.content());
        start(R"({"id": "sun", "components": [{"type": "Light", "kind": "directional", "intensity": 1.2}]},
                 {"id": "player", "components": [{"type": "Avatar", "user_id": "3", "first_person": true, "head_model": "avatar_head",
                   "left_hand_model": "avatar_hand_left", "right_hand_model": "avatar_hand_right"}],
                  "behaviours": [{"type": "Showing_Driver"}]})");
    }
    rt::Avatar& avatar() { return *test::object_named("player")->get<rt::Avatar>(); }
    Showing_Driver& driver() { return *test::object_named("player")->get<Showing_Driver>(); }
    void show(bool fist) {
        driver().fist = fist;
        for (int i = 0; i < 2; ++i) {
            h.frames(1);
            draw();
        }
    }
};

TEST_F(DrawAvatarTest, CurledFingersMoveTheSkinnedHand) {
    start_wearing();
    show(false);
    ASSERT_TRUE(avatar().shown());
    const rt::SceneObject& right = *avatar().hand(Hand::right);
    // Where the open fingers' last segments are: above the knuckles, toward the eye.
    std::vector<Vec3> tips;
    for (AvatarFinger f : {AvatarFinger::index, AvatarFinger::middle, AvatarFinger::ring})
        tips.push_back(avatar().finger_joint(Hand::right, f, 2)->transform_point({0, 0.004f, 0.008f}));
    const std::vector<float> open_joints = list().live_joints;
    ASSERT_EQ(open_joints.size(), 12u * 16 * 2) << "both hands' sixteen joints, posed live (the first-person head is hidden)";
    for (const Vec3& tip : tips) EXPECT_GT(at(tip).brightness(), 120) << "an open finger shows";
    const test::Rgb back_of_hand = at(right.transform_point({0, 0.012f, -0.03f}));
    EXPECT_GT(back_of_hand.brightness(), 120) << "the glove";

    show(true);
    for (const Vec3& tip : tips) EXPECT_LT(at(tip).brightness(), 40) << "a curled finger has left its place";
    EXPECT_GT(at(right.transform_point({0, 0.012f, -0.03f})).brightness(), 120) << "the glove stays";
    // The curled fingertips are in front of the palm now, a little below the knuckles.
    const Vec3 curled = avatar().finger_joint(Hand::right, AvatarFinger::middle, 2)->transform_point({0, 0, 0.01f});
    EXPECT_LT(curled.y, tips[1].y - 0.03f);
    EXPECT_NE(list().live_joints, open_joints) << "the skin's matrices changed with the curl";
}

TEST_F(DrawAvatarTest, ASteadyFrameOfTheWornModelsAllocatesNothing) {
    start_wearing();
    for (int i = 0; i < 4; ++i) show(i % 2 == 0);
    allocations = 0;
    counting = true;
    for (int i = 0; i < 20; ++i) {
        driver().fist = i % 2 == 0;
        h.frames(1);
        context->bind();
        renderer->draw(h.engine().world(), width, height);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(list().stats.meshes, 2u) << "the two hands (the first-person head is hidden)";
}

}  // namespace
