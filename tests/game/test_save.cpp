// The record in save.dat: reading whatever the file holds, folding runs into
// the record, writing it without ever damaging the old file, and wiping it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/save.hpp"
#include "game/state.hpp"
#include "testdir.hpp"

namespace {

struct SaveTest : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override { reset_game_state(); }
};

std::string save_file() {
    std::string s;
    return read_file("save.dat", &s) ? s : std::string("<missing>");
}

struct record_t {
    int64_t time;
    int64_t best;
    uint deaths;
    int least;
};

void set_record(record_t r) {
    diff = r.time;
    best_time = r.best;
    p.deaths = r.deaths;
    least_deaths = r.least;
}

void expect_record(record_t r, const char* what) {
    EXPECT_EQ(diff, r.time) << what;
    EXPECT_EQ(best_time, r.best) << what;
    EXPECT_EQ(p.deaths, r.deaths) << what;
    EXPECT_EQ(least_deaths, r.least) << what;
}

TEST_F(SaveTest, RunsFoldIntoTheRecordOneAfterAnother) {
    struct run_case {
        int64_t time;
        uint deaths;
        const char* file;
    };
    // From no record: the first run sets both records, a faster run with more
    // deaths keeps the fewest deaths, a slower run with fewer keeps the time.
    const run_case runs[] = {
        {95000, 4, "95000,95000,4,4"},
        {90000, 6, "90000,90000,6,4"},
        {99000, 2, "99000,90000,2,2"},
    };
    for (const run_case& r : runs) {
        diff = r.time;
        p.deaths = r.deaths;
        save_run();
        EXPECT_EQ(save_file(), r.file);
        EXPECT_EQ(diff, r.time) << "the run's own values stay";
        EXPECT_EQ(p.deaths, r.deaths);
    }
    EXPECT_FALSE(file_exists("save.dat.tmp")) << "no temporary file stays behind";
}

TEST_F(SaveTest, LoadTakesTheFieldsBeforeTheFirstMismatch) {
    const record_t before = {111, 222, 333, 444};
    struct load_case {
        const char* what;
        const char* file;
        record_t after;
    };
    const load_case cases[] = {
        {"a whole record", "83456,80000,3,2", {83456, 80000, 3, 2}},
        {"only a time", "1500", {1500, 222, 333, 444}},
        {"an empty file", "", {111, 222, 333, 444}},
        {"odd values are taken as they are", "5,7,1,-3", {5, 7, 1, -3}},
        {"a letter in the second field", "12,abc,3,4", {12, 222, 333, 444}},
        {"two fields", "12,34", {12, 34, 333, 444}},
        {"three fields, the fourth a letter", "12,34,5,x", {12, 34, 5, 444}},
        {"three fields and the end", "12,34,5", {12, 34, 5, 444}},
        {"a blank before the third field is skipped", "12,34, 5,6", {12, 34, 5, 6}},
        {"a missing comma", "12,34 5,6", {12, 34, 333, 444}},
        {"a negative death count wraps into the unsigned field", "1,2,-1,7", {1, 2, 4294967295u, 7}},
        {"64-bit times", "9223372036854775807,-9223372036854775807,0,0",
         {INT64_MAX, -INT64_MAX, 0, 0}},
        {"anything after the record is ignored", "1,2,3,4,5,6\ngarbage", {1, 2, 3, 4}},
        {"garbage first", "x1,2,3,4", {111, 222, 333, 444}},
    };
    for (const load_case& c : cases) {
        write_file("save.dat", c.file);
        set_record(before);
        EXPECT_TRUE(load_save()) << c.what;
        expect_record(c.after, c.what);
    }
}

TEST_F(SaveTest, LoadWithoutAFileChangesNothing) {
    set_record({1, 2, 3, 4});
    EXPECT_FALSE(load_save());
    expect_record({1, 2, 3, 4}, "no file");
}

TEST_F(SaveTest, NegativeRecordsLoseToAnyRealCount) {
    struct least_case {
        const char* file;
        uint deaths;
        const char* saved;
    };
    // Compared unsigned, -3 is larger than every count, even a huge one.
    const least_case cases[] = {
        {"5,7,1,-3", 9, "100,7,9,9"},
        {"5,7,1,-3", 4000000, "100,7,4000000,4000000"},
        {"5,7,1,2", 9, "100,7,9,2"},
        {"5,7,1,-1", 0, "100,7,0,0"},
    };
    for (const least_case& c : cases) {
        write_file("save.dat", c.file);
        ASSERT_TRUE(load_save());
        diff = 100;
        p.deaths = c.deaths;
        save_run();
        EXPECT_EQ(save_file(), c.saved) << c.file << " then " << c.deaths << " deaths";
    }
}

TEST_F(SaveTest, DeathsPastTheSignedRangeRoundTripThroughTheFile) {
    diff = 5;
    p.deaths = 4294967295u;
    save_run();
    EXPECT_EQ(save_file(), "5,5,-1,-1") << "the unsigned count is written as a signed number";
    reset_game_state();
    ASSERT_TRUE(load_save());
    EXPECT_EQ(p.deaths, 4294967295u);
    EXPECT_EQ(least_deaths, -1);
}

TEST_F(SaveTest, ANewRecordReplacesALongerOldFileWhole) {
    write_file("save.dat", "123456789,123456789,100,100 and more text after it");
    ASSERT_TRUE(load_save());
    diff = 5;
    p.deaths = 1;
    save_run();
    EXPECT_EQ(save_file(), "5,5,1,1");
}

TEST_F(SaveTest, ResetDeletesTheFileAndEmptiesTheRecord) {
    write_file("save.dat", "83456,80000,3,2");
    ASSERT_TRUE(load_save());
    reset_save();
    EXPECT_FALSE(file_exists("save.dat"));
    expect_record({0, 0, 0, -1}, "after a reset");
    EXPECT_FALSE(load_save()) << "nothing to read any more";
    set_record({1, 2, 3, 4});
    reset_save();
    expect_record({0, 0, 0, -1}, "a reset without a file resets all the same");
}

TEST_F(SaveTest, AFailedWriteLeavesTheOldFileIntact) {
    write_file("save.dat", "50000,40000,3,2");
    ASSERT_TRUE(load_save());
    // Root ignores permissions, so block the temporary file with a directory.
    ASSERT_EQ(mkdir("save.dat.tmp", 0755), 0);
    diff = 30000;
    p.deaths = 1;
    save_run();
    EXPECT_EQ(save_file(), "50000,40000,3,2");
    EXPECT_EQ(best_time, 30000) << "the new record lives on in memory";
    EXPECT_EQ(least_deaths, 1);
    struct stat st {};
    EXPECT_EQ(stat("save.dat.tmp", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "what blocked the write is left alone";
}

// In a child whose files may not grow at all: the temporary file opens, but
// its bytes cannot reach the disk. The child reports the record it kept.
void save_with_no_room() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit none = {0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) std::exit(3);
    if (!load_save()) std::exit(4);
    diff = 30000;
    p.deaths = 1;
    save_run();
    std::printf("%ld,%d", long(best_time), least_deaths);
}

TEST_F(SaveTest, AWriteThatRunsOutOfRoomLeavesTheOldFileIntact) {
    write_file("save.dat", "50000,40000,3,2");
    child_result_t r = run_child(save_with_no_room);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "30000,1") << "the new record lives on in memory";
    EXPECT_EQ(save_file(), "50000,40000,3,2");
    EXPECT_FALSE(file_exists("save.dat.tmp")) << "the partial file is removed";
}

}  // namespace
