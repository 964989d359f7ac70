// The drawing half's fonts: TrueType files rasterized once into a glyph atlas,
// the built-in fallback font, and the measuring and drawing of text.
//
// TrueType outlines go through stb_truetype rather than SDL2_ttf: it scales
// by the font's ascender - descender (the pixel height the game's sizes mean)
// to a fractional scale, and it is the rasterizer the game's text was laid
// out against, so advances, offsets and glyph pixels come out the same.
// stb_truetype trusts the file, so the tables and every glyph it will read
// are checked here first, with bounds, before it sees them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rl/rl.hpp"
#include "rl/rl_draw_core.hpp"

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
// and the file's bytes are checked below before it reads them.
#define STBTT_assert(x) ((void)0)
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

#include "rl/rl_fallback_font.inc"

// Glyphs are rasterized once at this height and stretched when drawn: text of size 16 uses scale
// 16 / 32 = 0.5.
constexpr int BASE_SIZE = 32;
// Two neighbours in the atlas end up 8 pixels apart, so sampling at a glyph's edge while scaling
// meets transparent pixels rather than the next letter.
constexpr int PADDING = 4;
constexpr int FIRST_CHAR = 32;
constexpr int CHAR_COUNT = 95;  // 32..126
// build_font does not test that a cell fits a row. It holds because the widest cell is
// MAX_GLYPH_SIDE + 2 * PADDING = 264 pixels; raise either constant with this in mind.
constexpr int ATLAS_WIDTH = 512;
// A glyph box beyond this (at base size 32) is a broken font, not a letter.
constexpr int MAX_GLYPH_SIDE = 256;
// The cap also keeps every checked offset far below 32 bits, so the narrowing casts in
// find_cmap_subtable lose nothing.
constexpr long MAX_FONT_FILE = 32L * 1024 * 1024;
// Stops the recursion when a composite glyph contains itself, directly or through its components.
constexpr int MAX_COMPOSITE_DEPTH = 8;

// ---- Reading a font file with bounds -----------------------------------------

struct font_bytes {
    // Borrowed, not owned: it points into the buffer LoadFont reads, which has to outlive any
    // layout built on it.
    const unsigned char* data;
    size_t size;
};

// Compares by subtraction because offset + length could wrap; the first test keeps f.size - offset
// from going below zero. With 100 bytes, offset 96 and length 4 pass, while offset 97 fails since
// 4 > 3.
bool in_range(const font_bytes& f, uint64_t offset, uint64_t length) {
    return offset <= f.size && length <= f.size - offset;
}
// Reads big-endian: bytes 01 02 give 258. A read outside the file yields 0, the same as a stored
// 0, so callers that must tell them apart check the range first.
unsigned u16(const font_bytes& f, uint64_t at) {
    return in_range(f, at, 2) ? unsigned(f.data[at] << 8 | f.data[at + 1]) : 0;
}
// The trip through int16_t extends the sign: 0xFFFE becomes -2.
int s16(const font_bytes& f, uint64_t at) { return int(int16_t(uint16_t(u16(f, at)))); }
uint32_t u32(const font_bytes& f, uint64_t at) {
    return in_range(f, at, 4) ? uint32_t(f.data[at]) << 24 | uint32_t(f.data[at + 1]) << 16 |
                                    uint32_t(f.data[at + 2]) << 8 | uint32_t(f.data[at + 3])
                              : 0;
}

struct table {
    uint32_t offset;
    uint32_t length;
};

// What the glyph reader needs to know, all of it checked against the file.
struct font_layout {
    font_bytes bytes;
    table glyf, loca, hmtx, cmap_subtable;
    unsigned num_glyphs;
    unsigned long_metrics;
    unsigned loca_format;
};

// Reads the directory straight from memory, so read_layout must first have checked that all its
// 16-byte records lie in the file. The first record with the tag decides the result, and out is
// written only on success.
bool find_table(const font_bytes& f, const char* tag, table* out) {
    unsigned count = u16(f, 4);
    for (unsigned i = 0; i < count; ++i) {
        uint64_t rec = 12 + 16 * uint64_t(i);
        if (std::memcmp(f.data + rec, tag, 4) != 0) continue;
        // A record is tag, checksum, offset, length, four bytes each, hence 8 and 12.
        table t{u32(f, rec + 8), u32(f, rec + 12)};
        if (!in_range(f, t.offset, t.length)) return false;
        *out = t;
        return true;
    }
    return false;
}

// Picks the cmap subtable stb_truetype would (the last Unicode one) and checks
// that it lies inside the file.
bool find_cmap_subtable(const font_bytes& f, table cmap, table* out) {
    if (cmap.length < 4) return false;
    unsigned count = u16(f, cmap.offset + 2);
    // A 4-byte header is followed by 8-byte records: three of them need 28 bytes.
    if (4 + 8 * uint64_t(count) > cmap.length) return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i) {
        uint64_t rec = cmap.offset + 4 + 8 * uint64_t(i);
        unsigned platform = u16(f, rec), encoding = u16(f, rec + 2);
        // Platform 0 is Unicode; platform 3 is Windows, with encoding 1 for the basic plane and 10
        // for full Unicode. There is no break, so a later match replaces an earlier one, and one
        // match that points outside the file rejects the font.
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            uint64_t at = uint64_t(cmap.offset) + u32(f, rec + 4);
            if (!in_range(f, at, 8)) return false;
            unsigned format = u16(f, at);
            // Formats 8, 10, 12 and 13 keep a 32-bit length at byte 4, the older ones a 16-bit
            // length at byte 2. The 8-byte check above covers both.
            uint64_t length = format >= 8 ? u32(f, at + 4) : u16(f, at + 2);
            if (!in_range(f, at, length)) return false;
            *out = table{uint32_t(at), uint32_t(length)};
            found = true;
        }
    }
    return found;
}

// Checks go from the outside in: header, table directory, tables, then the fields inside them,
// since each step reads bytes the one before has vouched for. out stays untouched unless all of
// them pass.
bool read_layout(const unsigned char* data, size_t size, font_layout* out) {
    font_bytes f{data, size};
    if (size < 12) return false;
    uint32_t version = u32(f, 0);
    // Plain TrueType only: collections and CFF outlines are not checked here.
    if (version != 0x00010000u && version != 0x74727565u /* 'true' */) return false;
    unsigned tables = u16(f, 4);
    if (!in_range(f, 12, 16 * uint64_t(tables))) return false;

    table head, hhea, maxp, cmap;
    font_layout l{};
    l.bytes = f;
    if (!find_table(f, "head", &head) || !find_table(f, "hhea", &hhea) ||
        !find_table(f, "maxp", &maxp) || !find_table(f, "cmap", &cmap) ||
        !find_table(f, "hmtx", &l.hmtx) || !find_table(f, "loca", &l.loca) ||
        !find_table(f, "glyf", &l.glyf))
        return false;
    // These lengths cover the furthest fields read below: head to byte 51, hhea to byte 35, maxp
    // to byte 5.
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6) return false;

    l.num_glyphs = u16(f, maxp.offset + 4);
    l.loca_format = u16(f, head.offset + 50);
    l.long_metrics = u16(f, hhea.offset + 34);
    if (l.num_glyphs == 0 || l.loca_format > 1 || l.long_metrics == 0) return false;
    // loca has one entry more than there are glyphs, because a glyph ends where the next begins.
    // For 100 glyphs that is 202 bytes in the short format and 404 in the long one.
    uint64_t loca_need = (uint64_t(l.num_glyphs) + 1) * (l.loca_format ? 4 : 2);
    if (l.loca.length < loca_need) return false;
    // The first long_metrics glyphs have an advance and a bearing, 4 bytes; the rest have only a
    // 2-byte bearing. With 100 glyphs and 10 long metrics the table needs 40 + 180 = 220 bytes.
    uint64_t hmtx_need = 4 * uint64_t(l.long_metrics);
    if (l.num_glyphs > l.long_metrics) hmtx_need += 2 * uint64_t(l.num_glyphs - l.long_metrics);
    if (l.hmtx.length < hmtx_need) return false;
    int ascent = s16(f, hhea.offset + 4), descent = s16(f, hhea.offset + 6);
    // This difference is the divisor when stb_truetype works out the scale, so it must be
    // positive.
    if (ascent - descent <= 0) return false;
    if (!find_cmap_subtable(f, cmap, &l.cmap_subtable)) return false;
    *out = l;
    return true;
}

// The glyph for a character through the chosen cmap subtable, every read
// inside it; 0 (the missing-glyph box) when the font has none.
unsigned glyph_for(const font_layout& l, uint32_t c) {
    const font_bytes& f = l.bytes;
    table t = l.cmap_subtable;
    // Stricter than in_range: a position may lie in the file and still be outside this subtable.
    // It subtracts rather than adds for the same overflow reason.
    auto inside = [&](uint64_t at, uint64_t len) {
        return at >= t.offset && at - t.offset <= t.length && len <= t.length - (at - t.offset);
    };
    unsigned glyph = 0;
    switch (u16(f, t.offset)) {
        case 0:
            if (c < 256 && inside(t.offset + 6 + c, 1)) glyph = f.data[t.offset + 6 + c];
            break;
        case 4: {
            // The file stores twice the segment count.
            unsigned segments = u16(f, t.offset + 6) / 2;
            // Four parallel arrays follow, with 2 reserved bytes after the first. For 3 segments
            // they start at bytes 14, 22, 28 and 34 of the subtable.
            uint64_t ends = t.offset + 14, starts = ends + 2 * uint64_t(segments) + 2;
            uint64_t deltas = starts + 2 * uint64_t(segments), ranges = deltas + 2 * uint64_t(segments);
            if (!inside(ends, 8 * uint64_t(segments) + 2)) break;
            for (unsigned i = 0; i < segments; ++i) {
                // Segments are sorted by end code, so the first one whose end reaches c is the
                // only candidate. If it starts after c, the character falls in a gap and stays 0.
                if (c > u16(f, ends + 2 * i)) continue;
                unsigned start = u16(f, starts + 2 * i);
                if (c < start) break;
                unsigned delta = u16(f, deltas + 2 * i), range = u16(f, ranges + 2 * i);
                if (range == 0) {
                    // The delta works modulo 65536, which lets it act as a negative: c = 65 with
                    // delta 65508 gives 65573 & 0xFFFF = 37.
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // The range value is a byte distance measured from its own entry, not from the
                    // start of the subtable. A raw 0 there means no glyph, so the delta must not
                    // be added to it.
                    uint64_t at = ranges + 2 * i + range + 2 * uint64_t(c - start);
                    unsigned raw = inside(at, 2) ? u16(f, at) : 0;
                    glyph = raw ? (raw + delta) & 0xFFFF : 0;
                }
                break;
            }
            break;
        }
        case 6: {
            unsigned first = u16(f, t.offset + 6), count = u16(f, t.offset + 8);
            // c >= first has to come first, or the unsigned c - first would wrap.
            if (c >= first && c - first < count && inside(t.offset + 10 + 2 * uint64_t(c - first), 2))
                glyph = u16(f, t.offset + 10 + 2 * uint64_t(c - first));
            break;
        }
        case 12: {
            uint32_t groups = u32(f, t.offset + 12);
            if (!inside(t.offset + 16, 12 * uint64_t(groups))) break;
            for (uint32_t i = 0; i < groups; ++i) {
                uint64_t g = t.offset + 16 + 12 * uint64_t(i);
                uint32_t lo = u32(f, g), hi = u32(f, g + 4);
                if (c >= lo && c <= hi) {
                    // Summed in 64 bits so a huge start glyph cannot wrap round to a small,
                    // plausible one; ids above 0xFFFF count as missing instead of being cut down.
                    uint64_t id = uint64_t(u32(f, g + 8)) + (c - lo);
                    glyph = id <= 0xFFFF ? unsigned(id) : 0;
                    break;
                }
            }
            break;
        }
        default: break;
    }
    // Every format ends here, so callers can index loca and hmtx with the result without testing
    // it again.
    return glyph < l.num_glyphs ? glyph : 0;
}

// The span of a glyph's outline in the glyf table; empty for a blank glyph.
bool glyph_span(const font_layout& l, unsigned glyph, uint64_t* start, uint64_t* end) {
    const font_bytes& f = l.bytes;
    uint64_t a, b;
    if (l.loca_format == 0) {
        // The short format stores half the byte offset: an entry of 50 means byte 100.
        a = 2 * uint64_t(u16(f, l.loca.offset + 2 * uint64_t(glyph)));
        b = 2 * uint64_t(u16(f, l.loca.offset + 2 * uint64_t(glyph) + 2));
    } else {
        a = u32(f, l.loca.offset + 4 * uint64_t(glyph));
        b = u32(f, l.loca.offset + 4 * uint64_t(glyph) + 4);
    }
    // Measured against the glyf table, which find_table has already placed inside the file, so a
    // span that passes is inside the file too.
    if (a > b || b > l.glyf.length) return false;
    *start = l.glyf.offset + a;
    *end = l.glyf.offset + b;
    return true;
}

// In unscaled font units.
struct bounds {
    float x0, y0, x1, y1;
};

// Walks a glyph's outline exactly as stb_truetype will and says whether every
// byte it reads lies inside the glyph and every point it computes fits the
// 16-bit coordinates it keeps. b receives the outline's extent, origin included.
bool glyph_is_sound(const font_layout& l, unsigned glyph, int depth, bounds* b) {
    const font_bytes& f = l.bytes;
    *b = bounds{0, 0, 0, 0};
    // The box was zeroed above, so blank and rejected glyphs alike leave b defined.
    if (glyph >= l.num_glyphs || depth > MAX_COMPOSITE_DEPTH) return false;
    uint64_t start, end;
    if (!glyph_span(l, glyph, &start, &end)) return false;
    if (start == end) return true;  // blank
    // Ten bytes hold the contour count and the glyph's stated box. The box is skipped, since the
    // extent is worked out from the points themselves.
    if (end - start < 10) return false;
    int contours = s16(f, start);
    if (contours == 0) return true;

    if (contours > 0) {
        uint64_t at = start + 10;
        // The extra 2 bytes are the instruction count that follows the contour end points.
        if (at + 2 * uint64_t(contours) + 2 > end) return false;
        int previous = -1;
        for (int i = 0; i < contours; ++i) {
            int last = int(u16(f, at + 2 * uint64_t(i)));
            // Each contour needs two points: a lone off-curve point at the end
            // would make the outline reader look one point past its list.
            if (last < previous + 2) return false;
            previous = last;
        }
        // End points are indices, so the last one plus one is the number of points.
        uint64_t points = uint64_t(previous) + 1;
        at += 2 * uint64_t(contours);
        uint64_t instructions = u16(f, at);
        at += 2 + instructions;
        if (at > end) return false;
        std::vector<unsigned char> flags(points);
        // Flags are run-length coded: bit 8 says a repeat count follows, so a flag with count 3
        // covers four points. A run that goes past the last point is cut off there.
        for (uint64_t i = 0; i < points;) {
            if (at >= end) return false;
            unsigned char flag = f.data[at++];
            unsigned repeat = 0;
            if (flag & 8) {
                if (at >= end) return false;
                repeat = f.data[at++];
            }
            for (unsigned r = 0; r <= repeat && i < points; ++r) flags[i++] = flag;
        }
        float lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
        // All x steps come before all y steps, so at carries over from the first pass to the
        // second.
        for (int axis = 0; axis < 2; ++axis) {
            // The same bit has two meanings. For a one-byte step it is the sign, set for plus; for
            // a two-byte step, set means the coordinate does not change and no bytes are stored.
            unsigned char is_short = axis == 0 ? 2 : 4, same = axis == 0 ? 16 : 32;
            int32_t v = 0;
            for (uint64_t i = 0; i < points; ++i) {
                if (flags[i] & is_short) {
                    if (at + 1 > end) return false;
                    int step = f.data[at++];
                    v += (flags[i] & same) ? step : -step;
                } else if (!(flags[i] & same)) {
                    if (at + 2 > end) return false;
                    v += s16(f, at);
                    at += 2;
                }
                // Wraps as a 16-bit store does, so the extent matches the points stb_truetype will
                // hold: a running sum of 40000 becomes -25536.
                float p = float(int16_t(uint16_t(v & 0xFFFF)));
                if (axis == 0) { lo_x = std::fmin(lo_x, p); hi_x = std::fmax(hi_x, p); }
                else { lo_y = std::fmin(lo_y, p); hi_y = std::fmax(hi_y, p); }
            }
        }
        *b = bounds{lo_x, lo_y, hi_x, hi_y};
        return true;
    }

    // A composite: components placed by offsets and scaled, each itself sound.
    uint64_t at = start + 10;
    bounds all{0, 0, 0, 0};
    for (bool more = true; more;) {
        if (at + 4 > end) return false;
        unsigned flags = u16(f, at), component = u16(f, at + 2);
        at += 4;
        // Only offsets are supported; point matching would stop stb_truetype.
        if (!(flags & 2)) return false;
        // The first four entries are the 2x2 matrix and the last two the x and y offset. The
        // matrix stays the identity when the component carries no scale.
        float m[6] = {1, 0, 0, 1, 0, 0};
        if (flags & 1) {
            if (at + 4 > end) return false;
            m[4] = float(s16(f, at));
            m[5] = float(s16(f, at + 2));
            at += 4;
        } else {
            if (at + 2 > end) return false;
            m[4] = float(int8_t(f.data[at]));
            m[5] = float(int8_t(f.data[at + 1]));
            at += 2;
        }
        if (flags & 8) {
            if (at + 2 > end) return false;
            // Scales are fixed point with 14 fraction bits: 16384 is 1.0 and 8192 is 0.5.
            m[0] = m[3] = float(s16(f, at)) / 16384.0f;
            at += 2;
        } else if (flags & 64) {
            if (at + 4 > end) return false;
            m[0] = float(s16(f, at)) / 16384.0f;
            m[3] = float(s16(f, at + 2)) / 16384.0f;
            at += 4;
        } else if (flags & 128) {
            if (at + 8 > end) return false;
            for (int i = 0; i < 4; ++i) m[i] = float(s16(f, at + 2 * uint64_t(i))) / 16384.0f;
            at += 8;
        }
        bounds inner;
        // One bad component condemns the whole composite, because stb_truetype would read it while
        // building the parent.
        if (!glyph_is_sound(l, component, depth + 1, &inner)) return false;
        // Follows stb_truetype's own arithmetic, where the matrix lengths multiply the moved
        // point, offset included, so the limit below is tested on the numbers it will compute.
        float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
        float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
        // The mapping is affine, so the extremes of the box land on its corners; testing four
        // points covers every point in between.
        const float corners[4][2] = {{inner.x0, inner.y0}, {inner.x0, inner.y1},
                                     {inner.x1, inner.y0}, {inner.x1, inner.y1}};
        for (const auto& c : corners) {
            float px = sx * (m[0] * c[0] + m[2] * c[1] + m[4]);
            float py = sy * (m[1] * c[0] + m[3] * c[1] + m[5]);
            // stb_truetype stores the result in 16 bits; stay clear of the edge.
            if (!(std::fabs(px) < 32000.0f) || !(std::fabs(py) < 32000.0f)) return false;
            all.x0 = std::fmin(all.x0, px); all.x1 = std::fmax(all.x1, px);
            all.y0 = std::fmin(all.y0, py); all.y1 = std::fmax(all.y1, py);
        }
        more = flags & 32;
    }
    *b = all;
    return true;
}

// ---- Building a font record ----------------------------------------------------

struct glyph_picture {
    // coverage holds exactly w * h bytes, or none when both are 0. grayscale_image and build_font
    // rely on that without checking. offset_x counts from the pen, offset_y down from the top of
    // the line.
    int value, offset_x, offset_y, advance, w, h;
    std::vector<unsigned char> coverage;  // w * h, 0..255
};

// Makes a separate malloc copy for the glyph record, which UnloadFont releases with free. If the
// allocation fails, data is null while the size remains.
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
    // Returns the record with glyphCount 0 and null arrays, which font_is_usable turns down, so
    // text calls do nothing with it.
    if (!recs || !glyphs) {
        std::free(recs);
        std::free(glyphs);
        return font;
    }
    int pen_x = 0, pen_y = 0, row_h = 0;
    for (int i = 0; i < count; ++i) {
        const glyph_picture& g = pictures[size_t(i)];
        int cell_w = g.w + 2 * PADDING, cell_h = g.h + 2 * PADDING;
        // The built-in glyphs have 40-pixel cells: 12 fit in 480 pixels, and a thirteenth would
        // reach 520 and opens a new row. Its 95 glyphs take 8 rows, an atlas 320 pixels high.
        if (pen_x + cell_w > ATLAS_WIDTH) {
            pen_x = 0;
            pen_y += row_h;
            row_h = 0;
        }
        // The rectangle leaves the padding out, so drawing samples just the glyph box.
        recs[i] = Rectangle{float(pen_x + PADDING), float(pen_y + PADDING), float(g.w), float(g.h)};
        glyphs[i] = GlyphInfo{g.value, g.offset_x, g.offset_y, g.advance, grayscale_image(g)};
        pen_x += cell_w;
        if (cell_h > row_h) row_h = cell_h;
    }
    int atlas_h = pen_y + row_h;
    std::vector<unsigned char> atlas(size_t(ATLAS_WIDTH) * size_t(atlas_h) * 4, 0);
    // Every texel is white and only alpha carries the shape. The tint then sets the colour, and
    // blending with blank neighbours does not darken the edges.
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

// An empty file, one above the cap, or a short read counts as failure. Errors are gathered in ok
// rather than returned at once, so that fclose runs on each path after a successful open.
bool read_whole_file(const char* path, std::vector<unsigned char>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= MAX_FONT_FILE && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(size_t(size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok;
}

// read_layout must pass before stbtt_InitFont is given the data. info keeps pointing into file, so
// the buffer must not change while glyphs are made.
bool rasterize_truetype(const std::vector<unsigned char>& file, std::vector<glyph_picture>* out) {
    font_layout layout;
    if (!read_layout(file.data(), file.size(), &layout)) return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, file.data(), 0)) return false;
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Size means ascender - descender in pixels, not the em.
    float scale = stbtt_ScaleForPixelHeight(&info, float(BASE_SIZE));
    // The baseline's distance below the top of the line, cut to whole pixels. With ascent 1900 and
    // descent -500 the scale is 32 / 2400, giving 25.
    int ascent_px = int(float(ascent) * scale);

    out->clear();
    for (int c = FIRST_CHAR; c < FIRST_CHAR + CHAR_COUNT; ++c) {
        unsigned glyph = glyph_for(layout, uint32_t(c));
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, int(glyph), &advance, &bearing);
        // Starts out blank but with its advance, so a glyph that cannot be drawn still takes its
        // place in the line.
        glyph_picture g{c, 0, ascent_px, int(float(advance) * scale), 0, 0, {}};
        bounds extent;
        if (glyph_is_sound(layout, glyph, 0, &extent)) {
            int x0, y0, x1, y1;
            stbtt_GetGlyphBitmapBox(&info, int(glyph), scale, scale, &x0, &y0, &x1, &y1);
            int w = x1 - x0, h = y1 - y0;
            g.offset_x = x0;
            // y0 is measured from the baseline and negative above it: -18 with a baseline at 25
            // puts the top of the glyph 7 pixels down.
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
        // Pushed for blank and damaged glyphs too, which keeps entry i equal to character 32 + i,
        // the order glyph_index tries first.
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
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 further bytes. C3
    // A9 gives 3, then 3 << 6 | 0x29 = 233.
    int cp = lead & (0x3F >> extra);
    // length stays 1 until the whole sequence has been read, so after a broken one the caller
    // resumes at the very next byte.
    for (int i = 1; i <= extra; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return '?';  // also stops at the terminator
        cp = cp << 6 | (byte(i) & 0x3F);
    }
    *length = extra + 1;
    return cp;
}

// The glyph that draws cp: its own, else '_', else the first.
int glyph_index(const Font& font, int cp) {
    // Fonts built here hold 32..126 in order, so 'A' (65) is found at 33 without a search.
    // Comparing the stored value keeps this right for a font in another order, which falls through
    // to the scan.
    int direct = cp - FIRST_CHAR;
    if (direct >= 0 && direct < font.glyphCount && font.glyphs[direct].value == cp) return direct;
    int underscore = -1;
    for (int i = 0; i < font.glyphCount; ++i) {
        if (font.glyphs[i].value == cp) return i;
        if (font.glyphs[i].value == '_') underscore = i;
    }
    // Index 0 is valid only when the font has glyphs, so callers test font_is_usable first.
    return underscore >= 0 ? underscore : 0;
}

// baseSize is tested because the text functions divide by it.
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
    // Must be at least 4, or the shift by 7 - x / block below would go negative.
    constexpr int block = BASE_SIZE / FALLBACK_GLYPH_SIZE;  // design pixel in atlas pixels
    std::vector<glyph_picture> pictures;
    pictures.reserve(CHAR_COUNT);
    for (int i = 0; i < CHAR_COUNT; ++i) {
        // Advance equals the full cell, so the built-in font is fixed-width.
        glyph_picture g{FIRST_CHAR + i, 0, 0, BASE_SIZE, BASE_SIZE, BASE_SIZE, {}};
        g.coverage.assign(size_t(BASE_SIZE) * BASE_SIZE, 0);
        for (int y = 0; y < BASE_SIZE; ++y)
            for (int x = 0; x < BASE_SIZE; ++x) {
                unsigned char row = fallback_glyphs[i][y / block];
                // The highest bit is the leftmost pixel: with a block of 4, x = 13 falls in column
                // 3 and tests bit 4.
                bool on = (row >> (7 - x / block)) & 1;
                g.coverage[size_t(y) * BASE_SIZE + size_t(x)] = on ? 255 : 0;
            }
        pictures.push_back(std::move(g));
    }
    return build_font(pictures);
}

// Falls back to the built-in font on any failure, so the caller gets no error value, only the
// warning on stderr. The returned arrays belong to the caller until UnloadFont.
Font LoadFont(const char* fileName) {
    std::vector<unsigned char> file;
    std::vector<glyph_picture> pictures;
    if (fileName && read_whole_file(fileName, &file) && rasterize_truetype(file, &pictures))
        return build_font(pictures);
    std::fprintf(stderr, "WARNING: FONT: Could not load %s; using the built-in font\n",
                 fileName ? fileName : "(null)");
    return rl_fallback_font();
}

// Frees the images before the array that holds their pointers. The font is passed by value, so the
// caller's copy keeps its old pointers and must not be used or unloaded again.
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
        // Advances scale with the size, spacing does not, and it counts only between glyphs. Three
        // glyphs of advance 16 at scale 0.5 with spacing 2 measure 24 + 4 = 28.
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
    // The last line has no newline to close it.
    close_line();
    // The first line counts baseSize and each break one and a half times that: three lines at base
    // size 32 come to 32 + 2 * 48 = 128 before scaling.
    double height = double(font.baseSize) + double(breaks) * (font.baseSize + font.baseSize / 2);
    return Vector2{float(widest), float(height * scale)};
}

void DrawTextEx(Font font, const char* text, Vector2 position, float fontSize, float spacing,
                Color tint) {
    if (rl_draw_muted() || !text || !font_is_usable(font)) return;
    float scale = fontSize / float(font.baseSize);
    // Cut to whole pixels: at font size 15 the step is 48 * 15 / 32 = 22.5, so 22.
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
        // Blanks draw nothing but still move the pen below. A tab has no glyph in the fonts built
        // here, so it advances by the width of '_'.
        if (cp != ' ' && cp != '\t') {
            Rectangle dest{position.x + pen_x + float(g.offsetX) * scale,
                           position.y + float(pen_y) + float(g.offsetY) * scale, rec.width * scale,
                           rec.height * scale};
            DrawTexturePro(font.texture, rec, dest, Vector2{0, 0}, 0.0f, tint);
        }
        pen_x += base_advance(font, index) * scale + spacing;
    }
}
