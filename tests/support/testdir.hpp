// A fresh temporary working directory per test: the game's paths are
// relative to the working directory.
#ifndef GLIMMERPATH_TESTS_TESTDIR_HPP
#define GLIMMERPATH_TESTS_TESTDIR_HPP

#include <string>
#include <vector>

// Creates a temporary directory, makes it the working directory, and on
// destruction goes back and removes it with everything in it.
struct scoped_workdir {
    scoped_workdir();
    ~scoped_workdir();
    scoped_workdir(const scoped_workdir&) = delete;
    scoped_workdir& operator=(const scoped_workdir&) = delete;
    std::string path;
    std::string previous;
};

void write_file(const std::string& path, const std::string& bytes);
bool read_file(const std::string& path, std::string* out);
bool file_exists(const std::string& path);
// Copies the shipped assets/ of the source tree into ./assets.
void copy_shipped_assets();

// Runs fn in a child process with its standard output captured.
struct child_result_t {
    bool exited;        // ended through exit() or return, not a signal
    int status;         // its exit status
    std::string out;    // what it wrote to standard output
};
child_result_t run_child(void (*fn)());

#endif
