// A behaviour that writes every lifecycle callback it gets into one shared journal, so tests
// can check the order of callbacks across objects.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

namespace test {

std::vector<std::string>& journal();
/// The journal's lines that start with `prefix`, joined by spaces.
std::string journal_of(const std::string& prefix = "");

class Probe : public rt::Behaviour {
public:
    std::string label;                  // names the probe in the journal
    rt::Ref<rt::SceneObject> target;    // an object some tests act on
    int frames = 0;
    int physics_steps = 0;
    std::function<void(Probe&)> on_frame_do;  // extra work for a test, run each frame
    std::function<void(Probe&)> on_enable_do;

    void on_create() override { note("create"); }
    void on_enable() override {
        note("enable");
        if (on_enable_do) on_enable_do(*this);
    }
    void on_start() override { note("start"); }
    void on_frame() override {
        if (frames++ == 0) note("frame");
        if (on_frame_do) on_frame_do(*this);
    }
    void on_physics_step() override { ++physics_steps; }
    void on_disable() override { note("disable"); }
    void on_destroy() override { note("destroy"); }
    void ping() { note("ping"); }

    void note(const std::string& what) { journal().push_back(label + ":" + what); }
};

/// A behaviour with no callbacks at all, for finding and references.
class Plain : public rt::Behaviour {
public:
    int number = 0;
    float amount = 0;
    bool flag = false;
    std::string text;
    rt::Vec3 where;
    rt::Color tint;
    std::vector<int32_t> numbers;
    std::vector<rt::Ref<rt::SceneObject>> others;
    rt::Ref<rt::TextLabel> caption;
};

}  // namespace test
