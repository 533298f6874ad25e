// A text label in the world or on a canvas.
#pragma once

#include <string>

#include "runtime/base/math.h"
#include "runtime/object/component.h"

namespace rt {

class TextLabel : public Component {
public:
    std::string text;
    Color color = Color::white();
};

}  // namespace rt
