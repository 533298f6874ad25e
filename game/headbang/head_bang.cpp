/*
 * Counts hits into the total held by Score_Mgr, from which the label, the save and the event
 * stream are fed. A hit raises the total first, then passes it on, and ends by starting a short
 * effect that runs on its own. Every fifth hit also asks the statistics link, if one was found, to
 * reconcile.
 */
#include "game/headbang/head_bang.h"

#include <string>

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "game/online/skyboard_login.h"
#include "game/progress/ui_unlocks.h"
#include "runtime/app/event_stream.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void HeadBang::on_create() {
    _skyboardlogin = rt::find_on_tagged<SkyboardLogin>("skyboard");
    if (vfx) vfx->set_active(false);
    saved_progress::load(saved_progress::headbangs, Score_Mgr::headbangs);
    if (headbang_text_value) headbang_text_value->text = std::to_string(Score_Mgr::headbangs);
    // Taken before a hit turns the label white; the effect returns to this colour, not to whatever
    // it finds, so overlapping effects cannot keep white as the original.
    if (headbang_text_value) _headbangtext_original_color = headbang_text_value->color;
}

void HeadBang::headbang_hit() {
    Score_Mgr::headbangs += 1;
    if (headbang_text_value) headbang_text_value->text = std::to_string(Score_Mgr::headbangs);
    // At least 100 rather than exactly, so a loaded total of 250 also unlocks at the next hit; the
    // flag keeps later hits from asking again.
    if (Score_Mgr::headbangs >= 100 && !Score_Mgr::headbang_100_completed) {
        Score_Mgr::headbang_100_completed = true;
        if (_uiunlocks) _uiunlocks->check_panel_7();
    }
    saved_progress::save(saved_progress::headbangs, Score_Mgr::headbangs);
    // Building the line allocates: only when someone reads the stream.
    if (rt::events().is_open()) rt::events().emit("headbang", {{"total", Score_Mgr::headbangs}});
    headbang_counter_for_skyboard_simplicity();
    start_sequence(fx_sequence());
}

void HeadBang::headbang_counter_for_skyboard_simplicity() {
    headbang_simple_count += 1;
    // Counts 1 to 4 return here; the fifth goes on and resets to 0, link or no link.
    if (headbang_simple_count <= 4) return;
    if (SkyboardLogin* link = _skyboardlogin.get()) link->compare_and_set_skyboard_headbangs_to_scoremgr_headbangs();
    headbang_simple_count = 0;
}

rt::Sequence HeadBang::fx_sequence() {
    if (vfx) vfx->set_active(true);
    if (sfx) sfx->play();
    if (headbang_text_value) headbang_text_value->color = rt::Color::white();
    co_await _wfs;
    if (vfx) vfx->set_active(false);
    if (headbang_text_value) headbang_text_value->color = _headbangtext_original_color;
}

namespace {
const rt::Registration<HeadBang> registration("HeadBang", [](auto& t) {
    t.field("headbang_text_value", &HeadBang::headbang_text_value);
    t.field("vfx", &HeadBang::vfx);
    t.field("sfx", &HeadBang::sfx);
    t.field("_uiunlocks", &HeadBang::_uiunlocks);
    t.operation("headbang_hit", &HeadBang::headbang_hit);
});
}
