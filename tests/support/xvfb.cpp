// Starting and stopping a private Xvfb (see xvfb.hpp).
#include "xvfb.hpp"

#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

using clock_type = std::chrono::steady_clock;

}  // namespace

xvfb_t start_xvfb(const char* screen) {
    // Failed starts return this untouched, with pid -1 and no display, which stop_xvfb accepts.
    xvfb_t server;
    int fds[2];
    if (pipe(fds) != 0) return server;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return server;
    }
    if (pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        // The write end has to stay open across exec, as Xvfb is told its number.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // With the parent's copy open, read would not see the end of the pipe if Xvfb died early.
    close(fds[1]);
    // Xvfb writes its display number, and a line break, once it accepts clients.
    std::string number;
    bool whole = false;
    pollfd waiter{fds[0], POLLIN, 0};
    const auto deadline = clock_type::now() + std::chrono::duration<double>(XVFB_READY_SECONDS);
    while (!whole && clock_type::now() < deadline) {
        // Short waits let the deadline be checked again; an interrupted poll is retried too.
        if (poll(&waiter, 1, 200) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') whole = true;
        else number += c;
    }
    close(fds[0]);
    if (!whole || number.empty()) {
        // Also reaps a child that has already exited, leaving no zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return server;
    }
    server.pid = pid;
    server.display = ":" + number;
    return server;
}

void stop_xvfb(xvfb_t* server) {
    // kill with 0 or -1 would signal a whole group of processes, not one server.
    if (server->pid <= 0) return;
    kill(server->pid, SIGTERM);
    int status = 0;
    if (!wait_process(server->pid, 60.0, &status)) {
        kill(server->pid, SIGKILL);
        waitpid(server->pid, nullptr, 0);
    }
    // Makes a second stop do nothing.
    server->pid = -1;
    server->display.clear();
}
