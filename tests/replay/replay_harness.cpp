// Running the replay runner from a test and reading what it wrote.
#include "replay_harness.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <sstream>

#include "process.hpp"
#include "testdir.hpp"

// Starts the replay binary as a separate process, gathers its status and output, and turns the
// files it leaves into tables and pixels. A typical test calls run_script, then read_trace, then
// looks cells up by column name; other helpers build longer scripts and work out expected times.
// The script and trace have fixed names in the current directory, so a test must read one run's
// trace before starting the next. Lookup mistakes are reported as test failures, not thrown.
replay_result_t run_replay(const std::vector<std::string>& args) {
    process_options o;
    o.argv = {GLIMMERPATH_REPLAY};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.timeout_s = 900;
    process_result p = run_process(o);
    // A real exit status is never negative, so -1 cannot be confused with one.
    return {p.exited ? p.status : -1, std::move(p.out), std::move(p.err)};
}

replay_result_t run_script(const std::string& script, const std::vector<std::string>& args) {
    write_file("script.txt", script);
    std::vector<std::string> all = {"--trace", "trace.csv"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("script.txt");
    return run_replay(all);
}

namespace {

std::vector<std::string> split_row(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        // For the last cell comma is npos, and substr cuts the oversized length at the end of the
        // line. "a,,b" gives three cells, the middle one empty; quotes have no special meaning.
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return cells;
}

std::size_t column_of(const trace_t& trace, std::string_view column) {
    for (std::size_t i = 0; i < trace.header.size(); ++i)
        if (trace.header[i] == column) return i;
    ADD_FAILURE() << "the trace has no column " << column;
    // The header size stands for "not found"; callers must check for it before indexing.
    return trace.header.size();
}

}  // namespace

bool read_trace(const std::string& path, trace_t* trace) {
    std::string text;
    if (!read_file(path, &text)) return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return false;
    trace->header = split_row(line);
    trace->rows.clear();
    while (std::getline(in, line)) {
        trace->rows.push_back(split_row(line));
        // On failure the rows read so far, including the uneven one, stay in the trace.
        if (trace->rows.back().size() != trace->header.size()) return false;
    }
    return true;
}

std::string trace_cell(const trace_t& trace, std::size_t row, std::string_view column) {
    std::size_t c = column_of(trace, column);
    if (row >= trace.rows.size() || c >= trace.header.size()) {
        ADD_FAILURE() << "no cell " << column << " in row " << row << " of "
                      << trace.rows.size();
        return "";
    }
    return trace.rows[row][c];
}

long long trace_int(const trace_t& trace, std::size_t row, std::string_view column) {
    // Text without a leading number gives 0, as does a missing cell, which has already failed the
    // test by then.
    return std::strtoll(trace_cell(trace, row, column).c_str(), nullptr, 10);
}

double trace_real(const trace_t& trace, std::size_t row, std::string_view column) {
    return std::strtod(trace_cell(trace, row, column).c_str(), nullptr);
}

long long trace_find(const trace_t& trace, std::string_view column, std::string_view value) {
    std::size_t c = column_of(trace, column);
    if (c >= trace.header.size()) return -1;
    for (std::size_t r = 0; r < trace.rows.size(); ++r)
        if (trace.rows[r][c] == value) return (long long)r;
    return -1;
}

std::int64_t pinned_ms_between(std::uint64_t from, std::uint64_t to) {
    // Both divisions cut off, so each end is rounded down before subtracting. Frames 1, 2 and 3
    // fall at 16, 33 and 50 ms: from 0 to 2 is 33 ms, but from 1 to 3 is 34.
    auto ms_at = [](std::uint64_t k) { return std::int64_t(k * 1000000 / 60 / 1000); };
    return ms_at(to) - ms_at(from);
}

std::string shipped_full_run() {
    const char* src = std::getenv("GLIMMERPATH_SOURCE_DIR");
    // The environment variable, when set, wins over the path built into the binary.
    std::string root = src ? src : GLIMMERPATH_SOURCE_DIR;
    std::string text;
    if (!read_file(root + "/levels/solutions/full_run.txt", &text)) return "";
    return text;
}

std::string script_with_pause(const std::string& script, std::uint64_t at, std::uint64_t idle) {
    std::string out;
    std::uint64_t pos = 0;
    for (const script_stretch_t& run : script_stretches(script)) {
        // Only the stretch holding frame `at` is split. With 10 frames, at = 4 and idle = 120, it
        // becomes 4, 1, 120, 1 and 5 frames: 131, which is idle + 1 more. An `at` past the end
        // leaves the script's frames as they were.
        if (at >= pos && at < pos + run.count) {
            std::uint64_t before = at - pos;
            out += script_line(before, run.tokens);
            out += script_line(1, "P");
            out += script_line(idle, "");
            out += script_line(1, run.tokens.empty() ? "P" : "P " + run.tokens);
            out += script_line(run.count - before - 1, run.tokens);
        } else {
            out += script_line(run.count, run.tokens);
        }
        pos += run.count;
    }
    return out;
}

bool load_png(const std::string& path, image_t* image) {
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so four bytes per pixel is right for the
    // copy below.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) return false;
    image->width = w;
    image->height = h;
    image->rgba.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

bool save_png(const std::string& path, const image_t& image) {
    // Rows are packed without padding, so rgba must hold width * height * 4 bytes. The writer
    // returns 0 on failure.
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                          image.width * 4) != 0;
}
