// The tests' one way to run a program (or a function) as a child and collect what it wrote,
// under the conditions a test needs: extra environment, a file-size limit, permissions that hold even for
// root, a signal once it is ready; then its output, status and peak memory.
#ifndef GLIMMERPATH_TESTS_PROCESS_HPP
#define GLIMMERPATH_TESTS_PROCESS_HPP

#include <sys/types.h>

#include <string>
#include <vector>

struct process_options {
    std::vector<std::string> argv;  // argv[0] is the program's path
    // Set: the child calls this instead of exec'ing argv, then exits 0
    // (or with whatever status it exits with itself).
    void (*child_function)() = nullptr;
    std::vector<std::string> env;   // NAME=VALUE, added to or replacing ours; -NAME removes
    bool search_path = false;       // argv[0] may be a bare name, looked up on PATH
    std::string cwd;                // not empty: the child's working directory
    bool merge_output = false;      // standard error goes into out, in order
    double timeout_s = 300;         // then SIGKILL, and timed_out is set
    long file_size_limit = -1;      // >= 0: RLIMIT_FSIZE in bytes, SIGXFSZ at its default
    unsigned long long address_space = 0;  // > 0: RLIMIT_AS in bytes
    // Drops the capabilities that let root ignore file permissions, so a
    // read-only folder or an unreadable file stops the child as it would a
    // player. Without those capabilities to begin with, nothing changes.
    bool permissions_bind_root = false;
    // SIGTERM term_after_ms after the start, or, when term_once_printed is
    // set, after standard output first holds that text: a program is sent
    // the signal only once it is known to be ready for it.
    int term_after_ms = -1;
    std::string term_once_printed;
    int kill_after_ms = -1;         // >= 0: SIGKILL after this long
};

struct process_result {
    bool exited = false;    // ended by exit(), not by a signal
    int status = -1;        // exit status when exited
    int signal = 0;         // the signal that ended it otherwise
    bool timed_out = false;
    std::string out;
    std::string err;
    long max_rss_kb = 0;    // peak resident memory (ru_maxrss from wait4)
    double seconds = 0;     // from start to end
};

process_result run_process(const process_options& options);

// Starts the child in the background instead, standard output and error
// together into the file at output_path (made anew), for a test that works
// with it while it runs; its pid, or -1. Only argv, child_function, env,
// search_path, cwd and the limits apply: the test waits for it itself.
pid_t start_process(const process_options& options, const std::string& output_path);
// Waits up to seconds (0: only looks) for a child start_process began; true
// once it has ended and is reaped, with its raw wait status in wait_status.
// False while it still runs, or when pid is no child of ours.
bool wait_process(pid_t pid, double seconds, int* wait_status);

// Whether permissions_bind_root really makes a 000 file unreadable here; a
// test that needs it is skipped (and says why) where it does not.
bool permissions_can_bind();

#endif
