// Copies of the game sharing one record where locking is hard: many saving
// at once with flock refused or a folder they cannot read, a copy stopped in
// the middle of its save while the game finishes a run beside it, a wipe
// made by one copy while another plays on, a folder two players share, and
// a save.dat far larger than any record.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

// Someone to run a copy as: uid 0 runs it as the test runs.
struct as_user_t {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Starts the save driver in folder with args, its standard output and error
// into out_path and err_path; -1 when it cannot be started.
pid_t start_driver(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& out_path, const std::string& err_path,
                   const as_user_t& user = {}, int stdin_fd = -1) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (stdin_fd >= 0) dup2(stdin_fd, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (user.uid != 0) {
        if (setgroups(user.groups.size(), user.groups.data()) != 0 || setgid(user.gid) != 0 ||
            setuid(user.uid) != 0)
            _exit(125);
        umask(0007);  // players who share a folder let their group in
    }
    std::vector<char*> argv{const_cast<char*>(GLIMMERPATH_SAVE_DRIVER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

int wait_status(pid_t pid) {
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool exited_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::set<std::string> entries_of(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

struct record_t {
    long long time = 0, best = 0;
    int deaths = 0, least = -1;
};
bool parse_record(const std::string& text, record_t* r) {
    int end = 0;
    return std::sscanf(text.c_str(), "%lld,%lld,%d,%d%n", &r->time, &r->best, &r->deaths,
                       &r->least, &end) == 4 &&
           std::size_t(end) == text.size();
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct SaveLock : testing::Test {
    scoped_workdir dir;
};

// ---- Many copies at once ------------------------------------------------------

struct crowd_case {
    const char* name;
    bool no_flock;          // every flock fails, as on a mount without locks
    bool unreadable_folder; // the folder is 0300: written and entered, never listed
};

constexpr crowd_case CROWDS[] = {
    {"WithFlock", false, false},
    {"WithFlockRefused", true, false},
    {"InAFolderTheyCannotRead", false, true},
    {"InAFolderTheyCannotReadWithFlockRefused", true, true},
};

struct SaveCrowd : SaveLock, testing::WithParamInterface<crowd_case> {};

TEST_P(SaveCrowd, ManyCopiesSavingAtOnceKeepTheBestTimeAndTheFewestDeaths) {
    const crowd_case& k = GetParam();
    constexpr int COPIES = 24;
    ASSERT_EQ(mkdir("shared", 0755), 0);
    write_file("shared/save.dat", "90000,90000,60,60");
    // Root reads any folder, so root's copies run as a player who owns it.
    as_user_t player;
    if (k.unreadable_folder && geteuid() == 0) {
        player = {40001, 40001, {40001}};
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
        ASSERT_EQ(chown("shared", player.uid, player.gid), 0);
        ASSERT_EQ(chown("shared/save.dat", player.uid, player.gid), 0);
    }
    if (k.unreadable_folder) {
        ASSERT_EQ(chmod("shared", 0300), 0);
    }
    std::vector<pid_t> copies;
    for (int i = 0; i < COPIES; ++i) {
        // Copy 0 is the fastest, copy 23 has the fewest deaths.
        std::vector<std::string> args;
        if (k.no_flock) args.push_back("--no-flock");
        args.insert(args.end(), {"--start", dir.path + "/go", "save", std::to_string(60000 + 1000 * i),
                                 std::to_string(50 - i)});
        std::string n = std::to_string(i);
        copies.push_back(start_driver(args, dir.path + "/shared", dir.path + "/out" + n,
                                      dir.path + "/err" + n, player));
        ASSERT_GT(copies.back(), 0);
    }
    write_file("go", "");
    int passed_the_wait = 0;
    for (int i = 0; i < COPIES; ++i) {
        int status = wait_status(copies[std::size_t(i)]);
        std::string err = file_text("err" + std::to_string(i));
        EXPECT_TRUE(exited_zero(status)) << "copy " << i << ": " << err;
        EXPECT_EQ(count_of(err, "No lock"), 0) << "a lock was there to be had: " << err;
        passed_the_wait += count_of(err, "saving without waiting longer");
    }
    chmod("shared", 0755);
    std::printf("%d copies saved at once; %d of them waited a second and went ahead\n", COPIES,
                passed_the_wait);
    record_t r;
    ASSERT_TRUE(parse_record(file_text("shared/save.dat"), &r)) << file_text("shared/save.dat");
    EXPECT_EQ(r.best, 60000) << "the best time was lost";
    EXPECT_EQ(r.least, 27) << "the fewest deaths were lost";
    EXPECT_EQ(r.deaths, 50 - int((r.time - 60000) / 1000)) << "the latest run is one copy's own";
    EXPECT_EQ(entries_of("shared"), std::set<std::string>{"save.dat"}) << "nothing left beside";
}

INSTANTIATE_TEST_SUITE_P(Locks, SaveCrowd, testing::ValuesIn(CROWDS),
                         [](const testing::TestParamInfo<crowd_case>& i) { return i.param.name; });

// ---- A copy stopped in the middle of its save ------------------------------------

struct stopped_case {
    const char* name;
    const char* step;       // where the other copy stops itself
    const char* after;      // the game's script after the solution's own end
    bool closes;            // the script closes the window
};

constexpr stopped_case STOPPED[] = {
    {"HoldingTheLockTheGamePlaysOnPastTheWait", "locked", "90\n", false},
    {"HoldingTheLockTheWindowClosesWithinTheWait", "locked", "1 CLOSE\n30\n", true},
    {"WithItsRecordWrittenBeforeTheRename", "written", "90\n", false},
};

struct SaveStopped : SaveLock, testing::WithParamInterface<stopped_case> {};

TEST_P(SaveStopped, TheGameDrawsOnClosesAndBothRecordsStay) {
    const stopped_case& k = GetParam();
    std::string solution = shipped_solution();
    if (solution.empty()) GTEST_SKIP() << "no levels/solutions/full_run.txt yet";
    copy_shipped_assets();
    write_file("save.dat", "900000,700000,50,40");
    // The other copy: the fastest run, with more deaths than the game's.
    pid_t other = start_driver({"stop", k.step, "1000", "99"}, dir.path, "other.out", "other.err");
    ASSERT_GT(other, 0);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, WUNTRACED), other);
    ASSERT_TRUE(WIFSTOPPED(status)) << file_text("other.err");

    std::string script = solution + k.after;
    process_options o;
    o.timeout_s = 120;  // a game frozen on the lock never ends by itself
    process_result r = run_replay_script(script, true, o);
    kill(other, SIGCONT);
    int other_status = wait_status(other);

    ASSERT_FALSE(r.timed_out) << "the game froze on the other copy's lock";
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    csv_t t;
    ASSERT_TRUE(read_csv("trace.csv", &t));
    std::size_t frames = t.rows.size();
    std::uint64_t planned = script_frames(script);
    EXPECT_EQ(frames, k.closes ? script_frames(solution) + 1 : planned) << "every frame drawn";
    // The frame that saved: Escape on the completion message, back to the menu.
    std::size_t saved_at = 0;
    while (saved_at + 1 < frames &&
           !(t.at(saved_at, "finished_game") == "1" && t.at(saved_at + 1, "screen") == "0"))
        ++saved_at;
    ASSERT_LT(saved_at + 1, frames) << "the run was never saved";
    long long run_time = t.num(saved_at, "diff"), run_deaths = t.num(saved_at, "deaths");
    ASSERT_LT(run_deaths, 40) << "the solution dies too often for this case";
    EXPECT_GE(frames - saved_at, k.closes ? 2u : 60u) << "frames drawn while the save waited";
    EXPECT_EQ(count_of(r.err, "WARNING: SAVE: Another copy of the game is holding save.dat; "
                              "saving without waiting longer"),
              1)
        << r.err;

    // Once let go, the other copy finds the game's record and folds it in.
    EXPECT_TRUE(exited_zero(other_status)) << file_text("other.err");
    record_t final;
    ASSERT_TRUE(parse_record(file_text("save.dat"), &final)) << file_text("save.dat");
    EXPECT_EQ(final.time, 1000);
    EXPECT_EQ(final.best, 1000);
    EXPECT_EQ(final.deaths, 99);
    EXPECT_EQ(final.least, run_deaths) << "the game's fewest deaths were lost";
    EXPECT_GT(run_time, 1000);
    for (const std::string& name : entries_of("."))
        EXPECT_EQ(name.find("save.dat."), std::string::npos) << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveStopped, testing::ValuesIn(STOPPED),
                         [](const testing::TestParamInfo<stopped_case>& i) { return i.param.name; });

// ---- A wipe beside a second copy -------------------------------------------------

TEST_F(SaveLock, AWipeMadeByOneCopyStaysWipedForTheOther) {
    struct wipe_case {
        const char* what;
        const char* saved_after_wipe;  // a run the wiping copy then saves ("" for none)
        const char* expected;          // after the first copy saves 60000 ms, 9 deaths
    };
    const wipe_case cases[] = {
        {"nothing saved after the wipe", "", "60000,60000,9,9"},
        {"a run saved after the wipe", "30000 5", "60000,30000,9,5"},
    };
    for (const wipe_case& c : cases) {
        write_file("save.dat", "50000,50000,9,6");
        // The first copy loaded the record at its start and plays on.
        int to_first[2];
        ASSERT_EQ(pipe(to_first), 0);
        pid_t first = start_driver({"copy", "60000", "9"}, dir.path, dir.path + "/first.out",
                                   dir.path + "/first.err", {}, to_first[0]);
        close(to_first[0]);
        ASSERT_GT(first, 0);
        // Its load is done once it says so.
        while (file_text("first.out").find("at loaded\n") == std::string::npos) {
            int st = 0;
            ASSERT_EQ(waitpid(first, &st, WNOHANG), 0) << file_text("first.err");
            usleep(1000);
        }
        process_options o;
        o.argv = {GLIMMERPATH_SAVE_DRIVER, "wipe"};
        process_result wiped = run_process(o);
        ASSERT_EQ(wiped.status, 0) << wiped.err;
        ASSERT_FALSE(file_exists("save.dat")) << c.what;
        if (*c.saved_after_wipe) {
            std::string run = c.saved_after_wipe;
            std::size_t space = run.find(' ');
            o.argv = {GLIMMERPATH_SAVE_DRIVER, "save", run.substr(0, space), run.substr(space + 1)};
            ASSERT_EQ(run_process(o).status, 0);
        }
        // Enough words for every step of its save.
        std::string go;
        for (int i = 0; i < 16; ++i) go += "go\n";
        ASSERT_EQ(write(to_first[1], go.data(), go.size()), ssize_t(go.size()));
        close(to_first[1]);
        EXPECT_TRUE(exited_zero(wait_status(first))) << file_text("first.err");
        EXPECT_EQ(file_text("save.dat"), c.expected) << c.what;
        std::remove("save.dat");
    }
}

// ---- A folder two players share ------------------------------------------------

TEST_F(SaveLock, TwoPlayersOfOneGroupKeepSavingInTheirSharedFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "two players can be made only as root";
    struct shared_case {
        const char* what;
        mode_t folder_mode;
    };
    const shared_case cases[] = {
        {"a folder of the group", 0770},
        {"a folder that gives its files its group", 02770},
    };
    constexpr gid_t GROUP = 40000;
    const as_user_t one{40001, 40001, {40001, GROUP}}, two{40002, 40002, {40002, GROUP}};
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    for (const shared_case& c : cases) {
        ASSERT_EQ(mkdir("shared", 0700), 0);
        ASSERT_EQ(chown("shared", 0, GROUP), 0);
        ASSERT_EQ(chmod("shared", c.folder_mode), 0);
        write_file("shared/save.dat", "90000,90000,50,50");
        ASSERT_EQ(chown("shared/save.dat", 0, GROUP), 0);
        ASSERT_EQ(chmod("shared/save.dat", 0660), 0);
        struct turn_t {
            const as_user_t* who;
            const char* time;
            const char* deaths;
            const char* expected;
        };
        const turn_t turns[] = {
            {&one, "60000", "20", "60000,60000,20,20"},
            {&two, "70000", "10", "70000,60000,10,10"},
            {&one, "80000", "30", "80000,60000,30,10"},
        };
        for (const turn_t& turn : turns) {
            pid_t pid = start_driver({"save", turn.time, turn.deaths}, dir.path + "/shared",
                                     dir.path + "/out", dir.path + "/err", *turn.who);
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(exited_zero(wait_status(pid))) << c.what << ": " << file_text("err");
            EXPECT_EQ(file_text("err"), "") << c.what << ", player " << turn.who->uid;
            EXPECT_EQ(file_text("shared/save.dat"), turn.expected) << c.what;
            struct stat st {};
            ASSERT_EQ(stat("shared/save.dat", &st), 0);
            EXPECT_EQ(st.st_gid, GROUP) << c.what << ": the file left its group";
            EXPECT_EQ(st.st_mode & 0777, 0660u) << c.what;
            EXPECT_EQ(st.st_uid, turn.who->uid) << c.what << ": written by that player";
        }
        EXPECT_EQ(entries_of("shared"), std::set<std::string>{"save.dat"});
        fs::remove_all("shared");
    }
}

// ---- A huge save.dat -----------------------------------------------------------

TEST_F(SaveLock, AHugeSaveFileIsReadOnlyAsFarAsTheScanGoesOncePerLoadAndPerSave) {
    struct huge_case {
        const char* what;
        std::size_t filler;   // bytes of filler_byte before the text
        char filler_byte;
        const char* text;     // then this, then a hole up to 1 GiB
        const char* record;   // the record in memory after a run of 5 ms, 5 deaths
    };
    constexpr std::size_t MIB = 1 << 20;
    const huge_case cases[] = {
        {"a record, then a hole", 0, ' ', "1,2,3,4", "5,2,5,4"},
        {"nothing but a hole", 0, ' ', "", "5,5,5,5"},
        {"8 MiB of blanks, a record, then a hole", 8 * MIB, ' ', "7,8,9,10", "5,5,5,5"},
        {"a number 8 MiB long, then a hole", 8 * MIB, '0', "3,2,1,0", "5,2,5,0"},
    };
    constexpr long long SLACK = 64 * 1024;  // a read buffer or two past where the scan stops
    for (const huge_case& c : cases) {
        {
            std::FILE* f = std::fopen("save.dat", "wb");
            ASSERT_NE(f, nullptr);
            std::string filler(c.filler, c.filler_byte);
            ASSERT_EQ(std::fwrite(filler.data(), 1, filler.size(), f), filler.size());
            ASSERT_EQ(std::fputs(c.text, f) >= 0, true);
            ASSERT_EQ(std::fclose(f), 0);
            ASSERT_EQ(truncate("save.dat", 1LL << 30), 0);
        }
        process_options o;
        o.argv = {GLIMMERPATH_SAVE_DRIVER, "bytes", "5", "5"};
        process_result r = run_process(o);
        if (r.status == 4) GTEST_SKIP() << "no /proc/self/io here to count bytes read";
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        long long load = -1, save = -1;
        char record[128] = {};
        ASSERT_EQ(std::sscanf(r.out.c_str(), "load %lld\nsave %lld\n%127s", &load, &save, record), 3)
            << r.out;
        long long used = (long long)(c.filler + std::string(c.text).size());
        std::printf("%s: the load read %lld bytes, the save %lld\n", c.what, load, save);
        EXPECT_GE(load, used) << c.what;
        EXPECT_LE(load, used + SLACK) << c.what;
        EXPECT_GE(save, used) << c.what;
        EXPECT_LE(save, used + SLACK) << c.what;
        EXPECT_EQ(std::string(record), c.record) << c.what;
        std::remove("save.dat");
    }
}

}  // namespace
