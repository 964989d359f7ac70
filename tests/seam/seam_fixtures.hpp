// Files the seam's tests make for themselves: PNGs of any colour type, a
// small TrueType font of rectangles with known metrics, and PCM WAV sounds.
#ifndef GLIMMERPATH_TESTS_SEAM_FIXTURES_HPP
#define GLIMMERPATH_TESTS_SEAM_FIXTURES_HPP

#include <cstdint>
#include <string>
#include <vector>

// ---- PNG -------------------------------------------------------------------

// PNG colour types.
enum : int { PNG_GRAY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_GRAY_ALPHA = 4, PNG_RGBA = 6 };

// The bytes of an 8-bit PNG: pixels holds w * h samples of the colour type's
// channel count (palette indices for PNG_PALETTE). palette is r, g, b per
// entry; alphas, when not empty, becomes the tRNS chunk.
std::string png_bytes(int w, int h, int color_type, const std::vector<uint8_t>& pixels,
                      const std::vector<uint8_t>& palette = {},
                      const std::vector<uint8_t>& alphas = {});

// ---- TrueType ----------------------------------------------------------------

struct test_rect {
    int x0, y0, x1, y1;  // font units, y up from the baseline
};

struct test_glyph {
    int codepoint;  // -1: not in the character map (glyph 0 is the missing-glyph box)
    int advance;    // font units
    std::vector<test_rect> rects;
    // When set, the glyph is a composite of this glyph index moved by (dx, dy).
    int component = -1;
    int dx = 0, dy = 0;
};

// A font of the given glyphs (index order), ascender and descender in font
// units, 1024 units to the em, long loca offsets.
std::string ttf_bytes(const std::vector<test_glyph>& glyphs, int ascender, int descender);

// The test font: ascender 896, descender -128, so 1024 units are 32 pixels
// at base size 32 (32 units a pixel, exactly). Glyphs, by index:
//   0 missing-glyph box, blank, advance 600 (18.75 px, kept as 18)
//   1 ' ' advance 32 px, with ink (a blank must still not draw)
//   2 'A' box x 128..640, y 0..640: offset (4, 8), 16 x 20 px, advance 32
//   3 'i' box x 128..384, y 0..512: offset (4, 12), 8 x 16 px, advance 16
//   4 '_' bar x 0..1024, y -128..0: offset (0, 28), 32 x 4 px, advance 32
//   5 'W' advance 1100 (34.375 px, kept as 34), blank
//   6 'C' glyph 2 moved right by 256 units (8 px); its box 0..1024 x 0..1024
//     gives offset (0, -4), 32 x 32 px
std::vector<test_glyph> test_font_glyphs();
std::string test_font_bytes();

// ---- WAV -----------------------------------------------------------------------

// A 16-bit PCM WAV of frames stereo frames at rate, every sample = value.
std::string wav_bytes(int rate, int frames, int16_t value);

#endif
