/*
 * Turns a TrueType font into one distance-field texture and turns strings into textured triangles
 * that use it. Loading packs the glyphs in rows and stores their quads, advances and kerning in
 * line heights, after which the font file's data is no longer needed. Measuring and laying out
 * read these tables without changing them and share the same decoding, fallback glyph and kerning,
 * so measured widths match the drawn lines. The caller's right and up vectors alone set the size
 * of the text in the world.
 */
#include "runtime/draw/font_atlas.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>

namespace rt::draw {

namespace {

constexpr float pixel_height = 44;  // of one line in the atlas
constexpr int padding = 6;          // texels of distance field around each glyph
constexpr unsigned char on_edge = 128;
// The field falls from 128 on the outline to 0 at six texels outside, and rises to its limit six
// texels inside. Three texels outside gives 128 - 64 = 64.
constexpr float distance_scale = 128.0f / padding;
constexpr uint32_t kern_first = 32, kern_count = 95;

// An empty file, a failed ftell (-1) and a short read all return false, and the file is closed in
// each case.
bool read_file(const std::filesystem::path& file, std::vector<unsigned char>& out) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const bool ok = size > 0 && std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok;
}

}  // namespace

// Needs i < s.size(), and consumes at least one byte, so loops over a string end. A sequence cut
// short gives '?' and leaves the byte that broke it unread, to be decoded by the next call.
uint32_t next_codepoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // Bytes 0x80 to 0xBF only continue a sequence, so one found at the start has no length and is
    // skipped as '?'.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return '?';
    // Keeps the payload bits of the lead byte: five, four or three of them for 1, 2 or 3 further
    // bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    uint32_t cp = c & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    }
    return cp;
}

bool FontAtlas::load(const std::filesystem::path& font_file, std::string& error) {
    std::vector<unsigned char> ttf;
    if (!read_file(font_file, ttf)) {
        error = "cannot read the label font " + font_file.string() + " (install fonts-dejavu-core)";
        return false;
    }
    // Points into ttf instead of copying it, so ttf has to live until the last stbtt call below.
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error = "the label font " + font_file.string() + " is not a TrueType font";
        return false;
    }
    // The scale makes ascent minus descent 44 pixels, and that distance is one line height. With
    // ascent 1600 and descent -400, to_lines is 1 / 2000 and ascent_ becomes 0.8.
    const float scale = stbtt_ScaleForPixelHeight(&font, pixel_height);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    const float to_lines = scale / pixel_height;  // font units to line heights
    ascent_ = static_cast<float>(ascent) * to_lines;
    line_gap_ = static_cast<float>(gap) * to_lines;

    // From here on loaded() is true, so a first load that fails above leaves the atlas unloaded.
    // Zero means far outside any glyph.
    pixels_.assign(static_cast<size_t>(atlas_size) * atlas_size, 0);
    int pen_x = 1, pen_y = 1, shelf = 0;
    for (uint32_t cp = 32; cp < 256; ++cp) {
        // Control codes keep an empty Glyph with no advance, which glyph() replaces with '?'.
        if (cp >= 127 && cp < 160) continue;
        Glyph& g = glyphs_[cp];
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, static_cast<int>(cp), &adv, &lsb);
        // Set before the bitmap is made, so a space still moves the pen although it has no quad.
        g.advance = static_cast<float>(adv) * to_lines;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* sdf = stbtt_GetCodepointSDF(&font, scale, static_cast<int>(cp), padding, on_edge,
                                                   distance_scale, &w, &h, &xoff, &yoff);
        if (!sdf) continue;  // blank (space)
        // Starts a new row below the tallest glyph of this one. At pen_x = 1000 a glyph 30 wide
        // would need 1031 of 1024 texels. The extra texel keeps neighbours apart.
        if (pen_x + w + 1 > atlas_size) {
            pen_x = 1;
            pen_y += shelf + 1;
            shelf = 0;
        }
        if (pen_y + h + 1 > atlas_size) {
            stbtt_FreeSDF(sdf, nullptr);
            break;  // cannot happen at this size; the rest would draw as blanks
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels_[static_cast<size_t>(pen_y + y) * atlas_size + static_cast<size_t>(pen_x + x)] =
                    sdf[y * w + x];
        stbtt_FreeSDF(sdf, nullptr);
        const float inv = 1.0f / pixel_height, tex = 1.0f / atlas_size;
        // The offsets run from the pen on the baseline with y down, hence the sign changes below.
        // yoff = -30 and h = 40 give a top of 30 / 44 = 0.68 and a bottom of -10 / 44 = -0.23.
        g.x0 = static_cast<float>(xoff) * inv;
        g.x1 = static_cast<float>(xoff + w) * inv;
        g.y0 = -static_cast<float>(yoff + h) * inv;  // bottom, y up
        g.y1 = -static_cast<float>(yoff) * inv;      // top
        g.u0 = static_cast<float>(pen_x) * tex;
        g.u1 = static_cast<float>(pen_x + w) * tex;
        g.v0 = static_cast<float>(pen_y + h) * tex;  // bottom row of the glyph
        g.v1 = static_cast<float>(pen_y) * tex;
        g.visible = true;
        pen_x += w + 1;
        if (h > shelf) shelf = h;
    }
    // Rows are the left character and columns the right one: 'A' then 'V' is at (65 - 32) * 95 +
    // (86 - 32) = 3189.
    kern_.assign(kern_count * kern_count, 0);
    for (uint32_t a = 0; a < kern_count; ++a)
        for (uint32_t b = 0; b < kern_count; ++b)
            kern_[a * kern_count + b] =
                static_cast<float>(stbtt_GetCodepointKernAdvance(&font, static_cast<int>(a + kern_first),
                                                                 static_cast<int>(b + kern_first))) *
                to_lines;
    return true;
}

// The advance test lets blanks such as the space through as themselves; code points from 256 up
// and empty entries become '?'.
const FontAtlas::Glyph& FontAtlas::glyph(uint32_t cp) const {
    if (cp < glyphs_.size() && (glyphs_[cp].visible || glyphs_[cp].advance > 0)) return glyphs_[cp];
    return glyphs_['?'];
}

// Pairs outside printable ASCII get 0. That covers prev = 0, with which each line starts.
float FontAtlas::kerning(uint32_t a, uint32_t b) const {
    if (kern_.empty() || a < kern_first || b < kern_first || a >= kern_first + kern_count ||
        b >= kern_first + kern_count)
        return 0;
    return kern_[(a - kern_first) * kern_count + (b - kern_first)];
}

float FontAtlas::line_width(std::string_view line) const {
    float w = 0;
    uint32_t prev = 0;
    for (size_t i = 0; i < line.size();) {
        const uint32_t cp = next_codepoint(line, i);
        w += kerning(prev, cp) + glyph(cp).advance;
        prev = cp;
    }
    return w;
}

void FontAtlas::measure(std::string_view text, float& width, int& lines) const {
    width = 0;
    lines = 0;
    size_t start = 0;
    // With <= an empty last line counts too: "a\n" has two lines and an empty text has one of
    // width 0. Stepping to end + 1 ends the loop after the last line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const float w = line_width(text.substr(start, end - start));
        if (w > width) width = w;
        ++lines;
        start = end + 1;
    }
}

void FontAtlas::layout(std::string_view text, Vec3 origin, Vec3 right, Vec3 up, Color color,
                       std::vector<SpriteVertex>& out, const TextPlacement& placement) const {
    if (!loaded() || text.empty()) return;
    float width = 0;
    int lines = 0;
    measure(text, width, lines);
    // Without a block size the whole text is one block, and the block change below is never
    // reached.
    const int per_block = placement.lines_per_block > 0 ? placement.lines_per_block : lines;
    const int block_lines = std::min(lines, per_block);
    const float step = 1 + line_gap_;
    // The block's top is anchor_y of its height above the origin; the first baseline sits
    // `ascent` below it.
    const float first_baseline = (static_cast<float>(block_lines) * step - line_gap_) * placement.anchor_y - ascent_;
    // Two lines with no gap, anchor_y 0.5 and ascent 0.8 have baselines at 2 * 0.5 - 0.8 = 0.2 and
    // at -0.8. The gap counts only between lines, not after the last.
    float baseline = first_baseline;
    Vec3 block_origin = origin;
    int line_in_block = 0;
    size_t start = 0;
    while (start <= text.size()) {
        // Checked before a line is placed, so a new block starts only when there is a line to put
        // in it.
        if (line_in_block == per_block) {
            line_in_block = 0;
            baseline = first_baseline;
            block_origin = block_origin + placement.block_step;
        }
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Aligned within a block whose left edge is anchor_x of its width left of the origin.
        float pen = -line_width(line) * placement.anchor_x;
        uint32_t prev = 0;
        for (size_t i = 0; i < line.size();) {
            const uint32_t cp = next_codepoint(line, i);
            pen += kerning(prev, cp);
            prev = cp;
            const Glyph& g = glyph(cp);
            if (g.visible) {
                auto corner = [&](float x, float y, float u, float v) {
                    const Vec3 p = block_origin + right * (pen + x) + up * (baseline + y);
                    out.push_back({p.x, p.y, p.z, u, v, color.r, color.g, color.b, color.a});
                };
                // Two triangles, counter-clockwise when seen with right to the right and up
                // upwards. y0 goes with v0, the larger v, because the atlas stores the top row
                // first.
                corner(g.x0, g.y0, g.u0, g.v0);
                corner(g.x1, g.y0, g.u1, g.v0);
                corner(g.x1, g.y1, g.u1, g.v1);
                corner(g.x0, g.y0, g.u0, g.v0);
                corner(g.x1, g.y1, g.u1, g.v1);
                corner(g.x0, g.y1, g.u0, g.v1);
            }
            pen += g.advance;
        }
        baseline -= step;
        ++line_in_block;
        start = end + 1;
    }
}

}  // namespace rt::draw
