// FreeType text rendering for datagen: glyph coverage into a mask, then an
// outline ring, a shadow and a gradient fill painted onto a canvas.
#include "tools/datagen/font_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// Renders text for the pictures: measureText walks the glyphs of a string to find its width,
// textMask walks them again to collect their coverage, and drawText paints that mask in layers
// onto a canvas. The box functions first choose a size and a baseline, then hand over to drawText.
// The opened faces are shared and kept, and the pixel size is a setting of the face, so it is set
// again before each walk.
FT_Library library = nullptr;
std::string fontDir = "/usr/share/fonts/truetype/dejavu";
std::map<std::string, FT_Face> faces;

FT_Face face(const std::string& name) {
    if (!library && FT_Init_FreeType(&library)) return nullptr;
    auto it = faces.find(name);
    if (it != faces.end()) return it->second;
    FT_Face f = nullptr;
    if (FT_New_Face(library, (fontDir + "/" + name).c_str(), 0, &f)) {
        std::fprintf(stderr, "datagen: cannot open font %s/%s\n", fontDir.c_str(), name.c_str());
        f = nullptr;
    }
    // A failed open is stored too, as null, so its message is printed once per name. The map keeps
    // the faces: callers must not free them.
    faces[name] = f;
    return f;
}

// Decodes UTF-8 into code points (the texts are English, but dashes and
// the copyright sign may appear).
std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        uint32_t cp = c;
        int extra = 0;
        // The lead byte gives its low bits and the number of bytes that follow, each adding six
        // bits: E2 80 93 starts as 2, becomes 128, then 8211, the en dash.
        if (c >= 0xF0) { cp = c & 7; extra = 3; }
        else if (c >= 0xE0) { cp = c & 15; extra = 2; }
        else if (c >= 0xC0) { cp = c & 31; extra = 1; }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 63);
        out.push_back(cp);
    }
    return out;
}

// The kerning between two glyphs, in pixels (0 without kerning data).
float kerning(FT_Face f, FT_UInt prev, FT_UInt gi) {
    if (!prev || !gi || !FT_HAS_KERNING(f)) return 0;
    FT_Vector k;
    FT_Get_Kerning(f, prev, gi, FT_KERNING_DEFAULT, &k);
    return k.x / 64.f;
}

// Renders the glyph coverage of the text with the pen starting at (x, y).
Mask textMask(const std::string& text, const TextStyle& st, float x, float y) {
    Mask m;
    FT_Face f = face(st.font);
    if (!f) return m;
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(std::lround(st.size)));
    float w = measureText(text, st);
    // The box leaves room around the letters: size 20 on baseline 100 gets rows 76 to 109. Glyph
    // pixels outside it are dropped below.
    m.x0 = int(std::floor(x)) - 2;
    m.y0 = int(std::floor(y - st.size * 1.1f)) - 2;
    m.w = int(std::ceil(w)) + 6;
    m.h = int(std::ceil(st.size * 1.5f)) + 4;
    m.cov.assign(size_t(m.w) * m.h, 0.f);
    float pen = x;
    FT_UInt prev = 0;
    for (uint32_t cp : codePoints(text)) {
        FT_UInt gi = FT_Get_Char_Index(f, cp);
        pen += kerning(f, prev, gi);
        if (FT_Load_Glyph(f, gi, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = f->glyph;
        int gx = int(std::lround(pen)) + g->bitmap_left - m.x0;
        int gy = int(std::lround(y)) - g->bitmap_top - m.y0;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int tx = gx + int(col), ty = gy + int(r);
                if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) continue;
                float v = g->bitmap.buffer[r * g->bitmap.pitch + col] / 255.f;
                float& t = m.cov[size_t(ty) * m.w + tx];
                // Where neighbouring glyphs overlap, the stronger coverage wins; a sum could pass
                // 1.
                t = std::max(t, v);
            }
        pen += g->advance.x / 64.f + st.tracking;
        prev = gi;
    }
    return m;
}

}  // namespace

// Call this before a font is first used: faces are cached by name alone, so a later change does
// not reach those already looked up.
void setFontDirectory(const std::string& dir) { fontDir = dir; }

bool fontsAvailable() { return face("DejaVuSans-Bold.ttf") != nullptr; }

float measureText(const std::string& text, const TextStyle& st) {
    FT_Face f = face(st.font);
    if (!f) return 0;
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(std::lround(st.size)));
    float pen = 0;
    FT_UInt prev = 0;
    for (uint32_t cp : codePoints(text)) {
        FT_UInt gi = FT_Get_Char_Index(f, cp);
        pen += kerning(f, prev, gi);
        if (FT_Load_Glyph(f, gi, FT_LOAD_DEFAULT)) continue;
        pen += f->glyph->advance.x / 64.f + st.tracking;
        prev = gi;
    }
    // Tracking belongs between letters, so the last one is taken off: three advances of 10 with
    // tracking 2 give 36 - 2 = 34.
    return pen - (prev ? st.tracking : 0);
}

void drawText(Canvas& c, float x, float baselineY, const std::string& text, const TextStyle& st,
              Align align) {
    float w = measureText(text, st);
    if (align == Align::Centre) x -= w * 0.5f;
    if (align == Align::Right) x -= w;
    x = std::round(x);
    Mask m = textMask(text, st, x, baselineY);
    if (m.cov.empty()) return;
    if (st.shadow > 0) {
        // With an outline, the shadow is cast by the widened shape, or the outline would hide part
        // of it.
        Mask s = st.outline > 0 ? dilateMask(m, st.outline) : m;
        s.x0 += int(st.shadow); s.y0 += int(st.shadow);
        paintMask(c, s, Rgb{0, 0, 0}, 0.55f);
    }
    if (st.outline > 0) paintMask(c, dilateMask(m, st.outline), st.outlineColour);
    float top = baselineY - st.size * 0.75f, bottom = baselineY;
    Rgb t = st.top, b = st.bottom;
    paintMask(c, m, [=](float, float py) {
        // Size 24 on baseline 100 runs from row 82 to 100, so height 91 gives an even mix.
        float k = std::clamp((py - top) / std::max(1.f, bottom - top), 0.f, 1.f);
        return mixRgb(t, b, k);
    });
}

float fitTextSize(const std::string& text, TextStyle st, float w, float h) {
    float pad = st.outline + (st.shadow > 0 ? st.shadow : 0);
    // Size 24 with outline 2 needs 18.24 + 4 pixels of height; a box 20 high brings it down to 21.
    // Shrinking stops at 6 even if the text is still too wide.
    while (st.size > 6 && (measureText(text, st) + 2 * pad > w || st.size * 0.76f + 2 * pad > h))
        st.size -= 0.5f;
    return st.size;
}

void drawTextInBox(Canvas& c, float x, float y, float w, float h, const std::string& text,
                   TextStyle st, Align align) {
    float pad = st.outline + (st.shadow > 0 ? st.shadow : 0);
    st.size = fitTextSize(text, st, w, h);
    // Cap height of DejaVu is about 0.73 em: centre the capitals vertically.
    float base = y + h * 0.5f + st.size * 0.365f;
    float tx = align == Align::Left ? x + pad : align == Align::Right ? x + w - pad : x + w * 0.5f;
    drawText(c, tx, std::round(base), text, st, align);
}
