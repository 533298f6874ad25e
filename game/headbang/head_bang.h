// The headbang counter: counts every headbang the trigger reports into the game state's total,
// shows it on a label, saves it at once, flashes an effect, lights tile 7 of the unlocks panel
// at 100, and asks the statistics link to reconcile the total on every fifth headbang.
#pragma once

#include <cstdint>

#include "game/online/skyboard_login.h"
#include "runtime/audio/audio_source.h"
#include "runtime/base/math.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class UI_Unlocks;

class HeadBang : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> headbang_text_value;  // shows the total
    rt::Ref<rt::SceneObject> vfx;                // shown 0.1 s at each headbang; optional
    rt::Ref<rt::AudioSource> sfx;                // played at each headbang; optional
    rt::Ref<UI_Unlocks> _uiunlocks;              // told once the total reaches 100; optional
    /// Headbangs since this counter last asked for a sync, 0 to 4 between headbangs.
    int32_t headbang_simple_count = 0;

    HeadBang() : _wfs{0.1f} {}
    /// Finds the statistics link, hides vfx, loads the saved total and shows it.
    void on_create() override;
    /// One headbang: the total + 1, shown, the unlock at 100, saved under "headbangs" at once,
    /// told to the event stream ({"event":"headbang","total":12}), the sync every fifth time,
    /// and the effect.
    void headbang_hit();
    /// Whether a statistics link was found on creation.
    bool has_statistics_link() const { return _skyboardlogin.get() != nullptr; }

private:
    void headbang_counter_for_skyboard_simplicity();
    rt::Sequence fx_sequence();

    rt::Wait _wfs;                          // shared by every effect sequence
    rt::Ref<SkyboardLogin> _skyboardlogin;  // the statistics link, found on creation; may be absent
    rt::Color _headbangtext_original_color;
};
