// Helpers shared by the sturdiness tests.
#include "sturdy_common.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testdir.hpp"

// Runs the replay program on a script and turns the trace it leaves into cells that tests look up
// by row and column name. Script and trace pass through fixed file names in the current directory,
// so a trace has to be read before the next run there. A missing cell fails the running test,
// while a missing file only gives false or an empty string.
const char* const TOUR_SCRIPT =
    "5\n1 ENTER\n2\n60 RIGHT\n12 RIGHT SPACE\n40 RIGHT\n20 LEFT\n8 SPACE\n30 RIGHT UP\n"
    "1 ESCAPE\n20\n1 DOWN\n2\n1 DOWN\n2\n1 UP\n2\n1 UP\n2\n1 ENTER\n40 LEFT\n10 LEFT Z\n"
    "30 PAD_RIGHT\n10 PAD_RIGHT PAD_A\n30 LX=1\n1 P\n10\n1 P\n60 RIGHT\n";

process_result run_replay_script(const std::string& script, bool trace, process_options base) {
    write_file("script.txt", script);
    // The caller's argv holds only extra arguments, taken out before the program name goes first:
    // {"--dt", "120"} becomes program, --dt, 120, --trace, trace.csv, script.txt.
    std::vector<std::string> extra = std::move(base.argv);
    base.argv = {GLIMMERPATH_REPLAY};
    base.argv.insert(base.argv.end(), extra.begin(), extra.end());
    if (trace) {
        base.argv.push_back("--trace");
        base.argv.push_back("trace.csv");
    }
    base.argv.push_back("script.txt");
    return run_process(base);
}

namespace {

std::vector<std::string> split_csv_line(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        // On the last cell comma is npos, and substr clips the huge length to the line's end.
        // Empty cells are kept: "1,,2" gives three, "" gives one.
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

}  // namespace

std::string csv_t::at(std::size_t r, std::string_view column) const {
    for (std::size_t c = 0; c < header.size(); ++c)
        if (header[c] == column) {
            if (r < rows.size() && c < rows[r].size()) return rows[r][c];
            ADD_FAILURE() << "no row " << r << " of " << rows.size();
            return "";
        }
    ADD_FAILURE() << "no column " << column;
    return "";
}

// Converts only the leading integer: "101.5" gives 101, and an empty or missing cell gives 0.
long long csv_t::num(std::size_t r, std::string_view column) const {
    return std::strtoll(at(r, column).c_str(), nullptr, 10);
}

bool read_csv(const std::string& path, csv_t* out) {
    std::ifstream f(path);
    if (!f) return false;
    std::string line;
    // An empty file fails here with out untouched; a header alone succeeds with no rows.
    if (!std::getline(f, line)) return false;
    out->header = split_csv_line(line);
    out->rows.clear();
    while (std::getline(f, line)) out->rows.push_back(split_csv_line(line));
    return true;
}

std::string file_text(const std::string& path) {
    std::string text;
    read_file(path, &text);
    return text;
}

std::string file_mtime(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    // Nanoseconds are not zero-padded (5 s and 7 ns gives "5.7"), so compare these strings for
    // equality only.
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::string shipped_solution() {
    // The environment variable, when set, overrides the compiled-in source folder.
    const char* src = std::getenv("GLIMMERPATH_SOURCE_DIR");
    std::string root = src ? src : GLIMMERPATH_SOURCE_DIR;
    return file_text(root + "/levels/solutions/full_run.txt");
}

