// Two copies of the game finishing runs in one folder, in every order: each
// read the record at its start, and whichever saves last, the file ends with
// the better time of one and the fewer deaths of the other. The copies are
// the save driver stopped after its load and at each step of its save, so
// the test sets the order itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* STORED = "50000,50000,9,9";

// One copy, stopped at a step until told to go on.
struct copy_t {
    pid_t pid = -1;
    int to = -1;    // its standard input
    int from = -1;  // its standard output
    std::string out;
    bool waiting = false;  // stopped at a step, reading its standard input
    bool ended = false;
    int wait_status = 0;
};

void start_copy(copy_t* c, const char* diff, const char* deaths) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::fflush(nullptr);
    c->pid = fork();
    if (c->pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execl(GLIMMERPATH_SAVE_DRIVER, GLIMMERPATH_SAVE_DRIVER, "copy", diff, deaths,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    c->to = in[1];
    c->from = out[0];
}

// Whether pid sleeps in the kernel waiting for a lock that another process
// holds: a save never does (it tries again on the next frame), so this is a
// fault.
bool waits_for_a_lock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    // Built in steps: GCC 12 warns falsely about " " + std::to_string(pid).
    std::string tail(1, ' ');
    tail += std::to_string(pid);
    tail += ' ';
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(tail) != std::string::npos) return true;
    return false;
}

enum class event_t { STEP, BLOCKED, ENDED, STUCK, IN_THE_KERNEL };

// Waits for the copy's next word: a step reached (its name in *step), the
// copy finding the lock held ("busy": it waits for the test's word to try
// again, as the game tries on the next frame), or its end.
event_t next_event(copy_t* c, std::string* step) {
    for (int round = 0; round < 60000; ++round) {
        size_t nl = c->out.find('\n');
        if (nl != std::string::npos && c->out.compare(0, 3, "at ") == 0) {
            *step = c->out.substr(3, nl - 3);
            c->out.erase(0, nl + 1);
            c->waiting = true;
            return *step == "busy" ? event_t::BLOCKED : event_t::STEP;
        }
        pollfd pfd{c->from, POLLIN, 0};
        if (poll(&pfd, 1, 5) > 0) {
            char buf[256];
            ssize_t n = read(c->from, buf, sizeof buf);
            if (n > 0) {
                c->out.append(buf, size_t(n));
                continue;
            }
            waitpid(c->pid, &c->wait_status, 0);
            c->ended = true;
            return event_t::ENDED;
        }
        if (waits_for_a_lock(c->pid)) {
            ADD_FAILURE() << "a copy sleeps in the kernel for the lock: " << c->out;
            return event_t::IN_THE_KERNEL;
        }
    }
    return event_t::STUCK;
}

void go_on(copy_t* c) {
    if (!c->waiting) return;  // on its way to a step (or to the lock) already
    c->waiting = false;
    ASSERT_EQ(write(c->to, "go\n", 3), 3);
}

// Lets the copy run until it stands at step ("" for its end); false when it
// ends or blocks first.
bool run_until(copy_t* c, const std::string& step) {
    go_on(c);
    std::string at;
    for (;;) {
        event_t e = next_event(c, &at);
        if (e != event_t::STEP) return e == event_t::ENDED && step.empty();
        if (at == step) return true;
        go_on(c);
    }
}

// Lets the copy run until it ends or waits for the lock; true when it ended.
bool run_as_far_as_it_can(copy_t* c) {
    std::string at;
    for (;;) {
        go_on(c);
        event_t e = next_event(c, &at);
        if (e == event_t::ENDED) return true;
        if (e != event_t::STEP) return false;
    }
}

struct order_case {
    const char* name;
    bool a_first;       // which copy goes first
    const char* stops;  // the step where the first stops while the other runs; "" after its end
    bool first_last;    // the first copy's run is the latest one in the file
};

// A: slower, fewer deaths. B: faster, more deaths.
constexpr order_case ORDERS[] = {
    {"AThenB", true, "", false},
    {"BThenA", false, "", false},
    {"AStopsAfterLoadingAndBSavesMeanwhile", true, "loaded", true},
    {"AStopsWithTheLockAndBWaits", true, "locked", false},
    {"AStopsAfterReadingAgainAndBWaits", true, "read", false},
    {"AStopsWithItsScratchFileWrittenAndBWaits", true, "written", false},
    {"AStopsAfterTheRenameAndBWaits", true, "renamed", false},
    {"BStopsAfterLoadingAndASavesMeanwhile", false, "loaded", true},
    {"BStopsWithTheLockAndAWaits", false, "locked", false},
    {"BStopsAfterReadingAgainAndAWaits", false, "read", false},
    {"BStopsWithItsScratchFileWrittenAndAWaits", false, "written", false},
    {"BStopsAfterTheRenameAndAWaits", false, "renamed", false},
};

struct SaveCopies : testing::TestWithParam<order_case> {
    scoped_workdir dir;
    void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(SaveCopies, TheFileKeepsTheBestOfBoth) {
    const order_case& k = GetParam();
    write_file("save.dat", STORED);
    copy_t a, b;
    start_copy(&a, "44617", "3");
    start_copy(&b, "34616", "7");
    std::string at;
    // Both have read the stored record before either saves.
    ASSERT_EQ(next_event(&a, &at), event_t::STEP);
    ASSERT_EQ(at, "loaded");
    ASSERT_EQ(next_event(&b, &at), event_t::STEP);
    ASSERT_EQ(at, "loaded");
    copy_t* first = k.a_first ? &a : &b;
    copy_t* other = k.a_first ? &b : &a;
    if (std::string(k.stops) != "loaded") {
        ASSERT_TRUE(run_until(first, k.stops)) << first->out;
    }
    bool other_done = run_as_far_as_it_can(other);
    // From the lock on, the first copy holds it to its end: the other finds
    // it held and tries again later, never sleeping in the kernel for it.
    std::string stops = k.stops;
    EXPECT_EQ(other_done, stops.empty() || stops == "loaded") << other->out;
    if (!first->ended) {
        ASSERT_TRUE(run_until(first, "")) << first->out;
    }
    if (!other_done) {
        ASSERT_TRUE(run_until(other, "")) << other->out;
    }
    for (copy_t* c : {&a, &b}) {
        EXPECT_TRUE(WIFEXITED(c->wait_status) && WEXITSTATUS(c->wait_status) == 0) << c->out;
        close(c->to);
        close(c->from);
    }
    bool latest_a = k.first_last == k.a_first;
    EXPECT_EQ(file_text("save.dat"), latest_a ? "44617,34616,3,3" : "34616,34616,7,3");
    // The copy that saved last holds the whole record in memory too.
    EXPECT_EQ((latest_a ? a : b).out, latest_a ? "44617,34616,3,3\n" : "34616,34616,7,3\n");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"save.dat"});
}

INSTANTIATE_TEST_SUITE_P(Orders, SaveCopies, testing::ValuesIn(ORDERS),
                         [](const testing::TestParamInfo<order_case>& i) { return i.param.name; });

}  // namespace
