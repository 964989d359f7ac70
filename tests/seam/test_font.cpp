// Fonts: TrueType metrics at base size 32, the glyph atlas, measuring and
// drawing text, the built-in fallback, and damaged font files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "seam_fixtures.hpp"
#include "testdir.hpp"

namespace fallback_table {
#include "rl/rl_fallback_font.inc"
}

namespace {

constexpr Color BLACK{0, 0, 0, 255};
constexpr Color INK{200, 100, 50, 255};

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Glyph records start at the space, so 'A' (65) sits at index 33. The index is not checked: c must
// lie within 32..126.
const GlyphInfo& glyph(const Font& f, char c) { return f.glyphs[c - 32]; }
const Rectangle& rec(const Font& f, char c) { return f.recs[c - 32]; }

// The built-in font's shape: every glyph a 32 x 32 cell advancing 32.
bool looks_like_fallback(const Font& f) {
    // The pointers are checked before the loop reads through them. The texture is not judged, so
    // this also works for fonts loaded with no target open. The test font passes this line's size
    // and count but fails in the loop, since its 'i' advances 16.
    if (f.baseSize != 32 || f.glyphCount != 95 || !f.glyphs || !f.recs) return false;
    for (int i = 0; i < 95; ++i)
        if (f.glyphs[i].advanceX != 32 || f.recs[i].width != 32 || f.recs[i].height != 32 ||
            f.glyphs[i].offsetX != 0 || f.glyphs[i].offsetY != 0)
            return false;
    return true;
}

// TrueType numbers are big-endian. Each byte goes through uint8_t first, because a plain char may
// be signed: 0xFF would widen to 0xFFFFFFFF and the OR would swamp the higher bytes.
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}
// Overwrites two bytes in place, high byte first. Only the low 16 bits of v are kept, and the
// file's length never changes.
void set16(std::string& s, size_t at, unsigned v) {
    s[at] = char((v >> 8) & 0xFF);
    s[at + 1] = char(v & 0xFF);
}
void set32(std::string& s, size_t at, uint32_t v) {
    set16(s, at, v >> 16);
    set16(s, at + 2, v & 0xFFFF);
}
// Where a table of a font made by ttf_bytes starts.
size_t table_at(const std::string& font, const char* tag) {
    // The table count is at bytes 4 and 5. The directory starts at byte 12 with 16 bytes an entry:
    // the tag comes first and the table's offset 8 bytes in, so entry 2 has its tag at 44 and its
    // offset at 52.
    unsigned count = unsigned(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (unsigned i = 0; i < count; ++i)
        if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) return be32(font, 12 + 16 * i + 8);
    // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with offset 0,
    // the start of the file.
    ADD_FAILURE() << "no table " << tag;
    return 0;
}
// Where glyph g's outline starts (long loca offsets).
size_t glyph_at(const std::string& font, unsigned g) {
    // A loca entry is counted from the start of glyf, not of the file, so the two are added. With
    // 4-byte entries, glyph 6 is looked up 24 bytes into loca.
    return table_at(font, "glyf") + be32(font, table_at(font, "loca") + 4 * g);
}

struct inked {
    int x0, y0, x1, y1;  // pixels [x0, x1) x [y0, y1) hold INK
};

// Counts pixels of the 200 x 120 target that are not INK inside one of the
// boxes and BLACK elsewhere.
int wrong_pixels(const std::vector<inked>& boxes, std::string* first) {
    int bad = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            bool in = false;
            for (const inked& b : boxes) in = in || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            Color got = rl_offscreen_pixel(x, y);
            if (!same(got, in ? INK : BLACK)) {
                // Only the first wrong pixel is described, the topmost and then leftmost. The
                // pointer may be null when the caller wants just the count.
                if (!bad && first)
                    *first = std::to_string(x) + "," + std::to_string(y) + (in ? " should be ink" : " should be blank");
                ++bad;
            }
        }
    return bad;
}

struct SeamFontFile : ::testing::Test {
    scoped_workdir dir;
    // Starts empty because gtest runs TearDown even after a failed assertion in SetUp, and
    // UnloadFont then gets this empty record.
    Font font{};
    void SetUp() override {
        // The target is opened before the font is loaded so that the atlas can get a texture. A
        // font made with no target open has texture id 0.
        ASSERT_TRUE(rl_offscreen_open(200, 120));
        ClearBackground(BLACK);
        write_file("font.ttf", test_font_bytes());
        font = LoadFont("font.ttf");
        ASSERT_EQ(font.glyphCount, 95);
        // Without this check a rejected test font would quietly be replaced by the built-in one,
        // and the tests would measure the wrong font.
        ASSERT_FALSE(looks_like_fallback(font));
    }
    void TearDown() override {
        UnloadFont(font);
        rl_offscreen_close();
    }
};

}  // namespace

TEST_F(SeamFontFile, GlyphsKeepAdvanceOffsetAndBoxAtBaseSize32) {
    EXPECT_EQ(font.baseSize, 32);
    EXPECT_EQ(font.glyphPadding, 4);
    EXPECT_NE(font.texture.id, 0u);
    // offset_y counts down from the top of the line, and the baseline lies 28 below it: 'A' ends
    // there with 8 + 20, 'i' with 12 + 16, and '_' starts there. Glyphs with an empty box also sit
    // at 28. 'C' reaches 4 pixels above the line, hence its negative offset.
    struct {
        char c;
        int advance, offset_x, offset_y, w, h;
    } cases[] = {
        {'A', 32, 4, 8, 16, 20},  {'i', 16, 4, 12, 8, 16}, {'_', 32, 0, 28, 32, 4},
        {' ', 32, 0, 0, 32, 28},  {'W', 34, 0, 28, 0, 0},  // 34.375 truncated
        {'B', 18, 0, 28, 0, 0},   // not in the font: the missing-glyph box
        {'C', 32, 0, -4, 32, 32}, // a composite: its box from its header
    };
    for (const auto& c : cases) {
        const GlyphInfo& g = glyph(font, c.c);
        EXPECT_EQ(g.value, c.c);
        EXPECT_EQ(g.advanceX, c.advance) << c.c;
        EXPECT_EQ(g.offsetX, c.offset_x) << c.c;
        EXPECT_EQ(g.offsetY, c.offset_y) << c.c;
        EXPECT_EQ(rec(font, c.c).width, float(c.w)) << c.c;
        EXPECT_EQ(rec(font, c.c).height, float(c.h)) << c.c;
        EXPECT_EQ(g.image.width, c.w) << c.c;
        EXPECT_EQ(g.image.height, c.h) << c.c;
    }
    // Characters the font lacks still keep their own code, so position i always stands for
    // character 32 + i.
    for (int i = 0; i < 95; ++i) EXPECT_EQ(font.glyphs[i].value, 32 + i);
}

TEST_F(SeamFontFile, AtlasKeepsFourBlankPixelsAroundEveryGlyph) {
    for (int i = 0; i < 95; ++i) {
        const Rectangle& a = font.recs[i];
        EXPECT_GE(a.x, 4.0f);
        EXPECT_GE(a.y, 4.0f);
        EXPECT_LE(a.x + a.width + 4, float(font.texture.width));
        EXPECT_LE(a.y + a.height + 4, float(font.texture.height));
        // Each pair is compared once. Glyphs with an empty box are held to the same gap as the
        // rest.
        for (int j = i + 1; j < 95; ++j) {
            const Rectangle& b = font.recs[j];
            // Both glyphs bring their own 4 pixels, so 8 must lie between them on at least one
            // axis: a glyph from x 4 to 20 lets its neighbour start at 28.
            bool apart = a.x + a.width + 8 <= b.x || b.x + b.width + 8 <= a.x ||
                         a.y + a.height + 8 <= b.y || b.y + b.height + 8 <= a.y;
            EXPECT_TRUE(apart) << char(32 + i) << " and " << char(32 + j);
        }
    }
}

TEST_F(SeamFontFile, MeasureSumsAdvancesOfTheWidestLine) {
    // Widths scale by size / 32, and each further line adds one and a half sizes. "Ai\nA" at 20 is
    // (32 + 16) * 20 / 32 = 30 wide and 20 + 30 = 50 high. Spacing counts only between glyphs:
    // "AA\nA" at 16 with 2 is 32 + 2 = 34. A trailing newline opens a line of its own, and the
    // empty text is still one line high. The two bytes \xC3\xA9 are one character, 32 wide and not
    // 64.
    struct {
        const char* text;
        float size, spacing, w, h;
    } cases[] = {
        {"A", 32, 0, 32, 32},
        {"Ai", 32, 0, 48, 32},
        {"AiW", 32, 0, 82, 32},
        {"A\nii", 32, 0, 32, 80},
        {"i\nAAi", 32, 0, 80, 80},
        {"A\n\nA", 32, 0, 32, 128},
        {"A\n", 32, 0, 32, 80},
        {"", 32, 0, 0, 32},
        {"AAA", 20, 0, 60, 20},
        {"Ai\nA", 20, 0, 30, 50},
        {"Ai", 32, 3, 51, 32},       // spacing between glyphs, unscaled
        {"AA\nA", 16, 2, 34, 40},
        {"\xC3\xA9", 32, 0, 32, 32}, // a character outside 32..126 counts as '_'
        {"B", 32, 0, 18, 32},
    };
    for (const auto& c : cases) {
        Vector2 m = MeasureTextEx(font, c.text, c.size, c.spacing);
        EXPECT_FLOAT_EQ(m.x, c.w) << '"' << c.text << "\" at " << c.size;
        EXPECT_FLOAT_EQ(m.y, c.h) << '"' << c.text << "\" at " << c.size;
    }
}

TEST_F(SeamFontFile, DrawPlacesEachGlyphAtPenPlusOffset) {
    // The pen starts at 100,50. 'A' has offset 4,8 and size 16 x 20, so its ink runs from 104,58
    // to 120,78. With spacing 3 the second 'A' has its pen at 135 and its ink at 139. The ink of
    // 'C' is smaller than its 32 x 32 box: only 16 x 20 of it is filled. At size 20 the edges of
    // 'A' fall at 102.5, 55, 112.5 and 67.5, and are expected at 102, 55, 112 and 67.
    struct {
        const char* text;
        float size, spacing;
        std::vector<inked> boxes;
    } cases[] = {
        {"A", 32, 0, {{104, 58, 120, 78}}},
        {"Ai", 32, 0, {{104, 58, 120, 78}, {136, 62, 144, 78}}},
        {"AA", 32, 3, {{104, 58, 120, 78}, {139, 58, 155, 78}}},
        {"C", 32, 0, {{112, 58, 128, 78}}},
        {" ", 32, 0, {}},                               // the blank's ink is never drawn
        {" A", 32, 0, {{136, 58, 152, 78}}},            // but it advances
        {"\xC3\xA9", 32, 0, {{100, 78, 132, 82}}},      // drawn as '_'
        {"A", 16, 0, {{102, 54, 110, 64}}},
        // At size 20 a pixel of the font is 0.625 px: edges round; lines are 30 apart.
        {"A\nA", 20, 0, {{102, 55, 112, 67}, {102, 85, 112, 97}}},
    };
    for (const auto& c : cases) {
        // wrong_pixels looks at the whole target, so ink left from the case before would count as
        // wrong.
        ClearBackground(BLACK);
        DrawTextEx(font, c.text, Vector2{100, 50}, c.size, c.spacing, INK);
        std::string first;
        EXPECT_EQ(wrong_pixels(c.boxes, &first), 0) << '"' << c.text << "\" at " << c.size << ": " << first;
    }
}

TEST_F(SeamFontFile, TextIsAlphaTintedByItsColour) {
    DrawRectangle(0, 0, 200, 120, Color{0, 0, 100, 255});
    DrawTextEx(font, "A", Vector2{0, 0}, 32, 0, Color{255, 0, 0, 128});
    Color c = rl_offscreen_pixel(10, 20);
    // Alpha 128 is about 0.502 of full: red comes to 255 * 0.502 = 128, and blue keeps 100 * 0.498
    // = 50. One step either way is allowed for rounding. Pixel 10,20 lies inside the ink of 'A',
    // which spans 4..20 by 8..28, while 2,20 lies left of it.
    EXPECT_NEAR(c.r, 128, 1);
    EXPECT_EQ(c.g, 0);
    EXPECT_NEAR(c.b, 50, 1);
    EXPECT_TRUE(same(rl_offscreen_pixel(2, 20), Color{0, 0, 100, 255}));
}

TEST_F(SeamFontFile, MutedTextDrawsNothingButStillMeasures) {
    rl_draw_set_muted(true);
    DrawTextEx(font, "AAAA", Vector2{0, 0}, 32, 0, INK);
    EXPECT_FLOAT_EQ(MeasureTextEx(font, "AAAA", 32, 0).x, 128);
    rl_draw_set_muted(false);
    // With no boxes every pixel must still be the BLACK that SetUp cleared to.
    EXPECT_EQ(wrong_pixels({}, nullptr), 0);
}

TEST(SeamFallback, AnUnreadableFontGivesTheBuiltInOne) {
    scoped_workdir dir;
    ASSERT_TRUE(rl_offscreen_open(8, 8));
    write_file("empty.ttf", "");
    write_file("text.ttf", "this is not a font");
    // The first path is never written, so the three cases are no file, a file of no bytes, and a
    // file that is not a font.
    for (const char* path : {"missing.ttf", "empty.ttf", "text.ttf"}) {
        Font f = LoadFont(path);
        EXPECT_TRUE(looks_like_fallback(f)) << path;
        EXPECT_EQ(f.glyphPadding, 4);
        EXPECT_NE(f.texture.id, 0u) << path;
        for (int i = 0; i < 95; ++i) EXPECT_EQ(f.glyphs[i].value, 32 + i);
        Vector2 m = MeasureTextEx(f, "abc", 20, 0);
        EXPECT_FLOAT_EQ(m.x, 60);
        EXPECT_FLOAT_EQ(m.y, 20);
        m = MeasureTextEx(f, "ab\nc", 20, 0);
        EXPECT_FLOAT_EQ(m.x, 40);
        EXPECT_FLOAT_EQ(m.y, 50);
        UnloadFont(f);
    }
    rl_offscreen_close();
}

TEST(SeamFallback, GlyphsDrawTheirDesignAsFourPixelBlocks) {
    ASSERT_TRUE(rl_offscreen_open(40, 40));
    Font f = rl_fallback_font();
    ASSERT_TRUE(looks_like_fallback(f));
    constexpr int block = 32 / fallback_table::FALLBACK_GLYPH_SIZE;
    for (int c = 33; c <= 126; ++c) {
        ClearBackground(BLACK);
        char text[2] = {char(c), 0};
        // Drawing at 4,4 leaves a 4-pixel border around the 32 x 32 cell in the 40 x 40 target, so
        // ink that spills over any side is caught.
        DrawTextEx(f, text, Vector2{4, 4}, 32, 0, INK);
        int bad = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                int dx = x - 4, dy = y - 4;
                // The bounds come first so that && stops before the table is read outside its
                // rows. Bit 7 is the leftmost column: with blocks of 4, dx 13 is column 3 and
                // reads bit 4.
                bool on = dx >= 0 && dy >= 0 && dx < 32 && dy < 32 &&
                          ((fallback_table::fallback_glyphs[c - 32][dy / block] >> (7 - dx / block)) & 1);
                bad += !same(rl_offscreen_pixel(x, y), on ? INK : BLACK);
            }
        EXPECT_EQ(bad, 0) << "glyph '" << char(c) << "'";
    }
    UnloadFont(f);
    rl_offscreen_close();
}

TEST(SeamFallback, WorksWithoutARendererForMeasuring) {
    // The replay runner measures before it renders anything.
    Font f = rl_fallback_font();
    // No target is open here, so there is no texture, but the metrics are complete: two glyphs of
    // 32 make 64.
    EXPECT_EQ(f.texture.id, 0u);
    EXPECT_FLOAT_EQ(MeasureTextEx(f, "ab", 32, 0).x, 64);
    UnloadFont(f);
    UnloadFont(Font{});  // an empty record unloads harmlessly
    EXPECT_FLOAT_EQ(MeasureTextEx(Font{}, "ab", 32, 0).x, 0);
}

// ---- Damaged fonts ---------------------------------------------------------------

TEST(SeamDamagedFont, EveryTruncationFallsBackToTheBuiltInFont) {
    scoped_workdir dir;
    const std::string whole = test_font_bytes();
    // n stops one short of the full size, so even a file that lacks only its last byte must be
    // refused as a whole, not just lose a glyph.
    for (size_t n = 0; n < whole.size(); ++n) {
        write_file("cut.ttf", whole.substr(0, n));
        Font f = LoadFont("cut.ttf");
        EXPECT_TRUE(looks_like_fallback(f)) << "cut at " << n;
        UnloadFont(f);
    }
}

TEST(SeamDamagedFont, BrokenTablesFallBackToTheBuiltInFont) {
    scoped_workdir dir;
    const std::string good = test_font_bytes();
    // Each damage changes one header field. The line height case writes 896, the ascent, over the
    // descent in hhea, so ascent minus descent is 0. The offsets format in head may only be 0 or
    // 1. The table beyond the file is the second directory entry, with an offset so near 2^32 that
    // adding a length of 256 or more wraps around in 32 bits.
    struct {
        const char* what;
        void (*damage)(std::string&);
    } cases[] = {
        {"more glyphs than the offsets table holds",
         [](std::string& f) { set16(f, table_at(f, "maxp") + 4, 500); }},
        {"no long horizontal metrics", [](std::string& f) { set16(f, table_at(f, "hhea") + 34, 0); }},
        {"zero line height", [](std::string& f) { set16(f, table_at(f, "hhea") + 6, 896); }},
        {"unknown offsets format", [](std::string& f) { set16(f, table_at(f, "head") + 50, 7); }},
        {"character map beyond the file",
         [](std::string& f) { set32(f, table_at(f, "cmap") + 8, 0x7FFFFFF0u); }},
        {"table beyond the file", [](std::string& f) { set32(f, 12 + 16 * 1 + 8, 0xFFFFFF00u); }},
        {"table count beyond the file", [](std::string& f) { set16(f, 4, 4000); }},
        {"a font collection", [](std::string& f) { f.replace(0, 4, "ttcf"); }},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy, so the faults never add up.
        std::string bad = good;
        c.damage(bad);
        write_file("bad.ttf", bad);
        Font f = LoadFont("bad.ttf");
        EXPECT_TRUE(looks_like_fallback(f)) << c.what;
        UnloadFont(f);
    }
}

TEST(SeamDamagedFont, ABrokenGlyphDrawsBlankAndTheRestStays) {
    scoped_workdir dir;
    // Glyph 2 is 'A' and glyph 6 is 'C'. An outline starts with its contour count and box, 10
    // bytes in all. In a composite, flags follow: 0x0001 leaves out the bit that makes the
    // arguments x and y distances, so they name points. In 'A', byte 10 holds the last point of
    // the first contour, where 0 leaves one point, and byte 12 the instruction length. Entry 4 of
    // loca is both the end of glyph 3 and the start of glyph 4.
    struct {
        const char* what;
        char broken;
        std::string bytes;
    } cases[] = {
        {"a composite of itself", 'C',
         [] { auto g = test_font_glyphs(); g[6].component = 6; return ttf_bytes(g, 896, -128); }()},
        {"a composite of a glyph that does not exist", 'C',
         [] { auto g = test_font_glyphs(); g[6].component = 300; return ttf_bytes(g, 896, -128); }()},
        {"a composite placed by matching points", 'C',
         [] { std::string f = test_font_bytes(); set16(f, glyph_at(f, 6) + 10, 0x0001); return f; }()},
        {"a contour of one point", 'A',
         [] { std::string f = test_font_bytes(); set16(f, glyph_at(f, 2) + 10, 0); return f; }()},
        {"instructions longer than the glyph", 'A',
         [] { std::string f = test_font_bytes(); set16(f, glyph_at(f, 2) + 12, 0xFFFF); return f; }()},
        {"more contours than the glyph holds", 'A',
         [] { std::string f = test_font_bytes(); set16(f, glyph_at(f, 2), 0x7FFF); return f; }()},
        {"an outline beyond its table", 'i',
         [] { std::string f = test_font_bytes(); set32(f, table_at(f, "loca") + 4 * 4, 0xFFFFF); return f; }()},
    };
    for (const auto& c : cases) {
        write_file("bad.ttf", c.bytes);
        Font f = LoadFont("bad.ttf");
        ASSERT_EQ(f.glyphCount, 95) << c.what;
        // One bad outline must not cost the whole font, unlike a broken table.
        EXPECT_FALSE(looks_like_fallback(f)) << c.what;
        EXPECT_EQ(glyph(f, c.broken).image.width, 0) << c.what;
        EXPECT_EQ(rec(f, c.broken).width, 0.0f) << c.what;
        // The sound glyphs are checked for their usual numbers, leaving out whichever one this
        // case broke.
        if (c.broken != 'A') {
            EXPECT_EQ(rec(f, 'A').width, 16.0f) << c.what;
        }
        if (c.broken != 'i') {
            EXPECT_EQ(glyph(f, 'i').advanceX, 16) << c.what;
        }
        UnloadFont(f);
    }
}

TEST(SeamDamagedFont, AnyOneByteChangeLoadsWithoutHarm) {
    // Under the address sanitizer this proves that no damaged byte makes the
    // rasterizer read outside the file.
    scoped_workdir dir;
    const std::string good = test_font_bytes();
    for (size_t at = 0; at < good.size(); ++at) {
        // Where the byte already has one of these values, that round loads the good font.
        for (unsigned char v : {0x00, 0xFF, 0x80}) {
            std::string bad = good;
            bad[at] = char(v);
            write_file("bad.ttf", bad);
            Font f = LoadFont("bad.ttf");
            // Either outcome is allowed, the test font or the built-in one, since both have 95
            // glyphs.
            ASSERT_EQ(f.glyphCount, 95) << "byte " << at << " = " << int(v);
            MeasureTextEx(f, "Ai C_W", 20, 0);
            UnloadFont(f);
        }
    }
}

TEST(SeamShippedFont, DrawsTheSamePictureAsTheBuiltInFont) {
    // The game's font and the built-in one are the same design: through the
    // seam, the whole character set lands on the same pixels at base size.
    scoped_workdir dir;
    copy_shipped_assets();
    ASSERT_TRUE(rl_offscreen_open(200, 120));
    Font shipped = LoadFont("assets/kongtext.ttf");
    Font builtin = rl_fallback_font();
    // If the file did not load, the built-in font would be compared with itself and the test would
    // pass for nothing.
    ASSERT_FALSE(looks_like_fallback(shipped)) << "assets/kongtext.ttf did not load";
    // Six cells of 32 from x 4 end at 196, which just fits the 200-pixel target. The last round
    // starts at 122 and has five characters. The zeroed buffer ends the text in either case.
    for (int first = 32; first <= 126; first += 6) {
        char text[16] = {};
        for (int i = 0; i < 6 && first + i <= 126; ++i) text[i] = char(first + i);
        std::vector<Color> want, got;
        for (Font* f : {&builtin, &shipped}) {
            ClearBackground(BLACK);
            DrawTextEx(*f, text, Vector2{4, 4}, 32, 0, INK);
            // Both fonts are drawn at the same place on a cleared target, and the loop's pointer
            // tells which list the pixels go to. Each list gets 200 * 40 = 8000 pixels in the same
            // order, so they can be compared index by index.
            auto& out = f == &builtin ? want : got;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 200; ++x) out.push_back(rl_offscreen_pixel(x, y));
        }
        int differ = 0;
        for (size_t i = 0; i < want.size(); ++i) differ += !same(want[i], got[i]);
        EXPECT_EQ(differ, 0) << "\"" << text << "\"";
        EXPECT_FLOAT_EQ(MeasureTextEx(shipped, text, 20, 0).x, MeasureTextEx(builtin, text, 20, 0).x);
    }
    UnloadFont(shipped);
    UnloadFont(builtin);
    rl_offscreen_close();
}
