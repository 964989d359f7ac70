// Running the replay runner from a test: the binary in the current working
// directory, its trace read back as a table, its pictures as pixels.
#ifndef GLIMMERPATH_TESTS_REPLAY_HARNESS_HPP
#define GLIMMERPATH_TESTS_REPLAY_HARNESS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script_text.hpp"

struct replay_result_t {
    int status;       // exit status; -1 when it died of a signal
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs glimmerpath-replay with these arguments in the current directory.
replay_result_t run_replay(const std::vector<std::string>& args);
// Writes `script` to script.txt and runs it with --trace trace.csv and `args`.
replay_result_t run_script(const std::string& script, const std::vector<std::string>& args = {});

// A trace file as a table of text cells.
struct trace_t {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
// False when the file is missing or a row has the wrong number of cells.
bool read_trace(const std::string& path, trace_t* trace);
// The cell of a row by column name; fails the test for an unknown column.
std::string trace_cell(const trace_t& trace, std::size_t row, std::string_view column);
long long trace_int(const trace_t& trace, std::size_t row, std::string_view column);
double trace_real(const trace_t& trace, std::size_t row, std::string_view column);
// The first row whose column holds `value`, or -1.
long long trace_find(const trace_t& trace, std::string_view column, std::string_view value);

// Milliseconds the pinned clock advances from frame 0 to frame k, worked out
// on its own: k/60 s in whole microseconds, then in whole milliseconds.
std::int64_t pinned_ms_between(std::uint64_t from, std::uint64_t to);

// The shipped solution of the whole game, or empty when it is not there.
std::string shipped_full_run();

// Script editing, by frames (script_first_frames and the rest: script_text.hpp).
// The script with the game paused for `idle` frames just before frame `at`:
// one frame pressing P, `idle` frames holding nothing, then frame `at` as it
// was with P pressed again, which resumes and plays it in that same frame.
std::string script_with_pause(const std::string& script, std::uint64_t at, std::uint64_t idle);

// Pictures as 8-bit RGBA pixels.
struct image_t {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};
bool load_png(const std::string& path, image_t* image);
bool save_png(const std::string& path, const image_t& image);

#endif
