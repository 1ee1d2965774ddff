#pragma once

// Text for the UI: one TrueType font baked once into an alpha atlas (Latin-1 and common
// punctuation), and the layout of labels into glyph quads: centred in their rectangle, broken
// into lines at spaces where a line would be wider than the rectangle, and at '\n'. Code points
// the atlas lacks show as '?'.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/screen.h"

namespace engine::gfx {

// The font the UI uses: $GHOST_FONT when set, else DejaVu Sans from the system's font folders.
// Empty when none is found.
std::string FindDefaultFontPath();

struct GlyphQuad {
    float x0, y0, x1, y1;  // pixels, y up
    float s0, t0, s1, t1;  // atlas coordinates of (x0, y0) and (x1, y1)
};

class FontAtlas {
public:
    static constexpr float kBakeSize = 48;  // pixels; smaller and larger text scale from this

    // Reads and bakes the font. Throws engine::Error naming the file when it cannot.
    explicit FontAtlas(const std::string& ttfPath);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    // Appends the quads of `text` laid out in `rect` at `pixelSize`.
    void Layout(std::string_view text, float pixelSize, Rect rect, std::vector<GlyphQuad>& out);
    // Width in pixels of one line of text.
    float MeasureLine(std::string_view text, float pixelSize);

private:
    struct Glyph {
        uint32_t codepoint = 0;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // at kBakeSize, y down from the baseline
        float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
        float advance = 0;
    };
    struct Line {
        size_t begin, end;
        float width;  // at kBakeSize
    };
    const Glyph& GlyphFor(uint32_t codepoint) const;

    int width_ = 1024, height_ = 0;  // the height the glyphs need
    std::vector<uint8_t> pixels_;
    std::vector<Glyph> glyphs_;                     // sorted by code point
    size_t fallback_ = 0;                           // '?'
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // at kBakeSize
    std::vector<Line> lines_;                       // scratch
};

// Decodes one UTF-8 code point at `i` and moves past it; a malformed byte reads as U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace engine::gfx
