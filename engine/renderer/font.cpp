/*
 * Finds a font file, bakes its glyphs into an alpha atlas and turns UTF-8 text into textured
 * quads. The constructor does all the baking and leaves a table sorted by code point, which
 * GlyphFor searches for both measuring and layout. Layout works in two passes, first breaking the
 * text into lines in bake-size units, then placing glyphs scaled to the requested size. It keeps
 * its lines in a shared scratch member, so one atlas must not lay out text on two threads at once.
 */
#include "engine/renderer/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/core/error.h"
#include "engine/platform/whole_file.h"

namespace engine::gfx {

// The environment's path is returned without checking that it exists; a wrong one shows up as the
// FontAtlas constructor's error.
std::string FindDefaultFontPath() {
    if (const char* env = std::getenv("GHOST_FONT"); env && *env) return env;
    const char* candidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/local/share/fonts/DejaVuSans.ttf",
    };
    std::error_code ec;
    for (const char* c : candidates)
        if (std::filesystem::is_regular_file(c, ec)) return c;
    return {};
}

// Needs i < s.size(). Each call moves i forward by at least one byte, so loops over a text end
// even on malformed input.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    // The leading byte's high bits tell how many bytes follow: 0xE2 >> 4 is 14, so two. A stray
    // continuation byte gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return extra == 0 ? b : 0xFFFD;
    }
    // Keeps the payload bits of the leading byte. For E2 80 93: 0xE2 & 0x0F is 2, then 0x80, then
    // 0x2013.
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Skips just the leading byte, so the byte that broke the sequence is decoded afresh
            // and a valid character there is kept.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

FontAtlas::FontAtlas(const std::string& ttfPath) {
    // The font info points into these bytes, so they must live until the metrics are read at the
    // end.
    const std::optional<std::string> read = ReadWholeFile(ttfPath);
    if (!read) throw Error("cannot read font file " + ttfPath);
    const auto* ttf = reinterpret_cast<const unsigned char*>(read->data());
    stbtt_fontinfo info;
    if (read->empty() || !stbtt_InitFont(&info, ttf, stbtt_GetFontOffsetForIndex(ttf, 0)))
        throw Error("not a TrueType font: " + ttfPath);

    // U+FFFD is baked as well, so malformed bytes find an entry of their own instead of falling
    // back to '?'.
    int codes[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                   0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2605, 0x2713, 0xFFFD};
    constexpr int kExtra = static_cast<int>(std::size(codes));
    std::vector<stbtt_packedchar> ascii(95), latin(96), extra(kExtra);
    stbtt_pack_range ranges[3] = {};
    ranges[0].font_size = ranges[1].font_size = ranges[2].font_size = kBakeSize;
    ranges[0].first_unicode_codepoint_in_range = 32;
    ranges[0].num_chars = 95;
    ranges[0].chardata_for_range = ascii.data();
    ranges[1].first_unicode_codepoint_in_range = 160;
    ranges[1].num_chars = 96;
    ranges[1].chardata_for_range = latin.data();
    ranges[2].array_of_unicode_codepoints = codes;
    ranges[2].num_chars = kExtra;
    ranges[2].chardata_for_range = extra.data();

    // As short as the glyphs allow: the atlas is uploaded with every smaller level at start-up.
    int packed = 0;
    for (height_ = 128; !packed && height_ <= 2048; height_ *= 2) {
        pixels_.assign(static_cast<size_t>(width_) * height_, 0);
        stbtt_pack_context pack;
        if (!stbtt_PackBegin(&pack, pixels_.data(), width_, height_, 0, 2, nullptr))
            throw Error("cannot start the font atlas for " + ttfPath);
        stbtt_PackSetOversampling(&pack, 1, 1);  // mipmaps handle smaller text
        packed = stbtt_PackFontRanges(&pack, ttf, 0, ranges, 3);
        stbtt_PackEnd(&pack);
    }
    // The loop doubles the height once more after its last try: packed at 256, it leaves with 512.
    // Halving restores the height that pixels_ was made for, which the texture coordinates below
    // depend on.
    height_ /= 2;
    if (!packed) throw Error("font atlas too small for " + ttfPath);

    auto add = [&](uint32_t cp, const stbtt_packedchar* chars, int index) {
        stbtt_aligned_quad q;
        float x = 0, y = 0;
        stbtt_GetPackedQuad(chars, width_, height_, index, &x, &y, &q, 0);
        // The pen started at 0, so x now holds the glyph's advance.
        glyphs_.push_back({cp, q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, x});
    };
    for (int k = 0; k < 95; ++k) add(32 + k, ascii.data(), k);
    for (int k = 0; k < 96; ++k) add(160 + k, latin.data(), k);
    for (int k = 0; k < kExtra; ++k) add(static_cast<uint32_t>(codes[k]), extra.data(), k);
    std::sort(glyphs_.begin(), glyphs_.end(),
              [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
    // Must follow the sort, as it stores an index. '?' lies in the ASCII range, so this lookup
    // does not need the fallback itself.
    fallback_ = static_cast<size_t>(&GlyphFor('?') - glyphs_.data());

    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
    ascent_ = ascent * scale;
    descent_ = descent * scale;
    lineGap_ = gap * scale;
    lines_.reserve(8);
}

const FontAtlas::Glyph& FontAtlas::GlyphFor(uint32_t codepoint) const {
    auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), codepoint,
                               [](const Glyph& g, uint32_t cp) { return g.codepoint < cp; });
    if (it != glyphs_.end() && it->codepoint == codepoint) return *it;
    return glyphs_[fallback_];
}

// Expects a single line: a '\n' is not a break here and counts as wide as '?'.
float FontAtlas::MeasureLine(std::string_view text, float pixelSize) {
    float w = 0;
    for (size_t i = 0; i < text.size();) w += GlyphFor(NextCodepoint(text, i)).advance;
    return w * pixelSize / kBakeSize;
}

void FontAtlas::Layout(std::string_view text, float pixelSize, Rect rect,
                       std::vector<GlyphQuad>& out) {
    if (pixelSize <= 0 || text.empty()) return;
    const float scale = pixelSize / kBakeSize;
    // Line breaking compares widths at bake size: at 24 pixels the scale is 0.5, so a 100-pixel
    // rectangle allows 200. A rectangle without width does not wrap.
    const float maxWidth = rect.width > 0 ? rect.width / scale : 1e30f;

    // Break into lines.
    lines_.clear();
    size_t begin = 0, lastSpace = std::string_view::npos;
    float width = 0, widthAtSpace = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const uint32_t cp = NextCodepoint(text, i);
        if (cp == '\n') {
            lines_.push_back({begin, at, width});
            begin = i;
            width = 0;
            lastSpace = std::string_view::npos;
            continue;
        }
        if (cp == ' ') {
            lastSpace = at;
            widthAtSpace = width;
        }
        width += GlyphFor(cp).advance;
        // Breaks at the last space, which is dropped. With letters 10 wide, spaces 5 and a limit
        // of 40, "aa bb" reaches 45: the first line gets 20 and 45 - 25 = 20 carries over. A word
        // with no space before it on its line runs past the limit.
        if (width > maxWidth && lastSpace != std::string_view::npos && lastSpace > begin) {
            lines_.push_back({begin, lastSpace, widthAtSpace});
            begin = lastSpace + 1;
            width -= widthAtSpace + GlyphFor(' ').advance;
            lastSpace = std::string_view::npos;
        }
    }
    lines_.push_back({begin, text.size(), width});

    const float lineHeight = (ascent_ - descent_ + lineGap_) * scale;
    // The gap belongs between lines, so the last one's is taken off again.
    const float blockHeight = lineHeight * lines_.size() - lineGap_ * scale;
    const Vector2 centre = rect.center();
    float baseline = centre.y + blockHeight * 0.5f - ascent_ * scale;
    for (const Line& line : lines_) {
        float pen = centre.x - line.width * scale * 0.5f;
        std::string_view s = text.substr(line.begin, line.end - line.begin);
        for (size_t i = 0; i < s.size();) {
            const Glyph& g = GlyphFor(NextCodepoint(s, i));
            // A glyph with no width, such as a space, adds no quad but still moves the pen. Glyph
            // boxes run y down and quads y up, hence the swapped y and t.
            if (g.x1 > g.x0)
                out.push_back({pen + g.x0 * scale, baseline - g.y1 * scale, pen + g.x1 * scale,
                               baseline - g.y0 * scale, g.s0, g.t1, g.s1, g.t0});
            pen += g.advance * scale;
        }
        baseline -= lineHeight;
    }
}

}  // namespace engine::gfx
