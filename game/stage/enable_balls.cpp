/*
 * Each enable shows the three balls through looks::show; nothing here hides them again, so
 * disabling this behaviour leaves them as they are.
 */
#include "game/stage/enable_balls.h"

#include "game/fx/looks.h"
#include "runtime/scene/type_registry.h"

void Enable_Balls::on_enable() {
    looks::show(ball1, true);
    looks::show(ball2, true);
    looks::show(ball3, true);
}

namespace {
const rt::Registration<Enable_Balls> registration("Enable_Balls", [](auto& t) {
    t.field("ball1", &Enable_Balls::ball1);
    t.field("ball2", &Enable_Balls::ball2);
    t.field("ball3", &Enable_Balls::ball3);
});
}  // namespace
