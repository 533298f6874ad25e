#include "game/ui/invite_friend.h"

#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void InviteFriend::on_enable() {
    if (m_InteractiveItem) m_InteractiveItem->down.subscribe(*this, &InviteFriend::HandleDown);
}

void InviteFriend::on_disable() {
    if (m_InteractiveItem) m_InteractiveItem->down.unsubscribe(*this, &InviteFriend::HandleDown);
}

void InviteFriend::HandleDown() { rt::scenes().load(2, rt::LoadMode::replace); }

namespace {
const rt::Registration<InviteFriend> registration(
    "InviteFriend", [](auto& t) { t.field("m_InteractiveItem", &InviteFriend::m_InteractiveItem); });
}
