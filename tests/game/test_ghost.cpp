// The ghost of the best run in the game: drawn where the best run was at the
// same run time, behind the player, in its level only; G hides it; ghost.dat
// folded like the record; hostile files left alone with one warning.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/ghost.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/save.hpp"
#include "game/stats.hpp"
#include "session.hpp"

namespace {

namespace fs = std::filesystem;

struct GhostTest : ScreenTest {
    void SetUp() override {
        ScreenTest::SetUp();
        use_map(fixture_levels());
    }
};

bool is_ghost(const rec_event_t& e) { return e.kind == REC_TEXTURE && e.color.a == GHOST_ALPHA; }

// The sprite sheet's draws of a frame, in order.
std::vector<rec_event_t> sprite_draws(const session_t& s, uint32_t frame) {
    std::vector<rec_event_t> out;
    for (const rec_event_t& e : rec_find(REC_TEXTURE, frame))
        if (e.texture_id == s.sprites_id) out.push_back(e);
    return out;
}

// The first frame that shows the completion message, or -1.
long completion_frame() {
    for (const rec_event_t& e : rec.events)
        if (e.kind == REC_TEXT && e.text.find("GAME COMPLETE") != std::string::npos) return long(e.frame);
    return -1;
}

// Play Game, then walk right through every level of the fixture (about 1100
// frames) and on in the completion room, and save.
constexpr size_t ESCAPE_FRAME = 1300;
script_t walk_and_save() {
    script_t s = rec_idle(ESCAPE_FRAME + 3);
    press_key(s, KEY_ENTER, 0);
    hold_key(s, KEY_RIGHT, 1, ESCAPE_FRAME - 4);
    press_key(s, KEY_ESCAPE, ESCAPE_FRAME);
    return s;
}

ghost_run_t read_ghost_file() {
    std::string text;
    ghost_run_t run;
    std::string why;
    if (read_file(GHOST_PATH, &text))
        ghost_decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &run, &why);
    return run;
}

TEST_F(GhostTest, TheGhostIsTheBestRunReplayedAtTheSameRunTime) {
    // The best run: where its player was drawn in every frame.
    script_t best = walk_and_save();
    session_t a = run_session(best);
    ASSERT_EQ(screen, SCREEN_MENU) << "the run was saved";
    long finish = completion_frame();
    ASSERT_GT(finish, 900) << "the fixture's seven levels are walked through";
    ASSERT_LT(finish, long(ESCAPE_FRAME));
    std::vector<std::vector<rec_event_t>> by_frame(best.size());
    for (const rec_event_t& e : rec.events)
        if (e.kind == REC_TEXTURE && e.texture_id == a.sprites_id) by_frame[e.frame].push_back(e);
    std::vector<rec_event_t> player_at(best.size());
    for (uint32_t k = 0; k < ESCAPE_FRAME; ++k) {
        ASSERT_EQ(by_frame[k].size(), 1u) << "frame " << k << ": without a ghost only the player is drawn";
        player_at[k] = by_frame[k][0];
    }
    ghost_run_t stored = read_ghost_file();
    ASSERT_EQ(stored.frames.size(), ESCAPE_FRAME + 1) << "frames 0 to the saving frame";
    EXPECT_EQ(stored.deaths, 7u);
    // The recording seam's clock: frame k is k/60 s in whole microseconds after a whole second.
    EXPECT_EQ(stored.time_ms, int64_t(finish) * 1000000 / 60 / 1000);

    // A fresh program standing still at the start, G pressed at 60 and 90.
    reset_game_state();
    use_map(fixture_levels());
    script_t still = rec_idle(260);
    press_key(still, KEY_ENTER, 0);
    press_key(still, KEY_G, 60);
    press_key(still, KEY_G, 90);
    session_t b = run_session(still);
    struct seen {
        uint32_t frame;
        bool ghost;  // drawn, and where the best run's player was
    };
    for (seen c : {seen{1, true}, seen{30, true}, seen{59, true}, seen{60, false}, seen{89, false},
                   seen{90, true}, seen{140, true}, seen{230, false}}) {
        std::vector<rec_event_t> draws = sprite_draws(b, c.frame);
        ASSERT_FALSE(draws.empty());
        EXPECT_FALSE(is_ghost(draws.back())) << "frame " << c.frame << ": the player is drawn last";
        size_t ghosts = 0;
        for (const rec_event_t& e : draws) ghosts += is_ghost(e) ? 1 : 0;
        EXPECT_EQ(ghosts, c.ghost ? 1u : 0u) << "frame " << c.frame;
        if (!c.ghost || ghosts != 1) continue;
        const rec_event_t& g = draws[0];
        const rec_event_t& was = player_at[c.frame];
        // Positions are kept to 1/16 logical pixel: an eighth of a window pixel.
        EXPECT_NEAR(g.dst.x, was.dst.x, 0.125) << "frame " << c.frame;
        EXPECT_NEAR(g.dst.y, was.dst.y, 0.125) << "frame " << c.frame;
        EXPECT_EQ(g.dst.width, was.dst.width);
        EXPECT_EQ(cell_drawn(g), cell_drawn(was)) << "frame " << c.frame << ": the best run's sprite";
    }
    ASSERT_NE(stored.frames[230].level, 0) << "frame 230 of the best run is past level 0";
    ASSERT_EQ(stored.frames[140].level, 0);
}

TEST(GhostFrameAt, OnlyBeforeItsFinishAndInItsLevel) {
    ghost_run_t run;
    for (int32_t ms : {0, 16, 33, 50, 66, 66})
        run.frames.push_back(ghost_frame_t{ms, 1.0f / 60, 0, 0, u8(ms >= 50 ? 1 : 0), 7, 0});
    run.time_ms = 66;
    struct at_case {
        int64_t ms;
        uint level;
        long frame;
    };
    for (at_case c : {at_case{-1, 0, -1}, at_case{0, 0, 0}, at_case{15, 0, 0}, at_case{16, 0, 1},
                      at_case{49, 0, 2}, at_case{50, 0, -1}, at_case{50, 1, 3}, at_case{65, 1, 3},
                      at_case{66, 1, -1}, at_case{100000, 1, -1}})
        EXPECT_EQ(ghost_frame_at(run, c.ms, c.level), c.frame) << c.ms << " ms in level " << c.level;
    EXPECT_EQ(ghost_frame_at(ghost_run_t{}, 10, 0), -1);
}

// ---- ghost.dat ---------------------------------------------------------------

ghost_run_t stored_run(int32_t ms, uint deaths) {
    ghost_run_t run;
    run.start_y = SPAWN_Y;
    run.frames.push_back(ghost_frame_t{0, 1.0f / 60, 256, 1792, 0, 7, GHOST_IN_SELECT});
    run.frames.push_back(ghost_frame_t{ms, 1.0f / 60, 300, 1792, 7, 7, GHOST_IN_ESCAPE});
    run.time_ms = ms;
    run.deaths = deaths;
    return run;
}

void write_ghost(int32_t ms, uint deaths) {
    std::vector<unsigned char> b = ghost_encode(stored_run(ms, deaths));
    write_file(GHOST_PATH, std::string(b.begin(), b.end()));
}

// A run of the given time and deaths, kept from its first frame and saved
// as Escape on the completion message saves it.
void finish_run(int64_t ms, uint deaths, size_t frames = 3) {
    rec_begin(rec_idle(2));
    screen = SCREEN_GAME;
    begin_run();
    initial_time = time_of_day();
    for (size_t k = 0; k + 1 < frames; ++k) keep_ghost_frame(IDLE_1);
    level_no = 7;
    finished_game = 1;
    int64_t end_us = int64_t(initial_time.tv_sec) * 1000000 + initial_time.tv_usec + ms * 1000;
    now.tv_sec = end_us / 1000000;
    now.tv_usec = end_us % 1000000;
    diff = ms;
    p.deaths = deaths;
    save_ghost_run();
    save_run();
    level_no = 0;
    finished_game = 0;
    now.tv_sec = 0;
}

struct GhostFileTest : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override { reset_game_state(); }
};

TEST_F(GhostFileTest, ASlowerRunNeverReplacesAFasterGhost) {
    struct fold_case {
        const char* what;
        const char* save;    // save.dat before the program starts; null: none
        int32_t stored;      // ghost.dat's time before the program starts; 0: none
        int32_t meanwhile;   // ghost.dat written by another copy after start-up; 0: not
        int64_t run;         // the finished run's time
        int32_t kept;        // ghost.dat's time after the run; 0: none
        uint kept_deaths;    // and its deaths
    };
    const fold_case cases[] = {
        {"the first finished run", nullptr, 0, 0, 50000, 50000, 4},
        {"a faster run", "60000,60000,2,2", 60000, 0, 50000, 50000, 4},
        {"a slower run than the record", "40000,40000,2,2", 40000, 0, 50000, 40000, 1},
        {"a slower run than a ghost without a record", nullptr, 40000, 0, 50000, 40000, 1},
        {"an equal time keeps the stored ghost", nullptr, 50000, 0, 50000, 50000, 1},
        {"another copy saved a faster ghost meanwhile", "60000,60000,2,2", 60000, 40000, 50000, 40000, 1},
        {"another copy saved a slower ghost meanwhile", "60000,60000,2,2", 60000, 55000, 50000, 50000, 4},
        {"a record better than any ghost", "30000,30000,2,2", 0, 0, 50000, 0, 0},
    };
    for (const fold_case& c : cases) {
        SetUp();
        std::remove("save.dat");
        std::remove(GHOST_PATH);
        if (c.save) write_file("save.dat", c.save);
        if (c.stored) write_ghost(c.stored, 1);
        load_save();
        load_ghost();
        if (c.meanwhile) write_ghost(c.meanwhile, 1);
        finish_run(c.run, 4);
        ghost_run_t on_disk = read_ghost_file();
        EXPECT_EQ(on_disk.time_ms, c.kept) << c.what;
        EXPECT_EQ(on_disk.deaths, c.kept_deaths) << c.what;
        EXPECT_EQ(ghost_best.time_ms, c.kept) << c.what << ": the ghost raced next";
        for (const auto& e : fs::directory_iterator("."))
            EXPECT_NE(e.path().filename().string().rfind("ghost.dat.tmp", 0), 0u)
                << c.what << ": left behind " << e.path();
    }
}

TEST_F(GhostFileTest, AWipeRemovesTheGhostWithTheRecord) {
    finish_run(50000, 4);
    ASSERT_TRUE(fs::exists(GHOST_PATH));
    // The statistics screen's "select": the record and the ghost go.
    script_t s = rec_idle(2);
    press_key(s, KEY_ENTER, 0);
    rec_begin(s);
    update_stats(1.0f);
    EXPECT_FALSE(fs::exists(GHOST_PATH));
    EXPECT_FALSE(fs::exists("save.dat"));
    EXPECT_TRUE(ghost_best.frames.empty());
    // After the wipe any finished run is the best again.
    finish_run(70000, 9);
    EXPECT_EQ(read_ghost_file().time_ms, 70000);
}

// Another copy of the game holding the record's folder lock: the ghost waits
// with the record, frame by frame, and is written with it, under the lock.
TEST_F(GhostFileTest, TheGhostWaitsForAnotherCopysLockWithTheRecord) {
    write_ghost(60000, 1);
    int other = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    finish_run(50000, 4);
    ASSERT_TRUE(save_waiting());
    EXPECT_EQ(read_ghost_file().time_ms, 60000) << "written before its turn";
    for (int frame = 0; frame < 10; ++frame) save_next_frame();
    EXPECT_EQ(read_ghost_file().time_ms, 60000) << "written while the other copy holds the lock";
    // The other copy writes a faster ghost and lets go: that one stays.
    write_ghost(45000, 2);
    close(other);
    save_next_frame();
    EXPECT_FALSE(save_waiting());
    EXPECT_EQ(read_ghost_file().time_ms, 45000) << "the other copy's faster ghost";
    EXPECT_EQ(ghost_best.time_ms, 45000) << "and it is the one raced next";
    // With nobody holding the lock a faster run goes at once.
    finish_run(30000, 3);
    EXPECT_FALSE(save_waiting());
    EXPECT_EQ(read_ghost_file().time_ms, 30000);
}

TEST_F(GhostFileTest, RunsTheGameCannotReplayAreNotKept) {
    // A clock set back during the run.
    rec_begin(rec_idle(2));
    begin_run();
    initial_time = time_of_day();
    keep_ghost_frame(IDLE_1);
    initial_time.tv_sec += 10;
    keep_ghost_frame(IDLE_1);
    EXPECT_FALSE(ghost_keeping) << "a clock that went back";
    EXPECT_TRUE(ghost_kept.frames.empty());
    // A run past an hour of frames.
    finish_run(50000, 4, GHOST_MAX_FRAMES + 1);
    EXPECT_FALSE(fs::exists(GHOST_PATH)) << "a run past an hour";
    finish_run(50000, 4, GHOST_MAX_FRAMES);
    EXPECT_EQ(read_ghost_file().frames.size(), GHOST_MAX_FRAMES) << "an hour exactly is kept";
}

TEST_F(GhostFileTest, AHostileGhostFileIsIgnoredOnceAndLeftAsItIs) {
    std::vector<unsigned char> good = ghost_encode(stored_run(40000, 1));
    std::string good_text(good.begin(), good.end());
    struct hostile_case {
        const char* what;
        void (*make)(const std::string& good);
        const char* reason;
    };
    const hostile_case cases[] = {
        {"truncated", [](const std::string& g) { write_file(GHOST_PATH, g.substr(0, g.size() - 3)); },
         "cut short"},
        {"a wrong checksum",
         [](const std::string& g) {
             std::string b = g;
             b[45] = char(b[45] ^ 1);
             write_file(GHOST_PATH, b);
         },
         "its checksum does not match"},
        {"a header from the future",
         [](const std::string& g) {
             std::string b = g;
             b[8] = 9;
             write_file(GHOST_PATH, b);
         },
         "made by a newer game, version 9"},
        {"foreign", [](const std::string&) { write_file(GHOST_PATH, "83456,80000,3,2"); }, "not a run file"},
        {"huge",
         [](const std::string& g) {
             write_file(GHOST_PATH, g);
             ASSERT_EQ(truncate(GHOST_PATH, off_t(GHOST_MAX_FILE_BYTES) + 1), 0);
         },
         "larger than a run file can be"},
        {"a folder", [](const std::string&) { fs::create_directory(GHOST_PATH); }, "not a regular file"},
    };
    for (const hostile_case& c : cases) {
        SetUp();
        fs::remove_all(GHOST_PATH);
        c.make(good_text);
        struct stat before {};
        ASSERT_EQ(stat(GHOST_PATH, &before), 0);
        std::string before_text;
        read_file(GHOST_PATH, &before_text);
        testing::internal::CaptureStderr();
        load_ghost();
        load_ghost();
        finish_run(30000, 2);  // the best time, yet the file stays
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ghost_best.frames.empty()) << c.what;
        EXPECT_EQ(err, std::string("WARNING: GHOST: ghost.dat is ignored (") + c.reason +
                           "); it is left as it is\n")
            << c.what;
        struct stat after {};
        ASSERT_EQ(stat(GHOST_PATH, &after), 0) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.what;
        std::string after_text;
        read_file(GHOST_PATH, &after_text);
        EXPECT_EQ(after_text, before_text) << c.what;
    }
}

}  // namespace
