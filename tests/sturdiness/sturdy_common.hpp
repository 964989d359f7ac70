// What the sturdiness tests share: where our programs are, running the replay
// runner on a script in the current directory, reading its trace, and the
// shipped solution of the whole game.
#ifndef GLIMMERPATH_TESTS_STURDY_COMMON_HPP
#define GLIMMERPATH_TESTS_STURDY_COMMON_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script_text.hpp"
#include "process.hpp"

// True in the AddressSanitizer build.
constexpr bool SANITIZED = GLIMMERPATH_SANITIZED;

// Writes script to script.txt and runs the replay runner on it with a trace
// in trace.csv (unless trace is false), plus the arguments in base.argv.
process_result run_replay_script(const std::string& script, bool trace = true,
                                 process_options base = {});

// A trace (or any CSV with a header line) as cells.
struct csv_t {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // The cell of row r in the named column; "" (and a test failure) when
    // either is missing.
    std::string at(std::size_t r, std::string_view column) const;
    long long num(std::size_t r, std::string_view column) const;
};
bool read_csv(const std::string& path, csv_t* out);

std::string file_text(const std::string& path);  // "" when missing
// Seconds.nanoseconds of the last change of a file, or "" when missing.
std::string file_mtime(const std::string& path);

// levels/solutions/full_run.txt, or "" while there is none.
std::string shipped_solution();

// A short tour: "Play Game", running and jumping, a pause, down the pause
// entries and back, about 400 frames.
extern const char* const TOUR_SCRIPT;

#endif
