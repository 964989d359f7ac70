// The forgiving route: a way through a level found with coarse inputs, then
// each jump press moved to the middle of the span of start frames that still
// finish the level. Its window is the largest shift that every single press
// stands, earlier or later, with the rest of the route unchanged.
#include <algorithm>
#include <string_view>

#include "game/state.hpp"
#include "levelcheck.hpp"

namespace {

// Hold times tried for the coarse search: a player's rhythm, not a machine's.
constexpr int HOLDS[] = {6, 8, 10};
constexpr int RECENTRE_PASSES = 4;
constexpr int WAITS[] = {0, 4, 8, 12, 18};

bool has_jump(uint8_t in) { return (in & INPUT_JUMP) != 0; }

}  // namespace

std::vector<press_t> jump_presses(const std::vector<uint8_t>& inputs) {
    std::vector<press_t> out;
    size_t i = 0;
    while (i < inputs.size()) {
        if (!has_jump(inputs[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < inputs.size() && has_jump(inputs[j])) ++j;
        out.push_back(press_t{int(i), int(j - i)});
        i = j;
    }
    return out;
}

std::vector<uint8_t> shift_press(const std::vector<uint8_t>& inputs, const press_t& press,
                                 int by) {
    std::vector<uint8_t> out = inputs;
    int n = int(out.size());
    for (int f = press.first; f < press.first + press.length && f < n; ++f)
        out[size_t(f)] &= uint8_t(~INPUT_JUMP);
    for (int f = press.first + by; f < press.first + by + press.length; ++f)
        if (f >= 0 && f < n) out[size_t(f)] |= INPUT_JUMP;
    return out;
}

bool route_finishes(const play_state_t& start, const std::vector<uint8_t>& inputs,
                    play_state_t* end, int* frames) {
    play_begin(start);
    bool finished = false;
    uint8_t last = inputs.empty() ? 0 : uint8_t(inputs.back() & ~INPUT_JUMP);
    size_t total = inputs.size() + size_t(ROUTE_TAIL_FRAMES);
    for (size_t f = 0; f < total; ++f) {
        step_outcome_t o = play_frame(f < inputs.size() ? inputs[f] : last);
        if (o == STEP_DIED || o == STEP_LOST) break;
        if (o == STEP_EXITED) {
            finished = true;
            if (end) *end = play_state_t{p, level_no, {}};
            if (frames) *frames = int(f + 1);
            break;
        }
    }
    play_end();
    return finished;
}

// Which shifts of one press, -reach .. reach, still finish the level.
static std::vector<bool> shifts_that_finish(const play_state_t& start,
                                            const std::vector<uint8_t>& inputs,
                                            const press_t& press, int reach) {
    std::vector<bool> ok(size_t(2 * reach + 1), false);
    for (int d = -reach; d <= reach; ++d)
        ok[size_t(d + reach)] = route_finishes(start, shift_press(inputs, press, d), nullptr, nullptr);
    return ok;
}

int press_window(const play_state_t& start, const std::vector<uint8_t>& inputs,
                 const press_t& press, int reach) {
    std::vector<bool> ok = shifts_that_finish(start, inputs, press, reach);
    if (!ok[size_t(reach)]) return -1;
    int n = 0;
    while (n < reach && ok[size_t(reach - n - 1)] && ok[size_t(reach + n + 1)]) ++n;
    return n;
}

std::vector<int> route_windows(const play_state_t& start, const std::vector<uint8_t>& inputs,
                               int reach) {
    std::vector<int> out;
    for (const press_t& press : jump_presses(inputs))
        out.push_back(press_window(start, inputs, press, reach));
    return out;
}

// The centre and half-width of the run of finishing shifts around 0.
static bool centred_run(const std::vector<bool>& ok, int reach, int* centre, int* half) {
    if (!ok[size_t(reach)]) return false;
    int lo = reach;
    int hi = reach;
    while (lo > 0 && ok[size_t(lo - 1)]) --lo;
    while (hi < 2 * reach && ok[size_t(hi + 1)]) ++hi;
    *centre = (lo + hi) / 2 - reach;
    *half = (hi - lo) / 2;
    return true;
}

// Gives each press room: waits a few frames more before it (repeating the
// input before the press, as a player who stops at a wall before jumping
// up it) and moves it to the middle of its run of finishing shifts. The
// route keeps finishing after every change, since only a finishing shift
// is taken.
static std::vector<uint8_t> recentre(const play_state_t& start, std::vector<uint8_t> inputs,
                                     int reach) {
    for (int pass = 0; pass < RECENTRE_PASSES; ++pass) {
        bool moved = false;
        size_t count = jump_presses(inputs).size();
        for (size_t i = 0; i < count; ++i) {
            std::vector<press_t> now = jump_presses(inputs);
            if (now.size() != count) return inputs;  // presses merged: stop here
            int best_half = -1;
            std::vector<uint8_t> best;
            for (int wait : WAITS) {
                std::vector<uint8_t> cand = inputs;
                uint8_t before = now[i].first > 0 ? uint8_t(cand[size_t(now[i].first - 1)] & ~INPUT_JUMP) : 0;
                cand.insert(cand.begin() + now[i].first, size_t(wait), before);
                press_t moved_press{now[i].first + wait, now[i].length};
                int centre = 0;
                int half = 0;
                if (!centred_run(shifts_that_finish(start, cand, moved_press, reach), reach,
                                 &centre, &half))
                    continue;
                if (half <= best_half) continue;
                std::vector<uint8_t> next = shift_press(cand, moved_press, centre);
                if (jump_presses(next).size() != count) continue;
                best_half = half;
                best = next;
            }
            if (best_half < 0 || best == inputs) continue;
            inputs = best;
            moved = true;
        }
        if (!moved) break;
    }
    return inputs;
}

forgiving_route_t find_forgiving_route(const play_state_t& start, const search_limits_t& base,
                                       int reach) {
    forgiving_route_t best;
    for (int hold : HOLDS) {
        search_limits_t limits = base;
        limits.hold_frames = hold;
        level_result_t r = solve_level(start, limits);
        if (!r.solved || !route_finishes(start, r.inputs, nullptr, nullptr)) continue;
        std::vector<uint8_t> inputs = recentre(start, r.inputs, reach);
        // The route ends on the step that takes the exit.
        int exit_frame = 0;
        if (!route_finishes(start, inputs, nullptr, &exit_frame)) continue;
        uint8_t last = uint8_t(inputs.back() & ~INPUT_JUMP);
        inputs.resize(size_t(exit_frame), last);
        std::vector<int> windows = route_windows(start, inputs, reach);
        int window = windows.empty() ? reach : *std::min_element(windows.begin(), windows.end());
        bool better = !best.found || window > best.window ||
                      (window == best.window && inputs.size() < best.inputs.size());
        if (!better) continue;
        best.found = true;
        best.inputs = inputs;
        best.windows = windows;
        best.window = window;
        best.hold = hold;
        route_finishes(start, inputs, &best.end, nullptr);
        if (best.window >= reach) break;
    }
    return best;
}

bool parse_script(const std::string& text, std::vector<uint8_t>* inputs) {
    inputs->clear();
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        size_t pos = 0;
        long count = 0;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && count < 1000000)
            count = count * 10 + (line[pos++] - '0');
        if (pos == 0 || count >= 1000000) return false;
        uint8_t bits = 0;
        while (pos < line.size()) {
            if (line[pos] == ' ') {
                ++pos;
                continue;
            }
            size_t word_end = std::min(line.find(' ', pos), line.size());
            std::string_view word = line.substr(pos, word_end - pos);
            pos = word_end;
            if (word == "LEFT") bits |= INPUT_LEFT;
            else if (word == "RIGHT") bits |= INPUT_RIGHT;
            else if (word == "SPACE") bits |= INPUT_JUMP;
            else return false;
        }
        inputs->insert(inputs->end(), size_t(count), bits);
    }
    return true;
}
