// Where a save may land and what a failed one says: a link is followed only
// as the kernel follows one (never one planted by another user in a shared
// folder, never onto a device, a FIFO or a socket), the file keeps its
// permissions, a save that cannot be written says so in one line, and the
// scratch files of saves that died are cleared by the next one.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* OLD_RECORD = "83456,80000,3,2";
constexpr const char* NEW_RECORD = "1000,1000,1,1";

process_result save_here(const std::string& cwd, process_options o = {}) {
    o.argv = {GLIMMERPATH_SAVE_DRIVER, "save", "1000", "1"};
    o.cwd = cwd;
    o.timeout_s = 300;
    return run_process(o);
}

std::string unwritten_line(const std::string& reason) {
    return "WARNING: SAVE: Cannot write save.dat (" + reason +
           "); this run's record is kept only until the game ends\n";
}

std::set<std::string> entries_of(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

struct SavePlaces : testing::Test {
    scoped_workdir dir;
};

// ---- A save that cannot be written says so --------------------------------

struct unwritten_case {
    const char* name;
    bool read_only_folder;  // else a file-size limit of 6 bytes
    const char* reason;
};

constexpr unwritten_case UNWRITTEN[] = {
    {"ReadOnlyFolder", true, "Permission denied"},
    {"FileSizeLimit", false, "File too large"},
};

struct SaveUnwritten : testing::TestWithParam<unwritten_case> {
    scoped_workdir dir;
};

TEST_P(SaveUnwritten, SaysSoInOneLineAndKeepsTheRecordInMemory) {
    const unwritten_case& k = GetParam();
    if (k.read_only_folder && !permissions_can_bind())
        GTEST_SKIP() << "file permissions cannot be made to hold here";
    write_file("save.dat", OLD_RECORD);
    process_options o;
    if (k.read_only_folder) {
        ASSERT_EQ(chmod(".", 0555), 0);
        o.permissions_bind_root = true;
    } else {
        o.file_size_limit = 6;
    }
    process_result r = save_here(".", o);
    chmod(".", 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1000,1000,1,1\n");
    EXPECT_EQ(r.err, unwritten_line(k.reason));
    EXPECT_EQ(file_text("save.dat"), OLD_RECORD);
    EXPECT_EQ(entries_of("."), std::set<std::string>{"save.dat"});
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveUnwritten, testing::ValuesIn(UNWRITTEN),
                         [](const testing::TestParamInfo<unwritten_case>& i) { return i.param.name; });

// ---- Links in a shared folder -------------------------------------------------

// A sticky folder that everyone may write to (as /tmp), owned by folder_uid,
// holding notes.txt of another user and save.dat, a link to it owned by
// link_uid.
struct shared_case {
    const char* name;
    uid_t folder_uid;  // 0: the player (root in this test)
    uid_t link_uid;
    bool followed;
};

constexpr uid_t OTHER = 40001, FOLDER_OWNER = 40002;

constexpr shared_case SHARED[] = {
    {"PlantedByAnotherUser", 0, OTHER, false},
    {"PlantedByAnotherUserInAFolderOfAThird", FOLDER_OWNER, OTHER, false},
    {"TheFolderOwnersOwn", FOLDER_OWNER, FOLDER_OWNER, true},
    {"ThePlayersOwn", FOLDER_OWNER, 0, true},
};

struct SaveShared : testing::TestWithParam<shared_case> {
    scoped_workdir dir;
};

TEST_P(SaveShared, ALinkIsFollowedOnlyAsTheKernelWouldFollowIt) {
    const shared_case& k = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "only root can plant a link owned by another user";
    ASSERT_EQ(mkdir("shared", 0777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(chown("shared", k.folder_uid, k.folder_uid), 0);
    write_file("shared/notes.txt", "another user's notes");
    ASSERT_EQ(chown("shared/notes.txt", OTHER, OTHER), 0);
    ASSERT_EQ(symlink("notes.txt", "shared/save.dat"), 0);
    ASSERT_EQ(lchown("shared/save.dat", k.link_uid, k.link_uid), 0);
    process_result r = save_here("shared");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1000,1000,1,1\n");
    EXPECT_TRUE(fs::is_symlink("shared/save.dat"));
    if (k.followed) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(file_text("shared/notes.txt"), NEW_RECORD);
    } else {
        EXPECT_EQ(r.err, unwritten_line("a link owned by another user in a shared folder"));
        EXPECT_EQ(file_text("shared/notes.txt"), "another user's notes");
    }
    EXPECT_EQ(entries_of("shared"), (std::set<std::string>{"notes.txt", "save.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Links, SaveShared, testing::ValuesIn(SHARED),
                         [](const testing::TestParamInfo<shared_case>& i) { return i.param.name; });

// ---- Things that are no regular file ------------------------------------------

enum class thing_t { FIFO, SOCKET, DEVICE };

struct special_case {
    const char* name;
    thing_t thing;
    bool linked;  // save.dat a link to it, else the thing itself
    const char* err;  // the line on standard error
};

const std::string NOT_REGULAR = unwritten_line("not a regular file");
const std::string UNREADABLE_SOCKET =
    "WARNING: SAVE: Cannot read save.dat (No such device or address); it is left as it is and "
    "this run's record is not saved\n";

const special_case SPECIAL[] = {
    {"AFifo", thing_t::FIFO, false, NOT_REGULAR.c_str()},
    {"ALinkToAFifo", thing_t::FIFO, true, NOT_REGULAR.c_str()},
    {"ALinkToASocket", thing_t::SOCKET, true, UNREADABLE_SOCKET.c_str()},
    {"ALinkToADevice", thing_t::DEVICE, true, NOT_REGULAR.c_str()},
};

struct SaveSpecial : testing::TestWithParam<special_case> {
    scoped_workdir dir;
};

mode_t kind_of(const char* path) {
    struct stat st {};
    return lstat(path, &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST_P(SaveSpecial, IsNeverReplaced) {
    const special_case& k = GetParam();
    const char* at = k.linked ? "thing" : "save.dat";
    mode_t kind = 0;
    if (k.thing == thing_t::FIFO) {
        ASSERT_EQ(mkfifo(at, 0644), 0);
        kind = S_IFIFO;
    } else if (k.thing == thing_t::SOCKET) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(s);
        kind = S_IFSOCK;
    } else {
        // The null device's numbers, made here: a test never goes near /dev.
        if (mknod(at, S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here (not root)";
        kind = S_IFCHR;
    }
    if (k.linked) {
        ASSERT_EQ(symlink("thing", "save.dat"), 0);
    }
    process_result r = save_here(".");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1000,1000,1,1\n");
    EXPECT_EQ(r.err, k.err);
    EXPECT_EQ(kind_of(at), kind) << "the thing in the record's place was replaced";
    std::set<std::string> expected{"save.dat"};
    if (k.linked) expected.insert("thing");
    EXPECT_EQ(entries_of("."), expected);
}

INSTANTIATE_TEST_SUITE_P(Things, SaveSpecial, testing::ValuesIn(SPECIAL),
                         [](const testing::TestParamInfo<special_case>& i) { return i.param.name; });

// ---- Permissions and scratch files -------------------------------------------

TEST_F(SavePlaces, TheRecordKeepsItsFilesPermissions) {
    for (mode_t mode : {0600, 0640, 0664}) {
        write_file("save.dat", OLD_RECORD);
        ASSERT_EQ(chmod("save.dat", mode), 0);
        process_result r = save_here(".");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(file_text("save.dat"), NEW_RECORD);
        struct stat st {};
        ASSERT_EQ(stat("save.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        std::remove("save.dat");
    }
}

TEST_F(SavePlaces, ScratchFilesOfSavesThatDiedAreRemovedAndALiveCopysKept) {
    // A process that has ended, reaped: its pid names nobody now.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    std::string dead_scratch = "save.dat.tmp-" + std::to_string(dead) + "-0";
    std::string dead_scratch_2 = "save.dat.tmp-" + std::to_string(dead) + "-17";
    std::string live_scratch = "save.dat.tmp-" + std::to_string(getpid()) + "-3";
    write_file("save.dat", OLD_RECORD);
    for (const std::string& name : {dead_scratch, dead_scratch_2, live_scratch})
        write_file(name, "8345");
    // Names that only look alike belong to nobody's save: they stay.
    write_file("save.dat.tmp-x-1", "");
    write_file("other.dat.tmp-" + std::to_string(dead) + "-0", "");
    process_result r = save_here(".");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_text("save.dat"), NEW_RECORD);
    EXPECT_EQ(entries_of("."),
              (std::set<std::string>{"save.dat", live_scratch, "save.dat.tmp-x-1",
                                     "other.dat.tmp-" + std::to_string(dead) + "-0"}));
}

}  // namespace
