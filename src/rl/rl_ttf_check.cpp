// The TrueType checker (see rl_ttf_check.hpp): the file's tables, the
// cmap lookup and each glyph's outline walked exactly as stb_truetype will
// walk them, with every read bounded by the file.
#include "rl/rl_ttf_check.hpp"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_COMPOSITE_DEPTH = 8;

// ---- Reading a font file with bounds -----------------------------------------

bool in_range(const ttf_file_t& f, uint64_t offset, uint64_t length) {
    return offset <= f.size && length <= f.size - offset;
}
unsigned u16(const ttf_file_t& f, uint64_t at) {
    return in_range(f, at, 2) ? unsigned(f.data[at] << 8 | f.data[at + 1]) : 0;
}
int s16(const ttf_file_t& f, uint64_t at) { return int(int16_t(uint16_t(u16(f, at)))); }
uint32_t u32(const ttf_file_t& f, uint64_t at) {
    return in_range(f, at, 4) ? uint32_t(f.data[at]) << 24 | uint32_t(f.data[at + 1]) << 16 |
                                    uint32_t(f.data[at + 2]) << 8 | uint32_t(f.data[at + 3])
                              : 0;
}

bool find_table(const ttf_file_t& f, const char* tag, ttf_table_t* out) {
    unsigned count = u16(f, 4);
    for (unsigned i = 0; i < count; ++i) {
        uint64_t rec = 12 + 16 * uint64_t(i);
        if (std::memcmp(f.data + rec, tag, 4) != 0) continue;
        ttf_table_t t{u32(f, rec + 8), u32(f, rec + 12)};
        if (!in_range(f, t.offset, t.length)) return false;
        *out = t;
        return true;
    }
    return false;
}

// Picks the cmap subtable stb_truetype would (the last Unicode one) and checks
// that it lies inside the file.
bool find_cmap_subtable(const ttf_file_t& f, ttf_table_t cmap, ttf_table_t* out) {
    if (cmap.length < 4) return false;
    unsigned count = u16(f, cmap.offset + 2);
    if (4 + 8 * uint64_t(count) > cmap.length) return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i) {
        uint64_t rec = cmap.offset + 4 + 8 * uint64_t(i);
        unsigned platform = u16(f, rec), encoding = u16(f, rec + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            uint64_t at = uint64_t(cmap.offset) + u32(f, rec + 4);
            if (!in_range(f, at, 8)) return false;
            unsigned format = u16(f, at);
            uint64_t length = format >= 8 ? u32(f, at + 4) : u16(f, at + 2);
            if (!in_range(f, at, length)) return false;
            *out = ttf_table_t{uint32_t(at), uint32_t(length)};
            found = true;
        }
    }
    return found;
}

// ---- The tables stb_truetype reads -----------------------------------------------

struct table_need_t {
    const char tag[5];
    uint32_t min_length;  // bytes the fields read from it need
};

enum table_slot : int { HEAD, HHEA, MAXP, CMAP, HMTX, LOCA, GLYF, TABLE_COUNT };

// In table_slot order; each must be present and lie inside the file.
constexpr table_need_t TABLE_NEEDS[TABLE_COUNT] = {
    {"head", 54}, {"hhea", 36}, {"maxp", 6}, {"cmap", 0},
    {"hmtx", 0},  {"loca", 0},  {"glyf", 0},
};

// The glyph count, loca format and metric count, and the sizes of loca and
// hmtx that follow from them.
bool counts_agree(const ttf_file_t& f, const ttf_table_t (&t)[TABLE_COUNT], ttf_layout_t* l) {
    l->num_glyphs = u16(f, t[MAXP].offset + 4);
    l->loca_format = u16(f, t[HEAD].offset + 50);
    l->long_metrics = u16(f, t[HHEA].offset + 34);
    if (l->num_glyphs == 0 || l->loca_format > 1 || l->long_metrics == 0) return false;
    uint64_t loca_need = (uint64_t(l->num_glyphs) + 1) * (l->loca_format ? 4 : 2);
    if (t[LOCA].length < loca_need) return false;
    uint64_t hmtx_need = 4 * uint64_t(l->long_metrics);
    if (l->num_glyphs > l->long_metrics) hmtx_need += 2 * uint64_t(l->num_glyphs - l->long_metrics);
    if (t[HMTX].length < hmtx_need) return false;
    int ascent = s16(f, t[HHEA].offset + 4), descent = s16(f, t[HHEA].offset + 6);
    return ascent - descent > 0;
}

// ---- Glyph outlines ------------------------------------------------------------------

struct bounds {
    float x0, y0, x1, y1;
};

// The span of a glyph's outline in the glyf table; empty for a blank glyph.
bool glyph_span(const ttf_layout_t& l, unsigned glyph, uint64_t* start, uint64_t* end) {
    const ttf_file_t& f = l.bytes;
    uint64_t a, b;
    if (l.loca_format == 0) {
        a = 2 * uint64_t(u16(f, l.loca.offset + 2 * uint64_t(glyph)));
        b = 2 * uint64_t(u16(f, l.loca.offset + 2 * uint64_t(glyph) + 2));
    } else {
        a = u32(f, l.loca.offset + 4 * uint64_t(glyph));
        b = u32(f, l.loca.offset + 4 * uint64_t(glyph) + 4);
    }
    if (a > b || b > l.glyf.length) return false;
    *start = l.glyf.offset + a;
    *end = l.glyf.offset + b;
    return true;
}

// How each axis's coordinates are stored: a one-byte step flag, and a flag
// that gives the step's sign (short) or repeats the previous value (long).
struct axis_flags_t {
    unsigned char is_short;
    unsigned char same;
};
constexpr axis_flags_t AXIS_FLAGS[2] = {{2, 16}, {4, 32}};  // x, y

// A simple glyph from `contours` (> 0) on: its contour ends, instructions,
// flags and coordinates, all inside [start, end); b receives its extent,
// origin included.
bool simple_glyph_is_sound(const ttf_file_t& f, uint64_t start, uint64_t end, int contours,
                           bounds* b) {
    uint64_t at = start + 10;
    if (at + 2 * uint64_t(contours) + 2 > end) return false;
    int previous = -1;
    for (int i = 0; i < contours; ++i) {
        int last = int(u16(f, at + 2 * uint64_t(i)));
        // Each contour needs two points: a lone off-curve point at the end
        // would make the outline reader look one point past its list.
        if (last < previous + 2) return false;
        previous = last;
    }
    uint64_t points = uint64_t(previous) + 1;
    at += 2 * uint64_t(contours);
    uint64_t instructions = u16(f, at);
    at += 2 + instructions;
    if (at > end) return false;
    std::vector<unsigned char> flags(points);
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
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        const axis_flags_t& form = AXIS_FLAGS[axis];
        int32_t v = 0;
        for (uint64_t i = 0; i < points; ++i) {
            if (flags[i] & form.is_short) {
                if (at + 1 > end) return false;
                int step = f.data[at++];
                v += (flags[i] & form.same) ? step : -step;
            } else if (!(flags[i] & form.same)) {
                if (at + 2 > end) return false;
                v += s16(f, at);
                at += 2;
            }
            float p = float(int16_t(uint16_t(v & 0xFFFF)));
            lo[axis] = std::fmin(lo[axis], p);
            hi[axis] = std::fmax(hi[axis], p);
        }
    }
    *b = bounds{lo[0], lo[1], hi[0], hi[1]};
    return true;
}

// A component's scale, by the flag that announces it: how many 2.14 values
// follow, and which of them each entry of the 2 x 2 matrix takes (-1: the
// entry keeps its identity value).
struct scale_form_t {
    unsigned flag;
    int values;
    int value_of[4];
};
constexpr scale_form_t SCALE_FORMS[] = {
    {8, 1, {0, -1, -1, 0}},    // one scale for both axes
    {64, 2, {0, -1, -1, 1}},   // x and y scales
    {128, 4, {0, 1, 2, 3}},    // a full 2 x 2 matrix
};

bool glyph_is_sound(const ttf_layout_t& l, unsigned glyph, int depth, bounds* b);

// A composite glyph's components, placed by offsets and scaled, each itself
// sound, from [start, end); b receives the extent of them all.
bool composite_is_sound(const ttf_layout_t& l, uint64_t start, uint64_t end, int depth, bounds* b) {
    const ttf_file_t& f = l.bytes;
    uint64_t at = start + 10;
    bounds all{0, 0, 0, 0};
    for (bool more = true; more;) {
        if (at + 4 > end) return false;
        unsigned flags = u16(f, at), component = u16(f, at + 2);
        at += 4;
        // Only offsets are supported; point matching would stop stb_truetype.
        if (!(flags & 2)) return false;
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
        for (const scale_form_t& form : SCALE_FORMS) {
            if (!(flags & form.flag)) continue;
            if (at + 2 * uint64_t(form.values) > end) return false;
            for (int i = 0; i < 4; ++i)
                if (form.value_of[i] >= 0)
                    m[i] = float(s16(f, at + 2 * uint64_t(form.value_of[i]))) / 16384.0f;
            at += 2 * uint64_t(form.values);
            break;
        }
        bounds inner;
        if (!glyph_is_sound(l, component, depth + 1, &inner)) return false;
        float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
        float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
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

// Walks a glyph's outline exactly as stb_truetype will and says whether every
// byte it reads lies inside the glyph and every point it computes fits the
// 16-bit coordinates it keeps. b receives the outline's extent, origin included.
bool glyph_is_sound(const ttf_layout_t& l, unsigned glyph, int depth, bounds* b) {
    *b = bounds{0, 0, 0, 0};
    if (glyph >= l.num_glyphs || depth > MAX_COMPOSITE_DEPTH) return false;
    uint64_t start, end;
    if (!glyph_span(l, glyph, &start, &end)) return false;
    if (start == end) return true;  // blank
    if (end - start < 10) return false;
    int contours = s16(l.bytes, start);
    if (contours == 0) return true;
    if (contours > 0) return simple_glyph_is_sound(l.bytes, start, end, contours, b);
    return composite_is_sound(l, start, end, depth, b);
}

}  // namespace

bool ttf_read_layout(const unsigned char* data, size_t size, ttf_layout_t* out) {
    ttf_file_t f{data, size};
    if (size < 12) return false;
    uint32_t version = u32(f, 0);
    // Plain TrueType only: collections and CFF outlines are not checked here.
    if (version != 0x00010000u && version != 0x74727565u /* 'true' */) return false;
    unsigned tables = u16(f, 4);
    if (!in_range(f, 12, 16 * uint64_t(tables))) return false;

    ttf_table_t t[TABLE_COUNT];
    for (int i = 0; i < TABLE_COUNT; ++i)
        if (!find_table(f, TABLE_NEEDS[i].tag, &t[i])) return false;
    for (int i = 0; i < TABLE_COUNT; ++i)
        if (t[i].length < TABLE_NEEDS[i].min_length) return false;

    ttf_layout_t l{};
    l.bytes = f;
    l.hmtx = t[HMTX];
    l.loca = t[LOCA];
    l.glyf = t[GLYF];
    if (!counts_agree(f, t, &l)) return false;
    if (!find_cmap_subtable(f, t[CMAP], &l.cmap_subtable)) return false;
    *out = l;
    return true;
}

unsigned ttf_glyph_for(const ttf_layout_t& l, uint32_t c) {
    const ttf_file_t& f = l.bytes;
    ttf_table_t t = l.cmap_subtable;
    auto inside = [&](uint64_t at, uint64_t len) {
        return at >= t.offset && at - t.offset <= t.length && len <= t.length - (at - t.offset);
    };
    unsigned glyph = 0;
    switch (u16(f, t.offset)) {
        case 0:
            if (c < 256 && inside(t.offset + 6 + c, 1)) glyph = f.data[t.offset + 6 + c];
            break;
        case 4: {
            unsigned segments = u16(f, t.offset + 6) / 2;
            uint64_t ends = t.offset + 14, starts = ends + 2 * uint64_t(segments) + 2;
            uint64_t deltas = starts + 2 * uint64_t(segments), ranges = deltas + 2 * uint64_t(segments);
            if (!inside(ends, 8 * uint64_t(segments) + 2)) break;
            for (unsigned i = 0; i < segments; ++i) {
                if (c > u16(f, ends + 2 * i)) continue;
                unsigned start = u16(f, starts + 2 * i);
                if (c < start) break;
                unsigned delta = u16(f, deltas + 2 * i), range = u16(f, ranges + 2 * i);
                if (range == 0) {
                    glyph = (c + delta) & 0xFFFF;
                } else {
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
                    uint64_t id = uint64_t(u32(f, g + 8)) + (c - lo);
                    glyph = id <= 0xFFFF ? unsigned(id) : 0;
                    break;
                }
            }
            break;
        }
        default: break;
    }
    return glyph < l.num_glyphs ? glyph : 0;
}

bool ttf_glyph_is_sound(const ttf_layout_t& l, unsigned glyph) {
    bounds extent;
    return glyph_is_sound(l, glyph, 0, &extent);
}
