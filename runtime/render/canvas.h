// Flat user-interface parts: canvases and images on them, as data for the drawing.
#pragma once

#include <string>

#include "runtime/base/math.h"
#include "runtime/object/component.h"

namespace rt {

/// A panel in the world that draws its children's labels and images; disabled, it draws nothing.
class Canvas : public Component {
public:
    bool enabled = true;
    /// Covers the whole view instead of standing in the world.
    bool fullscreen = false;
};

/// A picture (a sprite under content/textures/, or a plain rectangle) tinted by `color`.
class Image : public Component {
public:
    bool enabled = true;
    Color color = Color::white();
    std::string sprite;
};

/// A texture shown as it is, tinted by `color`; the video player can draw into it.
class RawImage : public Component {
public:
    bool enabled = true;
    Color color = Color::white();
    std::string texture;
};

}  // namespace rt
