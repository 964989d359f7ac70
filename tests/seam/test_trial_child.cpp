// The renderer trial runs in a child of the game; a driver that hangs there
// must not outlive the game. An X server that accepts connections and never
// answers stands in for the hanging driver: the trial child and the game both
// wait on it, and the game is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "process.hpp"
#include "testdir.hpp"

namespace {

// A listening socket in the abstract namespace, where the X library looks
// first for display :n; the display number, or -1.
int listen_as_silent_x_server(int* fd_out) {
    for (int n = 1900 + int(getpid() % 500); n < 2900; ++n) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 8) == 0) {
            *fd_out = fd;
            return n;
        }
        close(fd);
    }
    return -1;
}

// Accepts connections until one comes from a process other than the game
// (the trial child); its pid, or -1 when the game ends first.
pid_t wait_for_trial_child(int server, pid_t game, std::vector<int>* held) {
    for (;;) {
        pollfd pfd{server, POLLIN, 0};
        int ready = poll(&pfd, 1, 20);
        if (ready > 0) {
            int c = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            held->push_back(c);  // held open, never answered
            ucred who{};
            socklen_t len = sizeof who;
            if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &who, &len) == 0 && who.pid != game)
                return who.pid;
        } else if (int ended = 0; wait_process(game, 0, &ended)) {
            return -1;
        }
    }
}

TEST(TrialChild, AHangingRendererTrialDiesWithTheKilledGame) {
    scoped_workdir dir;
    // Orphans of the game come to this process, so the trial child's end
    // can be waited for and its cause read.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int server = -1;
    int display = listen_as_silent_x_server(&server);
    ASSERT_GE(display, 0) << "no free display number";
    process_options o;
    o.argv = {GLIMMERPATH_GAME};
    o.env = {"DISPLAY=:" + std::to_string(display), "SDL_VIDEODRIVER=x11",
             "SDL_RENDER_DRIVER=opengl", "-WAYLAND_DISPLAY", "-XAUTHORITY"};
    pid_t game = start_process(o, dir.path + "/out.txt");
    ASSERT_GT(game, 0);
    std::vector<int> held;
    pid_t child = wait_for_trial_child(server, game, &held);
    ASSERT_GT(child, 0) << "the game ended before its renderer trial reached the display";
    ASSERT_EQ(kill(game, SIGKILL), 0);
    int status = 0;
    ASSERT_TRUE(wait_process(game, 300, &status));
    int child_status = 0;
    ASSERT_EQ(waitpid(child, &child_status, 0), child) << "the trial child is no orphan of ours";
    EXPECT_TRUE(WIFSIGNALED(child_status) && WTERMSIG(child_status) == SIGKILL)
        << "the trial ended by " << (WIFSIGNALED(child_status) ? strsignal(WTERMSIG(child_status))
                                                                : "exiting")
        << ", not with the game";
    for (int c : held) close(c);
    close(server);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
