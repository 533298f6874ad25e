// A five-second countdown display, "5" down to "0", that restarts whenever its object is enabled.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

class Skillshot_1 : public rt::Behaviour {
public:
    void on_enable() override;

    /// Its registered fields; the references are private but set in the scene.
    static void describe(rt::TypeBuilder<Skillshot_1>& t);

private:
    rt::Sequence count();
    void show(const char* value);

    rt::Ref<rt::SceneObject> obj1;  // shown during the first second
    rt::Ref<rt::SceneObject> obj2;  // shown from the second second on
    rt::Ref<rt::TextLabel> value1;  // four labels that all show the same number
    rt::Ref<rt::TextLabel> value2;
    rt::Ref<rt::TextLabel> value3;
    rt::Ref<rt::TextLabel> value4;
    rt::Wait _wfs;           // 1 s, made on the first enable
    bool _fist_run = false;  // the wait has been made
    const char* const _five = "5";
    const char* const _four = "4";
    const char* const _three = "3";
    const char* const _two = "2";
    const char* const _one = "1";
    const char* const _zero = "0";
};
