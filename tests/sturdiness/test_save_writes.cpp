// Saves that cannot be written, and saves cut short by a kill: save.dat is
// always either the new record or the old one, whole, never empty or half
// written, and no scratch file stays behind a save that failed.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* OLD_RECORD = "83456,80000,3,2";

process_result save_a_run(const std::string& diff, const std::string& deaths,
                          process_options o = {}) {
    o.argv = {GLIMMERPATH_SAVE_DRIVER, "save", diff, deaths};
    o.timeout_s = 300;
    return run_process(o);
}

std::set<std::string> entries_here() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// Mounts a 16 KiB file system on ./small, in a mount namespace of this test
// process alone, and fills it but for save.dat. False where that is refused
// (not root, or no CAP_SYS_ADMIN).
bool mount_full_file_system() {
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mkdir("small", 0755) != 0) return false;
    if (mount("tmpfs", "small", "tmpfs", 0, "size=16k") != 0) return false;
    if (chdir("small") != 0) return false;
    write_file("save.dat", OLD_RECORD);
    std::FILE* filler = std::fopen("filler", "w");
    if (!filler) return false;
    char block[512] = {};
    while (std::fwrite(block, 1, sizeof block, filler) == sizeof block && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    // Not a byte more fits.
    std::FILE* probe = std::fopen("probe", "w");
    bool full = probe && (std::fputc('x', probe) == EOF || std::fflush(probe) != 0);
    if (probe) std::fclose(probe);
    std::remove("probe");
    return full;
}

struct SaveWrites : testing::Test {
    scoped_workdir dir;
};

// Expects the run to have been folded into the record in memory and the
// file on disk to be the old record, with nothing new beside it.
void expect_old_record_kept(const process_result& r, const std::set<std::string>& before,
                            const std::string& old_text) {
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1000,1000,1,1\n") << "the new record lives on in memory";
    EXPECT_EQ(file_text("save.dat"), old_text);
    EXPECT_EQ(entries_here(), before) << "a failed save leaves nothing behind";
}

TEST_F(SaveWrites, OnAGoodDiskTheNewRecordReplacesTheOld) {
    write_file("save.dat", OLD_RECORD);
    process_result r = save_a_run("1000", "1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1000,1000,1,1\n");
    EXPECT_EQ(file_text("save.dat"), "1000,1000,1,1");
    EXPECT_EQ(entries_here(), std::set<std::string>{"save.dat"});
}

TEST_F(SaveWrites, OnAFullFileSystemTheOldRecordStaysWhole) {
    if (!mount_full_file_system())
        GTEST_SKIP() << "cannot mount a small tmpfs here; the file-size limit case stands in";
    std::printf("full file system: a 16 KiB tmpfs, filled\n");
    std::set<std::string> before = entries_here();
    process_result r = save_a_run("1000", "1");
    expect_old_record_kept(r, before, OLD_RECORD);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    umount2("small", MNT_DETACH);
}

TEST_F(SaveWrites, UnderAFileSizeLimitTheOldRecordStaysWhole) {
    write_file("save.dat", OLD_RECORD);
    std::set<std::string> before = entries_here();
    process_options o;
    o.file_size_limit = 6;  // the first bytes of a record are written, the rest refused
    expect_old_record_kept(save_a_run("1000", "1", o), before, OLD_RECORD);
}

TEST_F(SaveWrites, WithNoRoomAtAllTheGameIsNotKilledAndLeavesNothing) {
    // As `ulimit -f 0`: the limit's signal at its default would end the game.
    write_file("save.dat", OLD_RECORD);
    std::set<std::string> before = entries_here();
    process_options o;
    o.file_size_limit = 0;
    expect_old_record_kept(save_a_run("1000", "1", o), before, OLD_RECORD);
}

TEST_F(SaveWrites, InAReadOnlyFolderTheOldRecordStaysWhole) {
    if (!permissions_can_bind()) GTEST_SKIP() << "file permissions cannot be made to hold here";
    write_file("save.dat", OLD_RECORD);
    std::set<std::string> before = entries_here();
    ASSERT_EQ(chmod(".", 0555), 0);
    process_options o;
    o.permissions_bind_root = true;
    process_result r = save_a_run("1000", "1", o);
    chmod(".", 0755);
    expect_old_record_kept(r, before, OLD_RECORD);
}

TEST_F(SaveWrites, AReadOnlyFileInAWritableFolderIsReplaced) {
    // Replacing a file needs the folder's permission, not the file's: the
    // record is renamed into place.
    if (!permissions_can_bind()) GTEST_SKIP() << "file permissions cannot be made to hold here";
    write_file("save.dat", OLD_RECORD);
    ASSERT_EQ(chmod("save.dat", 0444), 0);
    process_options o;
    o.permissions_bind_root = true;
    process_result r = save_a_run("1000", "1", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(file_text("save.dat"), "1000,1000,1,1");
    EXPECT_EQ(entries_here(), std::set<std::string>{"save.dat"});
}

TEST_F(SaveWrites, AFolderInTheFilesPlaceStaysAndNothingIsLeftBeside) {
    ASSERT_EQ(mkdir("save.dat", 0755), 0);
    write_file("save.dat/keep", "x");
    std::set<std::string> before = entries_here();
    process_result r = save_a_run("1000", "1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1000,1000,1,1\n");
    EXPECT_TRUE(fs::is_directory("save.dat"));
    EXPECT_EQ(file_text("save.dat/keep"), "x");
    EXPECT_EQ(entries_here(), before);
}

// The one line a save.dat that cannot be read gives on standard error.
void expect_one_unread_line(const std::string& err, const char* reason) {
    EXPECT_EQ(err, std::string("WARNING: SAVE: Cannot read save.dat (") + reason +
                       "); it is left as it is and this run's record is not saved\n");
}

TEST_F(SaveWrites, ASaveFileWithoutReadPermissionIsNeverReplaced) {
    if (!permissions_can_bind()) GTEST_SKIP() << "file permissions cannot be made to hold here";
    write_file("save.dat", OLD_RECORD);
    ASSERT_EQ(chmod("save.dat", 0), 0);
    std::set<std::string> before = entries_here();
    process_options o;
    o.permissions_bind_root = true;
    process_result r = save_a_run("1000", "1", o);
    chmod("save.dat", 0644);
    expect_old_record_kept(r, before, OLD_RECORD);
    expect_one_unread_line(r.err, "Permission denied");
}

TEST_F(SaveWrites, ASaveFileLinkedInACircleIsNeverReplaced) {
    ASSERT_EQ(symlink("save.dat", "save.dat"), 0);
    process_result r = save_a_run("1000", "1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1000,1000,1,1\n");
    expect_one_unread_line(r.err, "Too many levels of symbolic links");
    EXPECT_EQ(fs::read_symlink("save.dat"), "save.dat");
    EXPECT_EQ(entries_here(), std::set<std::string>{"save.dat"});
}

TEST_F(SaveWrites, AMissingSaveFileIsNoFaultAndIsWrittenSilently) {
    process_result r = save_a_run("1000", "1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file_text("save.dat"), "1000,1000,1,1");
}

TEST_F(SaveWrites, ALinkedSaveFileIsUpdatedAtItsTargetAndNothingLandsElsewhere) {
    ASSERT_EQ(mkdir("synced", 0755), 0);
    write_file("synced/record.dat", OLD_RECORD);
    ASSERT_EQ(symlink("synced/record.dat", "save.dat"), 0);
    process_result r = save_a_run("1000", "5");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1000,1000,5,2\n");
    EXPECT_EQ(file_text("synced/record.dat"), "1000,1000,5,2");
    EXPECT_TRUE(fs::is_symlink("save.dat"));
    EXPECT_EQ(entries_here(), (std::set<std::string>{"save.dat", "synced"}));
    EXPECT_EQ(std::distance(fs::directory_iterator("synced"), fs::directory_iterator{}), 1);
}

// ---- Two games saving in one folder --------------------------------------------

pid_t start_saving_loop(std::int64_t first, std::int64_t count) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
        std::string from = std::to_string(first), n = std::to_string(count);
        execl(GLIMMERPATH_SAVE_DRIVER, GLIMMERPATH_SAVE_DRIVER, "loop", from.c_str(), n.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

bool loop_record(const std::string& text, std::int64_t* i, std::int64_t* best = nullptr,
                 int* least = nullptr);

TEST_F(SaveWrites, TwoGamesSavingInOneFolderLeaveOneWholeRecord) {
    constexpr std::int64_t SAVES = 1500;
    constexpr std::int64_t FIRST_A = 10000000, FIRST_B = 20000000;
    pid_t a = start_saving_loop(FIRST_A, SAVES);
    pid_t b = start_saving_loop(FIRST_B, SAVES);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Read the record over and over while both save: each read is whole.
    int running = 2, reads = 0, from_a = 0, from_b = 0, switches = 0;
    std::int64_t previous = 0;
    std::vector<std::string> torn;
    int status_a = -1, status_b = -1;
    while (running > 0) {
        // Missing only before the first save; an empty file is a torn one.
        std::string text;
        if (read_file("save.dat", &text)) {
            ++reads;
            std::int64_t i = 0;
            if (!loop_record(text, &i)) {
                if (torn.size() < 5) torn.push_back(text);
            } else {
                bool is_a = i < FIRST_B;
                (is_a ? from_a : from_b)++;
                if (previous != 0 && (previous < FIRST_B) != is_a) ++switches;
                previous = i;
            }
        }
        for (pid_t* pid : {&a, &b}) {
            int status = 0;
            if (*pid > 0 && waitpid(*pid, &status, WNOHANG) == *pid) {
                (pid == &a ? status_a : status_b) = status;
                *pid = 0;
                --running;
            }
        }
    }
    std::printf("two games, %lld saves each: %d reads (%d of one, %d of the other, %d switches)\n",
                static_cast<long long>(SAVES), reads, from_a, from_b, switches);
    EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
    EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
    EXPECT_TRUE(torn.empty()) << "torn: '" << torn.front() << "'";
    std::int64_t last = 0, best = 0;
    int least = -1;
    ASSERT_TRUE(loop_record(file_text("save.dat"), &last, &best, &least)) << file_text("save.dat");
    EXPECT_TRUE(last == FIRST_A + SAVES - 1 || last == FIRST_B + SAVES - 1) << last;
    // Each save folds in the record the other wrote: the best of all 3,000 runs.
    EXPECT_EQ(best, FIRST_A);
    EXPECT_EQ(least, 0);
    EXPECT_EQ(entries_here(), std::set<std::string>{"save.dat"});
}

// ---- Killed during a save ------------------------------------------------------

// A record the loop driver wrote: its latest run "i,B,d,L" with d = i % 1000,
// exactly, and best time and fewest deaths B <= i and L <= d folded in from
// the record already there (every field printed as the format prints it).
bool loop_record(const std::string& text, std::int64_t* i, std::int64_t* best,
                 int* least) {
    long long a = 0, b = 0;
    int c = 0, d = 0, end = 0;
    if (std::sscanf(text.c_str(), "%lld,%lld,%d,%d%n", &a, &b, &c, &d, &end) != 4) return false;
    if (std::size_t(end) != text.size() || b > a || b <= 0 || d > c || d < 0 ||
        c != int(a % 1000))
        return false;
    char canonical[96];
    std::snprintf(canonical, sizeof canonical, "%lld,%lld,%d,%d", a, b, c, d);
    *i = a;
    if (best) *best = b;
    if (least) *least = d;
    return text == canonical;
}

TEST_F(SaveWrites, KilledAtAnyMomentOfManySavesTheFileIsAlwaysAWholeRecord) {
    constexpr int ROUNDS = 150;
    std::mt19937 rng(20240611);
    // Kills land from the driver's first save on: its start-up (slow in the
    // sanitizer build or on a busy machine) is measured with a single save.
    process_result once = save_a_run("1", "1");
    ASSERT_EQ(once.status, 0);
    std::remove("save.dat");
    int startup_ms = int(once.seconds * 1000);
    std::int64_t last = -1;   // the record on disk after the previous round
    int mid_save = 0;         // kills that left the scratch file of a save begun
    int advanced = 0;         // rounds whose saves replaced the record
    std::int64_t saves = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        process_options o;
        o.argv = {GLIMMERPATH_SAVE_DRIVER, "loop", std::to_string(std::int64_t(round + 1) * 10000000)};
        o.kill_after_ms = startup_ms + int(rng() % 40);
        o.timeout_s = 300;
        process_result r = run_process(o);
        ASSERT_EQ(r.signal, SIGKILL) << "round " << round << ": " << r.err;
        std::set<std::string> names = entries_here();
        // A kill inside a save leaves its scratch file (a name of its own, so
        // it cannot hurt a later save); clear it for the next round's count.
        for (const std::string& n : names) {
            if (n == "save.dat") continue;
            ASSERT_EQ(n.rfind("save.dat.tmp-", 0), 0u) << "round " << round << ": " << n;
            ++mid_save;
            std::remove(n.c_str());
        }
        if (!names.count("save.dat")) {
            // Killed before its first save; no earlier round may have saved.
            ASSERT_EQ(last, -1) << "round " << round << ": the record vanished";
            continue;
        }
        std::string text = file_text("save.dat");
        std::int64_t i = 0;
        ASSERT_TRUE(loop_record(text, &i)) << "round " << round << ": '" << text << "'";
        // Either this round's saves or the record from before it.
        if (i != last) {
            ASSERT_GE(i, std::int64_t(round + 1) * 10000000) << "round " << round;
            ASSERT_LT(i, std::int64_t(round + 2) * 10000000) << "round " << round;
            saves += i - std::int64_t(round + 1) * 10000000 + 1;
            ++advanced;
        }
        last = i;
    }
    std::printf("kills: %d rounds %d to %d ms after start, %d replaced the record, %lld saves "
                "completed in all, %d kills landed inside a save\n",
                ROUNDS, startup_ms, startup_ms + 39, advanced, static_cast<long long>(saves),
                mid_save);
    EXPECT_GT(advanced, ROUNDS / 4) << "the kills came too early to test saves";
    EXPECT_GT(mid_save, 0) << "no kill landed inside a save";
}

}  // namespace
