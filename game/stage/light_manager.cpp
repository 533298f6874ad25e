/*
 * Plays the two geyser effects in one call; a geyser left unset in the scene is skipped and the
 * other still starts.
 */
#include "game/stage/light_manager.h"

#include "runtime/scene/type_registry.h"

void LightManager::Geysers_All_On() {
    if (geyser_01) geyser_01->play();
    if (geyser_02) geyser_02->play();
}

namespace {
const rt::Registration<LightManager> registration("LightManager", [](auto& t) {
    t.field("geyser_01", &LightManager::geyser_01);
    t.field("geyser_02", &LightManager::geyser_02);
    t.operation("Geysers_All_On", &LightManager::Geysers_All_On);
});
}  // namespace
