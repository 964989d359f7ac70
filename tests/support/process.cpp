// Child processes for the tests: fork, limits, exec, and a poll loop that
// collects output until the child is gone.
#include "process.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The monotonic clock keeps deadlines and run times right when the wall clock is set during a
// test. 5 s and 250,000,000 ns come back as 5.25.
double seconds_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// In the child: exec'd as root, a program gets every capability left in the
// bounding set, so that is where they go.
void drop_permission_overrides() {
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (prctl(PR_CAPBSET_READ, cap) == 1) prctl(PR_CAPBSET_DROP, cap);
}

// Runs in the forked child and ends in exec or _exit, so the caller's code never continues twice.
// _exit skips the exit handlers inherited from the test program. A set-up failure reaches the
// parent as an ordinary exit status: 125 for the address-space limit, 126 for the working
// directory, 127 for a failed exec.
[[noreturn]] void exec_child(const process_options& o, int out_fd, int err_fd) {
    // The copies dup2 makes don't carry close-on-exec, so they survive the exec while the pipe
    // ends themselves do not.
    dup2(out_fd, STDOUT_FILENO);
    dup2(o.merge_output ? out_fd : err_fd, STDERR_FILENO);
    close(out_fd);
    if (err_fd != out_fd) close(err_fd);
    // With an empty standard input, a program that reads it sees end of file instead of waiting on
    // the terminal.
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    for (const std::string& kv : o.env) {
        if (!kv.empty() && kv[0] == '-') {
            unsetenv(kv.c_str() + 1);
            continue;
        }
        // Only the first '=' splits, so "A=b=1:c=2" sets A to "b=1:c=2". An entry without '=' and
        // without a leading '-' is ignored.
        std::size_t eq = kv.find('=');
        if (eq == std::string::npos) continue;
        setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    if (o.file_size_limit >= 0) {
        // SIGXFSZ keeps its default: ending the program, unless it ignores it.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{rlim_t(o.file_size_limit), rlim_t(o.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (o.address_space > 0) {
        rlimit limit{rlim_t(o.address_space), rlim_t(o.address_space)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    if (o.permissions_bind_root) drop_permission_overrides();
    if (o.child_function) {
        o.child_function();
        // _exit doesn't flush stdio, so text the function left in buffers would be lost without
        // this.
        std::fflush(nullptr);
        _exit(0);
    }
    std::vector<char*> argv;
    for (const std::string& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (o.search_path) execvp(argv[0], argv.data());
    else execv(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

}  // namespace

// A failure before the child exists returns the default result: not exited, status -1, signal 0.
process_result run_process(const process_options& o) {
    process_result r;
    if (o.argv.empty() && !o.child_function) return r;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return r;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }
    // Text still buffered here would be copied into the child by fork and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) exec_child(o, out_pipe[1], err_pipe[1]);
    // While the parent held these write ends, read could never report end of file and the loop
    // below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }

    double start = seconds_now();
    bool termed = false, killed = false;
    // When the countdown to SIGTERM began; not yet while waiting for the text.
    double term_from = o.term_once_printed.empty() ? start : -1;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        double now = seconds_now();
        double elapsed_ms = (now - start) * 1000.0;
        // Searches all the output so far, so a text split over two reads is still found. If it
        // shows up 1200 ms after the start and term_after_ms is 3000, SIGTERM goes out at about
        // 4200 ms.
        if (term_from < 0 && r.out.find(o.term_once_printed) != std::string::npos) term_from = now;
        double term_in_ms = term_from < 0 ? 1e9 : o.term_after_ms - (now - term_from) * 1000.0;
        if (!termed && o.term_after_ms >= 0 && term_in_ms <= 0) {
            kill(pid, SIGTERM);
            termed = true;
        }
        if (!killed && o.kill_after_ms >= 0 && elapsed_ms >= o.kill_after_ms) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (!killed && elapsed_ms >= o.timeout_s * 1000.0) {
            kill(pid, SIGKILL);
            killed = true;
            r.timed_out = true;
        }
        // Wake for the next deadline: whole milliseconds are fine enough.
        int wait_ms = 50;
        // The cast rounds down, so the wait ends early rather than late: 12.7 ms left gives a wait
        // of 12. While the text is still awaited, term_in_ms is 1e9 and the 50 ms cap holds.
        if (!termed && o.term_after_ms >= 0)
            wait_ms = std::max(0, std::min(wait_ms, int(term_in_ms)));
        if (!killed && o.kill_after_ms >= 0)
            wait_ms = std::max(0, std::min(wait_ms, int(o.kill_after_ms - elapsed_ms)));
        if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            // One read per ready pipe and pass, so a child that writes without pause can't hold up
            // the deadline checks. After a hang-up, reads go on until they return 0, which keeps
            // the output still in the pipe.
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);

    int status = 0;
    rusage usage{};
    // A child that closed its output early may still be running: the
    // deadlines keep counting while we wait for it.
    for (;;) {
        // wait4 gives the usage of this child alone, so the peak memory of one run isn't mixed
        // with that of earlier ones.
        pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return r;
        double elapsed_ms = (seconds_now() - start) * 1000.0;
        if (!killed && (elapsed_ms >= o.timeout_s * 1000.0 ||
                        (o.kill_after_ms >= 0 && elapsed_ms >= o.kill_after_ms))) {
            // A kill asked for by kill_after_ms doesn't count as a timeout unless timeout_s has
            // passed as well.
            r.timed_out = elapsed_ms >= o.timeout_s * 1000.0;
            kill(pid, SIGKILL);
            killed = true;
        }
        if (!termed && o.term_after_ms >= 0 && term_from >= 0 &&
            elapsed_ms - (term_from - start) * 1000.0 >= o.term_after_ms) {
            kill(pid, SIGTERM);
            termed = true;
        }
        usleep(2000);
    }
    // A child ended by SIGKILL gives exited false, status -1 and signal 9.
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.max_rss_kb = usage.ru_maxrss;
    r.seconds = seconds_now() - start;
    return r;
}

pid_t start_process(const process_options& o, const std::string& output_path) {
    if (o.argv.empty() && !o.child_function) return -1;
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    // Both streams share one open file and so one write position, which keeps them from
    // overwriting each other.
    if (pid == 0) exec_child(o, out, out);
    close(out);
    return pid;
}

bool wait_process(pid_t pid, double seconds, int* wait_status) {
    const double end = seconds_now() + seconds;
    for (;;) {
        int raw = 0;
        // The child is looked at before the clock, so even 0 seconds gets one look. wait_status is
        // written only when the child has been reaped.
        pid_t got = waitpid(pid, &raw, WNOHANG);
        if (got == pid) {
            *wait_status = raw;
            return true;
        }
        if ((got < 0 && errno != EINTR) || seconds_now() >= end) return false;
        usleep(20000);
    }
}

// Tries it out in the current directory: a file with mode 0 is given to a child running under
// permissions_bind_root, and a failed read with no output means the permissions hold.
bool permissions_can_bind() {
    const char* path = "sturdy-permission-probe";
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fputs("x", f);
    std::fclose(f);
    chmod(path, 0);
    process_options o;
    o.argv = {"/bin/cat", path};
    o.permissions_bind_root = true;
    o.timeout_s = 10;
    process_result r = run_process(o);
    // Removing a file depends on the folder's permissions, not the file's, so mode 0 is no
    // obstacle.
    std::remove(path);
    return r.exited && r.status != 0 && r.out.empty();
}
