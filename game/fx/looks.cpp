/*
 * Applies a look only when its target is set, so callers can pass optional references unchecked.
 */
#include "game/fx/looks.h"

#include <memory>

namespace looks {

void show(const rt::Ref<rt::SceneObject>& object, bool shown) {
    if (object) object->set_active(shown);
}

void show_shared(rt::Renderer* renderer, const rt::MaterialRef& material) {
    if (renderer && material) renderer->set_shared_material(material);
}

void show_own(rt::Renderer* renderer, const rt::MaterialRef& material) {
    if (!renderer || !material) return;
    if (rt::Material* own = renderer->material()) {
        // Overwrites the owned material in place; when the caller passes that very material there
        // is nothing to copy.
        if (own != material.get()) *own = *material;
    } else {
        renderer->set_material(std::make_shared<rt::Material>(*material));
    }
}

}  // namespace looks
