// The shipped font as a TrueType rasterizer sees it: sized by ascender -
// descender = 32 pixels, every design pixel is an exact 4 x 4 block, every
// glyph advances 32 pixels, and the pictures are those of the built-in font.
#include <gtest/gtest.h>

#include <stb/stb_truetype.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "rl/rl_fallback_font.inc"
#include "testdir.hpp"

namespace {

// Checks the shipped TrueType font against the built-in bitmap font, which serves as the
// reference. The ShippedFont tests load the file through stb_truetype at one fixed scale and
// compare its metrics, advances and rasterized pixels with values worked out from fallback_glyphs
// and its constants. The BuiltInFont tests check that table by itself, without the file. Both
// cover the printable characters 32 to 126, stored from index 0, hence the code - 32 throughout.
constexpr int BASE_SIZE = 32;                       // the atlas size in pixels
constexpr int BLOCK = BASE_SIZE / FALLBACK_GLYPH_SIZE;  // 4 pixels per design pixel

// info keeps a pointer into the bytes, so bytes must stay unchanged and in place for as long as
// info is used.
struct loaded_font {
    std::string bytes;
    stbtt_fontinfo info{};
    float scale = 0.0f;
};

// Reads assets/kongtext.ttf from a fresh working directory holding the
// shipped assets, as the game does.
bool load_shipped_font(loaded_font* font) {
    // A very short file is refused here because stb_truetype does not check its reads against the
    // data's length.
    if (!read_file("assets/kongtext.ttf", &font->bytes) || font->bytes.size() < 12) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(font->bytes.data());
    // Offset 0 means a plain single font; data that is no font gives -1, and a font collection a
    // later offset.
    if (stbtt_GetFontOffsetForIndex(data, 0) != 0) return false;
    if (!stbtt_InitFont(&font->info, data, 0)) return false;
    // The scale is 32 divided by ascender minus descender, in font units, so both together span
    // the cell.
    font->scale = stbtt_ScaleForPixelHeight(&font->info, BASE_SIZE);
    return true;
}

// The 32 x 32 picture the built-in font's glyph makes: row 0 at the top,
// the baseline below row FALLBACK_BASELINE_ROW - 1.
std::array<std::array<unsigned char, BASE_SIZE>, BASE_SIZE> expected_picture(int code) {
    std::array<std::array<unsigned char, BASE_SIZE>, BASE_SIZE> picture{};
    for (int y = 0; y < BASE_SIZE; ++y)
        for (int x = 0; x < BASE_SIZE; ++x) {
            const unsigned char row = fallback_glyphs[code - 32][y / BLOCK];
            // The high bit is the leftmost pixel. For x = 5, x / BLOCK is 1 and the mask is 0x40,
            // the second design column.
            picture[y][x] = (row & (0x80 >> (x / BLOCK))) ? 255 : 0;
        }
    return picture;
}

class ShippedFont : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so dir is already in place when the assets are
    // copied. A failed assertion here keeps the test body from running.
    void SetUp() override {
        copy_shipped_assets();
        ASSERT_TRUE(load_shipped_font(&font)) << "assets/kongtext.ttf is missing or not a font";
    }
    scoped_workdir dir;
    loaded_font font;
};

TEST_F(ShippedFont, SizedByPixelHeightOneDesignPixelIsFourPixels) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
    // With 7 rows above the baseline this is 7 * 4 = 28. The descent is negative, -(8 - 7) * 4 =
    // -4, and the two spans make up the 32.
    EXPECT_FLOAT_EQ(ascent * font.scale, float(FALLBACK_BASELINE_ROW * BLOCK));  // 28
    EXPECT_FLOAT_EQ(descent * font.scale, -float((FALLBACK_GLYPH_SIZE - FALLBACK_BASELINE_ROW) * BLOCK));
    EXPECT_EQ(gap, 0);
}

TEST_F(ShippedFont, EveryCharacterAdvancesTheSameWholeWidth) {
    for (int code = 32; code <= 126; ++code) {
        SCOPED_TRACE(code);
        // Index 0 is the font's missing-glyph entry, so a character mapped to it has no picture of
        // its own.
        ASSERT_NE(stbtt_FindGlyphIndex(&font.info, code), 0) << "no glyph";
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, code, &advance, &bearing);
        EXPECT_FLOAT_EQ(advance * font.scale, float(BASE_SIZE));
    }
}

TEST_F(ShippedFont, GlyphsRasterizeCrispAndMatchTheBuiltInFont) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
    const int baseline = int(ascent * font.scale);
    for (int code = 32; code <= 126; ++code) {
        SCOPED_TRACE(std::string("character ") + char(code));
        std::array<std::array<unsigned char, BASE_SIZE>, BASE_SIZE> drawn{};
        int w = 0, h = 0, xoff = 0, yoff = 0;
        // A glyph without an outline gives a 0 x 0 bitmap; the loops are skipped and drawn stays
        // blank.
        unsigned char* bitmap =
            stbtt_GetCodepointBitmap(&font.info, font.scale, font.scale, code, &w, &h, &xoff, &yoff);
        bool inside_cell = true;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The offsets count from the glyph's origin on the baseline, with y downwards.
                // With baseline 28 and yoff -28, bitmap row 0 lands on cell row 0.
                const int cx = x + xoff, cy = y + yoff + baseline;
                if (cx < 0 || cx >= BASE_SIZE || cy < 0 || cy >= BASE_SIZE) {
                    // Empty pixels may fall outside the cell; ink there fails the character.
                    if (bitmap[y * w + x] != 0) inside_cell = false;
                    continue;
                }
                drawn[cy][cx] = bitmap[y * w + x];
            }
        stbtt_FreeBitmap(bitmap, nullptr);
        EXPECT_TRUE(inside_cell) << "ink outside the 32 x 32 cell";
        const auto expected = expected_picture(code);
        int wrong = 0;
        for (int y = 0; y < BASE_SIZE; ++y)
            for (int x = 0; x < BASE_SIZE; ++x)
                if (drawn[y][x] != expected[y][x]) ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels that are grey or differ from the built-in font";
    }
}

TEST(BuiltInFont, BlankIsEmptyAndEveryOtherCharacterHasInk) {
    for (unsigned char row : fallback_glyphs[0]) EXPECT_EQ(row, 0);
    for (int code = 33; code <= 126; ++code) {
        int ink = 0;
        // The rows are merged with OR, so a bit is set if any row has it, and one value answers
        // both checks below.
        for (unsigned char row : fallback_glyphs[code - 32]) ink |= row;
        EXPECT_NE(ink, 0) << "character " << char(code) << " is blank";
        // Column 7 is the gap that keeps neighbouring letters apart.
        EXPECT_EQ(ink & 0x01, 0) << "character " << char(code) << " fills the gap";
    }
}

TEST(BuiltInFont, OnlyDescendersHangBelowTheBaseline) {
    const std::string hanging = "gjpqy,_";
    for (int code = 32; code <= 126; ++code) {
        const bool below = fallback_glyphs[code - 32][FALLBACK_BASELINE_ROW] != 0;
        // The comparison works both ways: a listed character must reach this row and any other
        // must leave it empty.
        EXPECT_EQ(below, hanging.find(char(code)) != std::string::npos) << "character " << char(code);
    }
}

}  // namespace
