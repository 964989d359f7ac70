// The TrueType checker of the drawing half's fonts. stb_truetype trusts the
// file it is given, so before it sees one, the tables it reads and every
// glyph it will rasterize are checked here, each read bounded by the file.
#ifndef GLIMMERPATH_RL_TTF_CHECK_HPP
#define GLIMMERPATH_RL_TTF_CHECK_HPP

#include <cstddef>
#include <cstdint>

struct ttf_file_t {
    const unsigned char* data;
    size_t size;
};

struct ttf_table_t {
    uint32_t offset;
    uint32_t length;
};

// What the glyph reader needs to know, all of it checked against the file.
struct ttf_layout_t {
    ttf_file_t bytes;
    ttf_table_t glyf, loca, hmtx, cmap_subtable;
    unsigned num_glyphs;
    unsigned long_metrics;
    unsigned loca_format;
};

// Checks the tables of a plain TrueType file (no collections, no CFF
// outlines) and fills *out; false for anything stb_truetype must not read.
bool ttf_read_layout(const unsigned char* data, size_t size, ttf_layout_t* out);
// The glyph for a character through the cmap subtable stb_truetype picks,
// every read inside it; 0 (the missing-glyph box) when the font has none.
unsigned ttf_glyph_for(const ttf_layout_t& l, uint32_t c);
// Whether stb_truetype can read and rasterize the glyph's outline: every
// byte inside the glyph, every point inside its 16-bit coordinates, and
// composites at most a few levels deep.
bool ttf_glyph_is_sound(const ttf_layout_t& l, unsigned glyph);

#endif
