// The drawing half on the headless offscreen target: textures and images,
// where float destinations land, blending, tints, rectangles, missing files.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <string>
#include <utility>
#include <vector>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "seam_fixtures.hpp"
#include "testdir.hpp"

namespace {

// Opaque, like the cleared target. same() compares alpha too, so this is distinct from the {0, 0,
// 0, 0} that rl_offscreen_pixel gives with no target open.
constexpr Color BLACK{0, 0, 0, 255};
constexpr Color WHITE{255, 255, 255, 255};

// Exact on all four channels. Checks on blended colours go channel by channel with a slack of 1
// instead, as blending rounds.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

std::string show(Color c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// An offscreen target cleared to black in a fresh working directory.
struct SeamOffscreen : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override {
        // If this fails, gtest skips the test body but still runs TearDown, so the close there
        // must cope with a target that never opened.
        ASSERT_TRUE(rl_offscreen_open(200, 120));
        ClearBackground(BLACK);
    }
    void TearDown() override {
        // Unmuted whatever the test did, so one that leaves early while muted does not pass that
        // state on to the next.
        rl_draw_set_muted(false);
        rl_offscreen_close();
    }
};

// The colour of sheet pixel (x, y) in the 8 x 8 test sheet: every pixel its own.
Color sheet_color(int x, int y) {
    // Red grows with the column and green with the row, so a wrong pixel names its place. For x
    // and y in 0..7 red and green run from 20 to 216 and blue from 200 down to 60: nothing wraps
    // in a byte, and no sheet pixel can pass for the black background. Pixel (2, 3) is (76, 104,
    // 150).
    return Color{static_cast<unsigned char>(20 + x * 28), static_cast<unsigned char>(20 + y * 28),
                 static_cast<unsigned char>(200 - x * 10 - y * 10), 255};
}

void write_sheet(const char* path) {
    // Bytes go in row by row from the top, four to a pixel, matching the 8 x 8 RGBA size given to
    // png_bytes.
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Color c = sheet_color(x, y);
            px.insert(px.end(), {c.r, c.g, c.b, c.a});
        }
    write_file(path, png_bytes(8, 8, PNG_RGBA, px));
}

// Every pixel of the 200 x 120 target that (x, y) -> expected disagrees with.
int count_mismatches(Color (*expected)(int x, int y, const void* ctx), const void* ctx,
                     std::string* first) {
    // The scan covers the whole target, not just the drawn part, so a picture that spills one
    // pixel too far counts as well. `ctx` is handed through untouched, because a plain function
    // pointer can capture nothing.
    int bad = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            Color want = expected(x, y, ctx), got = rl_offscreen_pixel(x, y);
            if (!same(want, got)) {
                // Only the first mismatch, in row order, is described. `first` may be null, and it
                // is left as it was when everything agrees.
                if (bad == 0 && first)
                    *first = "at " + std::to_string(x) + "," + std::to_string(y) + " want " +
                             show(want) + " got " + show(got);
                ++bad;
            }
        }
    return bad;
}

// Where the 8 x 8 sheet should appear: its top left target pixel, and how many target pixels wide
// and high each sheet pixel is. The scale must be at least 1, as expect_sheet divides by it.
struct placed_sheet {
    int left, top, scale;
};

Color expect_sheet(int x, int y, const void* ctx) {
    const auto* p = static_cast<const placed_sheet*>(ctx);
    // With the sheet at (40, 20) and scale 4, target pixel (47, 25) is 7 right and 5 down, which
    // is sheet pixel (1, 1).
    int sx = x - p->left, sy = y - p->top;
    // The negative test has to come before the division: -1 / 4 is 0 in C++, so pixels just left
    // of or above the sheet would otherwise be expected to show its first column or row.
    if (sx < 0 || sy < 0 || sx >= 8 * p->scale || sy >= 8 * p->scale) return BLACK;
    return sheet_color(sx / p->scale, sy / p->scale);
}

}  // namespace

// A pixel belongs to the span when its centre lies at or after the start and before the end. From
// 10.75 to 42.25 the centres 11.5 to 41.5 are inside, so pixels 11 to 41, 31 of them. Rounding the
// start and the length separately would not give this, and the negative starts show that
// truncating towards zero would not either.
TEST(SeamPixelSpan, EdgesRoundWhereAGpuFillsPixelCentres) {
    struct {
        float start, length;
        int first, count;
    } cases[] = {
        {10.0f, 32.0f, 10, 32},
        {10.5f, 32.0f, 10, 32},   // a centre on the left edge is inside
        {10.49f, 32.0f, 10, 32},
        {10.51f, 32.0f, 11, 32},
        {10.25f, 31.5f, 10, 32},  // 10.25 .. 41.75
        {10.75f, 31.5f, 11, 31},  // 10.75 .. 42.25
        {-0.5f, 1.0f, -1, 1},
        {-3.7f, 2.0f, -4, 2},
        {0.2f, 0.2f, 0, 0},       // covers no centre
        {0.4f, 0.2f, 0, 1},       // covers the centre 0.5
        {5.0f, 0.0f, 5, 0},
        {5.0f, -3.0f, 5, 0},
    };
    for (const auto& c : cases) {
        rl_pixel_span s = rl_round_span(c.start, c.length);
        EXPECT_EQ(s.length, c.count) << c.start << " + " << c.length;
        // An empty span has no first pixel, so its start is left open; its length must still be
        // exactly 0, even for a negative input length.
        if (c.count > 0) {
            EXPECT_EQ(s.start, c.first) << c.start << " + " << c.length;
        }
    }
}

// Converting a float that does not fit, or a NaN, to int is undefined in C++. The values are tried
// as start and then as length, and the one promise checked is that the length never comes out
// negative.
TEST(SeamPixelSpan, HugeAndNonFiniteValuesStayDefined) {
    for (float v : {1e30f, -1e30f, INFINITY, -INFINITY, NAN}) {
        rl_pixel_span s = rl_round_span(v, 10.0f);
        EXPECT_GE(s.length, 0);
        s = rl_round_span(0.0f, v);
        EXPECT_GE(s.length, 0);
    }
}

// Red is the top byte and alpha the lowest. The first four cases set one byte each, so two swapped
// channels cannot cancel out; the last mixes them: 0x14, 0x0C, 0x1C are 20, 12, 28.
TEST(SeamColor, GetColorSplitsRgbaHex) {
    struct {
        unsigned hex;
        Color want;
    } cases[] = {{0xFF000000u, {255, 0, 0, 0}},
                 {0x00FF0000u, {0, 255, 0, 0}},
                 {0x0000FF00u, {0, 0, 255, 0}},
                 {0x000000FFu, {0, 0, 0, 255}},
                 {0x140C1CFFu, {20, 12, 28, 255}}};
    for (const auto& c : cases) EXPECT_TRUE(same(GetColor(c.hex), c.want)) << std::hex << c.hex;
}

TEST_F(SeamOffscreen, TileAtScaleFourShowsEachSheetPixelAsABlock) {
    write_sheet("sheet.png");
    Texture2D sheet = LoadTexture("sheet.png");
    ASSERT_NE(sheet.id, 0u);
    EXPECT_EQ(sheet.width, 8);
    EXPECT_EQ(sheet.height, 8);
    // Eight sheet pixels over 32 target pixels make blocks of 4 x 4, filling columns 40 to 71 and
    // rows 20 to 51.
    DrawTexturePro(sheet, Rectangle{0, 0, 8, 8}, Rectangle{40, 20, 32, 32}, Vector2{0, 0}, 0, WHITE);
    placed_sheet p{40, 20, 4};
    std::string first;
    EXPECT_EQ(count_mismatches(expect_sheet, &p, &first), 0) << first;
    UnloadTexture(sheet);
}

TEST_F(SeamOffscreen, FractionalDestinationsRoundBothEdges) {
    write_sheet("sheet.png");
    Texture2D sheet = LoadTexture("sheet.png");
    ASSERT_NE(sheet.id, 0u);
    struct {
        float x, y;
        int left, top;
    } cases[] = {{10.5f, 20.0f, 10, 20}, {10.51f, 20.49f, 11, 20}, {99.75f, 50.6f, 100, 51}};
    for (const auto& c : cases) {
        // The count compares the whole target with a single sheet, so the previous case's picture
        // has to go first.
        ClearBackground(BLACK);
        DrawTexturePro(sheet, Rectangle{0, 0, 8, 8}, Rectangle{c.x, c.y, 32, 32}, Vector2{0, 0}, 0,
                       WHITE);
        // Both edges of a 32 wide span shift alike, so the scale stays exactly 4. 10.5 starts at
        // pixel 10, whose centre is on the edge, while 10.51 has passed that centre and starts at
        // 11.
        placed_sheet p{c.left, c.top, 4};
        std::string first;
        EXPECT_EQ(count_mismatches(expect_sheet, &p, &first), 0) << c.x << "," << c.y << " " << first;
    }
    UnloadTexture(sheet);
}

TEST_F(SeamOffscreen, SourceRectanglePicksOneCellAndOriginShiftsTheDestination) {
    // A 16 x 8 sheet: the left cell red, the right cell green.
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            px.insert(px.end(), {uint8_t(x < 8 ? 255 : 0), uint8_t(x < 8 ? 0 : 255), 0, 255});
    write_file("two.png", png_bytes(16, 8, PNG_RGBA, px));
    Texture2D t = LoadTexture("two.png");
    ASSERT_NE(t.id, 0u);
    // The origin is subtracted from the destination: (50, 50) less (10, 20) puts the 16 x 16
    // picture at (40, 30) to (55, 45). The four pixels read below are its two opposite corners and
    // their diagonal neighbours outside.
    DrawTexturePro(t, Rectangle{8, 0, 8, 8}, Rectangle{50, 50, 16, 16}, Vector2{10, 20}, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(40, 30), Color{0, 255, 0, 255}));
    EXPECT_TRUE(same(rl_offscreen_pixel(55, 45), Color{0, 255, 0, 255}));
    EXPECT_TRUE(same(rl_offscreen_pixel(56, 46), BLACK));
    EXPECT_TRUE(same(rl_offscreen_pixel(39, 29), BLACK));
    // A negative source width mirrors: the red cell's picture, flipped.
    ClearBackground(BLACK);
    // The width of -16 spans both cells, so mirroring brings the green one to the left and the red
    // one to the right.
    DrawTexturePro(t, Rectangle{0, 0, -16, 8}, Rectangle{0, 0, 16, 8}, Vector2{0, 0}, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(0, 0), Color{0, 255, 0, 255}));
    EXPECT_TRUE(same(rl_offscreen_pixel(15, 0), Color{255, 0, 0, 255}));
    UnloadTexture(t);
}

TEST_F(SeamOffscreen, RotationTurnsClockwiseAboutTheOrigin) {
    // Left half red, right half green, turned a quarter about (50, 50).
    write_file("rg.png", png_bytes(2, 1, PNG_RGBA, {255, 0, 0, 255, 0, 255, 0, 255}));
    Texture2D t = LoadTexture("rg.png");
    ASSERT_NE(t.id, 0u);
    // With y pointing down, a clockwise quarter turn sends an offset (dx, dy) to (-dy, dx). The 20
    // x 10 picture then covers x 40 to 50 and y 50 to 70, red above y 60 and green below.
    DrawTexturePro(t, Rectangle{0, 0, 2, 1}, Rectangle{50, 50, 20, 10}, Vector2{0, 0}, 90.0f, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(45, 54), Color{255, 0, 0, 255}));
    EXPECT_TRUE(same(rl_offscreen_pixel(45, 66), Color{0, 255, 0, 255}));
    // Inside the picture had it not been turned; black shows that the unrotated rectangle was not
    // drawn as well.
    EXPECT_TRUE(same(rl_offscreen_pixel(55, 55), BLACK));
    EXPECT_TRUE(same(rl_offscreen_pixel(45, 45), BLACK));
    UnloadTexture(t);
}

TEST_F(SeamOffscreen, DrawTextureIsTheWholeImageUnscaled) {
    write_sheet("sheet.png");
    Texture2D sheet = LoadTexture("sheet.png");
    ASSERT_NE(sheet.id, 0u);
    DrawTexture(sheet, 7, 9, WHITE);
    placed_sheet p{7, 9, 1};
    std::string first;
    EXPECT_EQ(count_mismatches(expect_sheet, &p, &first), 0) << first;
    UnloadTexture(sheet);
}

TEST_F(SeamOffscreen, AlphaBlendsSourceOverAndTintMultiplies) {
    // One white pixel at alpha 128 and one opaque white pixel.
    write_file("a.png", png_bytes(2, 1, PNG_RGBA, {255, 255, 255, 128, 255, 255, 255, 255}));
    Texture2D t = LoadTexture("a.png");
    ASSERT_NE(t.id, 0u);
    DrawRectangle(0, 0, 200, 120, Color{0, 0, 200, 255});
    DrawTexturePro(t, Rectangle{0, 0, 2, 1}, Rectangle{0, 0, 20, 10}, Vector2{0, 0}, 0, WHITE);
    Color half = rl_offscreen_pixel(2, 2);
    // 128/255 of white over blue.
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_NEAR(half.g, 128, 1);
    // The source adds 128 and the background keeps 127/255 of its 200, about 100, which makes 228.
    EXPECT_NEAR(half.b, 228, 1);
    EXPECT_TRUE(same(rl_offscreen_pixel(12, 2), WHITE));

    // The source is just the opaque white pixel, so the result is the tint itself.
    DrawTexturePro(t, Rectangle{1, 0, 1, 1}, Rectangle{30, 0, 10, 10}, Vector2{0, 0}, 0,
                   Color{255, 0, 0, 255});
    EXPECT_TRUE(same(rl_offscreen_pixel(35, 5), Color{255, 0, 0, 255}));
    DrawTexturePro(t, Rectangle{1, 0, 1, 1}, Rectangle{50, 0, 10, 10}, Vector2{0, 0}, 0,
                   Color{0, 255, 0, 64});
    // The tint's alpha counts as the source's alpha: green gets 64, and blue keeps 191/255 of 200,
    // about 150.
    Color tinted = rl_offscreen_pixel(55, 5);
    EXPECT_NEAR(tinted.r, 0, 1);
    EXPECT_NEAR(tinted.g, 64, 1);
    EXPECT_NEAR(tinted.b, 150, 1);
    UnloadTexture(t);
}

// The picture of the whole target, one colour a pixel.
std::vector<Color> offscreen_picture() {
    // Row by row, so entry i is pixel (i % 200, i / 200); the failure message of the comparison
    // below relies on that order.
    std::vector<Color> out;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) out.push_back(rl_offscreen_pixel(x, y));
    return out;
}

// Stripes of colour, so that blending over them shows.
void striped_background() {
    // Both pictures of the comparison start from this, since half-transparent pixels agree only
    // over equal backgrounds. The stripes are 10 wide and 20 apart, with the clear colour showing
    // between them.
    ClearBackground(Color{20, 12, 28, 255});
    for (int i = 0; i < 10; ++i)
        DrawRectangle(i * 20, 0, 10, 120, Color{uint8_t(i * 25), 90, uint8_t(250 - i * 20), 255});
}

TEST_F(SeamOffscreen, CellsDrawnFromEnlargedSheetsMatchSdlsOwnScalingPixelForPixel) {
    // Four 8 x 8 cells: opaque, cut out (clear pixels in a pattern),
    // half-transparent pixels, opaque again; every pixel its own colour.
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            int cell = x / 8;
            uint8_t a = 255;
            // Clear pixels keep their colour values, so one wrongly blended in would show.
            if (cell == 1 && (x + y) % 3 == 0) a = 0;
            if (cell == 2 && (x + y) % 2 == 0) a = 128;
            px.insert(px.end(), {uint8_t(x * 8), uint8_t(y * 30), uint8_t(255 - x * 5), a});
        }
    write_file("cells.png", png_bytes(32, 8, PNG_RGBA, px));
    Texture2D t = LoadTexture("cells.png");
    ASSERT_NE(t.id, 0u);

    struct draw_t {
        int cell;
        float x, y, size;
        Color tint;
    };
    // Fractional positions, cells cut by every edge of the target, and
    // sizes that are no whole multiple; one tinted.
    const draw_t draws[] = {
        {0, 3.25f, 10.5f, 32, WHITE},    {1, 40.5f, 10.49f, 32, WHITE},
        {2, 80.51f, 12.0f, 32, WHITE},   {3, 120.75f, 9.3f, 32, WHITE},
        {0, -10.7f, 50.5f, 32, WHITE},   {1, 180.5f, 60.2f, 32, WHITE},
        {3, 60.0f, -20.5f, 32, WHITE},   {1, 100.4f, 100.6f, 32, WHITE},
        {0, 150.0f, 50.0f, 24, WHITE},   {3, 10.0f, 80.0f, 20, WHITE},
        {0, 130.0f, 80.0f, 32, Color{255, 0, 0, 255}},
    };
    // SDL_RenderCopy takes whole pixels, so the reference draws round their edges with
    // rl_round_span. A start of -10.7 and size 32 become pixels -11 to 20. The pictures can match
    // only if DrawTexturePro lands on the same spans.
    auto spans = [](const draw_t& d) {
        return std::pair{rl_round_span(d.x, d.size), rl_round_span(d.y, d.size)};
    };

    striped_background();
    for (const draw_t& d : draws)
        DrawTexturePro(t, Rectangle{float(d.cell * 8), 0, 8, 8}, Rectangle{d.x, d.y, d.size, d.size},
                       Vector2{0, 0}, 0, d.tint);
    std::vector<Color> seam = offscreen_picture();

    // The same draws straight to SDL, which scales the loaded sheet itself.
    striped_background();
    SDL_Texture* sheet = rl_sdl_texture(t);
    ASSERT_NE(sheet, nullptr);
    for (const draw_t& d : draws) {
        auto [sx, sy] = spans(d);
        SDL_Rect src{d.cell * 8, 0, 8, 8};
        SDL_Rect dst{sx.start, sy.start, sx.length, sy.length};
        // SDL keeps both modulations on the texture until they are set again, so each draw sets
        // them, untinted ones included.
        SDL_SetTextureColorMod(sheet, d.tint.r, d.tint.g, d.tint.b);
        SDL_SetTextureAlphaMod(sheet, d.tint.a);
        SDL_RenderCopy(rl_draw_renderer(), sheet, &src, &dst);
    }
    std::vector<Color> sdl = offscreen_picture();

    int differing = 0;
    std::string first;
    for (size_t i = 0; i < seam.size(); ++i)
        if (!same(seam[i], sdl[i])) {
            if (differing++ == 0)
                first = "at " + std::to_string(i % 200) + "," + std::to_string(i / 200) + " seam " +
                        show(seam[i]) + " SDL " + show(sdl[i]);
        }
    EXPECT_EQ(differing, 0) << first;
    UnloadTexture(t);
}

TEST_F(SeamOffscreen, RectanglesFillExactlyAndBlend) {
    DrawRectangle(10, 20, 5, 3, Color{230, 41, 55, 255});
    // Two pixels more than the 5 x 3 rectangle on each side, so an edge that is one off shows in
    // either direction.
    for (int y = 18; y < 25; ++y)
        for (int x = 8; x < 17; ++x) {
            bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
            EXPECT_TRUE(same(rl_offscreen_pixel(x, y), inside ? Color{230, 41, 55, 255} : BLACK))
                << x << "," << y;
        }
    // The pause dimming: black at 210 over white leaves 45.
    DrawRectangle(100, 0, 50, 50, WHITE);
    DrawRectangle(100, 0, 50, 50, Color{0, 0, 0, 210});
    Color dim = rl_offscreen_pixel(120, 20);
    EXPECT_NEAR(dim.r, 45, 1);
    EXPECT_NEAR(dim.g, 45, 1);
    EXPECT_NEAR(dim.b, 45, 1);
}

TEST_F(SeamOffscreen, EmptyOrNegativeRectanglesDrawNothing) {
    struct {
        int x, y, w, h;
    } cases[] = {{10, 10, 0, 5}, {10, 10, 5, 0}, {10, 10, -5, 5}, {10, 10, 5, -5}, {10, 10, -5, -5}};
    for (const auto& c : cases) DrawRectangle(c.x, c.y, c.w, c.h, WHITE);
    // The area reaches left of and above (10, 10), where a negative size would land if it were
    // taken as a rectangle drawn backwards.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_TRUE(same(rl_offscreen_pixel(x, y), BLACK)) << x << "," << y;
}

TEST_F(SeamOffscreen, MissingOrUndecodableTexturesAreIdZeroAndDrawNothing) {
    write_file("junk.png", "not a picture at all");
    // A PNG's signature takes 8 bytes and its header chunk 25, so 40 bytes still tell the size but
    // hold no pixel data: the file looks right at first and fails in decoding.
    write_file("cut.png", png_bytes(4, 4, PNG_RGBA, std::vector<uint8_t>(64, 255)).substr(0, 40));
    for (const char* path : {"nothing-here.png", "junk.png", "cut.png"}) {
        Texture2D t = LoadTexture(path);
        EXPECT_EQ(t.id, 0u) << path;
        DrawTexture(t, 0, 0, WHITE);
        DrawTexturePro(t, Rectangle{0, 0, 8, 8}, Rectangle{0, 0, 64, 64}, Vector2{0, 0}, 0, WHITE);
        UnloadTexture(t);
    }
    // The size and format are plausible, so the unknown id is the one thing that can stop this
    // draw.
    Texture2D made_up{12345, 8, 8, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    DrawTexture(made_up, 0, 0, WHITE);
    UnloadTexture(made_up);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_TRUE(same(rl_offscreen_pixel(x, y), BLACK));
}

TEST_F(SeamOffscreen, AnUnloadedTextureDrawsNothingEvenIfItsRecordIsKept) {
    write_sheet("sheet.png");
    Texture2D sheet = LoadTexture("sheet.png");
    ASSERT_NE(sheet.id, 0u);
    UnloadTexture(sheet);
    UnloadTexture(sheet);  // twice: still harmless
    // Loaded after the unload on purpose: were the id handed out again, the stale record would
    // draw this texture.
    Texture2D other = LoadTexture("sheet.png");
    EXPECT_NE(other.id, sheet.id);  // ids are not handed out again
    DrawTexture(sheet, 0, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(0, 0), BLACK));
    DrawTexture(other, 0, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(0, 0), sheet_color(0, 0)));
    UnloadTexture(other);
}

TEST_F(SeamOffscreen, MutedDrawingLeavesThePictureAndLoadingStillWorks) {
    write_sheet("sheet.png");
    rl_draw_set_muted(true);
    Texture2D sheet = LoadTexture("sheet.png");
    EXPECT_NE(sheet.id, 0u);
    // Pixel (1, 1) lies under each of these four calls, the clear included, so a single one
    // getting through changes it.
    ClearBackground(WHITE);
    DrawRectangle(0, 0, 50, 50, WHITE);
    DrawTexture(sheet, 0, 0, WHITE);
    DrawTexturePro(sheet, Rectangle{0, 0, 8, 8}, Rectangle{0, 0, 32, 32}, Vector2{0, 0}, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(1, 1), BLACK));
    rl_draw_set_muted(false);
    // The texture loaded while muted is drawn here, which shows that it was really loaded and not
    // just given an id.
    DrawTexture(sheet, 0, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(1, 1), sheet_color(1, 1)));
    UnloadTexture(sheet);
}

TEST_F(SeamOffscreen, SavedPngHoldsThePicture) {
    DrawRectangle(3, 4, 2, 2, Color{10, 200, 30, 255});
    ASSERT_TRUE(rl_offscreen_save_png("shot.png"));
    Image shot = LoadImage("shot.png");
    ASSERT_NE(shot.data, nullptr);
    EXPECT_EQ(shot.width, 200);
    EXPECT_EQ(shot.height, 120);
    // Fatal on a mismatch, as the offset below counts four bytes to a pixel.
    ASSERT_EQ(shot.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // Pixel (3, 4), the rectangle's top left corner: 4 rows of 200 plus 3 is pixel 803, at byte
    // 3212.
    const auto* p = static_cast<const unsigned char*>(shot.data) + (4 * 200 + 3) * 4;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(p[-4], 0);  // (2, 4) is still black
    UnloadImage(shot);
    EXPECT_FALSE(rl_offscreen_save_png("no-such-dir/shot.png"));
}

// Without the fixture, which would open a target. The null checks need that no earlier test left
// one open, and the fixture's TearDown sees to that.
TEST(SeamOffscreenTarget, RefusesEmptySizesAndIsHarmlessWhenClosed) {
    EXPECT_FALSE(rl_offscreen_open(0, 10));
    EXPECT_FALSE(rl_offscreen_open(10, -1));
    EXPECT_EQ(rl_offscreen_surface(), nullptr);
    EXPECT_EQ(rl_draw_renderer(), nullptr);
    EXPECT_FALSE(rl_offscreen_save_png("x.png"));
    EXPECT_TRUE(same(rl_offscreen_pixel(0, 0), Color{0, 0, 0, 0}));
    rl_offscreen_close();
    // Nothing attached: drawing and loading do nothing and fail softly.
    scoped_workdir dir;
    // A valid file, so the id of 0 comes from the lack of a renderer and not from the picture.
    write_file("a.png", png_bytes(1, 1, PNG_RGBA, {1, 2, 3, 4}));
    EXPECT_EQ(LoadTexture("a.png").id, 0u);
    ClearBackground(WHITE);
    DrawRectangle(0, 0, 5, 5, WHITE);
}

// SDL destroys a renderer's textures along with it, so an entry kept past the close would point at
// freed memory. The second target is there to make the old record's draw and unload really run
// against a live renderer.
TEST(SeamOffscreenTarget, ClosingForgetsTexturesOfThatRenderer) {
    scoped_workdir dir;
    write_file("a.png", png_bytes(1, 1, PNG_RGBA, {255, 255, 255, 255}));
    ASSERT_TRUE(rl_offscreen_open(4, 4));
    Texture2D t = LoadTexture("a.png");
    ASSERT_NE(t.id, 0u);
    rl_offscreen_close();
    ASSERT_TRUE(rl_offscreen_open(4, 4));
    ClearBackground(BLACK);
    DrawTexture(t, 0, 0, WHITE);
    EXPECT_TRUE(same(rl_offscreen_pixel(0, 0), BLACK));
    UnloadTexture(t);
    rl_offscreen_close();
}

// ---- Images --------------------------------------------------------------------

TEST(SeamImages, KeepThePngChannelLayout) {
    scoped_workdir dir;
    // Palette entries are three bytes each and the one pixel is index 1, so it picks {40, 50, 60},
    // and alpha 99 where alphas are given. No target is opened: loading an image, unlike a
    // texture, needs no renderer.
    struct {
        const char* name;
        int color_type;
        std::vector<uint8_t> pixels, palette, alphas;
        int format;
        std::vector<uint8_t> want;  // the first pixel in that format
    } cases[] = {
        {"rgba.png", PNG_RGBA, {1, 2, 3, 4}, {}, {}, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, {1, 2, 3, 4}},
        {"rgb.png", PNG_RGB, {9, 8, 7}, {}, {}, PIXELFORMAT_UNCOMPRESSED_R8G8B8, {9, 8, 7}},
        {"gray.png", PNG_GRAY, {77}, {}, {}, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, {77}},
        {"ga.png", PNG_GRAY_ALPHA, {66, 5}, {}, {}, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA, {66, 5}},
        {"pal.png", PNG_PALETTE, {1}, {0, 0, 0, 40, 50, 60}, {}, PIXELFORMAT_UNCOMPRESSED_R8G8B8, {40, 50, 60}},
        {"palt.png", PNG_PALETTE, {1}, {0, 0, 0, 40, 50, 60}, {255, 99}, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
         {40, 50, 60, 99}},
    };
    for (const auto& c : cases) {
        write_file(c.name, png_bytes(1, 1, c.color_type, c.pixels, c.palette, c.alphas));
        Image image = LoadImage(c.name);
        // Fatal, because the pixel bytes are read through this pointer below.
        ASSERT_NE(image.data, nullptr) << c.name;
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.mipmaps, 1);
        EXPECT_EQ(image.format, c.format) << c.name;
        const auto* p = static_cast<const unsigned char*>(image.data);
        EXPECT_EQ(std::vector<uint8_t>(p, p + c.want.size()), c.want) << c.name;
        UnloadImage(image);
    }
}

TEST(SeamImages, MissingFileGivesAnEmptyImageThatUnloadsHarmlessly) {
    scoped_workdir dir;
    Image image = LoadImage("none.png");
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 0);
    UnloadImage(image);
    // A null path is treated like a missing file.
    image = LoadImage(nullptr);
    EXPECT_EQ(image.data, nullptr);
}
