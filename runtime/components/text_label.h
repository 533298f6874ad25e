// A text label in the world or on a canvas.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/math.h"
#include "runtime/object/component.h"
#include "runtime/scene/fields.h"

namespace rt {

/// Where the block of lines sits on the label's object: centred on it, lines centred ("center");
/// or hanging below it with its top-left, top-centre or top-right corner there, lines aligned to
/// that side ("top_left", "top", "top_right"). The columns of a board hang from their tops, so
/// their rows line up and the first row stays put whatever the number of lines.
enum class TextAnchor : uint8_t { center, top_left, top, top_right };

class TextLabel : public Component {
public:
    std::string text;
    Color color = Color::white();
    TextAnchor anchor = TextAnchor::center;
    /// The height of a line in metres, times the object's scale, as on a painted sign; 0: it
    /// follows the distance from the eye (see docs/drawing.md). The columns of a board share one,
    /// so their rows line up from wherever the player looks.
    float line_height = 0;
    /// Above 0: after this many lines the text goes on in a new block `wrap_step` metres (times
    /// the object's scale) along the label's right axis, as a long list goes on in the next
    /// column of a poster. The columns of a board share both, so their blocks line up too.
    int32_t wrap_lines = 0;
    float wrap_step = 0;
};

bool decode(const nlohmann::json& j, TextAnchor& out, DecodeContext& ctx);
std::string encode(TextAnchor anchor);

/// The anchor as fractions of the block: 0 its left (top) edge, 1 its right (bottom) edge.
inline float anchor_x(TextAnchor a) {
    return a == TextAnchor::top_left ? 0.0f : a == TextAnchor::top_right ? 1.0f : 0.5f;
}
inline float anchor_y(TextAnchor a) { return a == TextAnchor::center ? 0.5f : 0.0f; }

}  // namespace rt
