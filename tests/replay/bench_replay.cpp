// How fast the replay runner plays the game: frames per second without
// pictures (the goal is at least 20,000 on one core), with a trace, and
// drawing every frame. Each figure is the slope between a short and a long
// run, so start-up and shut-down do not count. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "replay_harness.hpp"
#include "testdir.hpp"

namespace {

// Play Game, then a pattern of running and jumping both ways, repeated.
std::string busy_script(long frames) {
    std::string s = "1 ENTER\n";
    long left = frames - 1;
    const char* moves[] = {"RIGHT", "RIGHT SPACE", "LEFT", "LEFT SPACE", "", "SPACE"};
    for (int i = 0; left > 0; i = (i + 1) % 6) {
        long n = left < 40 ? left : 40;
        s += std::to_string(n) + " " + moves[i] + "\n";
        left -= n;
    }
    return s;
}

double seconds_for(long frames, const std::vector<std::string>& extra) {
    write_file("bench.txt", busy_script(frames));
    std::vector<std::string> args = extra;
    args.push_back("bench.txt");
    auto start = std::chrono::steady_clock::now();
    replay_result_t r = run_replay(args);
    auto end = std::chrono::steady_clock::now();
    if (r.status != 0) std::fprintf(stderr, "run failed (%d): %s\n", r.status, r.err.c_str());
    return std::chrono::duration<double>(end - start).count();
}

// Best of three for each length, then frames per second of the difference.
double frames_per_second(long short_run, long long_run, std::vector<std::string> (*args)(long)) {
    double best_short = 1e30, best_long = 1e30;
    for (int i = 0; i < 3; ++i) {
        best_short = std::min(best_short, seconds_for(short_run, args(short_run)));
        best_long = std::min(best_long, seconds_for(long_run, args(long_run)));
    }
    return double(long_run - short_run) / (best_long - best_short);
}

std::vector<std::string> no_output(long) { return {}; }
std::vector<std::string> with_trace(long) { return {"--trace", "bench.csv"}; }
std::vector<std::string> drawing_all(long frames) {
    return {"--shot", std::to_string(frames - 1) + ":last.png"};
}

}  // namespace

int main() {
    scoped_workdir dir;
    copy_shipped_assets();
    double plain = frames_per_second(20000, 220000, no_output);
    double traced = frames_per_second(20000, 220000, with_trace);
    double drawn = frames_per_second(200, 2200, drawing_all);
    std::printf("replay, no pictures, no trace: %10.0f frames/s (goal >= 20000: %s)\n", plain,
                plain >= 20000 ? "met" : "NOT met");
    std::printf("replay, no pictures, trace:    %10.0f frames/s\n", traced);
    std::printf("replay, drawing every frame:   %10.0f frames/s\n", drawn);
    return 0;
}
