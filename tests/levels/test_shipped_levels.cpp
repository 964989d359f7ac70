// The shipped levels: the committed map is what the builder makes of
// levels/, the builder places every window and refuses broken grids, and the
// level checker passes the shipped map and writes the committed solutions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "process.hpp"
#include "testdir.hpp"

namespace {

// Runs the Python map builder and the level checker as separate programs and judges them by exit
// status, printed text and the files they leave behind. Each test first enters a scoped_workdir,
// so relative names such as map.map or solutions belong to that test, while the committed files
// are reached through SOURCE. The builder is tried on the real sources and on small marked or
// broken level folders; the checker is tried on the shipped map, a damaged copy, a missing file
// and a short one.
const std::string SOURCE = GLIMMERPATH_SOURCE_DIR;
// Built from SOURCE during static initialisation, so it has to stay below it.
const std::string BUILDER = "/usr/bin/python3 " + SOURCE + "/tools/levels/build_map.py";

struct command_result_t {
    int status;  // exit status, or -1 when it did not exit normally
    std::string out;
};

// Output is merged so that complaints and ordinary reports can be searched in one string. A
// program that did not exit normally gives -1, which matches neither the 0 nor the 1 the tests ask
// for.
command_result_t run(const std::string& command) {
    process_options o;
    o.argv = {"/bin/sh", "-c", command};
    o.merge_output = true;
    process_result p = run_process(o);
    return {p.exited ? p.status : -1, std::move(p.out)};
}

// EXPECT is used because a fatal ASSERT needs a function returning void. After a failed read the
// caller therefore goes on with whatever text it got, which is why the map tests assert the size
// before indexing.
std::string source_file(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_file(SOURCE + "/" + path, &text)) << path;
    return text;
}

TEST(ShippedMap, MatchesItsSources) {
    scoped_workdir dir;
    command_result_t r = run(BUILDER + " --out built.map");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string built;
    ASSERT_TRUE(read_file("built.map", &built));
    std::string committed = source_file("assets/map.map");
    ASSERT_EQ(built.size(), 32640u);
    ASSERT_EQ(committed.size(), built.size());
    // Comparing byte by byte names the first cell that differs: index 3870 is column 3870 % 240 =
    // 30, row 3870 / 240 = 16. The size checks above keep both indexes in range.
    for (size_t i = 0; i < built.size(); ++i)
        ASSERT_EQ(built[i], committed[i]) << "map column " << i % 240 << ", row " << i / 240
                                          << ": rebuild assets/map.map from levels/";
}

// A levels folder whose windows are each filled with their own id, so that
// the built map shows where every window went.
void write_marked_levels(const std::string& menu_rows_3_4) {
    std::string legend = "; test legend\n";
    const char marks[] = "ABCDEFGHI";
    for (int w = 0; w < 9; ++w)
        legend += std::string(1, marks[w]) + " " + std::to_string(100 + w) + " window " +
                  std::to_string(w) + "\n";
    write_file("levels/legend.txt", legend);
    // The order must follow the window numbers used in the loop, since the index picks both the
    // file and its mark.
    const char* names[] = {"level0", "level1", "level2", "level3", "level4",
                           "level5", "level6", "complete", "menu"};
    for (int w = 0; w < 9; ++w) {
        // The leading comment and blank line, and the blank line added at the end, are text the
        // builder has to accept around a grid.
        std::string grid = "; window " + std::to_string(w) + "\n\n";
        for (int row = 0; row < 17; ++row) {
            if (w == 8 && (row == 3 || row == 4))
                grid += menu_rows_3_4.substr(size_t(row - 3) * 31, 31);
            else
                grid += std::string(30, marks[w]) + "\n";
        }
        write_file(std::string("levels/") + names[w] + ".txt", grid + "\n");
    }
}

// Seven cells, sixteen '@' and seven cells again, so the logo covers menu columns 7 to 22. '@' has
// no legend entry; the builder numbers those cells itself.
const std::string LOGO_ROWS = "IIIIIII@@@@@@@@@@@@@@@@IIIIIII\n"
                              "IIIIIII@@@@@@@@@@@@@@@@IIIIIII\n";

TEST(MapBuilder, PlacesEveryWindowAndFillsTheRestWithDeepBackground) {
    scoped_workdir dir;
    mkdir("levels", 0755);
    write_marked_levels(LOGO_ROWS);
    command_result_t r = run(BUILDER + " --levels levels --out map.map");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string m;
    ASSERT_TRUE(read_file("map.map", &m));
    ASSERT_EQ(m.size(), 32640u);
    for (int row = 0; row < 136; ++row) {
        for (int col = 0; col < 240; ++col) {
            // Starts as the background id and is replaced inside a window. Map column 95 in the
            // top 17 rows gives 100 + 95 / 30 = 103, level 3.
            int want = 5;
            if (row < 17) want = 100 + col / 30;  // levels 0..6, then the completion room
            if (row >= 119 && col >= 210) {
                int r = row - 119;
                int c = col - 210;
                bool logo = (r == 3 || r == 4) && c >= 7 && c < 23;
                // Logo ids run on from 128, sixteen to a row: menu row 4, column 9 gives 128 + 16
                // + 2 = 146.
                want = logo ? 128 + (r - 3) * 16 + (c - 7) : 108;
            }
            // The cast matters where char is signed: id 146 would otherwise compare as -110.
            ASSERT_EQ(uint8_t(m[size_t(row) * 240 + size_t(col)]), want)
                << "column " << col << ", row " << row;
        }
    }
}

// What text does depends on file: it replaces a level's grid, is appended to the legend, and is
// ignored for menu.txt, whose fault is made in the loop.
struct bad_grid_t {
    const char* file;
    std::string text;
    const char* message;  // part of the builder's complaint
};

TEST(MapBuilder, RefusesBrokenSources) {
    // Sixteen good rows in level 2's own mark, so that only what a case adds is wrong. With no
    // header lines, the line number in a message equals the grid row, here 17.
    const std::string rows16 = [] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += std::string(30, 'C') + "\n";
        return s;
    }();
    const bad_grid_t cases[] = {
        {"level2.txt", rows16 + std::string(29, 'C') + "\n",
         "level2.txt:17: a grid row holds 29 characters, not 30"},
        {"level2.txt", rows16, "the grid has 16 rows, not 17"},
        {"level2.txt", rows16 + std::string(29, 'C') + "Z\n", "level2.txt:17:30: 'Z' is not in the legend"},
        {"level2.txt", rows16 + std::string(30, 'C') + "\n; a comment below\n",
         "text after the 17 grid rows"},
        {"menu.txt", "", "the '@' cells must form one block of 16 x 2"},
        {"legend.txt", "A 300 too big\n", "tile id 300 is outside 0..255"},
        {"legend.txt", "A 1 one\nA 2 two\n", "'A' is defined twice"},
    };
    // A fresh folder for each case keeps a map.map from an earlier one from upsetting the check
    // that none was written.
    for (const bad_grid_t& c : cases) {
        scoped_workdir dir;
        mkdir("levels", 0755);
        // The menu case: a logo block one cell short.
        std::string short_logo = LOGO_ROWS;
        // Index 7 is the first '@' of the upper row, leaving 15 cells above 16, which is no longer
        // a full block.
        short_logo[7] = 'I';
        write_marked_levels(std::string(c.file) == "menu.txt" ? short_logo : LOGO_ROWS);
        if (std::string(c.file) == "legend.txt") {
            std::string legend;
            ASSERT_TRUE(read_file("levels/legend.txt", &legend));
            // The legend already defines A as 100, so the case with id 300 also repeats a letter,
            // and the range message must still appear.
            write_file("levels/legend.txt", legend + c.text);
        } else if (std::string(c.file) != "menu.txt") {
            write_file(std::string("levels/") + c.file, c.text);
        }
        command_result_t r = run(BUILDER + " --levels levels --out map.map");
        EXPECT_EQ(r.status, 1) << c.message;
        // Status 1 alone proves little, as Python also exits with 1 on an uncaught exception; the
        // message shows that the intended check refused the input.
        EXPECT_NE(r.out.find(c.message), std::string::npos) << "expected: " << c.message
                                                            << "\ngot: " << r.out;
        EXPECT_FALSE(file_exists("map.map")) << c.message;
    }
}

TEST(ShippedLevels, CheckerSolvesEveryLevelAndWritesTheCommittedSolutions) {
    scoped_workdir dir;
    // The committed forgiving routes are what the checker measures.
    run("mkdir -p solutions && cp -r " + SOURCE + "/levels/solutions/forgiving solutions/");
    command_result_t r = run(std::string(GLIMMERPATH_LEVELCHECK) + " " + SOURCE +
                             "/assets/map.map --solutions solutions");
    ASSERT_EQ(r.status, 0) << r.out;
    for (int level = 0; level < 7; ++level) {
        std::string line = "level " + std::to_string(level) + ": solved in ";
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
    // Every jump press of each level's forgiving route may move by the
    // level's bound, earlier or later, and the level is still finished.
    const int bounds[] = {5, 5, 5, 3, 3, 3, 2};
    for (int level = 0; level < 7; ++level) {
        std::string head = "level " + std::to_string(level) + ": forgiving route in ";
        size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        size_t window = r.out.find("window +-", at);
        ASSERT_NE(window, std::string::npos) << r.out;
        // The 9 skips the length of "window +-", so atoi starts at the number and stops at the
        // first character that is not a digit.
        int frames = std::atoi(r.out.c_str() + window + 9);
        EXPECT_GE(frames, bounds[level]) << "level " << level << "\n" << r.out;
    }
    // The places' measures are reported, and none is broken (a broken one
    // prints a "places: level" or "places: levels" line and fails the run).
    for (const char* measure : {"places: inner solid cells shared by two levels, at most ",
                                "places: decorations shared by two levels, at most ",
                                "places: the exits stand in ",
                                "places: the signs show 3 6 10 11 14 10 10 coins"})
        EXPECT_NE(r.out.find(measure), std::string::npos) << measure << "\n" << r.out;
    // A good run also prints "places: the exits stand in", so only the wording that follows tells
    // a failure apart.
    for (const char* broken : {"places: level", "places: the exits stand in 4", "fewer than 5"})
        EXPECT_EQ(r.out.find(broken), std::string::npos) << broken << "\n" << r.out;
    EXPECT_NE(r.out.find("level 3: the lesson: hidden spike at column "), std::string::npos)
        << r.out;
    for (const char* unfair : {"UNFAIR", "TOO TIGHT", "NO FORGIVING ROUTE", "NO LESSON",
                               "TOO COSTLY"})
        EXPECT_EQ(r.out.find(unfair), std::string::npos) << r.out;
    const char* files[] = {"level0.txt", "level1.txt", "level2.txt", "level3.txt", "level4.txt",
                           "level5.txt", "level6.txt", "full_run.txt"};
    for (const char* f : files) {
        std::string written;
        ASSERT_TRUE(read_file(std::string("solutions/") + f, &written)) << f;
        // EXPECT lets the loop go on, so one run lists every solution file that is out of date.
        EXPECT_EQ(written, source_file(std::string("levels/solutions/") + f))
            << f << ": run glimmerpath-levelcheck to refresh levels/solutions";
    }
    std::printf("%s", r.out.c_str());
}

TEST(ShippedLevels, CheckerRefusesABrokenMap) {
    scoped_workdir dir;
    std::string m = source_file("assets/map.map");
    ASSERT_EQ(m.size(), 32640u);
    // Level 1's window starts at map column 30, so this is its column 1, row 16. Row 15 above it
    // is left as shipped: one missing floor row is enough to fail.
    m[size_t(16) * 240 + 30 + 1] = 3;  // a hole under level 1's start
    write_file("broken.map", m);
    command_result_t r = run(std::string(GLIMMERPATH_LEVELCHECK) + " broken.map --map-only");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("map: level 1: no solid floor under the start at column 1, row 16"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("map: INVARIANTS BROKEN"), std::string::npos) << r.out;

    // The shipped map under the same option must pass, which ties the failure above to the hole
    // and not to the way the checker was called.
    r = run(std::string(GLIMMERPATH_LEVELCHECK) + " " + SOURCE + "/assets/map.map --map-only");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("map: every invariant holds"), std::string::npos) << r.out;
}

TEST(ShippedLevels, CheckerReportsAnUnreadableMap) {
    scoped_workdir dir;
    command_result_t r = run(std::string(GLIMMERPATH_LEVELCHECK) + " missing.map --map-only");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot read the map missing.map"), std::string::npos) << r.out;
    // This file can be read but is too short, so it has to fail with a different message from the
    // missing one.
    write_file("short.map", std::string(1000, char(2)));
    r = run(std::string(GLIMMERPATH_LEVELCHECK) + " short.map");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("the map holds 1000 bytes, fewer than 32640"), std::string::npos)
        << r.out;
    // This run had no --map-only, so the test also makes sure that no solutions were written into
    // the work folder after the refusal.
    EXPECT_FALSE(file_exists("levels/solutions/full_run.txt"));
}

}  // namespace
