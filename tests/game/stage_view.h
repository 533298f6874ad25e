// The shipped stage as the player sees it from where they stand: where each text label and
// mesh lands in the head camera's 1280 x 720 view, and what opaque mesh, if any, stands between
// the eye and a point. Built on the draw list and the labels' font, so it measures what the
// renderer draws, without a GL context.
#pragma once

#include <string>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/font_atlas.h"

namespace rt {
class SceneObject;
}

namespace stage_view {

constexpr int view_width = 1280, view_height = 720;

/// A rectangle of the view, in pixels from the top left.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool overlaps(const Rect& o, float gap = 0) const {
        return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap;
    }
    bool in_view() const { return x0 >= 0 && y0 >= 0 && x1 <= view_width && y1 <= view_height; }
};
std::string describe(const Rect& r);

/// The labels' font, loaded once per test process.
const rt::draw::FontAtlas& font();

class View {
public:
    /// Takes the head camera's view of the running world as it is now.
    void look();
    rt::Vec3 eye() const { return list_.eye; }

    /// The box the letters of `text` cover when the label on `o` shows it: its four corners and
    /// its centre, each pulled in by a hair so that touching its own backing is not a cover.
    std::vector<rt::Vec3> label_points(const rt::SceneObject& o, const std::string& text) const;
    /// Corners and centre of the box an object's mesh covers (its shape's box, or the box round
    /// its model's rest pose; world space).
    std::vector<rt::Vec3> mesh_points(const rt::SceneObject& o) const;
    /// Where points land; the rectangle around them. Points behind the eye make it empty.
    Rect screen_rect(const std::vector<rt::Vec3>& points) const;

    /// The nearest opaque mesh (a model: the box round it) that the line from the eye to `point`
    /// passes through, leaving out
    /// `self`, `also` and what hangs under them; null when the line is clear.
    const rt::SceneObject* blocker(rt::Vec3 point, const rt::SceneObject* self = nullptr,
                                   const rt::SceneObject* also = nullptr) const;

private:
    rt::draw::DrawList list_;
};

/// Whether `o` is `root` or hangs under it.
bool under(const rt::SceneObject& o, const rt::SceneObject& root);

}  // namespace stage_view
