// Sheet cells, their source rectangles, and the sheets' loading reports.
#include <gtest/gtest.h>

#include "platform/tex.hpp"
#include "record.hpp"
#include "testdir.hpp"

namespace {

// Checks how a cell number turns into an 8 by 8 source square, how the target square is scaled,
// and what loading prints when a sheet is absent. Each test writes placeholder files, loads them,
// draws, and reads the draw back from the recorder. Loading has to come before drawing, since a
// sheet that is not loaded records no draw. TearDown frees the sheets even when an ASSERT has left
// the test early.
struct TexTest : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override {
        rec_begin(rec_idle(1));
    }
    void TearDown() override { tex_free(); }
};

void make_assets(bool sprite_sheet, bool tile_sheet) {
    system("mkdir -p assets");
    // The text is no real picture; under the recorder it still counts as a sheet that loads.
    if (sprite_sheet) write_file("assets/sprites.png", "png");
    if (tile_sheet) write_file("assets/tiles.png", "png");
}

TEST_F(TexTest, CellSourceRectangles) {
    make_assets(true, true);
    ASSERT_EQ(tex_load(), 0);
    struct cell_case {
        bool sprite;
        int id;
        float src_x, src_y;
    };
    // A sheet has 16 cells per row: x is id % 16 * 8 and y is id / 16 * 8. Tile 59 is column 11,
    // row 3, so (88, 24). Sprite numbers start at 256, so 264 is cell 8, at (64, 0).
    const cell_case cases[] = {
        {false, 0, 0, 0},     {false, 15, 120, 0},  {false, 16, 0, 8},   {false, 59, 88, 24},
        {false, 255, 120, 120}, {false, 2, 16, 0},  {true, 258, 16, 0},  {true, 264, 64, 0},
        {true, 256 + 17, 8, 8},
    };
    for (const auto& c : cases) {
        // Earlier draws must go, or the count of one below would fail from the second case on.
        rec.events.clear();
        if (c.sprite)
            draw_sprite(0, 0, 4, c.id);
        else
            draw_tile(0, 0, 4, c.id);
        auto draws = rec_find(REC_TEXTURE);
        ASSERT_EQ(draws.size(), 1u) << c.id;
        EXPECT_EQ(draws[0].texture_id, c.sprite ? sprites->id : tiles->id) << c.id;
        EXPECT_EQ(draws[0].src.x, c.src_x) << c.id;
        EXPECT_EQ(draws[0].src.y, c.src_y) << c.id;
        EXPECT_EQ(draws[0].src.width, 8.0f);
        EXPECT_EQ(draws[0].src.height, 8.0f);
    }
}

TEST_F(TexTest, TileAtFractionalPositionFillsScaledSquare) {
    make_assets(true, true);
    ASSERT_EQ(tex_load(), 0);
    draw_tile(10.5f, 20.0f, 4, 1);
    auto draws = rec_find(REC_TEXTURE);
    ASSERT_EQ(draws.size(), 1u);
    // The half pixel is kept, not rounded; the size is 8 pixels times scale 4.
    EXPECT_EQ(draws[0].dst.x, 10.5f);
    EXPECT_EQ(draws[0].dst.y, 20.0f);
    EXPECT_EQ(draws[0].dst.width, 32.0f);
    EXPECT_EQ(draws[0].dst.height, 32.0f);
    EXPECT_EQ(draws[0].src.x, 8.0f);
}

TEST_F(TexTest, LoadReportsEachMissingSheet) {
    struct load_case {
        bool sprite_sheet, tile_sheet;
        int result;
        const char* out;
    };
    const load_case cases[] = {
        {true, true, 0, ""},
        {false, true, -1, "[ERROR] Couldn't load sprites!\n"},
        {true, false, -1, "[ERROR] Couldn't load tiles!\n"},
        {false, false, -1, "[ERROR] Couldn't load sprites!\n[ERROR] Couldn't load tiles!\n"},
    };
    for (const auto& c : cases) {
        // make_assets only adds files, so sheets from the previous case would otherwise still be
        // found.
        system("rm -rf assets");
        make_assets(c.sprite_sheet, c.tile_sheet);
        testing::internal::CaptureStdout();
        int result = tex_load();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.out);
        // A missing sheet draws nothing; the other one still draws.
        rec.events.clear();
        draw_tile(0, 0, 4, 1);
        draw_sprite(0, 0, 4, 258);
        EXPECT_EQ(rec_find(REC_TEXTURE).size(), size_t(c.sprite_sheet) + size_t(c.tile_sheet));
        // TearDown frees once more after the last case, so tex_free has to accept sheets already
        // released.
        tex_free();
        EXPECT_EQ(rec.textures_loaded, 0) << "every loaded sheet is released";
    }
}

}  // namespace
