// The glyph atlas of the labels' font: signed distance fields of Latin-1, built once on the CPU,
// so text stays sharp both up close and far away. Laying out text allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/math.h"

namespace rt::draw {

struct SpriteVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

/// Where the lines of a text go. The point of the block at the origin is `anchor_x` of its width
/// from its left and `anchor_y` of its height from its top (0.5, 0.5: centred); each line is
/// aligned the same way within the block (0 left, 0.5 centred, 1 right). With `lines_per_block`
/// above 0 every that many lines a new block starts, `block_step` (a world vector) further on,
/// placed as the first; the height anchored is then one block's.
struct TextPlacement {
    float anchor_x = 0.5f;
    float anchor_y = 0.5f;
    int lines_per_block = 0;
    Vec3 block_step{};
};

class FontAtlas {
public:
    static constexpr int atlas_size = 1024;  // square, one byte per texel

    /// Reads and rasterises `font_file`; false with `error` set when it cannot.
    bool load(const std::filesystem::path& font_file, std::string& error);
    bool loaded() const { return !pixels_.empty(); }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    /// Size of `text` in line heights: the widest line and the number of lines.
    void measure(std::string_view text, float& width, int& lines) const;

    /// Appends two triangles per visible glyph of `text`, in the plane of `right` and `up` (world
    /// vectors one line height long). Lines break at '\n'. How the lines are placed: `placement`
    /// (default: centred on `origin`).
    void layout(std::string_view text, Vec3 origin, Vec3 right, Vec3 up, Color color,
                std::vector<SpriteVertex>& out, const TextPlacement& placement = {}) const;

private:
    struct Glyph {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad, in line heights from the pen, y up
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        float advance = 0;                      // in line heights
        bool visible = false;
    };
    const Glyph& glyph(uint32_t codepoint) const;
    float kerning(uint32_t a, uint32_t b) const;
    float line_width(std::string_view line) const;

    std::vector<uint8_t> pixels_;
    std::array<Glyph, 256> glyphs_{};
    std::vector<float> kern_;  // printable ASCII pairs, in line heights
    float ascent_ = 0.8f;       // baseline below the top of a line, in line heights
    float line_gap_ = 0;
};

/// Decodes one UTF-8 code point at `i` and advances `i`; bad bytes read as '?'.
uint32_t next_codepoint(std::string_view s, size_t& i);

}  // namespace rt::draw
