/*
 * Connects one InteractiveItem to a button's feedback and its action. on_enable and on_disable
 * test the same feedback_ flag and name the same handlers, so a change to one needs the same
 * change in the other.
 */
#include "game/ui/menu_button.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"

void MenuButton::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &MenuButton::HandleDown);
        if (feedback_.over_and_out) {
            m_InteractiveItem->over.subscribe(*this, &MenuButton::HandleOver);
            m_InteractiveItem->out.subscribe(*this, &MenuButton::HandleOut);
        }
    }
    // Hidden again on every enable, because a disable while the pointer is over the button leaves
    // fx showing.
    if (fx) fx->set_active(false);
}

void MenuButton::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &MenuButton::HandleDown);
    if (feedback_.over_and_out) {
        m_InteractiveItem->over.unsubscribe(*this, &MenuButton::HandleOver);
        m_InteractiveItem->out.unsubscribe(*this, &MenuButton::HandleOut);
    }
}

void MenuButton::HandleOver() {
    if (feedback_.over_shows_fx) {
        if (fx) fx->set_active(true);
        if (sfx) sfx->play();
    }
    if (_labeltext) _labeltext->color = feedback_.over_caption;
}

void MenuButton::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = feedback_.out_caption;
}

// action_ was cast from a member of the derived button; the call is valid because this object is
// that button.
void MenuButton::HandleDown() { (this->*action_)(); }

void MenuButton::go_through_loading_scene(int32_t build_index) {
    // Stored before the load: for build_index 5, scene 0 is loaded and then goes on to 5.
    Score_Mgr::level_to_load = build_index;
    rt::scenes().load(0, rt::LoadMode::replace);
}
