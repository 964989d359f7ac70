// Starting and stopping a private Xvfb (and openbox) for a test.
#include "x11_session.hpp"

#include "process.hpp"
#include "xvfb.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

// Asks with SIGTERM, allows five seconds, then forces the end with SIGKILL. Setting the pid to -1
// afterwards makes a second call do nothing.
void stop(pid_t* pid) {
    // For kill(), 0 means the caller's own process group and -1 means every process it may signal,
    // so neither may get past this line.
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    int status;
    if (!wait_exit(*pid, 5.0, &status)) {
        kill(*pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait has no time limit; it also reaps the child, which
        // would otherwise remain a zombie.
        waitpid(*pid, &status, 0);
    }
    *pid = -1;
}

}  // namespace

bool wait_exit(pid_t pid, double timeout, int* status) {
    int raw = 0;
    // On a timeout status is left unwritten and the process may still be running, so the caller
    // has to deal with it, as stop() does.
    if (!wait_process(pid, timeout, &raw)) return false;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

bool x_start(x_session* x, bool with_window_manager, std::string* why) {
    xvfb_t server = start_xvfb("1280x1024x24");
    if (server.display.empty()) {
        *why = "Xvfb did not start (is it installed?)";
        return false;
    }
    // Recorded before anything else can fail, because x_stop finds the server to shut down through
    // these fields.
    x->server = server.pid;
    x->display = server.display;
    if (!with_window_manager) return true;

    // openbox names itself on the root window early, but answers map requests
    // only once its start-up (themes, fonts, and on a fresh account the font
    // cache) is done; a window mapped before then may wait forever. Its
    // --startup command runs at that point: it leaves a file we wait for.
    char ready_dir[] = "/tmp/glimmerpath-wm-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the array holds the real directory name from here
    // on.
    if (!mkdtemp(ready_dir)) {
        *why = "mkdtemp failed";
        x_stop(x);
        return false;
    }
    x->ready_dir = ready_dir;
    const std::string ready = x->ready_dir + "/ready";
    const std::string startup = "touch " + ready;
    process_options wm_options;
    wm_options.argv = {"openbox", "--sm-disable", "--startup", startup};
    wm_options.search_path = true;
    wm_options.env = {"DISPLAY=" + x->display};
    pid_t wm = start_process(wm_options, "/dev/null");
    x->window_manager = wm;
    auto wm_end = clock_type::now() + std::chrono::duration<double>(X_READY_SECONDS);
    bool up = false;
    int status = 0;
    while (!up && clock_type::now() < wm_end) {
        if (access(ready.c_str(), F_OK) == 0) {
            up = true;
        } else if (waitpid(wm, &status, WNOHANG) == wm) {
            // This waitpid has already reaped openbox, so its pid may be reused; clearing it keeps
            // x_stop from signalling an unrelated process.
            x->window_manager = -1;
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // When the ready file never appeared, the second wait is skipped. Otherwise it has its own
    // full time limit, so the two together can take up to twice X_READY_SECONDS.
    if (!up || x_wait_for(*x, "wmctrl -m 2>/dev/null | grep -i '^Name:'", X_READY_SECONDS).empty()) {
        *why = "openbox did not finish starting (is it installed, with wmctrl?)";
        x_stop(x);
        return false;
    }
    return true;
}

// Also cleans up a half-started session for x_start: fields still at -1 or empty are passed over.
// The window manager goes first, while its display still exists.
void x_stop(x_session* x) {
    stop(&x->window_manager);
    xvfb_t server{x->server, x->display};
    stop_xvfb(&server);
    x->server = -1;
    if (!x->ready_dir.empty()) {
        // rmdir removes only an empty directory, so the file goes first; it may not exist if
        // openbox never got that far, and that failure is ignored.
        unlink((x->ready_dir + "/ready").c_str());
        rmdir(x->ready_dir.c_str());
        x->ready_dir.clear();
    }
}

command_result x_run(const x_session& x, const std::string& command) {
    process_options o;
    o.argv = {"/bin/sh", "-c", command};
    o.env = {"DISPLAY=" + x.display};
    process_result p = run_process(o);
    // Standard error goes to the test's log, as it would from a shell.
    if (!p.err.empty()) std::fputs(p.err.c_str(), stderr);
    return {p.exited ? p.status : -1, std::move(p.out)};
}

std::string x_wait_for(const x_session& x, const std::string& command, double timeout) {
    auto end = clock_type::now() + std::chrono::duration<double>(timeout);
    // The command runs at least once, even with a timeout of 0. The deadline is checked only
    // between runs, so a slow command can overrun it.
    do {
        command_result r = x_run(x, command);
        if (r.status == 0 && !r.out.empty()) return r.out;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (clock_type::now() < end);
    return {};
}

pid_t x_spawn(const x_session& x, const std::string& program, const std::string& cwd,
              const std::string& out_path, const spawn_options& options) {
    process_options o;
    o.argv = {program};
    o.cwd = cwd;
    // A name with a leading minus is removed from the program's environment instead of being set.
    o.env = {"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy", "-SDL_VIDEODRIVER",
             options.render_driver.empty() ? "-SDL_RENDER_DRIVER"
                                           : "SDL_RENDER_DRIVER=" + options.render_driver};
    o.address_space = options.address_space;
    return start_process(o, out_path);
}

unsigned long x_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to learn which layout the caller was built with, so it
    // must be filled in before the query.
    SDL_VERSION(&info.version);
    // The info member is a union, so its x11 part has meaning only once the subsystem is known to
    // be X11.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}
