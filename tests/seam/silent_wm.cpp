// A window manager that never answers: it takes the root window's
// substructure redirect, as every manager does, and then ignores every map
// request. Prints "ready" once it holds the redirect.
#include <X11/Xlib.h>

#include <cstdio>

namespace {

bool refused = false;

int note_error(Display*, XErrorEvent*) {
    refused = true;
    return 0;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    XSetErrorHandler(note_error);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    if (refused) return 1;  // another manager holds the redirect
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
    }
}
