// Bullet's traps, each set up for real (the test checks Bullet is in the trap's state) and
// shown not to leak into the game's events: manifolds that hold no touching point, bounding
// boxes taken for overlaps, and restitutions multiplied instead of averaged.
#include <cmath>

#include "tests/runtime/physics_fixture.h"

namespace {

using test::PhysicsRecorder;

class PhysicsTraps : public test::PhysicsTest {
protected:
    rt::BulletPairState pair(const std::string& a, const std::string& b) {
        return rt::physics().bullet_pair_state(*object(a).get<rt::Collider>(), *object(b).get<rt::Collider>());
    }
};

TEST_F(PhysicsTraps, AManifoldWithOnlyPointsStillApartIsNoCollision) {
    // A resting ball 1 mm above the floor: Bullet keeps a contact point at +1 mm, the solver
    // has nothing to push.
    ASSERT_TRUE(start(R"([
        {"id": "floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [4, 1, 4]}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0, 0.101, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    const rt::BulletPairState s = pair("ball", "floor");
    ASSERT_GE(s.points, 1) << "the scene no longer sets the trap";
    EXPECT_GT(s.min_distance, 0.0005f);
    EXPECT_EQ(recorder("ball").count("collision"), 0);
    EXPECT_EQ(recorder("floor").count("collision"), 0);

    // Lowered onto the floor it does touch, once.
    body("ball").set_position({0, 0.099f, 0});
    frames(10);
    EXPECT_EQ(recorder("ball").count("collision"), 1);
}

TEST_F(PhysicsTraps, AnEmptyManifoldIsNoCollision) {
    // A ball beside the corner of a box turned 45°: inside the box's bounding box, 0.18 m
    // from the box itself. Bullet pairs them and makes a manifold with no points.
    ASSERT_TRUE(start(R"([
        {"id": "diamond", "transform": {"euler": [0, 0, 45]}, "components": [{"type": "BoxCollider"}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0.55, 0.55, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    const rt::BulletPairState s = pair("ball", "diamond");
    ASSERT_TRUE(s.broadphase_pair) << "the scene no longer sets the trap";
    ASSERT_GE(s.manifolds, 1);
    EXPECT_EQ(s.points, 0);
    EXPECT_EQ(recorder("ball").count("collision"), 0);
    EXPECT_EQ(recorder("diamond").count("collision"), 0);
}

TEST_F(PhysicsTraps, TriggerOverlapIsExactNotBoundingBoxes) {
    // The same corner with a trigger: bounding boxes overlap all along, the shapes never.
    ASSERT_TRUE(start(R"([
        {"id": "diamond", "transform": {"euler": [0, 0, 45]}, "components": [{"type": "BoxCollider", "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0.55, 0.55, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    ASSERT_TRUE(pair("ball", "diamond").broadphase_pair) << "the scene no longer sets the trap";
    EXPECT_EQ(recorder("ball").notes.size(), 0u);
    EXPECT_EQ(recorder("diamond").notes.size(), 0u);

    // Slid toward the box's face, it enters on the step it reaches it: the face is 0.5 m from
    // the centre along the diagonal, the ball's surface 0.678 m away at 1 m/s.
    body("ball").set_velocity(rt::Vec3{-1, -1, 0} * (1 / std::sqrt(2.0f)));
    const uint64_t from = rt::time().frame_count();
    frames(20);
    ASSERT_EQ(recorder("ball").count("enter"), 1);
    EXPECT_EQ(recorder("ball").steps("enter")[0] - from, 9u);  // 9 × 0.02 m = 0.18 m
}

struct BounceCase {
    const char* name;
    float ball, wall, expected;
};

class PhysicsBounce : public PhysicsTraps, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(PhysicsBounce, BouncesOfTwoCollidersCombineAsTheirAverage) {
    const BounceCase c = GetParam();
    const std::string b = std::to_string(c.ball), w = std::to_string(c.wall);
    ASSERT_TRUE(start(R"([
        {"id": "wall", "transform": {"position": [1, 0, 0]},
         "components": [{"type": "BoxCollider", "size": [0.2, 2, 2], "friction": 0, "bounce": )" + w + R"(}]},
        {"id": "ball", "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [5, 0, 0]},
                                      {"type": "SphereCollider", "radius": 0.1, "friction": 0, "bounce": )" + b + R"(}]}])"));
    frames(40);  // meets the wall after about 8 steps
    EXPECT_NEAR(body("ball").velocity().x, -5 * c.expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PhysicsBounce,
                         ::testing::Values(BounceCase{"equal", 0.8f, 0.8f, 0.8f},        // Bullet's product: 0.64
                                           BounceCase{"one_and_none", 1.0f, 0.0f, 0.5f},  // product: 0
                                           BounceCase{"unequal", 0.6f, 0.2f, 0.4f},       // product: 0.12
                                           BounceCase{"none", 0.0f, 0.0f, 0.0f}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// Two rows of two boxes side by side, their faces in the plane x = 1: seams at y = 0 and z = 0.
nlohmann::json tiled_wall() {
    using nlohmann::json;
    json objects = json::array();
    for (float y : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f})
            objects.push_back({{"id", "tile_" + std::to_string(objects.size())},
                               {"transform", {{"position", {1.025, y, z}}}},
                               {"components", {{{"type", "BoxCollider"}, {"size", {0.05, 1, 1}}, {"bounce", 0.8}, {"friction", 0}}}}});
    return objects;
}

struct SeamCase {
    const char* name;
    float y, z;  // where the ball strikes
};

class PhysicsSeams : public test::PhysicsTest, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(PhysicsSeams, AtASeamBetweenBoxesABallBouncesAsOffOneWall) {
    // Bullet gives the contact with the neighbouring box the tilted normal of its edge: the
    // ball would leave with a sideways kick, and faster than it came.
    using nlohmann::json;
    const SeamCase c = GetParam();
    json objects = tiled_wall();
    objects.push_back({{"id", "ball"},
                       {"transform", {{"position", {0, c.y, c.z}}}},
                       {"components",
                        {{{"type", "RigidBody"}, {"use_gravity", false}, {"continuous", true}, {"velocity", {20, 2, 1}}},
                         {{"type", "SphereCollider"}, {"radius", 0.05}, {"bounce", 0.8}, {"friction", 0}}}}});
    h.content().scene_text(0, "seams", json{{"objects", objects}}.dump());
    ASSERT_TRUE(h.start(0, 50));
    frames(6);  // stopped at the wall in the third step, 0.095 m along y and 0.048 m along z further
    const rt::Vec3 v = body("ball").velocity();
    EXPECT_NEAR(v.x, -16, 0.05);
    EXPECT_NEAR(v.y, 2, 0.01);
    EXPECT_NEAR(v.z, 1, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Strikes, PhysicsSeams,
                         ::testing::Values(SeamCase{"mid_box", 0.2f, 0.2f},
                                           SeamCase{"row_seam", -0.0926f, 0.2f},  // meets the wall at y = 0.0025
                                           SeamCase{"column_seam", 0.2f, -0.0450f},
                                           SeamCase{"four_corners", -0.0926f, -0.0450f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsTraps, ABallRollsAcrossSeamsWithoutABumpAtFiveSeventhsOfItsSlidingSpeed) {
    using nlohmann::json;
    json objects = json::array();
    for (int i = 0; i < 20; ++i)
        objects.push_back({{"id", "strip_" + std::to_string(i)},
                           {"transform", {{"position", {-2 + 0.2 * i, -0.05, 0}}}},
                           {"components", {{{"type", "BoxCollider"}, {"size", {0.2, 0.1, 1}}}}}});
    objects.push_back({{"id", "ball"},
                       {"transform", {{"position", {-1.8, 0.05, 0}}}},
                       {"components",
                        {{{"type", "RigidBody"}, {"angular_drag", 0}, {"velocity", {2, 0, 0}}},
                         {{"type", "SphereCollider"}, {"radius", 0.05}}}}});
    h.content().scene_text(0, "floor", json{{"objects", objects}}.dump());
    ASSERT_TRUE(h.start(0, 50));
    float highest = 0;
    for (int f = 0; f < 80; ++f) {  // over a dozen seams
        frames(1);
        highest = std::max(highest, object("ball").world_position().y);
    }
    EXPECT_GT(object("ball").world_position().x, 0.3f);
    EXPECT_NEAR(body("ball").velocity().x, 2 * 5.0f / 7, 0.02);  // rolling: a solid sphere keeps 5/7
    EXPECT_LT(highest, 0.0505f);
    EXPECT_NEAR(body("ball").velocity().y, 0, 0.05);
}

// A fully elastic ball in a room walled with tiles keeps its speed for hundreds of bounces,
// many of them on seams.
TEST_F(PhysicsTraps, AnElasticBallInATiledRoomKeepsItsSpeed) {
    using nlohmann::json;
    json objects = json::array();
    auto tile = [&](rt::Vec3 at, rt::Vec3 size) {
        objects.push_back({{"id", "tile_" + std::to_string(objects.size())},
                           {"transform", {{"position", {at.x, at.y, at.z}}}},
                           {"components", {{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}, {"bounce", 1}, {"friction", 0}}}}});
    };
    for (int side = 0; side < 4; ++side) {  // the side walls: 4 × 5 tiles each
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 4; ++col) {
                const float y = -0.8f + 0.4f * static_cast<float>(row), along = -0.75f + 0.5f * static_cast<float>(col);
                const float out = side % 2 ? 1.025f : -1.025f;
                if (side < 2) tile({out, y, along}, {0.05f, 0.4f, 0.5f});
                else tile({along, y, out}, {0.5f, 0.4f, 0.05f});
            }
        }
    }
    for (int i = 0; i < 10; ++i) {  // floor and ceiling strips
        tile({-0.9f + 0.2f * static_cast<float>(i), -1.025f, 0}, {0.2f, 0.05f, 2});
        tile({-0.9f + 0.2f * static_cast<float>(i), 1.025f, 0}, {0.2f, 0.05f, 2});
    }
    objects.push_back({{"id", "ball"},
                       {"transform", {{"position", {-0.6, 0, 0}}}},
                       {"components",
                        {{{"type", "RigidBody"}, {"use_gravity", false}, {"continuous", true}, {"angular_drag", 0},
                          {"velocity", {24.876, 2.488, 0}}},
                         {{"type", "SphereCollider"}, {"radius", 0.05}, {"bounce", 1}, {"friction", 0}}}}});
    h.content().scene_text(0, "room", json{{"objects", objects}}.dump());
    ASSERT_TRUE(h.start(0, 50));
    frames(2000);
    EXPECT_NEAR(length(body("ball").velocity()), 25, 0.25);
}

}  // namespace
