/*
 * Loads scene 2 directly; no operation is registered, so the scene has no name to call load_home
 * by.
 */
#include "game/ui/invite_friend.h"

#include "runtime/scene/scene_manager.h"

void InviteFriend::load_home() { rt::scenes().load(2, rt::LoadMode::replace); }

namespace {
const auto registration = MenuButton::registration<InviteFriend>("InviteFriend", MenuButton::Fields::item);
}
