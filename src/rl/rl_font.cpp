// The drawing half's fonts: TrueType files rasterized once into a glyph atlas,
// the built-in fallback font, and the measuring and drawing of text.
//
// TrueType outlines go through stb_truetype rather than SDL2_ttf: it scales
// by the font's ascender - descender (the pixel height the game's sizes mean)
// to a fractional scale, and it is the rasterizer the game's text was laid
// out against, so advances, offsets and glyph pixels come out the same.
// stb_truetype trusts the file, so the tables and every glyph it will read
// are checked first, with bounds, before it sees them (rl_ttf_check.hpp).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/file.hpp"
#include "rl/rl.hpp"
#include "rl/rl_draw_core.hpp"
#include "rl/rl_ttf_check.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
// Its asserts check its own rounding (an edge a hair outside the glyph box
// trips them) rather than the file; its rasterizer clips such edges anyway,
// and the file's bytes are checked before it reads them.
#define STBTT_assert(x) ((void)0)
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

#include "rl/rl_fallback_font.inc"

constexpr int BASE_SIZE = 32;
constexpr int PADDING = 4;
constexpr int FIRST_CHAR = 32;
constexpr int CHAR_COUNT = 95;  // 32..126
constexpr int ATLAS_WIDTH = 512;
// A glyph box beyond this (at base size 32) is a broken font, not a letter.
constexpr int MAX_GLYPH_SIDE = 256;
constexpr size_t MAX_FONT_FILE = size_t(32) << 20;

// ---- Building a font record ----------------------------------------------------

struct glyph_picture {
    int value, offset_x, offset_y, advance, w, h;
    std::vector<unsigned char> coverage;  // w * h, 0..255
};

Image grayscale_image(const glyph_picture& g) {
    Image image{nullptr, g.w, g.h, 1, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE};
    if (g.w <= 0 || g.h <= 0) return Image{nullptr, 0, 0, 1, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE};
    image.data = std::malloc(g.coverage.size());
    if (image.data) std::memcpy(image.data, g.coverage.data(), g.coverage.size());
    return image;
}

// Packs the glyphs in rows into one atlas (each padded by PADDING blank
// pixels) and fills the font record.
Font build_font(const std::vector<glyph_picture>& pictures) {
    Font font{BASE_SIZE, 0, PADDING, Texture2D{0, 0, 0, 0, 0}, nullptr, nullptr};
    int count = int(pictures.size());
    auto* recs = static_cast<Rectangle*>(std::calloc(size_t(count), sizeof(Rectangle)));
    auto* glyphs = static_cast<GlyphInfo*>(std::calloc(size_t(count), sizeof(GlyphInfo)));
    if (!recs || !glyphs) {
        std::free(recs);
        std::free(glyphs);
        return font;
    }
    int pen_x = 0, pen_y = 0, row_h = 0;
    for (int i = 0; i < count; ++i) {
        const glyph_picture& g = pictures[size_t(i)];
        int cell_w = g.w + 2 * PADDING, cell_h = g.h + 2 * PADDING;
        if (pen_x + cell_w > ATLAS_WIDTH) {
            pen_x = 0;
            pen_y += row_h;
            row_h = 0;
        }
        recs[i] = Rectangle{float(pen_x + PADDING), float(pen_y + PADDING), float(g.w), float(g.h)};
        glyphs[i] = GlyphInfo{g.value, g.offset_x, g.offset_y, g.advance, grayscale_image(g)};
        pen_x += cell_w;
        if (cell_h > row_h) row_h = cell_h;
    }
    int atlas_h = pen_y + row_h;
    std::vector<unsigned char> atlas(size_t(ATLAS_WIDTH) * size_t(atlas_h) * 4, 0);
    for (size_t p = 0; p < atlas.size(); p += 4) atlas[p] = atlas[p + 1] = atlas[p + 2] = 255;
    for (int i = 0; i < count; ++i) {
        const glyph_picture& g = pictures[size_t(i)];
        int ox = int(recs[i].x), oy = int(recs[i].y);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                atlas[(size_t(oy + y) * ATLAS_WIDTH + size_t(ox + x)) * 4 + 3] =
                    g.coverage[size_t(y) * size_t(g.w) + size_t(x)];
    }
    font.texture = rl_texture_from_rgba(atlas.data(), ATLAS_WIDTH, atlas_h);
    font.glyphCount = count;
    font.recs = recs;
    font.glyphs = glyphs;
    return font;
}

bool read_whole_file(const char* path, std::vector<unsigned char>* out) {
    return file_read_whole(path, MAX_FONT_FILE, out) && !out->empty();
}

bool rasterize_truetype(const std::vector<unsigned char>& file, std::vector<glyph_picture>* out) {
    ttf_layout_t layout;
    if (!ttf_read_layout(file.data(), file.size(), &layout)) return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, file.data(), 0)) return false;
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Size means ascender - descender in pixels, not the em.
    float scale = stbtt_ScaleForPixelHeight(&info, float(BASE_SIZE));
    int ascent_px = int(float(ascent) * scale);

    out->clear();
    for (int c = FIRST_CHAR; c < FIRST_CHAR + CHAR_COUNT; ++c) {
        unsigned glyph = ttf_glyph_for(layout, uint32_t(c));
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, int(glyph), &advance, &bearing);
        glyph_picture g{c, 0, ascent_px, int(float(advance) * scale), 0, 0, {}};
        if (ttf_glyph_is_sound(layout, glyph)) {
            int x0, y0, x1, y1;
            stbtt_GetGlyphBitmapBox(&info, int(glyph), scale, scale, &x0, &y0, &x1, &y1);
            int w = x1 - x0, h = y1 - y0;
            g.offset_x = x0;
            g.offset_y = y0 + ascent_px;
            if (w > 0 && h > 0 && w <= MAX_GLYPH_SIDE && h <= MAX_GLYPH_SIDE) {
                g.w = w;
                g.h = h;
                g.coverage.assign(size_t(w) * size_t(h), 0);
                stbtt_MakeGlyphBitmap(&info, g.coverage.data(), w, h, w, scale, scale, int(glyph));
            }
        } else {
            std::fprintf(stderr, "WARNING: FONT: Glyph for '%c' is damaged; drawn blank\n", c);
        }
        out->push_back(std::move(g));
    }
    return true;
}

// The UTF-8 character at s (s[0] != 0): its code point and length in bytes.
// A stray byte reads as '?' on its own, as does a sequence cut short.
int next_codepoint(const char* s, int* length) {
    auto byte = [&](int i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    *length = 1;
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0) return '?';
    int cp = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return '?';  // also stops at the terminator
        cp = cp << 6 | (byte(i) & 0x3F);
    }
    *length = extra + 1;
    return cp;
}

// The glyph that draws cp: its own, else '_', else the first.
int glyph_index(const Font& font, int cp) {
    int direct = cp - FIRST_CHAR;
    if (direct >= 0 && direct < font.glyphCount && font.glyphs[direct].value == cp) return direct;
    int underscore = -1;
    for (int i = 0; i < font.glyphCount; ++i) {
        if (font.glyphs[i].value == cp) return i;
        if (font.glyphs[i].value == '_') underscore = i;
    }
    return underscore >= 0 ? underscore : 0;
}

bool font_is_usable(const Font& font) {
    return font.glyphs && font.recs && font.glyphCount > 0 && font.baseSize > 0;
}

// A glyph's pen advance at the base size; a glyph without one advances by its box.
float base_advance(const Font& font, int index) {
    const GlyphInfo& g = font.glyphs[index];
    return g.advanceX != 0 ? float(g.advanceX) : font.recs[index].width + float(g.offsetX);
}

}  // namespace

// ---- Fonts -----------------------------------------------------------------------

Font rl_fallback_font() {
    constexpr int block = BASE_SIZE / FALLBACK_GLYPH_SIZE;  // design pixel in atlas pixels
    std::vector<glyph_picture> pictures;
    pictures.reserve(CHAR_COUNT);
    for (int i = 0; i < CHAR_COUNT; ++i) {
        glyph_picture g{FIRST_CHAR + i, 0, 0, BASE_SIZE, BASE_SIZE, BASE_SIZE, {}};
        g.coverage.assign(size_t(BASE_SIZE) * BASE_SIZE, 0);
        for (int y = 0; y < BASE_SIZE; ++y)
            for (int x = 0; x < BASE_SIZE; ++x) {
                unsigned char row = fallback_glyphs[i][y / block];
                bool on = (row >> (7 - x / block)) & 1;
                g.coverage[size_t(y) * BASE_SIZE + size_t(x)] = on ? 255 : 0;
            }
        pictures.push_back(std::move(g));
    }
    return build_font(pictures);
}

Font LoadFont(const char* fileName) {
    std::vector<unsigned char> file;
    std::vector<glyph_picture> pictures;
    if (fileName && read_whole_file(fileName, &file) && rasterize_truetype(file, &pictures))
        return build_font(pictures);
    std::fprintf(stderr, "WARNING: FONT: Could not load %s; using the built-in font\n",
                 fileName ? fileName : "(null)");
    return rl_fallback_font();
}

void UnloadFont(Font font) {
    if (font.glyphs)
        for (int i = 0; i < font.glyphCount; ++i) std::free(font.glyphs[i].image.data);
    std::free(font.glyphs);
    std::free(font.recs);
    UnloadTexture(font.texture);
}

// ---- Text --------------------------------------------------------------------------

Vector2 MeasureTextEx(Font font, const char* text, float fontSize, float spacing) {
    if (!text || !font_is_usable(font)) return Vector2{0, 0};
    float scale = fontSize / float(font.baseSize);
    double line_advance = 0, widest = 0;
    long line_glyphs = 0, breaks = 0;
    auto close_line = [&] {
        double w = line_advance * scale + (line_glyphs > 0 ? double(line_glyphs - 1) * spacing : 0.0);
        if (w > widest) widest = w;
        line_advance = 0;
        line_glyphs = 0;
    };
    for (const char* p = text; *p;) {
        int length;
        int cp = next_codepoint(p, &length);
        p += length;
        if (cp == '\n') {
            close_line();
            ++breaks;
            continue;
        }
        line_advance += base_advance(font, glyph_index(font, cp));
        ++line_glyphs;
    }
    close_line();
    double height = double(font.baseSize) + double(breaks) * (font.baseSize + font.baseSize / 2);
    return Vector2{float(widest), float(height * scale)};
}

void DrawTextEx(Font font, const char* text, Vector2 position, float fontSize, float spacing,
                Color tint) {
    if (rl_draw_muted() || !text || !font_is_usable(font)) return;
    float scale = fontSize / float(font.baseSize);
    int line_step = int(float(font.baseSize + font.baseSize / 2) * scale);
    float pen_x = 0;
    int pen_y = 0;
    for (const char* p = text; *p;) {
        int length;
        int cp = next_codepoint(p, &length);
        p += length;
        if (cp == '\n') {
            pen_y += line_step;
            pen_x = 0;
            continue;
        }
        int index = glyph_index(font, cp);
        const GlyphInfo& g = font.glyphs[index];
        const Rectangle& rec = font.recs[index];
        if (cp != ' ' && cp != '\t') {
            Rectangle dest{position.x + pen_x + float(g.offsetX) * scale,
                           position.y + float(pen_y) + float(g.offsetY) * scale, rec.width * scale,
                           rec.height * scale};
            DrawTexturePro(font.texture, rec, dest, Vector2{0, 0}, 0.0f, tint);
        }
        pen_x += base_advance(font, index) * scale + spacing;
    }
}
