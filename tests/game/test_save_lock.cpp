// Copies of the game sharing one record: the lock on the record's folder
// (its flock, or a lock file where flock is refused), a save that finds it
// held and tries again frame by frame for about a second, and the record a
// save writes, made of the stored record and this program's runs only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "file/file.hpp"
#include "game/save.hpp"
#include "game/state.hpp"
#include "testdir.hpp"

namespace {

int refuse_flock(int, int) {
    errno = ENOLCK;
    return -1;
}

struct SaveLock : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override {
        file_lock_flock = ::flock;
        reset_game_state();
    }
};

std::set<std::string> entries_here() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.insert(e.path().filename().string());
    return names;
}

std::string save_file() {
    std::string s;
    return read_file("save.dat", &s) ? s : std::string("<missing>");
}

std::string host() {
    std::array<char, 256> name{};
    gethostname(name.data(), name.size() - 1);
    return name.data();
}

// The pid of a program that has ended.
pid_t a_gone_pid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(SaveLock, OneHolderAtATimeWithOrWithoutFlock) {
    struct lock_case {
        const char* what;
        bool refuse;            // flock fails everywhere, as on a mount without locks
        std::string left;       // a lock file already there ("" for none)
        file_lock_state_t first;
    };
    const lock_case cases[] = {
        {"the folder's flock", false, "", FILE_LOCK_HELD},
        {"a lock file where flock is refused", true, "", FILE_LOCK_HELD},
        {"a lock file left by a program that is gone", true,
         std::to_string(a_gone_pid()) + " " + host() + "\n", FILE_LOCK_HELD},
        {"a lock file of a program still running", true,
         std::to_string(getppid()) + " " + host() + "\n", FILE_LOCK_BUSY},
        {"a lock file from another machine", true, "1 elsewhere.example\n", FILE_LOCK_BUSY},
        {"a lock file being written by its maker", true, "\x01", FILE_LOCK_BUSY},
        // The folder's flock is the lock there; a stray lock file neither blocks nor goes.
        {"a lock file left where flock works", false, "1 " + host() + "\n", FILE_LOCK_HELD},
    };
    for (const lock_case& c : cases) {
        file_lock_flock = c.refuse ? refuse_flock : ::flock;
        if (!c.left.empty()) write_file(FILE_LOCK_NAME, c.left == "\x01" ? "" : c.left);
        file_lock_t first, second;
        ASSERT_EQ(file_lock_try(".", &first), c.first) << c.what;
        if (c.first == FILE_LOCK_HELD) {
            EXPECT_EQ(file_lock_try(".", &second), FILE_LOCK_BUSY) << c.what << ": a second holder";
            file_lock_release(&first);
            std::set<std::string> stays;
            if (!c.refuse && !c.left.empty()) stays.insert(FILE_LOCK_NAME);
            EXPECT_EQ(entries_here(), stays) << c.what << ": nothing of the lock stays";
            EXPECT_EQ(file_lock_try(".", &second), FILE_LOCK_HELD) << c.what << ": free again";
            file_lock_release(&second);
        }
        std::remove(FILE_LOCK_NAME);
    }
}

TEST_F(SaveLock, ASecondFileIsWrittenUnderTheLockTheFirstHolds) {
    write_file("save.dat", "1,1,1,1");
    file_update_t record, ghost;
    ASSERT_TRUE(file_update_begin("save.dat", &record));
    ASSERT_EQ(record.lock_state, FILE_LOCK_HELD);
    ASSERT_TRUE(file_update_begin_held("ghost.dat", &ghost));
    file_in_t f;
    EXPECT_FALSE(file_update_open(&ghost, &f)) << "no ghost.dat yet";
    ASSERT_EQ(file_update_commit(&ghost, "ghost", 5), FILE_COMMIT_DONE);
    file_lock_t other;
    EXPECT_EQ(file_lock_try(".", &other), FILE_LOCK_BUSY) << "the first update still holds the lock";
    ASSERT_TRUE(file_update_open(&record, &f));
    file_close(&f);
    ASSERT_EQ(file_update_commit(&record, "2,2,2,2", 7), FILE_COMMIT_DONE);
    EXPECT_EQ(file_lock_try(".", &other), FILE_LOCK_HELD) << "let go with the first update";
    file_lock_release(&other);
    EXPECT_EQ(save_file(), "2,2,2,2");
    std::string g;
    ASSERT_TRUE(read_file("ghost.dat", &g));
    EXPECT_EQ(g, "ghost");
}

TEST_F(SaveLock, ACommitFindsAFileReplacedOrRemovedSinceItWasRead) {
    struct change_case {
        const char* what;
        const char* at_read;  // nullptr: no file when read
        void (*meanwhile)();
    };
    const change_case cases[] = {
        {"replaced", "1,1,1,1", [] { write_file("other", "2,2,2,2"); std::rename("other", "save.dat"); }},
        {"removed", "1,1,1,1", [] { std::remove("save.dat"); }},
        {"made", nullptr, [] { write_file("save.dat", "3,3,3,3"); }},
    };
    for (const change_case& c : cases) {
        if (c.at_read) write_file("save.dat", c.at_read);
        file_update_t u;
        ASSERT_TRUE(file_update_begin("save.dat", &u));
        file_in_t f;
        if (file_update_open(&u, &f)) file_close(&f);
        c.meanwhile();
        std::string before = save_file();
        EXPECT_EQ(file_update_commit(&u, "9,9,9,9", 7), FILE_COMMIT_CHANGED) << c.what;
        EXPECT_EQ(save_file(), before) << c.what << ": nothing written over it";
        // Read again, the same commit goes through.
        if (file_update_open(&u, &f)) file_close(&f);
        EXPECT_EQ(file_update_commit(&u, "9,9,9,9", 7), FILE_COMMIT_DONE) << c.what;
        EXPECT_EQ(save_file(), "9,9,9,9") << c.what;
        EXPECT_EQ(entries_here(), std::set<std::string>{"save.dat"}) << c.what;
        std::remove("save.dat");
    }
}

// Holds the folder's lock as another copy of the game would, through a
// description of its own (flock locks belong to those, even in one process).
struct other_copy_t {
    int fd = -1;
    void hold() {
        fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    void let_go() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~other_copy_t() { let_go(); }
};

constexpr const char* STORED = "50000,40000,3,2";
constexpr const char* SAVED = "45000,40000,1,1";  // a run of 45000 ms and 1 death folded in

TEST_F(SaveLock, ASaveWaitsFrameByFrameForAboutASecondThenGoesAhead) {
    struct wait_case {
        const char* what;
        int let_go_after;  // frames after the save; -1: never
        bool closes_at_10; // the window closes 10 frames after the save
        int written_in;    // the frame after the save that writes the record
        bool warned;
    };
    const wait_case cases[] = {
        {"let go at once", 0, false, 1, false},
        {"let go after 30 frames", 30, false, 31, false},
        {"let go after 59 frames", 59, false, 60, false},
        {"held for good", -1, false, FILE_LOCK_WAIT_FRAMES, true},
        {"held, and the window closed", -1, true, 10, true},
    };
    for (const wait_case& c : cases) {
        write_file("save.dat", STORED);
        ASSERT_TRUE(load_save());
        other_copy_t other;
        other.hold();
        testing::internal::CaptureStderr();
        diff = 45000;
        p.deaths = 1;
        save_run();
        int written_in = 0;
        for (int frame = 1; frame <= 2 * FILE_LOCK_WAIT_FRAMES && written_in == 0; ++frame) {
            ASSERT_TRUE(save_waiting()) << c.what << ", frame " << frame;
            ASSERT_EQ(save_file(), STORED) << c.what << ": written before its turn";
            if (frame - 1 == c.let_go_after) other.let_go();
            if (c.closes_at_10 && frame == 10)
                save_finish();
            else
                save_next_frame();
            if (!save_waiting()) written_in = frame;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written_in, c.written_in) << c.what;
        EXPECT_EQ(save_file(), SAVED) << c.what;
        EXPECT_EQ(err.find("WARNING: SAVE: Another copy of the game is holding save.dat; "
                           "saving without waiting longer") != std::string::npos,
                  c.warned)
            << c.what << ": " << err;
        EXPECT_EQ(diff, 45000) << c.what << ": the run's own values stay";
        EXPECT_EQ(p.deaths, 1u) << c.what;
        other.let_go();
        reset_game_state();
    }
}

TEST_F(SaveLock, AWipeWaitsForTheLockAsASaveDoes) {
    struct wipe_case {
        const char* what;
        int let_go_after;   // frames after the wipe; -1: never
        bool closes_at_10;  // the window closes 10 frames after the wipe
        int removed_in;     // the frame after the wipe that removes the file
        bool warned;
    };
    const wipe_case cases[] = {
        {"let go after 20 frames", 20, false, 21, false},
        {"held for good", -1, false, FILE_LOCK_WAIT_FRAMES, true},
        {"held, and the window closed", -1, true, 10, true},
    };
    for (const wipe_case& c : cases) {
        write_file("save.dat", STORED);
        ASSERT_TRUE(load_save());
        other_copy_t other;
        other.hold();
        testing::internal::CaptureStderr();
        reset_save();
        EXPECT_EQ(best_time, 0) << c.what << ": the screen shows the wipe at once";
        EXPECT_EQ(least_deaths, -1) << c.what;
        EXPECT_FALSE(load_save()) << c.what << ": Scores finds no record while the wipe waits";
        int removed_in = 0;
        for (int frame = 1; frame <= 2 * FILE_LOCK_WAIT_FRAMES && removed_in == 0; ++frame) {
            ASSERT_TRUE(save_waiting()) << c.what << ", frame " << frame;
            ASSERT_EQ(save_file(), STORED) << c.what << ": removed before its turn";
            if (frame - 1 == c.let_go_after) other.let_go();
            if (c.closes_at_10 && frame == 10)
                save_finish();
            else
                save_next_frame();
            if (!save_waiting()) removed_in = frame;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(removed_in, c.removed_in) << c.what;
        EXPECT_FALSE(file_exists("save.dat")) << c.what;
        EXPECT_EQ(err.find("WARNING: SAVE: Another copy of the game is holding save.dat; "
                           "wiping it without waiting longer") != std::string::npos,
                  c.warned)
            << c.what << ": " << err;
        other.let_go();
        reset_game_state();
    }
}

TEST_F(SaveLock, ScoresWhileASaveWaitsShowsTheRunAsSaved) {
    write_file("save.dat", STORED);
    ASSERT_TRUE(load_save());
    other_copy_t other;
    other.hold();
    diff = 45000;
    p.deaths = 1;
    save_run();
    diff = 0;  // "Play Game" and back to the menu
    p.deaths = 0;
    ASSERT_TRUE(load_save());
    EXPECT_EQ(diff, 45000);
    EXPECT_EQ(best_time, 40000);
    EXPECT_EQ(p.deaths, 1u);
    EXPECT_EQ(least_deaths, 1);
    other.let_go();
    save_next_frame();
    EXPECT_EQ(save_file(), SAVED);
}

TEST_F(SaveLock, TheRecordWrittenIsTheStoredOneWithThisProgramsRunsOnly) {
    struct fold_case {
        const char* what;
        const char* at_start;   // save.dat when the game started (nullptr: none)
        const char* meanwhile;  // save.dat when the run is saved (nullptr: none)
        const char* saved;      // after a run of 60000 ms and 9 deaths
    };
    const fold_case cases[] = {
        {"nothing else happened", "50000,50000,9,6", "50000,50000,9,6", "60000,50000,9,6"},
        {"wiped by another copy", "50000,50000,9,6", nullptr, "60000,60000,9,9"},
        {"wiped, then a worse run saved there", "50000,50000,9,6", "70000,70000,12,12",
         "60000,60000,9,9"},
        {"a better record saved by another copy", "50000,50000,9,6", "45000,30000,2,1",
         "60000,30000,9,1"},
        {"the first record, written by another copy", nullptr, "80000,80000,3,3",
         "60000,60000,9,3"},
        {"emptied by hand", "50000,50000,9,6", "", "60000,60000,9,9"},
    };
    for (const fold_case& c : cases) {
        if (c.at_start) write_file("save.dat", c.at_start);
        load_save();
        std::remove("save.dat");
        if (c.meanwhile) write_file("save.dat", c.meanwhile);
        diff = 60000;
        p.deaths = 9;
        save_run();
        EXPECT_FALSE(save_waiting()) << c.what;
        EXPECT_EQ(save_file(), c.saved) << c.what;
        std::string in_memory = std::to_string(diff) + "," + std::to_string(best_time) + "," +
                                std::to_string(p.deaths) + "," + std::to_string(least_deaths);
        EXPECT_EQ(in_memory, c.saved) << c.what << ": the record in memory is the one written";
        std::remove("save.dat");
        reset_game_state();
    }
}

TEST_F(SaveLock, ARunThatCouldNotBeWrittenIsFoldedIntoTheNextSave) {
    // A folder in save.dat's place cannot be read, so the run is not saved.
    ASSERT_EQ(mkdir("save.dat", 0755), 0);
    testing::internal::CaptureStderr();
    diff = 30000;
    p.deaths = 2;
    save_run();
    rmdir("save.dat");
    // Scores finds no file, which replaces nothing: the run stays kept.
    EXPECT_FALSE(load_save());
    diff = 40000;
    p.deaths = 5;
    save_run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(save_file(), "40000,30000,5,2") << err;
    // Once written, it is the file's: a later save does not bring it back.
    std::remove("save.dat");
    diff = 50000;
    p.deaths = 7;
    save_run();
    EXPECT_EQ(save_file(), "50000,50000,7,7");
}

}  // namespace
