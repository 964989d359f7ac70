// Golden pictures of each screen, drawn by the real drawing code from the
// shipped assets and compared pixel for pixel with tests/replay/golden/.
// GLIMMERPATH_UPDATE_GOLDEN=1 (tools/replay/update_golden.sh) stores the
// pictures drawn instead, after an intended change to the art or the screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "replay_harness.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

bool updating() {
    const char* v = std::getenv("GLIMMERPATH_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

std::string golden_path(const std::string& name) {
    return std::string(GLIMMERPATH_REPLAY_TESTS_DIR) + "/golden/" + name + ".png";
}

// Unequal pixels in bright red over a dim grey copy of the expected picture.
image_t diff_image(const image_t& expected, const image_t& actual, long* differing) {
    image_t diff = expected;
    *differing = 0;
    for (std::size_t i = 0; i + 3 < diff.rgba.size(); i += 4) {
        bool same = std::equal(&expected.rgba[i], &expected.rgba[i] + 4, &actual.rgba[i]);
        unsigned char grey = (unsigned char)((expected.rgba[i] + expected.rgba[i + 1] + expected.rgba[i + 2]) / 12);
        unsigned char px[4] = {grey, grey, grey, 255};
        if (!same) {
            ++*differing;
            px[0] = 255;
            px[1] = px[2] = 0;
        }
        std::copy(px, px + 4, &diff.rgba[i]);
    }
    return diff;
}

// Compares the picture the runner wrote at `actual_path` with the stored one.
void expect_golden(const std::string& actual_path, const std::string& name) {
    image_t actual;
    ASSERT_TRUE(load_png(actual_path, &actual)) << "the runner wrote no picture " << actual_path;
    ASSERT_EQ(actual.width, 960);
    ASSERT_EQ(actual.height, 544);
    const std::string golden = golden_path(name);
    if (updating()) {
        fs::create_directories(fs::path(golden).parent_path());
        fs::copy_file(actual_path, golden, fs::copy_options::overwrite_existing);
        std::printf("updated %s\n", golden.c_str());
        return;
    }
    image_t expected;
    ASSERT_TRUE(load_png(golden, &expected))
        << "no golden picture " << golden << "; tools/replay/update_golden.sh makes it";

    long differing = 0;
    bool same_size = expected.width == actual.width && expected.height == actual.height;
    if (same_size && expected.rgba == actual.rgba) return;

    fs::path out = GLIMMERPATH_REPLAY_OUTPUT_DIR;
    fs::create_directories(out);
    const std::string actual_copy = (out / (name + ".actual.png")).string();
    fs::copy_file(actual_path, actual_copy, fs::copy_options::overwrite_existing);
    std::string diff_note = "pictures of different sizes, no diff";
    if (same_size) {
        const std::string diff_path = (out / (name + ".diff.png")).string();
        save_png(diff_path, diff_image(expected, actual, &differing));
        diff_note = std::to_string(differing) + " pixels differ, marked red in " + diff_path;
    }
    ADD_FAILURE() << name << " differs from " << golden << ": " << diff_note
                  << "; the picture drawn is " << actual_copy;
}

struct GoldenPictures : testing::Test {
    scoped_workdir dir;
    void SetUp() override { copy_shipped_assets(); }

    // Runs a script with shots of the given frames, named shot_K.png.
    void shoot(const std::string& script, const std::vector<long long>& frames,
               const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = extra;
        for (long long k : frames) {
            args.push_back("--shot");
            args.push_back(std::to_string(k) + ":" + shot_name(k));
        }
        replay_result_t r = run_script(script, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static std::string shot_name(long long k) { return "shot_" + std::to_string(k) + ".png"; }
};

TEST_F(GoldenPictures, MainMenu) {
    shoot("3\n", {0});
    expect_golden(shot_name(0), "menu");
}

TEST_F(GoldenPictures, FirstLevelAtTheStart) {
    // Frame 0 chooses Play Game; frame 1 is the first game update, with the
    // player put at the start of level 0.
    shoot("1 ENTER\n3\n", {1});
    expect_golden(shot_name(1), "level0_start");
}

TEST_F(GoldenPictures, PauseOverlay) {
    // Paused in frame 41, "Restart" highlighted in frame 43, the clock at
    // frame 45's time: 0:0.750.
    shoot("1 ENTER\n40\n1 P\n1\n1 DOWN\n3\n", {45});
    expect_golden(shot_name(45), "pause");
}

TEST_F(GoldenPictures, StatisticsScreen) {
    write_file("save.dat", "83456,80000,3,2");
    shoot("1 DOWN\n1\n1 ENTER\n3\n", {3});
    expect_golden(shot_name(3), "statistics");
}

TEST_F(GoldenPictures, ShakeAndCompletionMessage) {
    std::string full_run = shipped_full_run();
    if (full_run.empty())
        GTEST_SKIP() << "levels/solutions/full_run.txt is not there yet (the level checker writes it)";
    replay_result_t r = run_script(full_run);
    ASSERT_EQ(r.status, 0) << r.err;
    trace_t t;
    ASSERT_TRUE(read_trace("trace.csv", &t));
    long long level_change = trace_find(t, "deaths", "1");
    long long finish = trace_find(t, "finished_game", "1");
    ASSERT_GE(level_change, 0);
    ASSERT_GT(finish, level_change);
    // The first frame of level 1 is shaken; seed 18 moves the map 3 pixels
    // right and down there, baring the shake bars along the top and left.
    // The completion room rests once its own shake is over, with the message
    // standing.
    const long long resting = finish + 12;
    shoot(script_first_frames(full_run, std::uint64_t(finish) + 1) + "20\n", {level_change, resting},
          {"--seed", "18"});
    ASSERT_TRUE(read_trace("trace.csv", &t));
    EXPECT_EQ(trace_cell(t, std::size_t(level_change), "soff_x"), "3");
    EXPECT_EQ(trace_cell(t, std::size_t(level_change), "soff_y"), "3");
    EXPECT_EQ(trace_cell(t, std::size_t(resting), "shake"), "0");
    expect_golden(shot_name(level_change), "shake");
    expect_golden(shot_name(resting), "completion");
}

}  // namespace

TEST_F(GoldenPictures, TheGhostOfTheBestRunBehindThePlayer) {
    std::string full_run = shipped_full_run();
    if (full_run.empty())
        GTEST_SKIP() << "levels/solutions/full_run.txt is not there yet (the level checker writes it)";
    // The full run leaves its ghost; a second program run stands at the
    // start while the ghost runs on through level 0, two seconds in.
    replay_result_t r = run_script(full_run);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(file_exists("ghost.dat"));
    shoot("1 ENTER\n130\n", {120});
    expect_golden(shot_name(120), "ghost");
}
