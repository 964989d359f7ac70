// Starting and stopping a private Xvfb (and openbox) for a test.
#include "x11_session.hpp"

#include "process.hpp"
#include "xvfb.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

const char* x_manager_name(x_manager manager) {
    switch (manager) {
        case x_manager::none: return "none";
        case x_manager::openbox: return "openbox";
        case x_manager::fluxbox: return "fluxbox";
        case x_manager::icewm: return "icewm";
        case x_manager::i3: return "i3";
    }
    return "none";
}

bool x_manager_installed(x_manager manager) {
    if (manager == x_manager::none) return true;
    std::string command = std::string("command -v ") + x_manager_name(manager) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool x_start(x_session* x, bool with_window_manager, std::string* why) {
    return x_start_with(x, with_window_manager ? x_manager::openbox : x_manager::none, "1280x1024x24",
                        why);
}

namespace {

bool write_text(const std::string& path, const std::string& text, bool executable = false) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = std::fputs(text.c_str(), f) >= 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && (!executable || chmod(path.c_str(), 0755) == 0);
}

// The manager's command line, with what it needs written into dir: each
// one runs a command once its start-up is done, which leaves `ready`.
std::vector<std::string> manager_command(x_manager manager, const std::string& dir, const std::string& ready) {
    const std::string startup = "touch " + ready;
    switch (manager) {
        case x_manager::openbox: return {"openbox", "--sm-disable", "--startup", startup};
        case x_manager::fluxbox:
            // Its start-up file runs the command; its wallpaper helper (which
            // pops up a message without a wallpaper program) is a no-op here.
            write_text(dir + "/startup", "#!/bin/sh\n" + startup + "\nexec fluxbox -rc " + dir + "/init\n", true);
            write_text(dir + "/init", "session.screen0.toolbar.visible: false\nsession.screen0.slit.autoHide: true\n");
            write_text(dir + "/bin/fbsetbg", "#!/bin/sh\nexit 0\n", true);
            return {"/bin/sh", dir + "/startup"};
        case x_manager::icewm:
            // IceWM runs no start-up command of its own (its session program
            // does): it counts as ready once it answers as the manager.
            return {"icewm", "--no-splash"};
        case x_manager::i3:
            write_text(dir + "/i3.config", "exec " + startup + "\nfocus_follows_mouse no\n");
            return {"i3", "-c", dir + "/i3.config"};
        case x_manager::none: break;
    }
    return {};
}

}  // namespace

bool x_start_with(x_session* x, x_manager manager, const char* screen, std::string* why) {
    xvfb_t server = start_xvfb(screen);
    if (server.display.empty()) {
        *why = "Xvfb did not start (is it installed?)";
        return false;
    }
    x->server = server.pid;
    x->display = server.display;
    if (manager == x_manager::none) return true;

    // A manager names itself on the root window early, but may answer map
    // requests only once its start-up (themes, fonts, and on a fresh account
    // the font cache) is done; a window mapped before then may wait forever.
    // Its start-up command runs at that point: it leaves a file we wait for.
    char ready_dir[] = "/tmp/glimmerpath-wm-XXXXXX";
    if (!mkdtemp(ready_dir)) {
        *why = "mkdtemp failed";
        x_stop(x);
        return false;
    }
    x->ready_dir = ready_dir;
    mkdir((x->ready_dir + "/bin").c_str(), 0755);
    const std::string ready = x->ready_dir + "/ready";
    process_options wm_options;
    wm_options.argv = manager_command(manager, x->ready_dir, ready);
    wm_options.search_path = true;
    const char* path = std::getenv("PATH");
    wm_options.env = {"DISPLAY=" + x->display, "HOME=" + x->ready_dir,
                      "PATH=" + x->ready_dir + "/bin:" + (path ? path : "/usr/bin:/bin")};
    pid_t wm = start_process(wm_options, x->ready_dir + "/wm.log");
    x->window_manager = wm;
    auto wm_end = clock_type::now() + std::chrono::duration<double>(X_READY_SECONDS);
    bool up = false;
    int status = 0;
    bool leaves_word = manager != x_manager::icewm;
    while (!up && clock_type::now() < wm_end) {
        if (!leaves_word || access(ready.c_str(), F_OK) == 0) {
            up = true;
        } else if (waitpid(wm, &status, WNOHANG) == wm) {
            x->window_manager = -1;
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!up || x_wait_for(*x, "wmctrl -m 2>/dev/null | grep -i '^Name:'", X_READY_SECONDS).empty()) {
        *why = std::string(x_manager_name(manager)) +
               " did not finish starting (is it installed, with wmctrl?)";
        x_stop(x);
        return false;
    }
    return true;
}

void x_stop(x_session* x) {
    stop(&x->window_manager);
    xvfb_t server{x->server, x->display};
    stop_xvfb(&server);
    x->server = -1;
    if (!x->ready_dir.empty()) {
        // The manager's home: whatever it wrote there goes with it.
        std::string command = "rm -rf '" + x->ready_dir + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", x->ready_dir.c_str());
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
