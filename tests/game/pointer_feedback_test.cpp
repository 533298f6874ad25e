// Pointer feedback: the swell on entry, the pointer line's colours passed on from menu objects,
// the colour operations of labels and images, and the lit and unlit renderers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/stage/controller_button_pressed.h"
#include "game/ui/flash_line_renerer.h"
#include "game/ui/text_color_change.h"
#include "game/ui/ui_image_color_change.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/canvas.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"
#include "runtime/sequence/sequence_scheduler.h"
#include "runtime/time/clock.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;
using rt::Color;
using rt::Vec3;

// Scene files hold vectors as plain three-number arrays, so positions and scales given as Vec3
// pass through here.
json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }

// Colours compare as text, so that a failure shows them.
std::string text(Color c) { return rt::cat("(", c.r, ", ", c.g, ", ", c.b, ", ", c.a, ")"); }

// A 1 m box at `at` with a pointer item and `behaviours`.
json pointed(const std::string& id, Vec3 at, json behaviours, Vec3 scale = {1, 1, 1}) {
    // The collider gives the pointer something to hit and the item turns that into over, out and
    // down events. Without either, the behaviours on the object would hear nothing.
    return {{"id", id},
            {"transform", {{"position", vec(at)}, {"scale", vec(scale)}}},
            {"components", {{{"type", "BoxCollider"}}, {{"type", "InteractiveItem"}}}},
            {"behaviours", std::move(behaviours)}};
}

// The head camera at the world origin, carrying the pointer line's colours when `with_colours`;
// the line on the object "pointer".
std::vector<json> head_and_line(bool with_colours) {
    // The MainCamera tag is set in both variants; leaving out the colours removes just the
    // behaviour that holds them, not the head.
    json head{{"id", "head"}, {"tag", "MainCamera"}};
    if (with_colours)
        head["behaviours"] = {{{"type", "Controller_Button_Pressed"}, {"red", "line_red"}, {"white", "line_white"},
                               {"over_material", "line_over"}, {"_linerenderer", "pointer"}}};
    // The line starts with the same material that the colours call red, so a test expecting red at
    // the start needs no earlier event.
    return {head, {{"id", "pointer"}, {"components", {{{"type", "PointerLine"}, {"material", "line_red"}}}}}};
}

json flash() { return {{{"type", "Flash_LineRenerer"}}}; }

class PointerFeedback : public ::testing::Test {
protected:
    // Sets up the content first, then the engine, then the pointer. Pass run_first_frame as false
    // to act before the behaviours have had their first frame, when Flash_LineRenerer hasn't found
    // its item yet.
    bool start(std::vector<json> objects, bool run_first_frame = true) {
        // These share one colour because the tests tell them apart by material reference or name,
        // not by how they look.
        for (const char* m : {"line_red", "line_white", "line_over", "plain", "other"})
            h.content().material(m, {{"color", {0.1, 0.1, 0.1, 1}}});
        // Only lit has an emission, which the renderer test reads back to confirm that a copy
        // carries the material's values along.
        h.content().material("lit", {{"color", {1, 0.5, 0, 1}}, {"emission", {1, 0.5, 0, 1}}});
        h.content().material("unlit", {{"color", {0.2, 0.1, 0, 1}}});
        h.content().scene(0, "fixture", {{"objects", objects}});
        if (!h.start(0)) return false;
        // Done before the first frame, so that the pointer doesn't start out over the boxes that
        // the tests put at (0, 0, 5).
        aim(std::nullopt);
        if (run_first_frame) h.frames(1);
        return true;
    }
    // Points the right controller from the origin at `target` (straight up without one).
    void aim(std::optional<Vec3> target) {
        // The controller sits at the origin, so the target's position is also the direction to it.
        // The wanted world pose is then converted back to the raw device pose that the input
        // expects.
        const Vec3 direction = target ? *target : Vec3{0, 1, 0};
        h.input()->set_pose(rt::Hand::right,
                            rt::vr().raw_pose(rt::world_to_tracking({{0, 0, 0}, rt::look_rotation(direction)})));
    }
    // Changes the simulated button's state; the matching down event comes when a later frame reads
    // the input.
    void trigger(bool held) { h.input()->set_button(rt::Hand::right, rt::Button::trigger, held); }
    rt::SceneObject& object(const std::string& id) { return *test::object_named(id); }
    // Returns the line's own field, so each call sees the current material. Copy the result to
    // compare with an earlier one.
    const rt::MaterialRef& line() { return object("pointer").get<rt::PointerLine>()->material; }
    Controller_Button_Pressed& colours() { return *object("head").get<Controller_Button_Pressed>(); }

    // Disables and enables the line's feedback once, after its first frame (the item found) or
    // before it; a down then starts one flash.
    void expect_one_flash_per_down_after_reenabling(bool item_found_first) {
        // The flag goes to start() below, so the disable and enable land either after the first
        // frame or before it. The rest is the same for both cases.
        const Vec3 at{0, 0, 5};
        std::vector<json> objects = head_and_line(true);
        objects.push_back(pointed("panel", at, flash()));
        ASSERT_TRUE(start(objects, item_found_first));
        rt::Behaviour& f = *object("panel").get<rt::Behaviour>();
        f.set_enabled(false);
        f.set_enabled(true);
        // Gives the case without a first frame time to find its item; in the other case these
        // frames change nothing.
        h.frames(2);

        aim(at);
        h.frames(1);
        // Taken with the pointer already over the panel, so the difference counted below comes
        // from the down alone. Each subscribed handler would start its own flash, and a double
        // subscription would give before + 2.
        const int before = rt::sequences().alive_count();
        trigger(true);
        h.frames(1);
        EXPECT_EQ(rt::sequences().alive_count(), before + 1) << "one flash under way, not two";
        EXPECT_EQ(line(), colours().white);
        trigger(false);
        // Longer than the 0.2 s flash, so the line must be red again and the flash's sequence
        // finished.
        h.seconds(0.3);
        EXPECT_EQ(line(), colours().red);
        EXPECT_EQ(rt::sequences().alive_count(), before);
    }

    // The test framework builds a new fixture for each test, so every test gets its own engine,
    // and materials or objects don't carry over.
    test::EngineHarness h;
};

// --- The swell ---

json swell_at(const std::string& id) { return {{{"type", "CursorOverReactionFX"}, {"m_InteractiveItem", id}}}; }

TEST_F(PointerFeedback, EachEntrySwellsTheObjectForAFewFramesAndLeavesItAtScaleOne) {
    const Vec3 at{0, 0, 5};
    // A starting scale of 2 separates the three states: untouched is 2, swollen is 1.01 and
    // finished is 1.
    ASSERT_TRUE(start({pointed("knob", at, swell_at("knob"), {2, 2, 2})}));
    EXPECT_EQ(object("knob").local_scale(), (Vec3{2, 2, 2})) << "nothing happens before the pointer comes";

    aim(at);
    h.frames(1);
    const double entered = rt::time().game_time();
    // The swell sets a fixed scale and doesn't multiply: an object at 2 goes to 1.01, not 2.02.
    EXPECT_EQ(object("knob").local_scale(), (Vec3{1.01f, 1.01f, 1.01f}));
    // Staying over does not swell again: the swell ends 0.05 s after the entry.
    while (rt::time().game_time() - entered < 0.05 - 1e-6) {
        EXPECT_EQ(object("knob").local_scale().x, 1.01f) << "at " << rt::time().game_time() - entered;
        h.frames(1);
    }
    // Leaves one frame for the end of the swell to take effect, whichever order the clock and the
    // sequence are advanced in.
    h.frames(1);
    EXPECT_EQ(object("knob").local_scale(), (Vec3{1, 1, 1})) << "not the scale it had in the scene";
    // The pointer is still over the object, so this would catch a swell that restarts while it
    // stays there.
    h.frames(10);
    EXPECT_EQ(object("knob").local_scale(), (Vec3{1, 1, 1}));
}

TEST_F(PointerFeedback, TwoEntriesCloseTogetherNeverSwellLongerThanTheFirstOne) {
    const Vec3 at{0, 0, 5};
    ASSERT_TRUE(start({pointed("knob", at, swell_at("knob"))}));
    aim(at);
    h.frames(1);
    const double first = rt::time().game_time();
    aim(std::nullopt);
    h.frames(1);
    aim(at);
    h.frames(1);  // the second entry, 0.022 s after the first
    const double second = rt::time().game_time();
    // Without this overlap the test would pass on two separate swells and prove nothing about one
    // running into the other.
    ASSERT_LT(second - first, 0.05);

    // Frame by frame: the first swell's end sets 1, the second one's sets 1 again.
    for (int i = 0; i < 12; ++i) {
        // With the second entry at 0.022 s, the first swell ends at 0.05 s and the second one's
        // own end falls at about 0.072 s. The scale must already be 1 between the two, so the
        // later entry doesn't extend the swell.
        const double since_first = rt::time().game_time() - first;
        SCOPED_TRACE(testing::Message() << since_first << " s after the first entry");
        if (since_first < 0.05 - 1e-6) {
            EXPECT_EQ(object("knob").local_scale().x, 1.01f);
        } else if (since_first > 0.05 + 0.012) {
            // The 0.012 s after the first end are left unchecked, about one frame, as the change
            // may show on either side of it. Twelve frames carry the loop well past the second
            // end.
            EXPECT_EQ(object("knob").local_scale().x, 1.0f);
        }
        h.frames(1);
    }
}

TEST_F(PointerFeedback, ADisabledSwellHearsNoEntryAndAnEnabledOneHearsItAgain) {
    const Vec3 at{0, 0, 5};
    ASSERT_TRUE(start({pointed("knob", at, swell_at("knob"), {2, 2, 2})}));
    rt::Behaviour& swell = *object("knob").get<rt::Behaviour>();
    swell.set_enabled(false);
    aim(at);
    h.frames(1);
    // Still the scene's scale: a swell that had run would have left 1.01 or 1.
    EXPECT_EQ(object("knob").local_scale().x, 2.0f);
    // An entry is an event and not a state, so the pointer has to leave before it can enter again;
    // enabling the swell under a resting pointer would test nothing.
    aim(std::nullopt);
    h.frames(1);
    swell.set_enabled(true);
    aim(at);
    h.frames(1);
    EXPECT_EQ(object("knob").local_scale().x, 1.01f);
}

// --- The pointer line, from a menu object ---

TEST_F(PointerFeedback, OverOutAndDownColourThePointerLine) {
    const Vec3 at{0, 0, 5};
    std::vector<json> objects = head_and_line(true);
    objects.push_back(pointed("panel", at, flash()));
    ASSERT_TRUE(start(objects));
    // The scene entry gives the behaviour nothing but its type, so it has to find the colours on
    // its own. The remaining checks mean little if that failed, hence the assert.
    ASSERT_TRUE(object("panel").get<Flash_LineRenerer>()->_controllerbuttonpressed);
    EXPECT_EQ(line(), colours().red);

    aim(at);
    h.frames(1);
    EXPECT_EQ(line(), colours().over_material);
    aim(std::nullopt);
    h.frames(1);
    EXPECT_EQ(line(), colours().red);

    // Down flashes white; 0.2 s later the line is red, though the pointer is still over.
    aim(at);
    // Entry and press arrive in the same frame. The line must end that frame white, so the press
    // has the last word over the colour for being over.
    trigger(true);
    h.frames(1);
    const double pressed = rt::time().game_time();
    EXPECT_EQ(line(), colours().white);
    trigger(false);
    while (rt::time().game_time() - pressed < 0.2 - 1e-6) {
        EXPECT_EQ(line(), colours().white);
        h.frames(1);
    }
    // One frame more for the end of the flash to reach the line, as the loop stops as soon as 0.2
    // s have passed.
    h.frames(1);
    EXPECT_EQ(line(), colours().red);
    // Confirms that red came from the end of the flash and not from the pointer leaving, which
    // would also turn the line red.
    EXPECT_TRUE(object("panel").get<rt::InteractiveItem>()->is_over());
}

TEST_F(PointerFeedback, TheLineListensFromTheFrameAfterTheFirstEnableAndAtOnceOnLaterEnables) {
    const Vec3 at{0, 0, 5};
    std::vector<json> objects = head_and_line(true);
    objects.push_back(pointed("panel", at, flash()));
    // No frame has run yet, so the panel's behaviour is enabled but hasn't reached the point where
    // it looks up its item.
    ASSERT_TRUE(start(objects, false));
    rt::InteractiveItem& item = *object("panel").get<rt::InteractiveItem>();
    // Pressed in the very first frame: the item is only found on start, so nothing hears it.
    aim(at);
    trigger(true);
    h.frames(1);
    EXPECT_EQ(line(), colours().red);
    // Released again so that the press is over before the second half, which raises the event by
    // hand.
    trigger(false);
    h.frames(1);

    rt::Behaviour& f = *object("panel").get<rt::Behaviour>();
    f.set_enabled(false);
    // Raising the event directly leaves out the pointer and the frame, so the result depends on
    // nothing but whether the behaviour is subscribed at this moment.
    item.down.raise();
    EXPECT_EQ(line(), colours().red) << "a disabled one hears nothing";
    f.set_enabled(true);
    item.down.raise();
    // No frame lies between the enable and the event: once the item is known, enabling subscribes
    // immediately instead of waiting as it did the first time.
    EXPECT_EQ(line(), colours().white) << "subscribed again at once";
}

TEST_F(PointerFeedback, DisableThenEnableAfterTheItemWasFoundGivesOneFlashPerDown) {
    // Here the handler is already subscribed, so the disable has to remove it before the enable
    // adds it again.
    expect_one_flash_per_down_after_reenabling(true);
}

TEST_F(PointerFeedback, DisableThenEnableBeforeTheItemWasFoundGivesOneFlashPerDown) {
    // Here the behaviour is enabled twice before it has an item. If both enables led to a
    // subscription, one down would start two flashes.
    expect_one_flash_per_down_after_reenabling(false);
}

TEST_F(PointerFeedback, WithoutTheLinesColoursOrAnItemTheObjectGivesNoFeedbackAndWaits) {
    std::vector<json> objects = head_and_line(false);
    objects.push_back(pointed("panel", {0, 0, 5}, flash()));
    // Has the feedback behaviour but no InteractiveItem, the second way in which feedback can't
    // work.
    objects.push_back({{"id", "no_item"}, {"behaviours", flash()}});
    ASSERT_TRUE(start(objects));
    EXPECT_FALSE(object("panel").get<Flash_LineRenerer>()->_controllerbuttonpressed);
    // A copy and not a reference, because line() follows the field and would compare equal to
    // itself after a change.
    const rt::MaterialRef before = line();
    aim(Vec3{0, 0, 5});
    trigger(true);
    h.frames(2);
    EXPECT_EQ(line(), before);
    const int waiting = rt::sequences().alive_count();
    EXPECT_GE(waiting, 1) << "the object without an item keeps waiting for one";
    h.frames(30);
    // The same number after 30 frames means that the wait neither gives up nor starts further
    // sequences as time goes on.
    EXPECT_EQ(rt::sequences().alive_count(), waiting);
}

// --- Colour operations ---

struct ColourCase {
    // The name under which the operation is registered, as a scene would write it, not a C++
    // symbol the compiler checks.
    const char* operation;
    Color colour;
};

TEST_F(PointerFeedback, TextColourOperationsColourTheLabelOnTheirObject) {
    const ColourCase cases[] = {{"TurnTextBlack", Color::black()},
                                {"TurnTextWhite", Color::white()},
                                {"TurnTextRed", Color::red()},
                                {"TurnTextGrey", Color::grey()}};
    // The label starts green, which none of the four operations sets, so the first case can't pass
    // without a real change. The second object has no label and must take the same calls without
    // failing.
    ASSERT_TRUE(start({{{"id", "caption"}, {"components", {{{"type", "TextLabel"}, {"color", {0, 1, 0, 1}}}}},
                        {"behaviours", {{{"type", "TextColorChange"}}}}},
                       {{"id", "bare"}, {"behaviours", {{{"type", "TextColorChange"}}}}}}));
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.operation);
        const rt::OperationInfo* op = rt::registered_type<TextColorChange>->operation(c.operation);
        // An assert and not an expectation, as the next line calls through this pointer. A
        // misspelt or unregistered name stops the test here.
        ASSERT_NE(op, nullptr);
        (object("caption").get<TextColorChange>()->*op->call)();
        EXPECT_EQ(text(object("caption").get<rt::TextLabel>()->color), text(c.colour));
        (object("bare").get<TextColorChange>()->*op->call)();  // no label: nothing to colour
    }
}

TEST_F(PointerFeedback, TheSceneCanBindAColourOperationToAPointerEvent) {
    const Vec3 at{0, 0, 5};
    ASSERT_TRUE(start({{{"id", "caption"},
                        {"transform", {{"position", vec(at)}}},
                        {"components", {{{"type", "BoxCollider"}}, {{"type", "InteractiveItem"}},
                                        {{"type", "TextLabel"}, {"color", {0, 1, 0, 1}}}}},
                        {"behaviours", {{{"type", "TextColorChange"}}}}}}));
    rt::InteractiveItem& item = *object("caption").get<rt::InteractiveItem>();
    TextColorChange& colouring = *object("caption").get<TextColorChange>();
    // Bound by name, the way scene data refers to operations, so this covers the path from name to
    // call without a direct reference to the method.
    item.over.subscribe(colouring, "TurnTextWhite");
    item.out.subscribe(colouring, "TurnTextGrey");
    aim(at);
    h.frames(1);
    // The label began green, so white shows that the entry reached the operation; grey after the
    // exit shows that the two events are kept apart.
    EXPECT_EQ(text(object("caption").get<rt::TextLabel>()->color), text(Color::white()));
    aim(std::nullopt);
    h.frames(1);
    EXPECT_EQ(text(object("caption").get<rt::TextLabel>()->color), text(Color::grey()));
}

TEST_F(PointerFeedback, ImageColourOperationsColourTheImageOnTheirObject) {
    const ColourCase cases[] = {
        {"TurnImage_White", Color::white()}, {"TurnImage_Grey", Color::grey()}, {"TurnImage_Black", Color::black()}};
    // Built like the label test: a green image that no operation would produce, and an object
    // without an image that must ignore the calls.
    ASSERT_TRUE(start({{{"id", "icon"}, {"components", {{{"type", "Image"}, {"color", {0, 1, 0, 1}}}}},
                        {"behaviours", {{{"type", "UI_ImageColorChange"}}}}},
                       {{"id", "bare"}, {"behaviours", {{{"type", "UI_ImageColorChange"}}}}}}));
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.operation);
        const rt::OperationInfo* op = rt::registered_type<UI_ImageColorChange>->operation(c.operation);
        // Guards the two calls below, which both go through op.
        ASSERT_NE(op, nullptr);
        (object("icon").get<UI_ImageColorChange>()->*op->call)();
        EXPECT_EQ(text(object("icon").get<rt::Image>()->color), text(c.colour));
        (object("bare").get<UI_ImageColorChange>()->*op->call)();
    }
}

// --- Lit while enabled ---

json renderer_object(const std::string& id) {
    // The material plain is neither lit nor unlit, so a renderer that is left alone can be
    // recognised by its name.
    return {{"id", id}, {"components", {{{"type", "MeshRenderer"}, {"materials", {"plain"}}}}}};
}

std::string shown(const char* id) {
    const rt::MaterialRef m = test::object_named(id)->get<rt::Renderer>()->shared_material();
    // An empty name stands for a renderer without a material, so such a case fails a comparison
    // instead of dereferencing nothing.
    return m ? m->name : "";
}

TEST_F(PointerFeedback, TheListedRenderersAreLitWhileEnabledAndUnlitWhileDisabled) {
    ASSERT_TRUE(start({renderer_object("a"), renderer_object("b"), renderer_object("c"),
                       {{"id", "glow"},
                        {"behaviours", {{{"type", "Change_Color_Activate"}, {"renderers_to_change", {"a", "b"}},
                                         {"lit_material", "lit"}, {"unlit_material", "unlit"}}}}},
                       {{"id", "nothing_listed"},
                        {"behaviours", {{{"type", "Change_Color_Activate"}, {"renderers_to_change", json::array()},
                                         {"lit_material", "lit"}, {"unlit_material", "unlit"}}}}}}));
    // Already lit after start, with no further call: being enabled at load is enough.
    EXPECT_EQ(shown("a"), "lit");
    EXPECT_EQ(shown("b"), "lit");
    EXPECT_EQ(shown("c"), "plain") << "not listed";
    // Each renderer gets its own copy: lighting one does not touch the shared material.
    rt::Renderer& a = *object("a").get<rt::Renderer>();
    EXPECT_EQ(text(a.shared_material()->emission), text(Color{1, 0.5f, 0, 1}));
    // The copy keeps the name lit, which is why shown() can recognise it, but it is a different
    // material from the loaded one. Changing it can't affect other users of lit.
    EXPECT_NE(a.shared_material(), rt::load_material("lit"));

    // Deactivating the object disables its behaviour too, so the renderers go dark although the
    // behaviour's own switch is still on.
    object("glow").set_active(false);
    EXPECT_EQ(shown("a"), "unlit");
    EXPECT_EQ(shown("b"), "unlit");
    // Switched off while the object is inactive. Activating the object alone then isn't enough,
    // because object and behaviour must both be on before the renderers light.
    object("glow").get<rt::Behaviour>()->set_enabled(false);
    object("glow").set_active(true);
    EXPECT_EQ(shown("a"), "unlit") << "the behaviour itself is still disabled";
    object("glow").get<rt::Behaviour>()->set_enabled(true);
    EXPECT_EQ(shown("a"), "lit");

    // With an empty list there is nothing to change, so switching this object off must leave the
    // unrelated renderer as it was.
    object("nothing_listed").set_active(false);
    EXPECT_EQ(shown("c"), "plain");
}

}  // namespace
