// The level map: loading the file, reading and writing cells inside the
// buffer only, and drawing a window with the coin blink and the shake.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/loop.hpp"
#include "game/map.hpp"
#include "game/state.hpp"
#include "platform/tex.hpp"
#include "record.hpp"
#include "testdir.hpp"

namespace {

// Pins down how load_map, get_map, set_map, draw_map and cell_low32 treat the edges of the map,
// using buffers whose contents reveal a wrong index. The map functions share the globals map and
// map_size, so a test first installs a buffer through the fixture or loads one from
// assets/map.map, and only then reads, writes or draws. Buffers returned by load_map are released
// with std::free. Loads that must fail run in a child process, because the panic ends the process.
// Drawing is judged from recorded texture draws, looked up by their position on the screen.
struct MapTest : ::testing::Test {
    // Being a member, this is constructed before SetUp and destroyed after TearDown, so the
    // relative assets paths hold for the whole test. The missing-file tests depend on starting
    // without an assets directory.
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override {
        fixture_uninstall();
        reset_game_state();
    }
};

// A map whose every byte tells where it is, so a wrong index shows.
std::vector<u8> numbered(size_t bytes) {
    std::vector<u8> cells(bytes);
    // Values run from 1 to 251, so a 0 read back can only mean "no cell". 251 and the row length
    // of 240 share no factor, so cells in neighbouring rows differ too: byte 0 holds 1, byte 240
    // holds 241 and byte 480 holds 230.
    for (size_t i = 0; i < bytes; ++i) cells[i] = u8(1 + i % 251);
    return cells;
}

// The column is unsigned and the row signed, as get_map takes them, so column -1 is written as
// 0xFFFFFFFF.
struct cell_case {
    const char* what;
    size_t bytes;     // buffer size
    uint x;
    int y;
    long expected;    // byte index read, or -1 for the 0 of "no cell"
};

// The expected index is 240 * y + x in 32-bit arithmetic: column -1 of row 1 gives 240 +
// 0xFFFFFFFF, which wraps to 239. A negative row must be refused before that sum, since row -1
// with column 240 would wrap to 0 and the lowest row with column 5 to 5, both inside the buffer.
// Row INT_MAX wraps to 2^32 - 240, which the size check turns away.
TEST_F(MapTest, GetMapReadsTheFlatLayoutAndNothingOutsideTheBuffer) {
    const cell_case cases[] = {
        {"first cell", FIX_FULL_SIZE, 0, 0, 0},
        {"last cell", FIX_FULL_SIZE, 239, 135, 32639},
        {"column 240 of row 3 is cell (0, 4)", FIX_FULL_SIZE, 240, 3, 4 * 240},
        {"column -1 of row 1 is cell (239, 0)", FIX_FULL_SIZE, 0xFFFFFFFFu, 1, 239},
        {"column -1 of row 5 is cell (239, 4)", FIX_FULL_SIZE, 0xFFFFFFFFu, 5, 4 * 240 + 239},
        {"column -1 of row 0 lies before the map", FIX_FULL_SIZE, 0xFFFFFFFFu, 0, -1},
        {"row -1", FIX_FULL_SIZE, 0, -1, -1},
        {"row -1, column 239", FIX_FULL_SIZE, 239, -1, -1},
        {"row -1, column 240", FIX_FULL_SIZE, 240, -1, -1},
        {"row -17, column -1", FIX_FULL_SIZE, 0xFFFFFFFFu, -17, -1},
        {"lowest row", FIX_FULL_SIZE, 5, INT_MIN, -1},
        {"row 136 is past a 136-row map", FIX_FULL_SIZE, 0, 136, -1},
        {"far below the map", FIX_FULL_SIZE, 7, 1000000, -1},
        {"row index wraps in 32 bits", FIX_FULL_SIZE, 0, INT_MAX, -1},
        {"a longer file's extra row", FIX_FULL_SIZE + 240, 3, 136, 136 * 240 + 3},
        {"short buffer: its last byte", 100, 99, 0, 99},
        {"short buffer: one past its end", 100, 100, 0, -1},
        {"short buffer: the next row", 100, 0, 1, -1},
        {"short buffer: column -1 of row 0", 100, 0xFFFFFFFFu, 0, -1},
    };
    for (const auto& c : cases) {
        // A fresh buffer of the case's own length makes the limit follow map_size instead of a
        // fixed 136 rows, and lets ASan see a read past a short one.
        std::vector<u8> cells = numbered(c.bytes);
        fixture_install(cells);
        u8 expected = c.expected < 0 ? u8(0) : cells[size_t(c.expected)];
        EXPECT_EQ(get_map(map, c.x, c.y), expected) << c.what;
    }
}

TEST_F(MapTest, EmptyOrMissingBufferReadsZero) {
    // The byte holds 7 although map_size says there are none, so a read that trusted the pointer
    // alone would return 7 and not 0.
    std::vector<u8> one(1, 7);
    map_size = 0;  // what an empty map file leaves
    EXPECT_EQ(get_map(one.data(), 0, 0), 0);
    EXPECT_EQ(get_map(nullptr, 0, 0), 0);
    set_map(one.data(), 0, 0, 9);
    EXPECT_EQ(one[0], 7) << "nothing is written into an empty map";
    set_map(nullptr, 0, 0, 9);  // must not crash
}

struct write_case {
    const char* what;
    size_t bytes;
    uint x;
    uint y;
    long written;  // byte index written, or -1 for nothing
};

// The row is unsigned here, so there is no negative row to refuse: row 2^32 - 1 simply wraps to an
// index of 2^32 - 240, past the end.
TEST_F(MapTest, SetMapWritesTheSameByteGetMapReadsAndNoOther) {
    const write_case cases[] = {
        {"inside", FIX_FULL_SIZE, 35, 10, 10 * 240 + 35},
        {"column 240 of row 3", FIX_FULL_SIZE, 240, 3, 4 * 240},
        {"column -1 of row 2", FIX_FULL_SIZE, 0xFFFFFFFFu, 2, 240 + 239},
        {"column -1 of row 0", FIX_FULL_SIZE, 0xFFFFFFFFu, 0, -1},
        {"row 136", FIX_FULL_SIZE, 0, 136, -1},
        {"row 2^32 - 1", FIX_FULL_SIZE, 0, 0xFFFFFFFFu, -1},
        {"short buffer: last byte", 100, 99, 0, 99},
        {"short buffer: past its end", 100, 100, 0, -1},
    };
    for (const auto& c : cases) {
        std::vector<u8> cells = numbered(c.bytes);
        // The expected buffer differs from the original in one byte at most, so comparing the two
        // whole also catches a stray write elsewhere. None of the target bytes holds 200
        // beforehand, so a write that did nothing shows as well.
        std::vector<u8> want = cells;
        if (c.written >= 0) want[size_t(c.written)] = 200;
        fixture_install(cells);
        set_map(map, c.x, c.y, 200);
        EXPECT_EQ(cells, want) << c.what;
        if (c.written >= 0) {
            EXPECT_EQ(get_map(map, c.x, int(c.y)), 200) << c.what;
        }
    }
}

// ---- Loading -------------------------------------------------------------

std::string pattern(size_t bytes) {
    std::string s(bytes, '\0');
    // The step of 7 runs through all 256 byte values, among them a newline at index 1, 255 at
    // index 36 and 0 at index 219. A loader that stopped at a zero byte or translated line ends
    // would fail the comparison.
    for (size_t i = 0; i < bytes; ++i) s[i] = char((i * 7 + 3) % 256);
    return s;
}

struct load_case {
    const char* what;
    size_t bytes;
};

TEST_F(MapTest, LoadMapHoldsExactlyTheFileAndPrintsItsSize) {
    const load_case cases[] = {
        {"the 136 rows the game needs", FIX_FULL_SIZE},
        {"a longer file", FIX_FULL_SIZE + 1000},
        {"a short file", 10},
        {"one byte", 1},
    };
    std::filesystem::create_directories("assets");
    for (const auto& c : cases) {
        std::string bytes = pattern(c.bytes);
        write_file("assets/map.map", bytes);
        testing::internal::CaptureStdout();
        uchar* loaded = load_map();
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(loaded, nullptr) << c.what;
        EXPECT_EQ(out, "Map size: " + std::to_string(c.bytes) + "\n") << c.what;
        EXPECT_EQ(map_size, c.bytes) << c.what;
        // The string is built with an explicit length, because the pattern contains zero bytes
        // that would end a C string early.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded), map_size), bytes) << c.what;
        // Past the file's bytes a cell reads 0 (ASan sees any read beyond).
        EXPECT_EQ(get_map(loaded, uint(c.bytes % 240), int(c.bytes / 240)), 0) << c.what;
        std::free(loaded);
    }
}

TEST_F(MapTest, AMapPastTheCapKeepsItsFirstBytesAndLeavesTheRestUnread) {
    // Sparse files: the length costs no disk. A few marked bytes show where
    // the loaded part ends.
    const struct {
        // Only the length on disk varies between the cases; the loaded part must come out the same
        // for all three.
        const char* what;
        off_t bytes;
    } cases[] = {
        {"exactly the cap", off_t(MAP_READ_CAP)},
        {"one byte past it", off_t(MAP_READ_CAP) + 1},
        {"a gigabyte", off_t(1) << 30},
    };
    std::filesystem::create_directories("assets");
    const std::string head = pattern(FIX_FULL_SIZE);
    for (const auto& c : cases) {
        // The file is opened without O_TRUNC, so the previous case's length and its marker past
        // the cap would otherwise carry over.
        std::remove("assets/map.map");
        int fd = open("assets/map.map", O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
        // Unwritten parts of a sparse file read as 0, so the bytes on both sides of the cap get
        // non-zero marks. The second mark is written only when the file is longer than the cap,
        // since writing it would itself lengthen the file.
        ASSERT_EQ(pwrite(fd, "\x3b", 1, off_t(MAP_READ_CAP) - 1), 1);
        if (c.bytes > off_t(MAP_READ_CAP)) {
            ASSERT_EQ(pwrite(fd, "\x3c", 1, off_t(MAP_READ_CAP)), 1);
        }
        ASSERT_EQ(ftruncate(fd, c.bytes), 0);
        close(fd);
        testing::internal::CaptureStdout();
        uchar* loaded = load_map();
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(loaded, nullptr) << c.what;
        EXPECT_EQ(out, "Map size: " + std::to_string(c.bytes) + "\n")
            << c.what << ": the whole length";
        // The printed size is the file's length, but map_size must be the number of bytes held,
        // because get_map and set_map take it as their limit.
        EXPECT_EQ(map_size, MAP_READ_CAP) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded), head.size()), head) << c.what;
        const uint last_row = uint(MAP_READ_CAP / MAP_WIDTH);
        const uint last_col = uint(MAP_READ_CAP % MAP_WIDTH);
        // Row and column are the cap divided by the map width, so last_col is the first column
        // left unread. If the cap were a whole number of rows, last_col - 1 would wrap to column
        // -1, which is still the last byte of the row before.
        EXPECT_EQ(get_map(loaded, last_col - 1, int(last_row)), 0x3b)
            << c.what << ": the last byte kept";
        EXPECT_EQ(get_map(loaded, last_col, int(last_row)), 0)
            << c.what << ": the first left unread";
        std::free(loaded);
    }
}

TEST_F(MapTest, EmptyFileLoadsAsAMapWithNoCells) {
    std::filesystem::create_directories("assets");
    write_file("assets/map.map", "");
    testing::internal::CaptureStdout();
    uchar* loaded = load_map();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Map size: 0\n");
    EXPECT_EQ(map_size, 0u);
    // Whether load_map returns null or a real pointer for an empty file is left open: get_map
    // answers 0 for both while map_size is 0, and std::free accepts null.
    EXPECT_EQ(get_map(loaded, 0, 0), 0);
    EXPECT_EQ(get_map(loaded, 16, 14), 0);
    std::free(loaded);
}

TEST_F(MapTest, GameRunsOnAnEmptyOrShortMapWithoutReadingPastIt) {
    // Every missing cell reads 0: solid and not drawn. The player respawns and
    // stands boxed in; nothing reads or writes outside the loaded bytes.
    const struct {
        const char* what;
        size_t bytes;
        // The window is 30 columns wide, so 100 bytes of row 0 fill its 30 cells, and 480 bytes,
        // two full rows, fill 60.
        size_t tiles_in_window;  // level 0's cells that lie inside the file
    } cases[] = {{"empty", 0, 0}, {"part of row 0", 100, 30}, {"two rows", 480, 60}};
    fixture_assets();
    for (const auto& c : cases) {
        reset_game_state();
        write_file("assets/map.map", std::string(c.bytes, char(FIX_BACKGROUND)));
        testing::internal::CaptureStdout();
        map = load_map();
        testing::internal::GetCapturedStdout();
        screen = SCREEN_GAME;
        auto script = rec_idle(30);
        // Right and jump are held in every frame, so the unchanged position checked below comes
        // from the solid cells and not from a lack of input.
        for (auto& in : script) in.keys = {KEY_RIGHT, KEY_SPACE};
        rec_begin(script);
        tex_load();
        render_loop();
        EXPECT_EQ(rec.frames_ended, 30) << c.what;
        EXPECT_EQ(p.x, 16.0f) << c.what;
        EXPECT_EQ(p.y, 112.0f) << c.what;
        size_t tiles_drawn = 0;
        // The count must be taken before tex_free, since it needs the sheet's id. Filtering by
        // that id leaves out the other textures of the frame, such as the player.
        for (const auto& e : rec_find(REC_TEXTURE, 0))
            if (e.texture_id == tiles->id) ++tiles_drawn;
        EXPECT_EQ(tiles_drawn, c.tiles_in_window) << c.what;
        tex_free();
        std::free(map);
        fixture_uninstall();
    }
}

// Runs in the child process. If load_map returns, the child ends with status 0, so a status of 1
// shows that the panic ended it. std::exit also flushes stdout, so a size already printed would
// appear in the captured output.
void load_and_exit() {
    uchar* loaded = load_map();
    std::free(loaded);
    std::exit(0);
}

// The output is compared whole, so a "Map size:" line before the panic would fail the test.
TEST_F(MapTest, MissingFilePanicsBeforePrintingASize) {
    child_result_t r = run_child(load_and_exit);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Cannot open map file!\n");
}

TEST_F(MapTest, MissingFileEndsThroughPanicWithStatusOne) {
    // The empty pattern accepts any stderr text; only the exit status counts here, while the test
    // above checks the message.
    EXPECT_EXIT(load_map(), ::testing::ExitedWithCode(1), "");
}

TEST_F(MapTest, DirectoryInPlaceOfTheFileCannotBeRead) {
    // On Linux a directory can be opened for reading and fails only afterwards, which is why the
    // message speaks of reading and not of opening.
    std::filesystem::create_directories("assets/map.map");
    child_result_t r = run_child(load_and_exit);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Cannot read map file!\n");
}

TEST_F(MapTest, PipeInPlaceOfTheFileCannotBeRead) {
    std::filesystem::create_directories("assets");
    ASSERT_EQ(mkfifo("assets/map.map", 0600), 0);
    // Held open for writing, so the loader's open does not wait for a writer.
    int keep = open("assets/map.map", O_RDWR | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    // Three bytes are waiting, so an empty pipe is not the reason for the failure. A pipe cannot
    // be seeked and has no file length to load by.
    ASSERT_EQ(write(keep, "abc", 3), 3);
    child_result_t r = run_child(load_and_exit);
    close(keep);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Cannot read map file!\n");
}

// The length is INT_MAX + 1, or 2147483648 bytes, computed as off_t so that the addition does not
// overflow an int. Unlike the gigabyte file above, which loads up to the cap, this one must be
// refused.
TEST_F(MapTest, FileOfMoreThanTwoGigabytesCannotBeRead) {
    std::filesystem::create_directories("assets");
    int fd = open("assets/map.map", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Sparse: no disk is used.
    ASSERT_EQ(ftruncate(fd, off_t(INT_MAX) + 1), 0);
    close(fd);
    child_result_t r = run_child(load_and_exit);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Cannot read map file!\n");
}

// ---- Drawing -------------------------------------------------------------

struct MapDrawTest : MapTest {
    // Every cell starts as a drawable background tile, so a full window gives 30 * 17 = 510 draws
    // and each missing one shows in the count. As a member it outlives TearDown, which still has
    // the map installed when it begins.
    std::vector<u8> cells = fixture_blank();
    void SetUp() override {
        // The base class resets the game state first, so that the reset cannot undo what is set up
        // after it. Recording begins before the textures are loaded, the same order as in the test
        // that runs the loop.
        MapTest::SetUp();
        fixture_assets();
        rec_begin(rec_idle(1));
        tex_load();
        fixture_install(cells);
    }
    void TearDown() override {
        tex_free();
        MapTest::TearDown();
    }
    // The tile id a recorded draw took from the 16-wide tile sheet.
    static int tile_of(const rec_event_t& e) { return int(e.src.y / 8) * 16 + int(e.src.x / 8); }
    std::vector<rec_event_t> draws() { return rec_find(REC_TEXTURE); }
    // The tile drawn with its top-left corner at (x, y), or -1 for none.
    static int tile_at(float x, float y) {
        // Exact float comparison works because positions are whole pixels. The first match wins,
        // so a test that draws more than once has to clear the events in between.
        for (const auto& e : rec.events)
            if (e.kind == REC_TEXTURE && e.dst.x == x && e.dst.y == y) return tile_of(e);
        return -1;
    }
};

TEST_F(MapDrawTest, WindowFillsTheScreenCellByCell) {
    fixture_put(cells, 1, 0, 0, 17);
    fixture_put(cells, 1, 29, 16, 18);
    soff_x = 0;
    soff_y = 0;
    // Level 1's window begins at map column 30, so the cell put at (0, 0) of that level is column
    // 30 of the map and must land at the left edge of the screen.
    draw_map(map, 30, 0, 30, 17);
    std::vector<rec_event_t> d = draws();
    ASSERT_EQ(d.size(), 510u);
    // Row by row from the top, each row left to right.
    EXPECT_EQ(d.front().dst.x, 0);
    EXPECT_EQ(d.front().dst.y, 0);
    // Tile 17 lies in column 1 of row 1 of the sheet: its source corner (8, 8) gives 1 * 16 + 1.
    EXPECT_EQ(tile_of(d.front()), 17);
    EXPECT_EQ(d[1].dst.x, 32);
    EXPECT_EQ(d[30].dst.y, 32);
    EXPECT_EQ(d.back().dst.x, 29 * 32);
    EXPECT_EQ(d.back().dst.y, 16 * 32);
    EXPECT_EQ(tile_of(d.back()), 18);
    for (const auto& e : d) {
        EXPECT_EQ(e.dst.width, 32);
        EXPECT_EQ(e.dst.height, 32);
        EXPECT_EQ(e.src.width, 8);
    }
}

TEST_F(MapDrawTest, ShakeMovesEveryCellAndLosesNone) {
    fixture_put(cells, 0, 0, 0, 21);
    fixture_put(cells, 0, 5, 7, 22);
    soff_x = -3;
    soff_y = 2;
    // The left column starts at x -3, partly off the screen, and must still be drawn. Cell (5, 7)
    // moves from (160, 224) to (157, 226).
    draw_map(map, 0, 0, 30, 17);
    EXPECT_EQ(draws().size(), 510u);
    EXPECT_EQ(tile_at(-3, 2), 21);
    EXPECT_EQ(tile_at(5 * 32 - 3, 7 * 32 + 2), 22);
    EXPECT_EQ(tile_at(29 * 32 - 3, 16 * 32 + 2), FIX_BACKGROUND);
}

TEST_F(MapDrawTest, MenuWindowIsTheBottomRightWindow) {
    std::vector<u8> numbered_cells = numbered(FIX_FULL_SIZE);
    fixture_install(numbered_cells);
    // Both passes use an offset, (0, 2) and then (4, -1), so the corners are looked up at shifted
    // positions each time.
    for (int shaken = 0; shaken < 2; ++shaken) {
        rec.events.clear();
        soff_x = shaken ? 4 : 0;
        soff_y = shaken ? -1 : 2;
        // Columns 210 to 239 and rows 119 to 135 end exactly at the last cell of a 240 by 136 map,
        // byte 32639.
        draw_map(map, 210, 119, 30, 17);
        EXPECT_EQ(tile_at(float(soff_x), float(soff_y)), numbered_cells[119 * 240 + 210]);
        EXPECT_EQ(tile_at(float(29 * 32 + soff_x), float(16 * 32 + soff_y)),
                  numbered_cells[135 * 240 + 239]);
    }
}

TEST_F(MapDrawTest, EmptyCellsAreNotDrawn) {
    soff_x = 0;
    soff_y = 0;
    fixture_put(cells, 2, 3, 4, TILE_NONE);
    fixture_put(cells, 2, 4, 4, TILE_NONE);
    draw_map(map, 60, 0, 30, 17);
    EXPECT_EQ(draws().size(), 508u);
    EXPECT_EQ(tile_at(3 * 32, 4 * 32), -1);
    EXPECT_EQ(tile_at(4 * 32, 4 * 32), -1);
    EXPECT_EQ(tile_at(5 * 32, 4 * 32), FIX_BACKGROUND);
}

TEST_F(MapDrawTest, NullMapDrawsNothing) {
    // map_size still holds the full size of the buffer installed in SetUp, so the null pointer
    // itself has to stop the drawing.
    draw_map(nullptr, 0, 0, 30, 17);
    EXPECT_TRUE(draws().empty());
}

TEST_F(MapDrawTest, ShortMapDrawsOnlyTheCellsItHas) {
    std::vector<u8> short_cells(245, FIX_BACKGROUND);
    fixture_install(short_cells);
    soff_x = 0;
    soff_y = 0;
    draw_map(map, 0, 0, 30, 17);
    // Row 0's 30 cells and row 1's first five; everything past reads 0.
    EXPECT_EQ(draws().size(), 35u);
}

struct blink_case {
    uint frame;
    u8 paused_flag;
    u8 cell;
    int drawn;
};

// With t mod 40 from 0 to 20 a plain coin is drawn as the alternate picture, 21 frames in all, and
// from 21 to 39 as itself. Pausing shows the plain picture whatever t is. Only TILE_COIN is
// swapped; alternate and taken coins are drawn as stored.
TEST_F(MapDrawTest, CoinsBlinkWithAPeriodOfFortyFramesAndRestWhilePaused) {
    const blink_case cases[] = {
        {0, 0, TILE_COIN, TILE_COIN_ALT},     {1, 0, TILE_COIN, TILE_COIN_ALT},
        {20, 0, TILE_COIN, TILE_COIN_ALT},    {21, 0, TILE_COIN, TILE_COIN},
        {39, 0, TILE_COIN, TILE_COIN},        {40, 0, TILE_COIN, TILE_COIN_ALT},
        {60, 0, TILE_COIN, TILE_COIN_ALT},    {61, 0, TILE_COIN, TILE_COIN},
        {4294967295u, 0, TILE_COIN, TILE_COIN_ALT},  // 2^32 - 1 is 15 mod 40
        {4294967276u, 0, TILE_COIN, TILE_COIN},      // 36 mod 40
        {0, 1, TILE_COIN, TILE_COIN},         {20, 1, TILE_COIN, TILE_COIN},
        {30, 1, TILE_COIN, TILE_COIN},        {0, 0, TILE_COIN_ALT, TILE_COIN_ALT},
        {30, 0, TILE_COIN_ALT, TILE_COIN_ALT}, {30, 1, TILE_COIN_ALT, TILE_COIN_ALT},
        {10, 0, TILE_COIN_TAKEN, TILE_COIN_TAKEN},
    };
    soff_x = 0;
    soff_y = 0;
    for (const auto& c : cases) {
        rec.events.clear();
        fixture_put(cells, 0, 6, 9, c.cell);
        // The frame counter is unsigned and 32 bits wide. When it wraps, the phase jumps from 15
        // to 0, and both lie in the alternate half, so the picture does not change there.
        t = c.frame;
        paused = c.paused_flag;
        draw_map(map, 0, 0, 30, 17);
        EXPECT_EQ(tile_at(6 * 32, 9 * 32), c.drawn)
            << "t " << c.frame << " paused " << int(c.paused_flag) << " cell " << int(c.cell);
        EXPECT_EQ(fixture_at(cells, 0, 6, 9), c.cell) << "drawing never changes the map";
    }
}

// ---- Cell coordinates from doubles -----------------------------------------

TEST(CellLow32, WrapsWholeCoordinatesAndRefusesWhatNo64BitIntegerHolds) {
    // 2^63 is exact as a double, but the largest 64-bit integer is not and rounds up to it. A
    // range check therefore has to exclude 2^63 itself, while -2^63 is held and has low bits of 0.
    const double two_63 = 9223372036854775808.0;
    const struct {
        const char* name;
        double v;
        bool held;
        uint low;
    } cases[] = {
        {"a cell", 29.0, true, 29},
        {"zero", 0.0, true, 0},
        {"one row above", -1.0, true, 0xFFFFFFFFu},
        {"past 32 bits", 4294967296.0 + 5, true, 5},
        {"far below", -4294967296.0 * 3 - 2, true, 0xFFFFFFFEu},
        {"the lowest 64-bit integer", -two_63, true, 0},
        {"just inside the top", 9.2e18, true, uint(uint64_t(int64_t(9.2e18)))},
        {"the top, one past", two_63, false, 0},
        {"far beyond", 1e30, false, 0},
        {"far below the range", -1e30, false, 0},
        {"not a number", std::nan(""), false, 0},
        {"infinity", INFINITY, false, 0},
    };
    for (const auto& c : cases) {
        // The odd starting value shows whether the output is written at all: a refused coordinate
        // must also store 0, not leave 12345 in place.
        uint low = 12345;
        EXPECT_EQ(cell_low32(c.v, &low), c.held) << c.name;
        EXPECT_EQ(low, c.low) << c.name;
    }
}

}  // namespace
