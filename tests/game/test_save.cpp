// The record in save.dat: reading whatever the file holds, folding runs into
// the record, writing it without ever damaging the old file, and wiping it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/save.hpp"
#include "game/state.hpp"
#include "testdir.hpp"

// The save's fsync and rename calls, seen by standing in for the C
// library's own while a test records them.
bool recording_file_calls = false;
// Filled in call order by the two functions below, so a test can check the sequence as well as the
// calls.
std::vector<std::string> file_calls;

// Asks the kernel which path a descriptor has open, through its link under /proc. readlink writes
// no terminating zero, so the string is built from the returned length. The path comes back
// absolute, and a failed lookup gives "?".
std::string path_of_fd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : "?";
}

// Goes to the kernel by syscall, because calling fsync here would call this function again. The
// real sync still happens, and its result and errno reach the caller unchanged.
extern "C" int fsync(int fd) {
    if (recording_file_calls) file_calls.push_back("fsync " + path_of_fd(fd));
    return int(syscall(SYS_fsync, fd));
}

// renameat with AT_FDCWD on both sides resolves relative names just as rename does, without
// calling back into this function.
extern "C" int rename(const char* from, const char* to) {
    if (recording_file_calls) file_calls.push_back(std::string("rename ") + from + " " + to);
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// The record lives in globals shared by all tests, so it is reset on both sides of each one. The
// tests name save.dat relative to the working directory, which is dir.path.
struct SaveTest : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override { reset_game_state(); }
};

// A set, because a directory is listed in no particular order. Links appear under their own names,
// and a leftover scratch file shows up as an extra entry.
std::set<std::string> entries_of(const char* folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The "<missing>" text keeps a file that could not be read apart from an empty one.
std::string save_file() {
    std::string s;
    return read_file("save.dat", &s) ? s : std::string("<missing>");
}

// The fields stand in the order of the file's four numbers. As in the globals, deaths is unsigned
// and least is signed, so the same -1 in the file loads as 4294967295 in one and as -1 in the
// other.
struct record_t {
    int64_t time;
    int64_t best;
    uint deaths;
    int least;
};

// Sets the record in memory only; save.dat is not touched.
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
        // Only the run's own values are set. The best time and fewest deaths carry over in memory
        // from the save before, with no load in between.
        diff = r.time;
        p.deaths = r.deaths;
        save_run();
        EXPECT_EQ(save_file(), r.file);
        EXPECT_EQ(diff, r.time) << "the run's own values stay";
        EXPECT_EQ(p.deaths, r.deaths);
    }
    EXPECT_EQ(entries_of("."), std::set<std::string>{"save.dat"}) << "no scratch file stays behind";
}

TEST_F(SaveTest, LoadTakesTheFieldsBeforeTheFirstMismatch) {
    // Four distinct values, so that a field the load left alone can be told from one it wrote.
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
        // True says that the file opened, not that it held a record: the empty file and the one
        // starting with a letter also give true.
        EXPECT_TRUE(load_save()) << c.what;
        expect_record(c.after, c.what);
    }
}

TEST_F(SaveTest, TheScanGivesWhatGlibcsScanGivesWhateverTheFileHolds) {
    const std::string blanks(4090, ' ');
    const std::string texts[] = {
        "83456,80000,3,2", "", "   ", "1500", "12,abc,3,4", "+5,-6,+,7", "-", "1,-",
        "\t\n\v\f\r 1,\n2,\r3,\f4", "0x10,1", "1 ,2",
        "9223372036854775807,9223372036854775808,0,0",
        "-9223372036854775808,-9223372036854775809,1,1",
        "1,2,2147483648,-2147483649", "1,2,4294967295,99999999999999999999",
        std::string("1,\0" "2", 3),
        // Across the scanner's reads of 4096 bytes.
        blanks + "123456,7,8,9", blanks + "12" + std::string(20, ' ') + ",3",
        std::string(4094, '0') + "42,1",
        // Far more digits than any buffer: the clamp, as strtol gives it.
        "7,8,9," + std::string(10 << 20, '9'), "7," + std::string(10 << 20, '0') + "5,1,2",
    };
    // A file that exists only in memory, so the scanner reads from a real descriptor without a
    // file in the folder.
    int fd = memfd_create("save", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string& text : texts) {
        // Some texts run past ten million characters, so a failure message shows just the first
        // 40.
        const std::string shown = text.substr(0, 40);
        // One descriptor serves all the texts. Without the cut, a short text would be followed by
        // the tail of a longer one before it.
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
        // pwrite does not move the file offset, and the previous scan left it wherever its reading
        // stopped.
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        // Both sides start from the same odd values, so fields that neither scan reaches compare
        // equal, and one written by mistake does not.
        save_fields_t ours = {-1, -2, -3, -4};
        // Starts at -1 to show that the scanner itself sets it to 0 when reading goes well.
        int read_error = -1;
        int got = scan_save_fields(fd, &ours, &read_error);
        EXPECT_EQ(read_error, 0);
        save_fields_t glibc = {-1, -2, -3, -4};
        // The cast only satisfies the signature: a stream opened with "r" does not write to the
        // text.
        std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(f, nullptr);
        // fscanf returns EOF, not 0, when the input ends before the first number begins, and the
        // scanner has to make the same distinction.
        int want = std::fscanf(f, "%ld,%ld,%d,%d", &glibc.time, &glibc.best, &glibc.deaths,
                               &glibc.least);
        std::fclose(f);
        EXPECT_EQ(got, want) << "'" << shown << "'";
        EXPECT_EQ(ours.time, glibc.time) << "'" << shown << "'";
        EXPECT_EQ(ours.best, glibc.best) << "'" << shown << "'";
        EXPECT_EQ(ours.deaths, glibc.deaths) << "'" << shown << "'";
        EXPECT_EQ(ours.least, glibc.least) << "'" << shown << "'";
    }
    close(fd);
}

TEST_F(SaveTest, LoadWithoutAFileChangesNothing) {
    set_record({1, 2, 3, 4});
    EXPECT_FALSE(load_save());
    expect_record({1, 2, 3, 4}, "no file");
}

TEST_F(SaveTest, NegativeRecordsLoseToAnyRealCount) {
    // file is the old record, deaths the new run's count, and saved what the file must hold
    // afterwards.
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
        // Slower than the stored 7, so the best time stays 7 in every row and only the last number
        // tells the cases apart. For "5,7,1,-3" the least is 4294967293 when compared unsigned, so
        // 9 deaths replace it; a stored 2 stays.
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
    // Clears the memory first, so that the values checked next can only have come from the file.
    reset_game_state();
    ASSERT_TRUE(load_save());
    EXPECT_EQ(p.deaths, 4294967295u);
    // The signed field keeps -1, which is also the value a wiped record has.
    EXPECT_EQ(least_deaths, -1);
}

TEST_F(SaveTest, ANewRecordReplacesALongerOldFileWhole) {
    write_file("save.dat", "123456789,123456789,100,100 and more text after it");
    ASSERT_TRUE(load_save());
    diff = 5;
    p.deaths = 1;
    save_run();
    // Writing over the old text in place would leave its tail behind the new eight characters.
    EXPECT_EQ(save_file(), "5,5,1,1");
}

TEST_F(SaveTest, ResetDeletesTheFileAndEmptiesTheRecord) {
    write_file("save.dat", "83456,80000,3,2");
    ASSERT_TRUE(load_save());
    reset_save();
    EXPECT_FALSE(file_exists("save.dat"));
    // The least is -1 and not 0, because compared unsigned it is larger than other counts, so the
    // next run's deaths replace it; a 0 could never be beaten.
    expect_record({0, 0, 0, -1}, "after a reset");
    EXPECT_FALSE(load_save()) << "nothing to read any more";
    set_record({1, 2, 3, 4});
    // There is no file left to delete, and that must not keep the values in memory from being
    // cleared.
    reset_save();
    expect_record({0, 0, 0, -1}, "a reset without a file resets all the same");
}

TEST_F(SaveTest, TheScratchFileIsNeverALinkPlantedInItsPlace) {
    write_file("save.dat", "50000,40000,3,2");
    write_file("victim", "precious");
    ASSERT_TRUE(load_save());
    // Links at every name a save of this process may try, the old fixed
    // name among them: each must be refused, never written through.
    std::vector<std::string> planted = {"save.dat.tmp"};
    // The names carry this process's id, which works because save_run runs in the same process.
    // The save has to give up within these serials for the next checks to hold.
    for (int serial = 0; serial < 2000; ++serial)
        planted.push_back("save.dat.tmp-" + std::to_string(getpid()) + "-" +
                          std::to_string(serial));
    // Each link leads to the victim file, so opening any of them for writing in the ordinary way
    // would overwrite it.
    for (const std::string& name : planted) ASSERT_EQ(symlink("victim", name.c_str()), 0);
    diff = 30000;
    p.deaths = 1;
    save_run();
    EXPECT_EQ(save_file(), "50000,40000,3,2") << "no free name: the old record stays";
    EXPECT_EQ(best_time, 30000) << "the new record lives on in memory";
    std::string victim;
    ASSERT_TRUE(read_file("victim", &victim));
    EXPECT_EQ(victim, "precious");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the regular file
    // behind it. This shows that the failed save neither removed nor replaced a planted name.
    for (const std::string& name : planted)
        ASSERT_TRUE(lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << name;

    // With the planted names gone the next save goes through.
    for (const std::string& name : planted) unlink(name.c_str());
    // The run is still in diff and p.deaths. Folding it in a second time changes nothing, since
    // the best is already 30000 and the least already 1.
    save_run();
    EXPECT_EQ(save_file(), "30000,30000,1,1");
    ASSERT_TRUE(read_file("victim", &victim));
    EXPECT_EQ(victim, "precious");
}

TEST_F(SaveTest, ALinkedSaveFileIsWrittenAtItsTargetAndStaysALink) {
    struct link_case {
        const char* what;
        std::string link;     // what save.dat points to
        const char* record;   // what the target holds first; nullptr: nothing yet
    };
    // An absolute path, needed for the case whose link does not depend on the folder it sits in.
    const std::string here = dir.path;
    const link_case cases[] = {
        {"a relative link into another folder", "synced/record.dat", "50000,40000,3,2"},
        {"an absolute link", here + "/synced/record.dat", "50000,40000,3,2"},
        {"a link to a link", "second-link", "50000,40000,3,2"},
        {"a link whose target is not made yet", "synced/record.dat", nullptr},
    };
    for (const link_case& c : cases) {
        ASSERT_EQ(mkdir("synced", 0755), 0);
        if (c.record) write_file("synced/record.dat", c.record);
        // Made in every case, though only one goes through it, so that the folder listing checked
        // below is the same for all.
        ASSERT_EQ(symlink("synced/record.dat", "second-link"), 0);
        ASSERT_EQ(symlink(c.link.c_str(), "save.dat"), 0);
        // Without this the best time and fewest deaths of the previous case would be folded into
        // this one.
        reset_game_state();
        // A link to a target that does not exist yet loads like a missing file, yet the save below
        // must still create that target through it.
        EXPECT_EQ(load_save(), c.record != nullptr) << c.what;
        diff = 30000;
        p.deaths = 5;
        save_run();
        std::string target;
        ASSERT_TRUE(read_file("synced/record.dat", &target)) << c.what;
        // 30000 beats the old 40000, while 5 deaths do not beat the old 2. With no old record the
        // run sets both.
        EXPECT_EQ(target, c.record ? "30000,30000,5,2" : "30000,30000,5,5") << c.what;
        struct stat st {};
        ASSERT_EQ(lstat("save.dat", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": the link stays";
        ASSERT_EQ(lstat("second-link", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what;
        // Both folders are listed, since a scratch file could be left beside the link or beside
        // its target.
        EXPECT_EQ(entries_of("."), (std::set<std::string>{"save.dat", "second-link", "synced"}))
            << c.what;
        EXPECT_EQ(entries_of("synced"), std::set<std::string>{"record.dat"}) << c.what;
        std::filesystem::remove_all("synced");
        unlink("save.dat");
        unlink("second-link");
    }
}

// The order is what survives a crash. If the new name reached the disk before the contents,
// save.dat could come back empty or cut short; and until the folder is synced, the rename itself
// may be lost.
TEST_F(SaveTest, TheRecordReachesTheDiskThenItsNameThenTheFolder) {
    struct order_case {
        const char* what;
        const char* link;    // save.dat as a link to this; nullptr: a plain file
        std::string folder;  // where the record lives
    };
    const order_case cases[] = {
        {"a plain file", nullptr, dir.path},
        {"a link into another folder", "synced/record.dat", dir.path + "/synced"},
    };
    ASSERT_EQ(mkdir("synced", 0755), 0);
    for (const order_case& c : cases) {
        if (c.link) {
            ASSERT_EQ(symlink(c.link, "save.dat"), 0);
        }
        // The absolute path, as path_of_fd reports it. The kernel gives paths with links resolved,
        // so the comparison needs dir.path to be free of links.
        std::string record = c.folder + (c.link ? "/record.dat" : "/save.dat");
        diff = 30000;
        p.deaths = 1;
        file_calls.clear();
        // Recording covers save_run alone, so the list holds no calls from the setup or the
        // cleanup.
        recording_file_calls = true;
        save_run();
        recording_file_calls = false;
        // Stops the test here on a wrong count, because the lines below index all three entries.
        ASSERT_EQ(file_calls.size(), 3u) << c.what;
        // The scratch file sits beside the record, under a name of its own.
        std::string scratch = file_calls[0].substr(std::string("fsync ").size());
        // rfind with a start of 0 can match only at the front, which makes this a starts-with
        // test.
        EXPECT_EQ(scratch.rfind(record + ".tmp-", 0), 0u) << c.what << ": " << scratch;
        // fsync is logged with the absolute path from the descriptor, rename with the names as
        // passed. So the part after the record's path, such as ".tmp-" and what follows, is put
        // behind the relative name.
        std::string relative_scratch = (c.link ? "synced/record.dat" : "save.dat") +
                                       scratch.substr(record.size());
        // For a linked save the rename must aim at the target. Renaming onto save.dat would
        // replace the link itself.
        EXPECT_EQ(file_calls[1], "rename " + relative_scratch + " " +
                                     (c.link ? "synced/record.dat" : "save.dat"))
            << c.what;
        EXPECT_EQ(file_calls[2], "fsync " + c.folder) << c.what;
        std::string saved;
        ASSERT_TRUE(read_file(record, &saved));
        EXPECT_EQ(saved, "30000,30000,1,1") << c.what;
        std::remove("save.dat");
        reset_game_state();
    }
}

TEST_F(SaveTest, ASaveFileThatCannotBeReadIsNeverReplacedUntilItCanBe) {
    // Root reads any file, so stand in for an unreadable one with what no
    // one can read: a folder in its place, and a link to itself.
    struct unreadable_case {
        const char* what;
        // Plain function pointers, which the lambdas below convert to because they capture
        // nothing. A failing ASSERT inside one returns from that lambda only, not from the test.
        void (*make)();
        void (*undo)();
        // A folder can be opened for reading and fails only at the read, so load_save gives true;
        // a link to itself already fails to open.
        bool opens;  // what load_save answers
    };
    const unreadable_case cases[] = {
        {"a folder", [] { ASSERT_EQ(mkdir("save.dat", 0755), 0); }, [] { rmdir("save.dat"); },
         true},
        {"a link to itself", [] { ASSERT_EQ(symlink("save.dat", "save.dat"), 0); },
         [] { unlink("save.dat"); }, false},
    };
    for (const unreadable_case& c : cases) {
        c.make();
        set_record({1, 2, 3, 4});
        EXPECT_EQ(load_save(), c.opens) << c.what;
        expect_record({1, 2, 3, 4}, c.what);
        // Slower than the best of 2 but with fewer deaths than 4, so the fold must keep the first
        // and lower the second.
        diff = 1000;
        p.deaths = 1;
        save_run();
        EXPECT_EQ(best_time, 2) << c.what << ": the run is folded in memory";
        EXPECT_EQ(least_deaths, 1) << c.what;
        c.undo();
        EXPECT_FALSE(file_exists("save.dat")) << c.what << ": nothing was written in its place";
        // Once it reads, saving works again.
        write_file("save.dat", "9000,8000,7,6");
        // This successful load is what allows saving again. It also replaces the record kept in
        // memory, so 500 is measured against the file's 8000 and not against the earlier 2.
        ASSERT_TRUE(load_save());
        diff = 500;
        p.deaths = 9;
        save_run();
        EXPECT_EQ(save_file(), "500,500,9,6") << c.what;
        std::remove("save.dat");
    }
    // A missing file is no such case: the first save writes it.
    reset_game_state();
    // load_save gives false here just as for the link to itself, but only that case blocks saving,
    // so its answer alone does not tell whether a save will write.
    ASSERT_FALSE(load_save());
    diff = 700;
    p.deaths = 2;
    save_run();
    EXPECT_EQ(save_file(), "700,700,2,2");
}

// In a child whose files may not grow at all: the temporary file opens, but
// its bytes cannot reach the disk. The child reports the record it kept.
void save_with_no_room() {
    // The game itself keeps the file-size signal from ending it.
    rlimit none = {0, 0};
    // The limit holds for the whole process, and lowering the hard limit cannot be undone without
    // privilege, hence the child. The separate exit codes tell the parent which step failed.
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) std::exit(3);
    if (!load_save()) std::exit(4);
    diff = 30000;
    p.deaths = 1;
    save_run();
    // The child's memory is gone when it ends, so the values it kept travel back as text.
    std::printf("%ld,%d", long(best_time), least_deaths);
}

TEST_F(SaveTest, AWriteThatRunsOutOfRoomLeavesTheOldFileIntact) {
    write_file("save.dat", "50000,40000,3,2");
    child_result_t r = run_child(save_with_no_room);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0);
    // 30000 beats the stored 40000 and 1 death beats 2, so both numbers show that the fold took
    // place although the write failed.
    EXPECT_EQ(r.out, "30000,1") << "the new record lives on in memory";
    EXPECT_EQ(save_file(), "50000,40000,3,2");
    EXPECT_EQ(entries_of("."), std::set<std::string>{"save.dat"}) << "the partial file is removed";
}

}  // namespace
