/*
 * Takes the label on creation, then a sequence polls the avatars' owner and copies the name over
 * once it is loaded.
 */
#include "game/platform/visor_local_player_name.h"

#include "game/platform/visor_avatar_player1.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void Visor_LocalPlayerName::on_create() { playername_label_private = object().get<rt::TextLabel>(); }

void Visor_LocalPlayerName::on_start() { start_sequence(Get_player_name()); }

rt::Sequence Visor_LocalPlayerName::Get_player_name() {
    for (;;) {
        // Fetched anew on each pass, because the owner may appear while the sequence waits.
        const Visor_Avatar_Player1* owner = Visor_Avatar_Player1::instance.get();
        if (owner && owner->information_is_loaded) {
            if (playername_label_private) playername_label_private->text = owner->avatar_name;
            // Ends the polling even without a label; a later change of name is not followed.
            co_return;
        }
        co_await rt::next_frame;
    }
}

namespace {
const rt::Registration<Visor_LocalPlayerName> registration("Visor_LocalPlayerName");
}
