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

#endif
