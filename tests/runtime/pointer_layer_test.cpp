// The pointer layer: which item the ray is over, the order of over, out, down and click, items
// on inactive objects, the pointer controller and focus, the player's rig and the pointer line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/pointer/pointer.h"
#include "tests/runtime/pointer_listener.h"
#include "tests/support/test_engine.h"

namespace {

using rt::Hand;
using rt::Vec3;
using test::journal;
using test::journal_of;

// An item with a listener of the same label, a 1 m box at `position`.
std::string item_object(const std::string& id, Vec3 position, const std::string& extra = "") {
    return rt::cat(R"({"id": ")", id, R"(", "transform": {"position": [)", position.x, ",", position.y, ",", position.z,
                   R"(]}, "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}], "behaviours": [)",
                   R"({"type": "PointerListener", "label": ")", id, R"(", "item": ")", id, R"("}]})", extra);
}

const Vec3 at_a{0, 0, 5}, at_b{3, 0, 5};

class PointerLayer : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    // The head camera at the world origin (no rig), items A and B, and `more` objects.
    bool start_with(const std::string& more = "") {
        h.content().scene_text(0, "fixture",
                               R"({"objects": [{"id": "head", "tag": "MainCamera"}, )" + item_object("A", at_a) +
                                   ", " + item_object("B", at_b) + more + "]}");
        if (!h.start(0)) return false;
        aim(std::nullopt);  // the controller starts out facing A
        h.frames(1);
        return true;
    }
    // Points `hand`'s controller at `target` (straight up, at nothing, without one) for the
    // next frame, from where the controller is now.
    void aim(std::optional<Vec3> target, Hand hand = Hand::right) {
        const rt::VrPose now = rt::tracking_to_world(rt::vr().controller_pose(hand));
        const Vec3 direction = target ? *target - now.position : Vec3{0, 1, 0};
        h.input()->set_pose(hand, rt::vr().raw_pose(rt::world_to_tracking({now.position, rt::look_rotation(direction)})));
    }
    void trigger(bool held, Hand hand = Hand::right) { h.input()->set_button(hand, rt::Button::trigger, held); }
    // Runs one frame and returns what the listeners heard in it.
    std::string frame() {
        journal().clear();
        h.frames(1);
        return journal_of();
    }
    rt::InteractiveItem* item(const char* id) { return test::object_named(id)->get<rt::InteractiveItem>(); }
    const char* current() {
        rt::InteractiveItem* i = rt::pointer().current();
        return i ? i->object().id().c_str() : "";
    }
    test::EngineHarness h;
};

struct Step {
    char aim;  // 'A', 'B', or '-' for nothing
    bool held;
    const char* heard;
};

struct Scenario {
    const char* what;
    std::vector<Step> steps;
};

TEST_F(PointerLayer, OverOutDownAndClickInOrder) {
    const Scenario scenarios[] = {
        {"over, down, click, out", {{'A', false, "A:over"}, {'A', true, "A:down"}, {'A', false, "A:click"},
                                    {'-', false, "A:out"}}},
        {"from one item to another: out, then over", {{'A', false, "A:over"}, {'B', false, "A:out B:over"},
                                                      {'-', false, "B:out"}}},
        {"pressed over nothing, released over an item: no click",
         {{'-', true, ""}, {'A', true, "A:over"}, {'A', false, ""}, {'A', true, "A:down"}, {'A', false, "A:click"}}},
        {"pressed on one item, released over another: no click",
         {{'A', true, "A:over A:down"}, {'B', true, "A:out B:over"}, {'B', false, ""}, {'A', false, "B:out A:over"}}},
        {"slid off and back before the release: a click",
         {{'A', true, "A:over A:down"}, {'-', true, "A:out"}, {'A', true, "A:over"}, {'A', false, "A:click"}}},
        {"released while moving off: out, no click", {{'A', true, "A:over A:down"}, {'B', false, "A:out B:over"}}},
        {"a held trigger goes down once", {{'A', true, "A:over A:down"}, {'A', true, ""}, {'A', true, ""},
                                           {'A', false, "A:click"}, {'A', false, ""}, {'A', true, "A:down"}}},
    };
    ASSERT_TRUE(start_with());
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            aim(step.aim == 'A' ? std::optional(at_a) : step.aim == 'B' ? std::optional(at_b) : std::nullopt);
            trigger(step.held);
            EXPECT_EQ(frame(), step.heard);
            const std::string over = step.aim == '-' ? "" : std::string(1, step.aim);
            EXPECT_EQ(current(), over);
            EXPECT_EQ(item("A")->is_over(), over == "A");
            EXPECT_EQ(item("B")->is_over(), over == "B");
        }
        // Back to pointing at nothing, trigger up.
        aim(std::nullopt);
        trigger(false);
        h.frames(2);
    }
}

struct HitCase {
    const char* what;
    Vec3 aim;
    const char* over;  // the id of the object whose item is over
};

TEST_F(PointerLayer, TheNearestSolidColliderPicksTheItemOnItsObjectOrNearestAncestor) {
    ASSERT_TRUE(start_with(R"(,
        {"id": "panel", "transform": {"position": [-3, 0, 5]}, "components": [{"type": "InteractiveItem"}]},
        {"id": "knob", "parent": "panel", "transform": {"position": [0, 1, 0]}, "components": [{"type": "BoxCollider"}]},
        {"id": "nested", "transform": {"position": [0, 3, 5]}, "components": [{"type": "InteractiveItem"}]},
        {"id": "nested_child", "parent": "nested", "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}]},
        {"id": "glass", "transform": {"position": [3, 3, 3]},
         "components": [{"type": "BoxCollider", "is_trigger": true}, {"type": "InteractiveItem"}]},
        {"id": "behind_glass", "transform": {"position": [6, 6, 6]},
         "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}]},
        {"id": "front", "transform": {"position": [0, -2, 4]},
         "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}]},
        {"id": "back", "transform": {"position": [0, -4, 8]},
         "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}]},
        {"id": "bare", "transform": {"position": [-3, -3, 5]}, "components": [{"type": "BoxCollider"}]},
        {"id": "button", "transform": {"position": [4, -2, 4]},
         "components": [{"type": "BoxCollider", "pointer_only": true}, {"type": "InteractiveItem"}]},
        {"id": "too_far", "transform": {"position": [0, 0, -150]},
         "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}]}
    )"));
    const HitCase cases[] = {
        {"a collider without an item: the parent's item", {-3, 1, 5}, "panel"},
        {"an item on the hit object beats its parent's", {0, 3, 5}, "nested_child"},
        {"triggers are looked through", {6, 6, 6}, "behind_glass"},
        {"the nearer of two in line", {0, -4, 8}, "front"},
        {"a collider with no item anywhere above it", {-3, -3, 5}, ""},
        {"a pointer-only collider is seen", {4, -2, 4}, "button"},
        {"beyond the longest ray", {0, 0, -150}, ""},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        aim(c.aim);
        h.frames(1);
        EXPECT_EQ(current(), std::string(c.over));
        aim(std::nullopt);
        h.frames(1);
    }
}

TEST_F(PointerLayer, ItemsOnInactiveObjectsReceiveNothing) {
    ASSERT_TRUE(start_with());
    rt::SceneObject* a = test::object_named("A");
    aim(at_a);
    trigger(true);
    EXPECT_EQ(frame(), "A:over A:down");

    // Switched off under the pointer: no longer over, and no out.
    journal().clear();
    a->set_active(false);
    EXPECT_FALSE(item("A")->is_over());
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(current(), std::string(""));
    EXPECT_EQ(frame(), "");

    // Back on: over again, but the press it had is gone, so the release clicks nothing.
    a->set_active(true);
    EXPECT_EQ(frame(), "A:over");
    trigger(false);
    EXPECT_EQ(frame(), "");

    // An item whose parent is switched off is just as unreachable.
    rt::SceneObject& holder = rt::world().create_object("holder");
    a->set_parent(&holder);
    EXPECT_EQ(frame(), "");
    holder.set_active(false);
    trigger(true);
    EXPECT_EQ(frame(), "");
    trigger(false);
    EXPECT_EQ(frame(), "");
}

TEST_F(PointerLayer, ThePointerHandAndFocusDecideTheRay) {
    ASSERT_TRUE(start_with());
    aim(at_a, Hand::left);
    aim(at_b, Hand::right);
    EXPECT_EQ(frame(), "B:over");  // right-handed by default
    EXPECT_EQ(rt::pointer().hand(), Hand::right);

    h.input()->next.dominant_hand = Hand::left;
    EXPECT_EQ(frame(), "B:out A:over");
    trigger(true, Hand::right);  // the other hand's trigger does nothing
    EXPECT_EQ(frame(), "");
    trigger(false, Hand::right);
    trigger(true, Hand::left);
    EXPECT_EQ(frame(), "A:down");

    // Without input focus there is no ray: out, and the release that follows clicks nothing.
    h.input()->next.input_focus = false;
    EXPECT_EQ(frame(), "A:out");
    EXPECT_FALSE(rt::pointer().has_ray());
    trigger(false, Hand::left);
    EXPECT_EQ(frame(), "");
    h.input()->next.input_focus = true;
    EXPECT_EQ(frame(), "A:over");

    // Only the right controller left: it points, whatever the dominant hand.
    h.input()->next.active = rt::right_hand_controller;
    EXPECT_EQ(frame(), "A:out B:over");
    h.input()->next.active = 0;
    EXPECT_EQ(frame(), "B:out");
    EXPECT_EQ(rt::pointer().hand(), Hand::none);
}

struct RigCase {
    const char* what;
    const char* rig_transform;  // JSON, or null for a camera without a parent
    Vec3 origin, direction;     // the rig's position and forward
    float scale;
};

TEST_F(PointerLayer, TheRayStartsFromTheRig) {
    const RigCase cases[] = {
        {"no rig: the world origin", nullptr, {0, 0, 0}, {0, 0, 1}, 1},
        {"moved and turned", R"({"position": [10, 0, 0], "euler": [0, 90, 0]})", {10, 0, 0}, {1, 0, 0}, 1},
        {"scaled", R"({"position": [0, 1, 0], "euler": [0, 180, 0], "scale": 2})", {0, 1, 0}, {0, 0, -1}, 2},
    };
    for (const RigCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness run;
        const std::string camera = c.rig_transform
                                       ? std::string(R"({"id": "rig", "transform": )") + c.rig_transform +
                                             R"(}, {"id": "head", "tag": "MainCamera", "parent": "rig"})"
                                       : R"({"id": "head", "tag": "MainCamera"})";
        const Vec3 target = c.origin + c.direction * 5;
        run.content().scene_text(0, "fixture", "{\"objects\": [" + camera + ", " + item_object("T", target) + "]}");
        ASSERT_TRUE(run.start(0));
        run.input()->set_pose(Hand::right, {{0, 0, 0.5f}, {}});  // half a metre ahead, tracking space
        run.frames(1);
        const Vec3 origin = c.origin + c.direction * (0.5f * c.scale);
        EXPECT_NEAR(rt::pointer().ray_origin().x, origin.x, 1e-4);
        EXPECT_NEAR(rt::pointer().ray_origin().y, origin.y, 1e-4);
        EXPECT_NEAR(rt::pointer().ray_origin().z, origin.z, 1e-4);
        EXPECT_NEAR(rt::pointer().ray_direction().x, c.direction.x, 1e-4);
        EXPECT_NEAR(rt::pointer().ray_direction().z, c.direction.z, 1e-4);
        ASSERT_NE(rt::pointer().current(), nullptr);
        EXPECT_EQ(rt::pointer().current()->object().id(), "T");

        // And back: a world pose through the rig and out again is the same pose.
        const rt::VrPose p{{1, 2, 3}, rt::from_euler_degrees({10, 20, 30})};
        const rt::VrPose back = rt::world_to_tracking(rt::tracking_to_world(p));
        EXPECT_NEAR(back.position.x, 1, 1e-4);
        EXPECT_NEAR(back.position.y, 2, 1e-4);
        EXPECT_NEAR(back.position.z, 3, 1e-4);
        const Vec3 f = back.rotation * Vec3{0, 0, 1}, want = p.rotation * Vec3{0, 0, 1};
        EXPECT_NEAR(f.x, want.x, 1e-4);
        EXPECT_NEAR(f.y, want.y, 1e-4);
        EXPECT_NEAR(f.z, want.z, 1e-4);
    }
}

TEST_F(PointerLayer, ThePointerLineFollowsTheRay) {
    h.content().material("laser", {{"color", {1, 0, 0, 1}}});
    ASSERT_TRUE(start_with(R"(, {"id": "hand_model", "components": [{"type": "PointerLine", "material": "laser",
                                 "color": [1, 0, 0], "length": 7}]})"));
    rt::PointerLine* line = test::object_named("hand_model")->get<rt::PointerLine>();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->material, nullptr);
    EXPECT_EQ(line->material, rt::load_material("laser"));  // the shared material of that name
    EXPECT_EQ(line->color, rt::Color::red());

    aim(at_a);
    h.frames(1);
    EXPECT_TRUE(line->has_ray);
    EXPECT_TRUE(line->hit);
    EXPECT_EQ(line->start, (Vec3{0, 0, 0}));
    EXPECT_NEAR(line->end.z, 4.5f, 1e-3);  // the near face of A's 1 m box
    EXPECT_NEAR(line->end.x, 0, 1e-4);

    aim(std::nullopt);
    h.frames(1);
    EXPECT_FALSE(line->hit);
    EXPECT_NEAR(line->end.y, 7, 1e-4);

    h.input()->next.active = 0;
    h.frames(1);
    EXPECT_FALSE(line->has_ray);

    // A line switched off is left alone, and picks up again when back on.
    h.input()->next.active = rt::right_hand_controller;
    test::object_named("hand_model")->set_active(false);
    h.frames(1);
    EXPECT_FALSE(line->has_ray);
    test::object_named("hand_model")->set_active(true);
    h.frames(1);
    EXPECT_TRUE(line->has_ray);
}

}  // namespace
