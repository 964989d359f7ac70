// The web seam's drawing half, natively: the framebuffer it paints must hold
// the very pixels the desktop's SDL2 software renderer gives for the same
// calls (the values below were read from that renderer), cut to the frame at
// every edge, and stay whole whatever numbers a draw is given.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rl/rl.hpp"
#include "rl/web/rl_web.hpp"
#include "seam_fixtures.hpp"
#include "testdir.hpp"

namespace {

constexpr int W = 64;
constexpr int H = 16;
constexpr Color WHITE{255, 255, 255, 255};
constexpr Color BLUE{0, 0, 200, 255};

struct rgb {
    int r, g, b;
    bool operator==(const rgb&) const = default;
};

std::ostream& operator<<(std::ostream& o, const rgb& c) {
    return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

rgb at(int x, int y) {
    const unsigned char* p = rl_fb_pixels() + (size_t(y) * W + size_t(x)) * 4;
    return rgb{p[0], p[1], p[2]};
}

// A frame cleared to blue, and a 4 x 1 texture: white at alpha 128, opaque
// white, (200, 100, 50) at 200, (10, 20, 30) at 60.
struct WebDraw : ::testing::Test {
    Texture2D strip{};
    void SetUp() override {
        ASSERT_TRUE(rl_fb_open(W, H));
        ClearBackground(BLUE);
        const unsigned char px[] = {255, 255, 255, 128, 255, 255, 255, 255,
                                    200, 100, 50,  200, 10,  20,  30,  60};
        strip = rl_texture_from_rgba(px, 4, 1);
        ASSERT_NE(strip.id, 0u);
    }
    void TearDown() override {
        rl_draw_set_muted(false);
        rl_fb_close();
    }
    void texel(int i, Rectangle dest, Color tint = WHITE) {
        DrawTexturePro(strip, Rectangle{float(i), 0, 1, 1}, dest, Vector2{0, 0}, 0, tint);
    }
};

TEST_F(WebDraw, BlendsGiveTheDesktopRenderersPixels) {
    struct blend_case {
        const char* what;
        int texel;       // -1: a rectangle fill over `under` instead
        Rectangle dest;  // for a rectangle, x y w h as ints
        Color tint;      // the fill's colour for a rectangle
        Color under;     // what the fill goes over (rectangles only)
        rgb want;
    };
    const blend_case cases[] = {
        {"alpha 128 copied 1:1", 0, {0, 0, 1, 1}, WHITE, {}, {127, 127, 227}},
        {"alpha 128 scaled up", 0, {2, 0, 3, 3}, WHITE, {}, {128, 128, 227}},
        {"alpha 200 copied 1:1", 2, {6, 0, 1, 1}, WHITE, {}, {156, 78, 82}},
        {"alpha 60 copied 1:1", 3, {8, 0, 1, 1}, WHITE, {}, {2, 4, 160}},
        {"opaque texel tinted at 64", 1, {10, 0, 1, 1}, {0, 255, 0, 64}, {}, {0, 64, 149}},
        {"alpha 200 tinted at 180", 2, {12, 0, 1, 1}, {128, 255, 64, 180}, {}, {55, 55, 95}},
        {"the pause dimming over white", -1, {20, 0, 4, 4}, {0, 0, 0, 210}, WHITE, {45, 45, 45}},
        {"red at 100 over the backdrop", -1, {30, 0, 4, 4}, {230, 41, 55, 100}, {20, 12, 28, 255},
         {102, 23, 38}},
        // Weighted parts are cut down, not rounded: 121.6 gives 121.
        {"black at 100 over orange", -1, {36, 0, 4, 4}, {0, 0, 0, 100}, {200, 100, 50, 255},
         {121, 60, 30}},
        {"green at 37 over blue", -1, {42, 0, 4, 4}, {10, 200, 90, 37}, {33, 77, 250, 255},
         {29, 94, 226}},
    };
    for (const blend_case& c : cases) {
        int x = int(c.dest.x), y = int(c.dest.y), w = int(c.dest.width), h = int(c.dest.height);
        if (c.texel < 0) {
            DrawRectangle(x, y, w, h, c.under);
            DrawRectangle(x, y, w, h, c.tint);
        } else {
            texel(c.texel, c.dest, c.tint);
        }
        EXPECT_EQ(at(x + w / 2, y + h / 2), c.want) << c.what;
        EXPECT_EQ(rl_fb_pixels()[(size_t(y) * W + size_t(x)) * 4 + 3], 255) << c.what << ": alpha";
    }
}

// Which pixels of a row differ from the blue they started as.
std::string painted_row(int y) {
    std::string s;
    for (int x = 0; x < W; ++x) s += at(x, y) == rgb{0, 0, 200} ? '.' : '#';
    return s;
}

TEST_F(WebDraw, FillsAndCopiesAreCutAtEachEdgeOfTheFrame) {
    DrawRectangle(-3, -2, 5, 4, WHITE);              // over the top-left corner
    DrawRectangle(W - 2, H - 1, INT_MAX, INT_MAX, WHITE);  // far past the bottom-right
    DrawRectangle(INT_MIN, 5, INT_MAX, 1, WHITE);    // ends left of the frame
    DrawRectangle(W - 2, 8, 10, 1, WHITE);           // past the right edge of one row
    EXPECT_EQ(painted_row(0), "##" + std::string(W - 2, '.'));
    EXPECT_EQ(painted_row(1), "##" + std::string(W - 2, '.'));
    EXPECT_EQ(painted_row(2), std::string(W, '.'));
    EXPECT_EQ(painted_row(5), std::string(W, '.'));
    EXPECT_EQ(painted_row(8), std::string(W - 2, '.') + "##");
    EXPECT_EQ(painted_row(9), std::string(W, '.')) << "the row after it";
    EXPECT_EQ(painted_row(H - 1), std::string(W - 2, '.') + "##");

    // The strip at twice its size, starting a pixel left of the frame: the
    // edge cuts it without changing its proportions.
    ClearBackground(BLUE);
    DrawTexturePro(strip, Rectangle{0, 0, 4, 1}, Rectangle{-1, 0, 8, 2}, Vector2{0, 0}, 0, WHITE);
    // Stretched first, then copied: the 1:1 blend, not the scaled one.
    EXPECT_EQ(at(0, 0), (rgb{127, 127, 227})) << "the second half of texel 0";
    EXPECT_EQ(at(6, 0), (rgb{2, 4, 160})) << "texel 3 ends the copy";
    EXPECT_EQ(at(1, 0), (rgb{255, 255, 255}));
    EXPECT_EQ(at(2, 1), (rgb{255, 255, 255}));
    EXPECT_EQ(at(3, 0), (rgb{156, 78, 82}));
    EXPECT_EQ(painted_row(0), std::string(7, '#') + std::string(W - 7, '.'));
    EXPECT_EQ(painted_row(2), std::string(W, '.'));
}

TEST_F(WebDraw, ANegativeSourceWidthMirrorsTheCopy) {
    DrawTexturePro(strip, Rectangle{0, 0, -4, 1}, Rectangle{0, 0, 4, 1}, Vector2{0, 0}, 0, WHITE);
    EXPECT_EQ(at(0, 0), (rgb{2, 4, 160})) << "texel 3 first";
    EXPECT_EQ(at(1, 0), (rgb{156, 78, 82}));
    EXPECT_EQ(at(2, 0), (rgb{255, 255, 255}));
    EXPECT_EQ(at(3, 0), (rgb{127, 127, 227})) << "texel 0 last";
}

TEST_F(WebDraw, UnloadedClosedAndMutedDrawNothingAndOddNumbersStayInside) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rectangle odd[] = {
        {nan, 0, 4, 4},     {0, nan, 4, 4},  {0, 0, nan, 4},   {0, 0, 4, inf},
        {-inf, 0, inf, 4},  {1e30f, 0, 4, 4}, {-1e30f, -1e30f, 2e30f, 2e30f},
        {0, 0, 1e9f, 1e9f}, {0, 0, -4, 4},   {0, 0, 0, 0},
    };
    // Odd destinations and sources, straight and turned: nothing outside the
    // frame is written (the sanitized build checks every byte).
    for (const Rectangle& r : odd)
        for (float turn : {0.0f, 30.0f, nan}) {
            DrawTexturePro(strip, Rectangle{0, 0, 4, 1}, r, Vector2{0, 0}, turn, WHITE);
            DrawTexturePro(strip, r, Rectangle{0, 0, 8, 8}, Vector2{0, 0}, turn, WHITE);
            DrawTexturePro(strip, Rectangle{0, 0, 4, 1}, Rectangle{4, 4, 8, 8}, Vector2{r.x, r.y},
                           turn, WHITE);
        }
    ClearBackground(BLUE);
    rl_draw_set_muted(true);
    DrawRectangle(0, 0, W, H, WHITE);
    DrawTexture(strip, 0, 0, WHITE);
    rl_draw_set_muted(false);
    EXPECT_EQ(painted_row(0), std::string(W, '.')) << "muted";
    Texture2D kept = strip;
    UnloadTexture(strip);
    DrawTexture(kept, 0, 0, WHITE);
    EXPECT_EQ(painted_row(0), std::string(W, '.')) << "an unloaded texture";
    rl_fb_close();
    EXPECT_EQ(rl_fb_pixels(), nullptr);
    DrawRectangle(0, 0, W, H, WHITE);  // no frame: nothing to paint, no fault
    EXPECT_FALSE(rl_fb_open(0, 4));
    EXPECT_FALSE(rl_fb_open(4, -1));
}

TEST(WebDrawFiles, PngsLoadInTheirOwnChannelsAndJunkLoadsAsNothing) {
    scoped_workdir dir;
    ASSERT_TRUE(rl_fb_open(W, H));
    struct png_case {
        const char* what;
        int color_type;
        std::vector<uint8_t> samples;  // 2 x 1 pixels
        int format;
        rgb first, second;
    };
    const png_case cases[] = {
        {"RGB", PNG_RGB, {200, 100, 50, 1, 2, 3}, PIXELFORMAT_UNCOMPRESSED_R8G8B8,
         {200, 100, 50}, {1, 2, 3}},
        {"grey", PNG_GRAY, {90, 250}, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, {90, 90, 90},
         {250, 250, 250}},
        {"RGBA", PNG_RGBA, {9, 8, 7, 255, 255, 255, 255, 0}, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
         {9, 8, 7}, {0, 0, 200}},
    };
    for (const png_case& c : cases) {
        ClearBackground(BLUE);
        write_file("p.png", png_bytes(2, 1, c.color_type, c.samples));
        Texture2D t = LoadTexture("p.png");
        ASSERT_NE(t.id, 0u) << c.what;
        EXPECT_EQ(t.format, c.format) << c.what;
        DrawTexture(t, 0, 0, WHITE);
        EXPECT_EQ(at(0, 0), c.first) << c.what;
        EXPECT_EQ(at(1, 0), c.second) << c.what << " (a clear pixel leaves the blue)";
        UnloadTexture(t);
    }
    write_file("junk.png", "not a picture at all");
    write_file("cut.png", png_bytes(4, 4, PNG_RGBA, std::vector<uint8_t>(64, 255)).substr(0, 40));
    for (const char* name : {"junk.png", "cut.png", "missing.png"}) {
        EXPECT_EQ(LoadTexture(name).id, 0u) << name;
        Image none = LoadImage(name);
        EXPECT_EQ(none.data, nullptr) << name;
        UnloadImage(none);
    }
    write_file("p.png", png_bytes(2, 1, PNG_GRAY, {1, 2}));
    rl_fb_close();
    EXPECT_EQ(LoadTexture("p.png").id, 0u) << "no frame to load into";
}

}  // namespace
