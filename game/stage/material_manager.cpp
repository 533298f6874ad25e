/*
 * Registers the black material as a field, so that scene data can name it.
 */
#include "game/stage/material_manager.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Material_Manager> registration("Material_Manager",
                                                       [](auto& t) { t.field("black", &Material_Manager::black); });
}  // namespace
