// The fault matrix, run as the whole program through the replay runner:
// each data file missing, the map unreadable or of any length, save.dat in
// every damaged form, and the window closed on every screen.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "random_play.hpp"
#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

struct Faults : testing::Test {
    scoped_workdir dir;
    void SetUp() override { copy_shipped_assets(); }

    // Runs the script and reads its trace; fails the test on a bad status.
    csv_t play(const std::string& script, int want_status = 0) {
        process_result r = run_replay_script(script);
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
        EXPECT_EQ(r.status, want_status) << r.out << r.err;
        last_out = r.out;
        last_rss_kb = r.max_rss_kb;
        csv_t trace;
        EXPECT_TRUE(read_csv("trace.csv", &trace));
        return trace;
    }
    std::string last_out;
    long last_rss_kb = 0;
};

// The game's state columns of a trace, every row, as one text.
std::string state_of(const csv_t& trace) {
    std::string all;
    for (const auto& row : trace.rows) {
        for (const auto& cell : row) all += cell + ",";
        all += "\n";
    }
    return all;
}

// ---- Each data file missing in turn ---------------------------------------

struct missing_case {
    const char* file;
    const char* lines;  // what standard output holds besides the map size
};
void PrintTo(const missing_case& c, std::ostream* os) { *os << c.file; }

class MissingDataFile : public Faults, public testing::WithParamInterface<missing_case> {};

TEST_P(MissingDataFile, TheGamePlaysOnWithOnlyTheSheetsReportingThemselves) {
    csv_t whole = play(TOUR_SCRIPT);
    ASSERT_EQ(last_out, "Map size: 32640\n");
    ASSERT_EQ(std::remove((std::string("assets/") + GetParam().file).c_str()), 0);
    csv_t without = play(TOUR_SCRIPT);
    // The sheets load before the map.
    EXPECT_EQ(last_out, std::string(GetParam().lines) + "Map size: 32640\n");
    ASSERT_EQ(without.rows.size(), whole.rows.size());
    // Pictures, text and sounds do not steer the game: every frame's state,
    // sounds started included, is the same as with the file in place.
    EXPECT_EQ(state_of(without), state_of(whole));
    EXPECT_FALSE(file_exists("save.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    EachInTurn, MissingDataFile,
    testing::Values(missing_case{"tiles.png", "[ERROR] Couldn't load tiles!\n"},
                    missing_case{"sprites.png", "[ERROR] Couldn't load sprites!\n"},
                    missing_case{"kongtext.ttf", ""}, missing_case{"icon.png", ""},
                    missing_case{"death.ogg", ""}, missing_case{"next.ogg", ""},
                    missing_case{"pickup.ogg", ""}, missing_case{"select.ogg", ""}),
    [](const testing::TestParamInfo<missing_case>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.')) + "_" + name.substr(name.find('.') + 1);
    });

TEST_F(Faults, BothSheetsMissingGiveBothLinesInOrder) {
    std::remove("assets/tiles.png");
    std::remove("assets/sprites.png");
    play(TOUR_SCRIPT);
    EXPECT_EQ(last_out,
              "[ERROR] Couldn't load sprites!\n[ERROR] Couldn't load tiles!\nMap size: 32640\n");
}

// ---- The map unreadable -----------------------------------------------------

struct unreadable_map_case {
    const char* name;
    void (*make)();
    const char* panic;
};
void PrintTo(const unreadable_map_case& c, std::ostream* os) { *os << c.name; }

class UnreadableMap : public Faults, public testing::WithParamInterface<unreadable_map_case> {};

TEST_P(UnreadableMap, PanicsWithStatusOneBeforeAnyFrame) {
    ASSERT_EQ(std::remove("assets/map.map"), 0);
    GetParam().make();
    process_options o;
    o.timeout_s = 300;  // ends only a hung case: a map that blocks the reader must not hang the game
    process_result r = run_replay_script("10\n", true, o);
    EXPECT_FALSE(r.timed_out) << "the game hung opening the map";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(std::string("[PANIC] ") + GetParam().panic + "\n"), std::string::npos)
        << r.out;
    csv_t trace;
    ASSERT_TRUE(read_csv("trace.csv", &trace));
    EXPECT_TRUE(trace.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableMap,
    testing::Values(
        unreadable_map_case{"Directory", [] { ASSERT_EQ(mkdir("assets/map.map", 0755), 0); },
                            "Cannot read map file!"},
        // A pipe nobody writes to: opening it for reading would wait forever.
        unreadable_map_case{"PipeWithoutWriter",
                            [] { ASSERT_EQ(mkfifo("assets/map.map", 0644), 0); },
                            "Cannot read map file!"},
        unreadable_map_case{"DanglingLink",
                            [] { ASSERT_EQ(symlink("nowhere.map", "assets/map.map"), 0); },
                            "Cannot open map file!"}),
    [](const testing::TestParamInfo<unreadable_map_case>& info) { return info.param.name; });

TEST_F(Faults, MapWithoutReadPermissionPanics) {
    if (!permissions_can_bind()) GTEST_SKIP() << "file permissions cannot be made to hold here";
    ASSERT_EQ(chmod("assets/map.map", 0), 0);
    process_options o;
    o.permissions_bind_root = true;
    process_result r = run_replay_script("10\n", true, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Cannot open map file!\n");
}

// ---- The map of any length ----------------------------------------------------

// Shipped bytes for the first 32,640, then a pattern that holds coins, exits
// and traps, which must never show; past 1 MiB the file goes on sparse.
void write_map_of_length(const std::string& shipped, std::size_t length) {
    constexpr std::size_t WRITTEN = 1 << 20;
    std::string bytes = shipped.substr(0, std::min(length, shipped.size()));
    for (std::size_t i = bytes.size(); i < std::min(length, WRITTEN); ++i)
        bytes += char((i * 37 + 11) % 256);
    write_file("assets/map.map", bytes);
    if (length > WRITTEN) {
        ASSERT_EQ(truncate("assets/map.map", off_t(length)), 0);
    }
}

// Plays from the menu through every level window a run can reach by walking
// and falling, with pauses, restarts and the statistics screen.
const char* const MAP_TOUR =
    "1 ENTER\n90 RIGHT\n30 RIGHT SPACE\n90 LEFT\n30 LEFT SPACE\n200 RIGHT\n1 ESCAPE\n2\n"
    "1 DOWN\n1\n1 ENTER\n120 RIGHT SPACE\n1 ESCAPE\n2\n1 DOWN\n1\n1 DOWN\n1\n1 ENTER\n2\n"
    "1 DOWN\n1\n1 ENTER\n3\n1 ESCAPE\n2\n1 UP\n1\n1 ENTER\n300 RIGHT\n";

class MapLength : public Faults, public testing::WithParamInterface<std::size_t> {};

TEST_P(MapLength, LoadsAndPlaysWithoutReadingPastIt) {
    std::string shipped = file_text("assets/map.map");
    ASSERT_EQ(shipped.size(), 32640u);
    write_file("save.dat", "83456,80000,3,2");
    csv_t exact = play(MAP_TOUR);
    long exact_rss_kb = last_rss_kb;
    write_map_of_length(shipped, GetParam());
    write_file("save.dat", "83456,80000,3,2");
    csv_t trace = play(MAP_TOUR);
    EXPECT_EQ(last_out, "Map size: " + std::to_string(GetParam()) + "\n");
    // At most the first 16 MiB are loaded, whatever the file's length.
    std::printf("map of %zu bytes: peak %ld KiB (%ld KiB with the shipped map)\n", GetParam(),
                last_rss_kb, exact_rss_kb);
    EXPECT_LT(last_rss_kb, exact_rss_kb + 20 * 1024);
    ASSERT_EQ(trace.rows.size(), script_frames(MAP_TOUR));
    EXPECT_EQ(trace.at(trace.rows.size() - 1, "running"), "1");
    // Bytes past the 136 rows the game uses are loaded and never read.
    if (GetParam() >= 32640) {
        EXPECT_EQ(state_of(trace), state_of(exact));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MapLength,
                         testing::Values(0, 1, 239, 240, 241, 7199, 7200, 16319, 32639, 32640,
                                         32641, 40000, 1 << 20, 16 << 20, (16 << 20) + 1,
                                         std::size_t(1) << 30),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "Bytes" + std::to_string(info.param);
                         });

// ---- save.dat in every form --------------------------------------------------

struct save_case {
    const char* name;
    void (*make)();       // puts save.dat (or what stands in its place) there
    bool scores_opens;    // "Scores" finds a file to open
    // diff, best_time, deaths, least_deaths at the first frame; nullptr: not
    // pinned down (a number no field can hold)
    const char* record[4];
};
void PrintTo(const save_case& c, std::ostream* os) { *os << c.name; }

class SaveFile : public Faults, public testing::WithParamInterface<save_case> {};

TEST_P(SaveFile, LoadsAsFarAsItReadsAndOpensScoresOnlyWhenThere) {
    GetParam().make();
    process_options o;
    o.timeout_s = 300;
    o.permissions_bind_root = true;
    // Frame 3 chooses "Scores"; frame 7 goes back to the menu.
    process_result r = run_replay_script("1\n1 DOWN\n1\n1 ENTER\n3\n1 ESCAPE\n4\n", true, o);
    ASSERT_FALSE(r.timed_out) << "the game hung reading save.dat";
    EXPECT_EQ(r.status, 0) << r.err;
    csv_t t;
    ASSERT_TRUE(read_csv("trace.csv", &t));
    ASSERT_EQ(t.rows.size(), 12u);
    const char* columns[4] = {"diff", "best_time", "deaths", "least_deaths"};
    for (int i = 0; i < 4; ++i) {
        if (GetParam().record[i]) {
            EXPECT_EQ(t.at(0, columns[i]), GetParam().record[i]) << columns[i];
        }
    }
    EXPECT_EQ(t.at(3, "screen"), GetParam().scores_opens ? "2" : "0");
    EXPECT_EQ(t.at(7, "screen"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SaveFile,
    testing::Values(
        save_case{"Missing", [] {}, false, {"0", "0", "0", "-1"}},
        save_case{"Empty", [] { write_file("save.dat", ""); }, true, {"0", "0", "0", "-1"}},
        save_case{"Whole", [] { write_file("save.dat", "83456,80000,3,2"); }, true,
                  {"83456", "80000", "3", "2"}},
        save_case{"TimeOnly", [] { write_file("save.dat", "1500"); }, true,
                  {"1500", "0", "0", "-1"}},
        save_case{"CutAfterAComma", [] { write_file("save.dat", "83456,80000,"); }, true,
                  {"83456", "80000", "0", "-1"}},
        save_case{"Garbled", [] { write_file("save.dat", "12,abc,3,4"); }, true,
                  {"12", "0", "0", "-1"}},
        save_case{"Binary", [] { write_file("save.dat", std::string("\0\xff\x80,1", 5)); }, true,
                  {"0", "0", "0", "-1"}},
        save_case{"Negative", [] { write_file("save.dat", "-5,-7,-1,-3"); }, true,
                  {"-5", "-7", "4294967295", "-3"}},
        save_case{"Extremes",
                  [] {
                      write_file("save.dat",
                                 "9223372036854775807,-9223372036854775808,2147483647,-2147483648");
                  },
                  true, {"9223372036854775807", "-9223372036854775808", "2147483647", "-2147483648"}},
        save_case{"NumbersTooLong",
                  [] { write_file("save.dat", "99999999999999999999999,1,2,3"); }, true,
                  {nullptr, "1", "2", "3"}},
        save_case{"Megabytes",
                  [] { write_file("save.dat", "7,8,9,10" + std::string(4 << 20, '9')); }, true,
                  {"7", "8", "9", nullptr}},
        // fopen can open a folder for reading; nothing can be read from it.
        save_case{"Directory", [] { ASSERT_EQ(mkdir("save.dat", 0755), 0); }, true,
                  {"0", "0", "0", "-1"}},
        // A pipe nobody writes to reads as empty rather than waiting forever.
        save_case{"PipeWithoutWriter", [] { ASSERT_EQ(mkfifo("save.dat", 0644), 0); }, true,
                  {"0", "0", "0", "-1"}}),
    [](const testing::TestParamInfo<save_case>& info) { return info.param.name; });

TEST_F(Faults, ASaveFileOfManyMegabytesIsScannedInLittleMemory) {
    // A record, then a number of 64 million digits: the scan keeps no more
    // of it than a small buffer.
    const char* script = "1\n1 DOWN\n1\n1 ENTER\n3\n";
    write_file("save.dat", "7,8,9,10");
    csv_t small = play(script);
    long small_rss_kb = last_rss_kb;
    // Written a piece at a time: a child forked from this process counts
    // what this process holds (and AddressSanitizer holds freed memory).
    std::FILE* f = std::fopen("save.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("7,8,9,", f);
    const std::string digits(1 << 20, '9');
    for (int mib = 0; mib < 64; ++mib)
        ASSERT_EQ(std::fwrite(digits.data(), 1, digits.size(), f), digits.size());
    ASSERT_EQ(std::fclose(f), 0);
    csv_t large = play(script);
    std::printf("save.dat of 64 MiB: peak %ld KiB (%ld KiB with a short one)\n", last_rss_kb,
                small_rss_kb);
    EXPECT_LT(last_rss_kb, small_rss_kb + 8 * 1024);
    EXPECT_EQ(large.at(0, "diff"), "7");
    EXPECT_EQ(large.at(0, "deaths"), "9");
    EXPECT_EQ(large.at(0, "least_deaths"), "-1") << "the long number converts as glibc clamps it";
    EXPECT_EQ(large.at(3, "screen"), "2");
}

TEST_F(Faults, UnreadableSaveFileIsLikeNoneAndStaysAsItWas) {
    if (!permissions_can_bind()) GTEST_SKIP() << "file permissions cannot be made to hold here";
    write_file("save.dat", "83456,80000,3,2");
    ASSERT_EQ(chmod("save.dat", 0), 0);
    process_options o;
    o.permissions_bind_root = true;
    process_result r = run_replay_script("1\n1 DOWN\n1\n1 ENTER\n3\n", true, o);
    EXPECT_EQ(r.status, 0);
    csv_t t;
    ASSERT_TRUE(read_csv("trace.csv", &t));
    ASSERT_EQ(t.rows.size(), 7u);
    EXPECT_EQ(t.at(0, "least_deaths"), "-1");
    EXPECT_EQ(t.at(3, "screen"), "0") << "Scores needs a file it can open";
    chmod("save.dat", 0644);
    EXPECT_EQ(file_text("save.dat"), "83456,80000,3,2");
}

// ---- Long frames ----------------------------------------------------------------

TEST_F(Faults, AJumpInFramesOfTwoSecondsPlaysAsFramesOfDtThree) {
    // Every frame lasts 2 s (dt 120), as on a machine that has all but
    // stopped: each counts as dt 3, so the game runs slowly, never wildly.
    process_options o;
    o.argv = {"--dt", "120"};
    process_result r = run_replay_script("1 ENTER\n1\n1 SPACE\n40\n", true, o);
    ASSERT_EQ(r.status, 0) << r.err;
    csv_t t;
    ASSERT_TRUE(read_csv("trace.csv", &t));
    ASSERT_EQ(t.rows.size(), 43u);
    EXPECT_EQ(t.at(1, "y"), "112");
    EXPECT_EQ(t.at(2, "y"), "101.5") << "the jump frame rises three steps' worth";
    for (std::size_t f = 0; f < t.rows.size(); ++f) {
        EXPECT_EQ(t.at(f, "x"), "16") << f;
        EXPECT_EQ(t.at(f, "deaths"), "0") << f;
        EXPECT_EQ(t.at(f, "shake"), "0") << f;
        if (f >= 2) {
            EXPECT_EQ(t.at(f, "sounds"), "") << f << ": never out of the window";
        }
    }
    // It comes down at the start and stays there, on the floor's top.
    for (std::size_t f = 35; f < t.rows.size(); ++f) {
        double y = std::stod(t.at(f, "y"));
        EXPECT_GE(y, 112.0) << f;
        EXPECT_LT(y, 113.0) << f;
        EXPECT_EQ(t.at(f, "grounded"), "1") << f;
        EXPECT_EQ(t.at(f, "y"), t.at(34, "y")) << f;
    }
}

// ---- The window closed on every screen --------------------------------------

struct close_case {
    const char* name;
    const char* before;  // the script up to the frame that closes
    const char* screen;  // what that frame shows
    const char* paused;
};
void PrintTo(const close_case& c, std::ostream* os) { *os << c.name; }

class CloseOn : public Faults, public testing::WithParamInterface<close_case> {};

void expect_closed_cleanly(const std::string& before, const char* screen, const char* paused) {
    const std::string record = "83456,80000,3,2";
    write_file("save.dat", record);
    std::string mtime = file_mtime("save.dat");
    // A ghost an earlier run left stays as it was, like the record.
    bool had_ghost = fs::exists("ghost.dat");
    std::string ghost_mtime = had_ghost ? file_mtime("ghost.dat") : "";
    process_result r = run_replay_script(before + "1 CLOSE\n30 RIGHT\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    csv_t t;
    ASSERT_TRUE(read_csv("trace.csv", &t));
    std::uint64_t frames = script_frames(before) + 1;
    ASSERT_EQ(t.rows.size(), frames) << "the closing frame is the last";
    EXPECT_EQ(t.at(frames - 1, "screen"), screen);
    EXPECT_EQ(t.at(frames - 1, "paused"), paused);
    EXPECT_EQ(t.at(frames - 1, "running"), "0");
    EXPECT_EQ(file_text("save.dat"), record);
    EXPECT_EQ(file_mtime("save.dat"), mtime) << "save.dat was written";
    if (had_ghost) {
        EXPECT_EQ(file_mtime("ghost.dat"), ghost_mtime) << "ghost.dat was written";
    }
    for (const auto& e : fs::directory_iterator(".")) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "assets" || name == "save.dat" || name == "script.txt" ||
                    name == "trace.csv" || (had_ghost && name == "ghost.dat"))
            << "left behind: " << name;
    }
}

TEST_P(CloseOn, EndsWithStatusZeroAfterThatFrameAndLeavesTheRecord) {
    expect_closed_cleanly(GetParam().before, GetParam().screen, GetParam().paused);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CloseOn,
    testing::Values(close_case{"MenuFirstFrame", "", "0", "0"},
                    close_case{"Menu", "3\n1 DOWN\n2\n", "0", "0"},
                    close_case{"Game", "1 ENTER\n40 RIGHT\n", "1", "0"},
                    close_case{"Pause", "1 ENTER\n10 RIGHT\n1 ESCAPE\n3\n", "1", "1"},
                    close_case{"PauseOnRestart", "1 ENTER\n1\n1 ESCAPE\n1\n1 DOWN\n1\n", "1", "1"},
                    close_case{"Stats", "1 DOWN\n1\n1 ENTER\n5\n", "2", "0"},
                    close_case{"BackOnTheMenuAfterAPause",
                               "1 ENTER\n1\n1 ESCAPE\n1\n1 DOWN\n1\n1 DOWN\n1\n1 ENTER\n2\n", "0",
                               "0"}),
    [](const testing::TestParamInfo<close_case>& info) { return info.param.name; });

TEST_F(Faults, CloseOnTheCompletionMessageSavesNothing) {
    std::string solution = shipped_solution();
    if (solution.empty()) GTEST_SKIP() << "no levels/solutions/full_run.txt yet";
    csv_t whole = play(solution);
    std::size_t finish = 0;
    while (finish < whole.rows.size() && whole.at(finish, "finished_game") != "1") ++finish;
    ASSERT_LT(finish, whole.rows.size()) << "the solution never finishes the game";
    // Close two frames into the completion message.
    expect_closed_cleanly(script_first_frames(solution, finish + 2), "1", "0");
}

}  // namespace
