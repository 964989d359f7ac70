// The test page's hook into the web seam, linked only into the test build:
// frames of a fixed length, the clock and rand() seeded as the replay runner
// does, and either a replay script's inputs or real key events with the page
// stepping the frames. Pictures of chosen frames go to the page. As in the
// replay runner, a script's run ends by a close request after its last frame,
// in one closing frame that holds nothing and that the page is not shown.
#include <emscripten.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/utils.hpp"
#include "rl/rl.hpp"
#include "rl/web/rl_web.hpp"
#include "script.hpp"

namespace {

struct config_t {
    bool enabled = false;
    bool step = false;           // real key events, frames stepped by the page
    double dt = 1.0;
    unsigned seed = 1;
    std::int64_t clock_start_s = 1000000000;
};

config_t config;
std::string script_text;
std::uint64_t frame_count = 0;  // of the script; 0 in step mode
script_cursor_t cursor;
script_line_t line;
std::uint64_t line_frames_left = 0;
null_frame_t held, previous;
double held_units = -1.0;  // the line's DT=, if any
std::uint64_t frame = 0;  // the frame about to be built
bool started = false;

EM_JS(int, webtest_enabled, (), { return Module.webtest ? 1 : 0; });
EM_JS(int, webtest_step_mode, (), { return Module.webtest.step ? 1 : 0; });
EM_JS(double, webtest_number, (const char* name, double fallback), {
    var v = Module.webtest[UTF8ToString(name)];
    return typeof v === 'number' ? v : fallback;
});
EM_JS(char*, webtest_script, (), {
    var s = String(Module.webtest.script || "");
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});
// Tells the page that `done` frames are built and waits until it lets the next one run.
EM_ASYNC_JS(void, webtest_gate, (double done), { await Module.webtestGate(done); });
// The page takes the canvas's picture of frame k if it asked for it; true
// when the game is to wait there until the page lets it go on.
EM_JS(int, webtest_frame_drawn, (double k), {
    return Module.webtestDrawn ? (Module.webtestDrawn(k) ? 1 : 0) : 0;
});
EM_ASYNC_JS(void, webtest_hold, (double k), { await Module.webtestHold(k); });
// Yields to the page's other work through a message to itself, not a timer:
// a tab in the background (the second of two tabs) has its timers held back
// to one a second, and a script would then crawl there.
EM_ASYNC_JS(void, webtest_breathe, (), {
    await new Promise(function (done) {
        var channel = new MessageChannel();
        channel.port1.onmessage = function () { done(); };
        channel.port2.postMessage(0);
    });
});
EM_JS(void, webtest_script_ended, (double frames), {
    if (Module.webtestEnded) Module.webtestEnded(frames);
});

timeval time_of_frame(std::uint64_t k) {
    std::uint64_t us = k * 1000000u / 60u;
    timeval tv{};
    tv.tv_sec = time_t(config.clock_start_s + std::int64_t(us / 1000000u));
    tv.tv_usec = suseconds_t(us % 1000000u);
    return tv;
}

void load_frame_inputs() {
    previous = held;
    held = null_frame_t{};
    held_units = -1.0;
    if (frame >= frame_count) return;
    if (line_frames_left == 0) {
        script_error_t err;
        if (next_script_line(&cursor, &line, &err) != SCRIPT_LINE) return;
        line_frames_left = line.count;
    }
    --line_frames_left;
    held = line.input;
    held_units = line.frame_units;
}

// This frame's length: the line's own DT= or the page's dt.
void set_frame_time() {
    rl_web_fixed_dt = held_units >= 0.0 ? held_units : config.dt;
}

// After the seam's poll: the script's keys for this frame, as key events,
// and its gamepad buttons and stick, as the replay runner gives them.
void apply_script_inputs() {
    if (config.step) return;
    for (int k = 1; k < RL_KEY_SLOTS; ++k)
        if (held.keys.test(size_t(k)) != previous.keys.test(size_t(k)))
            rl_web_key_event(k, held.keys.test(size_t(k)));
    rl_web_script_pad(held.buttons, held.axes[GAMEPAD_AXIS_LEFT_X],
                      held.axes[GAMEPAD_AXIS_LEFT_Y]);
}

void frame_end() {
    if (!started) {
        started = true;
        std::srand(config.seed);
        rl_web_clock_fixed = true;
        rl_web_clock = time_of_frame(0);
        if (config.step) {
            webtest_gate(0);
        } else {
            load_frame_inputs();
            set_frame_time();
        }
        if (!config.step && frame_count == 0) rl_web_close_requested = true;
        return;
    }
    // The closing frame after a script's end is nobody's to see.
    if (config.step || frame < frame_count)
        if (webtest_frame_drawn(double(frame))) webtest_hold(double(frame));
    ++frame;
    rl_web_clock = time_of_frame(frame);
    if (config.step) {
        webtest_gate(double(frame));
        return;
    }
    load_frame_inputs();
    set_frame_time();
    if (frame == frame_count) {
        rl_web_close_requested = true;
        webtest_script_ended(double(frame));
    }
    // Let the page breathe now and then; a script runs as fast as it can.
    if (frame % 16 == 0) webtest_breathe();
}

// Runs before main: the hook is set only when the page asks for it.
struct install_t {
    install_t() {
        if (!webtest_enabled()) return;
        config.enabled = true;
        config.step = webtest_step_mode() != 0;
        config.dt = webtest_number("dt", 1.0);
        config.seed = unsigned(webtest_number("seed", 1.0));
        config.clock_start_s = std::int64_t(webtest_number("clockStart", 1000000000.0));
        if (!config.step) {
            char* text = webtest_script();
            script_text = text;
            std::free(text);
            script_error_t err;
            if (!check_script(script_text, &frame_count, &err)) {
                std::printf("webtest: bad script: %s\n", describe_script_error(err).c_str());
                frame_count = 0;
            }
            cursor = script_cursor_t{script_text, 0, 0};
        }
        rl_web_fixed_dt = config.dt;
        rl_web_frame_hook = frame_end;
        rl_web_input_hook = apply_script_inputs;
    }
};
install_t install;

}  // namespace
