// Text placement, truncation and style; rectangles and images.
#include <gtest/gtest.h>

#include <string>

#include "platform/gr.hpp"
#include "record.hpp"

namespace {

// Draws text, rectangles and images through the game's drawing layer and checks what reached the
// recorder that stands in for the library. The fixture starts one idle frame, clears the style and
// loads the font; a test then sets a style, draws, and looks up the recorded events by kind. Style
// is global and applies to the text drawn after it, so the order of those calls matters.
constexpr color_t WHITE = {255, 255, 255, 255};

struct GrTest : ::testing::Test {
    void SetUp() override {
        rec_begin(rec_idle(1));
        // Clears what an earlier test left in the global style. Scale 0 and alpha 0 are also what
        // the test of text before any style relies on.
        font_options = font_options_t{0.0f, {0, 0, 0, 0}, ALIGN_CENTER};
        font_init();
    }
    void TearDown() override { font_free(); }
};

TEST_F(GrTest, StyleSizeIsTenTimesScaleTimesSize) {
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    EXPECT_FLOAT_EQ(font_get_height(), 20.0f);
    // 258 is 256 + 2, and the low 8 bits leave 2, the value of ALIGN_RIGHT.
    font_set_style(1.0f, WHITE, 258);
    EXPECT_FLOAT_EQ(font_get_height(), 40.0f);
    EXPECT_EQ(font_options.direction, ALIGN_RIGHT) << "options keep only their low 8 bits";
}

struct placement_case {
    const char* name;
    uint32_t direction;
    float x;
    float width;   // what the font measures
    float left;    // where the text must start
};

TEST_F(GrTest, AlignmentTruncatesTowardZero) {
    // Centred, 480 - 68.5 = 411.5 gives 411, and 0 - 10.7 gives -10, not -11. On the right, 100.9
    // becomes 100 before 20.5 comes off, and 79.5 gives 79; taking the width off first would give
    // 80.
    const placement_case cases[] = {
        {"centre, odd width lands on the truncated half", ALIGN_CENTER, 480.0f, 137.0f, 411.0f},
        {"centre, negative left truncates up", ALIGN_CENTER, 0.0f, 21.4f, -10.0f},
        {"left, x truncated first", ALIGN_LEFT, 100.9f, 20.5f, 100.0f},
        {"right, x truncated before the width comes off", ALIGN_RIGHT, 100.9f, 20.5f, 79.0f},
        {"right, negative result", ALIGN_RIGHT, 5.0f, 30.5f, -25.0f},
        {"unknown direction acts as left", 7, 33.7f, 50.0f, 33.0f},
        {"258 acts as right", 258, 200.0f, 50.0f, 150.0f},
    };
    for (const auto& c : cases) {
        // Drops the previous case's event, so that exactly one text is found below.
        rec.events.clear();
        // Fixes the width the recorder reports, whatever the string, so each case can choose its
        // own fraction.
        rec.text_width = c.width;
        font_set_style(0.5f, WHITE, c.direction);
        float returned = draw_text(c.x, 100.0f, "abc");
        auto texts = rec_find(REC_TEXT);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0].pos.x, c.left) << c.name;
        EXPECT_EQ(returned, c.width) << c.name << ": the unrounded measured width";
    }
}

TEST_F(GrTest, YIsTheBottomOfTheFirstLineAndIsNotRounded) {
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    draw_text(480.0f, 90.6666641f, "GAME PAUSED");
    auto texts = rec_find(REC_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    // The library places text by its top, so the height of 20 comes off the y that was passed in.
    EXPECT_FLOAT_EQ(texts[0].pos.y, 90.6666641f - 20.0f);
    EXPECT_EQ(texts[0].size, 20.0f);
    EXPECT_EQ(texts[0].text, "GAME PAUSED");
    // Eleven characters of 20 pixels, centred on 480.
    EXPECT_EQ(texts[0].pos.x, 370.0f);
}

TEST_F(GrTest, MultiLineBlockIsPlacedByItsWidestLine) {
    font_set_style(0.5f, WHITE, ALIGN_CENTER);
    float width = draw_text(480.0f, 252.0f, "ab\nabcdef\nabc");
    // The widest line has six characters of 20 pixels, 120 in all; half of that off 480 puts the
    // whole block at 420.
    EXPECT_EQ(width, 120.0f);
    auto texts = rec_find(REC_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].pos.x, 420.0f);
    EXPECT_EQ(texts[0].text, "ab\nabcdef\nabc") << "one block, drawn by the library line by line";
}

TEST_F(GrTest, FormattingHoldsTheWholeText) {
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    draw_text(0, 20, "%d:%d.%d and 100%%", 1, 5, 7);
    // Far longer than a typical fixed buffer, so text cut off while formatting would lose the
    // ending.
    std::string long_text(5000, 'x');
    draw_text(0, 20, "%s|end", long_text.c_str());
    draw_text(0, 20, "no conversions here");
    auto texts = rec_texts(-1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1:5.7 and 100%");
    EXPECT_EQ(texts[1], long_text + "|end");
    EXPECT_EQ(texts[2], "no conversions here");
}

TEST_F(GrTest, EmptyTextDrawsNothingAndMeasuresZero) {
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    // The format is not empty but its result is, so the test for empty text has to come after
    // formatting.
    EXPECT_EQ(draw_text(10, 10, "%s", ""), 0.0f);
    EXPECT_TRUE(rec_find(REC_TEXT).empty());
}

TEST_F(GrTest, TextBeforeAnyStyleIsInvisible) {
    draw_text(10, 10, "hidden");
    auto texts = rec_find(REC_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].size, 0.0f);
    EXPECT_EQ(texts[0].color.a, 0);
}

TEST_F(GrTest, NoFontDrawsNoText) {
    font_free();
    font_set_style(0.5f, WHITE, ALIGN_LEFT);
    EXPECT_EQ(draw_text(10, 10, "x"), 0.0f);
    EXPECT_TRUE(rec_find(REC_TEXT).empty());
    // Loads the font again so that TearDown has one to free.
    font_init();
}

TEST_F(GrTest, RectangleNumbersTruncateEachOnTheirOwn) {
    // Position and size are cut separately: 10 + 5 puts the right edge at 15, though 10.9 + 5.9
    // would reach 16.8. The -3.7 goes toward zero, to -3.
    draw_rectangle(10.9f, -3.7f, 5.9f, 16.99f, color_t{24, 24, 24, 255});
    auto rects = rec_find(REC_RECT);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].dst.x, 10.0f);
    EXPECT_EQ(rects[0].dst.y, -3.0f);
    EXPECT_EQ(rects[0].dst.width, 5.0f);
    EXPECT_EQ(rects[0].dst.height, 16.0f);
    EXPECT_EQ(rects[0].color.r, 24);
}

TEST_F(GrTest, ImagesDrawWholeOrStretchedUntinted) {
    texture tex{7, 16, 8, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    draw_image(&tex, 3.9f, -1.5f);
    draw_image_pro(&tex, 10.5f, 20.25f, 32, 32, 8, 0, 8, 8);
    // A null image is skipped, which is why only two draws are counted.
    draw_image(nullptr, 0, 0);
    auto draws = rec_find(REC_TEXTURE);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].dst.x, 3.0f);
    EXPECT_EQ(draws[0].dst.y, -1.0f);
    EXPECT_EQ(draws[0].dst.width, 16.0f);
    EXPECT_EQ(draws[1].dst.x, 10.5f) << "stretched draws pass positions on unrounded";
    EXPECT_EQ(draws[1].dst.y, 20.25f);
    EXPECT_EQ(draws[1].src.x, 8.0f);
    // A sum of 4 * 255 is possible only when every channel is 255, which is white and leaves the
    // image's colours as they are.
    for (const auto& d : draws) EXPECT_EQ(d.color.r + d.color.g + d.color.b + d.color.a, 4 * 255);
}

}  // namespace
