// A private X server for a test: Xvfb on a display number it picks itself.
#ifndef GLIMMERPATH_TESTS_XVFB_HPP
#define GLIMMERPATH_TESTS_XVFB_HPP

#include <sys/types.h>

#include <string>

struct xvfb_t {
    pid_t pid = -1;
    std::string display;  // ":N"; empty when the server did not start
};

// How long Xvfb may take to accept clients before the case counts as hung.
constexpr double XVFB_READY_SECONDS = 120.0;

// Starts Xvfb with one screen of the given size ("1280x720x24") and waits
// until it accepts clients: it writes its display number then.
xvfb_t start_xvfb(const char* screen = "1280x720x24");
// Ends the server (SIGTERM, then SIGKILL after 60 s) and reaps it.
void stop_xvfb(xvfb_t* server);

#endif
