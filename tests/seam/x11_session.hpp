// A private X display for a test: Xvfb on a display number it picks itself,
// optionally with openbox managing windows, and helpers to run X tools and
// programs on it.
#ifndef GLIMMERPATH_TESTS_SEAM_X11_SESSION_HPP
#define GLIMMERPATH_TESTS_SEAM_X11_SESSION_HPP

#include <sys/types.h>

#include <string>
#include <vector>

struct SDL_Window;

struct x_session {
    pid_t server = -1;
    pid_t window_manager = -1;
    std::string display;    // ":N"
    std::string ready_dir;  // where the manager leaves word that it is ready, and its home
};

// The window managers a test may run the game under.
enum class x_manager : int { none, openbox, fluxbox, icewm, i3 };
// Its program's name ("openbox", ..., "i3").
const char* x_manager_name(x_manager manager);
// Whether its program is installed (on PATH).
bool x_manager_installed(x_manager manager);

// How long a wait for something to come up may take before the case counts
// as hung: long enough for a fresh account's font cache on a busy machine.
constexpr double X_READY_SECONDS = 120.0;

// Starts Xvfb (1280 x 1024 x 24) and, when asked, openbox; waits until both
// are ready (openbox: its start-up command has run). False, with the reason in why, when either does not come up.
bool x_start(x_session* x, bool with_window_manager, std::string* why);
// The same with a screen of the given size ("2400x1400x24") and the given
// manager, which runs with a home of its own in ready_dir (it may write its
// settings there) and is waited for until it answers as the desktop's
// manager (wmctrl -m).
bool x_start_with(x_session* x, x_manager manager, const char* screen, std::string* why);
// Stops what x_start started.
void x_stop(x_session* x);

struct command_result {
    int status;       // exit status, -1 when it did not exit normally
    std::string out;  // its standard output
};
// Runs a shell command line with DISPLAY set to the session's display.
command_result x_run(const x_session& x, const std::string& command);

// What x_spawn may change about the program's start.
struct spawn_options {
    std::string render_driver;             // SDL_RENDER_DRIVER; empty: unset
    unsigned long long address_space = 0;  // RLIMIT_AS in bytes; 0: unchanged
};
// Starts program in directory cwd with DISPLAY set, SDL's audio on the dummy
// driver, standard output and error into out_path; returns its pid.
pid_t x_spawn(const x_session& x, const std::string& program, const std::string& cwd,
              const std::string& out_path, const spawn_options& options = {});
// Waits up to timeout seconds for pid; true when it ended, with its exit
// status in status (-1 when killed by a signal).
bool wait_exit(pid_t pid, double timeout, int* status);

// Polls command every 50 ms until it succeeds with some output (or timeout
// seconds pass); returns that output, empty on timeout.
std::string x_wait_for(const x_session& x, const std::string& command, double timeout);

// The X window id behind an SDL window, 0 when it is not an X11 window.
unsigned long x_window_of(SDL_Window* window);

#endif
