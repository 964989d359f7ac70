// glimmerpath-replay: plays the whole game headless from a script of inputs,
// with a fixed frame time, a pinned clock and seed, and writes a per-frame
// trace and pictures of chosen frames.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "game/loop.hpp"
#include "replay_seam.hpp"
#include "run_check.hpp"
#include "script.hpp"
#include "trace.hpp"

namespace {

constexpr const char* USAGE =
    "usage: glimmerpath-replay [--dt D] [--seed N] [--clock-start S] [--trace FILE]\n"
    "                          [--shot K:FILE.png]... SCRIPT\n"
    "       glimmerpath-replay [--trace FILE] [--shot K:FILE.png]... --check RUNFILE\n";
// A script longer than this is certainly not a recorded run.
constexpr long MAX_SCRIPT_BYTES = 256L << 20;
// Seconds become microseconds in a signed 64-bit integer later on: 10^12 * 1000000 is 10^18, which
// fits below the limit of about 9.2 * 10^18. A limit ten times higher would overflow.
constexpr std::int64_t MAX_CLOCK_START = 1000000000000LL;

// Also returned when the script cannot be read or fails its check, when a shot lies past its end,
// and when the trace cannot be opened: in each case no game has been started.
constexpr int STATUS_USAGE = 2;
// A picture or the trace could not be written, or a shot was never reached.
constexpr int STATUS_OUTPUT_FAILED = 3;

// Returns the exit status so that main can report and leave in one statement. The length goes
// along with the text because a string_view need not end in a NUL.
int usage_error(const char* what, std::string_view value) {
    std::fprintf(stderr, "glimmerpath-replay: %s '%.*s'\n%s", what, int(value.size()),
                 value.data(), USAGE);
    return STATUS_USAGE;
}

// Succeeds only if the number fills the whole text and lies in min..max: "12x" fails because
// parsing stops at the x, and so do "+5" and " 5". On failure *out keeps its old value.
template <typename T>
bool parse_whole(std::string_view text, T min, T max, T* out) {
    T value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return false;
    if (value < min || value > max) return false;
    *out = value;
    return true;
}

// "K:FILE.png"
bool parse_shot(std::string_view text, replay_shot_t* shot) {
    // The first colon splits the text, so the path may hold more of them: "120:a:b.png" is frame
    // 120 and path "a:b.png". An empty path is refused here, an empty frame number by parse_whole.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
    if (!parse_whole<std::uint64_t>(text.substr(0, colon), 0, SCRIPT_MAX_FRAMES - 1, &shot->frame))
        return false;
    shot->path = std::string(text.substr(colon + 1));
    return true;
}

// Appends to *text, which the caller passes in empty. After a failure it may hold part of the
// file, so it must not be used then.
bool read_script(const char* path, std::string* text) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[1 << 16];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before the append, so the text never grows past the limit; a file of exactly that
        // size still passes.
        if (text->size() + n > std::size_t(MAX_SCRIPT_BYTES)) {
            ok = false;
            break;
        }
        text->append(chunk, n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells a cut-off
    // read from a complete one.
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // No window and no sound device, whatever the environment says.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    replay_options_t options;
    const char* trace_path = nullptr;
    const char* script_path = nullptr;
    const char* run_path = nullptr;
    // Repeating --dt, --seed, --clock-start or --trace lets the last one win, while each --shot
    // adds a picture. A second script or run file is an error.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--check") {
            if (!has_value) return usage_error("missing value after", arg);
            if (run_path) return usage_error("more than one run file", argv[i + 1]);
            run_path = argv[++i];
            continue;
        }
        if (arg == "--dt" || arg == "--seed" || arg == "--clock-start" || arg == "--trace" ||
            arg == "--shot") {
            if (!has_value) return usage_error("missing value after", arg);
            // The next argument is taken as the value even if it starts with a dash.
            std::string_view value = argv[++i];
            if (arg == "--dt" && !parse_frame_units(value, &options.frame_units))
                return usage_error("--dt wants a number from 0 to 1000000, not", value);
            if (arg == "--seed" &&
                !parse_whole<unsigned int>(value, 0, 4294967295u, &options.seed))
                return usage_error("--seed wants a whole number from 0 to 4294967295, not", value);
            if (arg == "--clock-start" &&
                !parse_whole<std::int64_t>(value, 0, MAX_CLOCK_START, &options.clock_start_s))
                return usage_error("--clock-start wants whole seconds from 0 to 10^12, not", value);
            if (arg == "--trace") trace_path = argv[i];
            if (arg == "--shot") {
                replay_shot_t shot;
                if (!parse_shot(value, &shot))
                    return usage_error("--shot wants FRAME:FILE.png, not", value);
                options.shots.push_back(shot);
            }
            continue;
        }
        // A lone "-" counts as a script name and is opened as a file of that name, not as standard
        // input.
        if (arg.starts_with("-") && arg != "-") return usage_error("unknown option", arg);
        if (script_path) return usage_error("more than one script", arg);
        script_path = argv[i];
    }
    if (run_path && script_path) return usage_error("a script and a run file both given:", script_path);
    // The trace is opened before the check because check_run_file changes to a scratch folder,
    // where a relative path would point elsewhere.
    if (run_path) {
        // A run file brings its own frame times and clock.
        if (trace_path && !trace_open(trace_path)) {
            std::fprintf(stderr, "glimmerpath-replay: cannot write %s\n", trace_path);
            return STATUS_USAGE;
        }
        int status = check_run_file(run_path, options);
        // trace_close stands first so that it runs whatever the status; a trace that fails to
        // close turns a passed check into 1.
        if (!trace_close() && status == 0) status = 1;
        return status;
    }
    if (!script_path) return usage_error("no script given", "");

    std::string text;
    if (!read_script(script_path, &text)) {
        std::fprintf(stderr, "glimmerpath-replay: cannot read %s (at most 256 MiB)\n",
                     script_path);
        return STATUS_USAGE;
    }
    std::uint64_t frames = 0;
    script_error_t err;
    // The whole script is checked before the game starts, since replay_begin needs its frame count
    // and the frame loop exits the program if a line turns out bad midway.
    if (!check_script(text, &frames, &err)) {
        std::fprintf(stderr, "glimmerpath-replay: %s:%s\n", script_path,
                     describe_script_error(err).c_str());
        return STATUS_USAGE;
    }
    // Frames count from 0, so a script of 300 frames holds 0 to 299 and a shot of frame 300 is
    // refused.
    for (const replay_shot_t& shot : options.shots)
        if (shot.frame >= frames) {
            std::fprintf(stderr, "glimmerpath-replay: shot of frame %llu, but %s holds %llu frames\n",
                         static_cast<unsigned long long>(shot.frame), script_path,
                         static_cast<unsigned long long>(frames));
            return STATUS_USAGE;
        }
    if (trace_path && !trace_open(trace_path)) {
        std::fprintf(stderr, "glimmerpath-replay: cannot write %s\n", trace_path);
        return STATUS_USAGE;
    }

    // The order matters: replay_begin sets the seed and the first inputs before the game opens its
    // window, and replay_finish adds the unreached shots to replay_shot_failures, read below. The
    // run keeps a view into text, so text must not change meanwhile.
    replay_begin(options, text, frames);
    int status = run_game();
    replay_finish();
    if (!trace_close()) {
        std::fprintf(stderr, "glimmerpath-replay: the trace %s is incomplete\n", trace_path);
        if (status == 0) status = STATUS_OUTPUT_FAILED;
    }
    // A non-zero status from the game is kept; output failures show only when the game itself
    // ended with 0.
    if (replay_shot_failures > 0 && status == 0) status = STATUS_OUTPUT_FAILED;
    return status;
}
