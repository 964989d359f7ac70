// sturdy-save-driver: the game's own save code in a small program, for the
// tests that break saves from outside (full disks, read-only folders, kills,
// copies that hold the lock, mounts without locks).
//   save DIFF DEATHS   load save.dat, fold in a run of DIFF ms and DEATHS
//                      deaths, save; prints the record now in memory
//   loop FIRST [COUNT] save the runs FIRST, FIRST+1, ... until killed (or
//                      COUNT of them); run i is saved alone as the record
//                      "i,i,d,d" with d = i % 1000
//   copy DIFF DEATHS   as save, stopping after the load and at each step of
//                      the save: prints "at STEP" and goes on once a line
//                      comes on standard input (a test interleaves copies)
//   stop STEP DIFF DEATHS  as save, stopping itself (SIGSTOP) when it first
//                      comes to STEP
//   wipe               load save.dat, then wipe it as the Scores screen does
//   bytes DIFF DEATHS  as save, printing the bytes read by the load and by
//                      the save ("load N", "save N"), as the kernel counts them
// Before the command, --no-flock makes every flock fail as on a mount
// without locks (ENOLCK), and --start FILE waits until FILE exists, so that
// many copies begin together.
// A save that waits for another copy's lock is tried again every 1/60 s, as
// the game does once a frame.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/file.hpp"
#include "game/save.hpp"
#include "game/state.hpp"

namespace {

void print_record() {
    std::printf("%" PRId64 ",%" PRId64 ",%u,%d\n", diff, best_time, unsigned(p.deaths),
                least_deaths);
}

// Says where this copy stands and waits for the test's word to go on.
void wait_at(const char* step) {
    std::printf("at %s\n", step);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) std::exit(3);
}

// Stops at the first arrival at stop_step only.
const char* stop_step = "";
void stop_at(const char* step) {
    if (std::strcmp(step, stop_step) != 0) return;
    stop_step = "";
    raise(SIGSTOP);
}

void next_frame() {
    timespec frame{0, 1000000000L / 60};
    nanosleep(&frame, nullptr);
}

// The game's frames after a save, until the save is done.
void frames_until_saved() {
    while (save_waiting()) {
        if (file_update_step_hook != wait_at) next_frame();
        save_next_frame();
    }
}

void finish_a_run(const char* diff_text, const char* deaths_text) {
    diff = std::strtoll(diff_text, nullptr, 10);
    p.deaths = uint(std::strtoul(deaths_text, nullptr, 10));
    save_run();
    frames_until_saved();
}

int refuse_flock(int, int) {
    errno = ENOLCK;
    return -1;
}

// The bytes this process has read so far, as /proc/self/io counts them
// (rchar); -1 where it is missing. Each look costs the bytes of the look.
long long bytes_read() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return -1;
    long long n = -1;
    char name[32];
    long long value = 0;
    while (std::fscanf(io, "%31s %lld", name, &value) == 2)
        if (std::strcmp(name, "rchar:") == 0) n = value;
    std::fclose(io);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int a = 1;
    while (a + 1 < argc && argv[a][0] == '-') {
        if (std::strcmp(argv[a], "--no-flock") == 0) {
            file_lock_flock = refuse_flock;
            ++a;
        } else if (std::strcmp(argv[a], "--start") == 0 && a + 2 < argc) {
            while (access(argv[a + 1], F_OK) != 0) next_frame();
            a += 2;
        } else {
            break;
        }
    }
    argc -= a - 1;
    argv += a - 1;
    if (argc == 4 && std::strcmp(argv[1], "save") == 0) {
        load_save();
        finish_a_run(argv[2], argv[3]);
        print_record();
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
        load_save();
        wait_at("loaded");
        file_update_step_hook = wait_at;
        finish_a_run(argv[2], argv[3]);
        print_record();
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "stop") == 0) {
        load_save();
        stop_step = argv[2];
        file_update_step_hook = stop_at;
        finish_a_run(argv[3], argv[4]);
        print_record();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "wipe") == 0) {
        load_save();
        reset_save();
        frames_until_saved();
        print_record();
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "bytes") == 0) {
        long long first = bytes_read(), before = bytes_read();
        long long look = before - first;
        load_save();
        long long loaded = bytes_read();
        finish_a_run(argv[2], argv[3]);
        long long saved = bytes_read();
        if (first < 0 || loaded < 0 || saved < 0) return 4;
        std::printf("load %lld\nsave %lld\n", loaded - before - look, saved - loaded - look);
        print_record();
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "loop") == 0) {
        std::int64_t first = std::strtoll(argv[2], nullptr, 10);
        std::int64_t count = argc == 4 ? std::strtoll(argv[3], nullptr, 10) : -1;
        for (std::int64_t i = first; count < 0 || i < first + count; ++i) {
            best_time = 0;
            least_deaths = -1;
            diff = i;
            p.deaths = uint(i % 1000);
            save_run();
            frames_until_saved();
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: sturdy-save-driver [--no-flock] [--start FILE] save|copy DIFF DEATHS | "
                 "stop STEP DIFF DEATHS | wipe | bytes DIFF DEATHS | loop FIRST [COUNT]\n");
    return 2;
}
