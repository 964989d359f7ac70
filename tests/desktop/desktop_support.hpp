// Helpers for the install, launcher and package tests: running commands with
// their output captured, installing the build into a prefix (and xvfb.hpp).
#ifndef GLIMMERPATH_TESTS_DESKTOP_SUPPORT_HPP
#define GLIMMERPATH_TESTS_DESKTOP_SUPPORT_HPP

#include <sys/types.h>

#include <string>
#include <vector>

struct command_result_t {
    bool exited;      // ended through exit, not a signal
    int status;       // exit status, -1 after a signal
    std::string out;  // standard output and standard error together
};

// Environment changes for a command: "NAME=value" sets, "-NAME" removes.
using env_changes_t = std::vector<std::string>;

// Runs argv[0] (searched on PATH) in a child process with the test's
// environment changed by env, waits for it and returns what it wrote.
command_result_t run_command(const std::vector<std::string>& argv, const env_changes_t& env = {});

// Starts argv in the background with stdout and stderr to log_path.
pid_t start_command(const std::vector<std::string>& argv, const env_changes_t& env,
                    const std::string& log_path);
// Waits up to timeout_ms for pid; on timeout kills it. Returns the wait status
// as a command_result_t without output.
command_result_t wait_command(pid_t pid, int timeout_ms);

// `cmake --install` of this build into prefix.
command_result_t install_build(const std::string& prefix);

// The installed layout, relative to a prefix.
std::string installed_launcher(const std::string& prefix);
std::string installed_game(const std::string& prefix);
std::string installed_assets(const std::string& prefix);

// Lines of text, without their line breaks.
std::vector<std::string> split_lines(const std::string& text);
// The value of "key=" in the lines of a small key=value report, or "".
std::string report_value(const std::string& text, const std::string& key);

// The files below dir (relative paths, sorted); empty if dir does not exist.
std::vector<std::string> files_below(const std::string& dir);

// A private X server for one test: start_xvfb and stop_xvfb.
#include "xvfb.hpp"

#endif
