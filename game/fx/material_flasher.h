// What the three material flashers share: two materials, a phase time, and the two-phase cycle
// between the materials on a renderer of their own object.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"

class MaterialFlasher : public rt::Behaviour {
public:
    rt::MaterialRef material_1;  // look 1
    rt::MaterialRef material_2;  // look 2
    float flash_time = 0;        // seconds of each phase, as it is when the member takes its renderer

    /// Ends the cycle, wherever it is.
    void on_disable() override;

    /// The registration of member type Flasher under `type_name`: the three fields, then what
    /// `describe_more` adds (the member's operations).
    template <class Flasher>
    static rt::Registration<Flasher> registration(std::string type_name,
                                                  void (*describe_more)(rt::TypeBuilder<Flasher>&) = nullptr);

protected:
    /// Which material of the renderer a look replaces: the shared one, so every renderer showing
    /// it changes, or the renderer's own copy, so this one changes alone.
    enum class Slot : uint8_t { shared, own };
    explicit MaterialFlasher(Slot slot) : slot_(slot) {}

    /// Takes the R on its own object as the renderer and builds the phase wait from flash_time.
    template <class R>
    void take_renderer_and_time() {
        _renderer = object().template get<R>();
        _wfs = rt::Wait{flash_time};
    }
    /// Shows look 1 or 2 on the renderer; nothing without a renderer or that look.
    void show_look(int look);
    /// The two-phase cycle between the looks on the renderer, phases of the wait last built.
    rt::Sequence start_flasher();

    rt::Ref<rt::Renderer> _renderer;
    rt::Wait _wfs;

private:
    Slot slot_;
};

template <class Flasher>
rt::Registration<Flasher> MaterialFlasher::registration(std::string type_name,
                                                        void (*describe_more)(rt::TypeBuilder<Flasher>&)) {
    return rt::Registration<Flasher>(std::move(type_name), [&](rt::TypeBuilder<Flasher>& t) {
        t.field("material_1", &MaterialFlasher::material_1);
        t.field("material_2", &MaterialFlasher::material_2);
        t.field("flash_time", &MaterialFlasher::flash_time);
        if (describe_more) describe_more(t);
    });
}
