// sturdy-save-driver: the game's own save code in a small program, for the
// tests that break saves from outside (full disks, read-only folders, kills).
//   save DIFF DEATHS   load save.dat, fold in a run of DIFF ms and DEATHS
//                      deaths, save; prints the record now in memory
//   loop FIRST [COUNT] save the runs FIRST, FIRST+1, ... until killed (or
//                      COUNT of them); run i is saved alone as the record
//                      "i,i,d,d" with d = i % 1000
//   copy DIFF DEATHS   as save, stopping after the load and at each step of
//                      the save: prints "at STEP" and goes on once a line
//                      comes on standard input (a test interleaves copies)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "save") == 0) {
        load_save();
        diff = std::strtoll(argv[2], nullptr, 10);
        p.deaths = uint(std::strtoul(argv[3], nullptr, 10));
        save_run();
        print_record();
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
        load_save();
        wait_at("loaded");
        file_update_step_hook = wait_at;
        diff = std::strtoll(argv[2], nullptr, 10);
        p.deaths = uint(std::strtoul(argv[3], nullptr, 10));
        save_run();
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
        }
        return 0;
    }
    std::fprintf(stderr, "usage: sturdy-save-driver save|copy DIFF DEATHS | loop FIRST [COUNT]\n");
    return 2;
}
