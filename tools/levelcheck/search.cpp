// The level search: plays a level frame by frame through the game's own
// update step (update_game at dt 1, over the null seam), breadth
// first from coin to coin and then to the exit, backtracking over the order
// of the coins when a choice leads nowhere.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "game/coins.hpp"
#include "game/game_screen.hpp"
#include "game/map.hpp"
#include "levelcheck.hpp"
#include "rl/null/rl_null.hpp"

namespace {

// The keys each set of input bits holds.
std::bitset<RL_KEY_SLOTS> held_keys[8];

// Inputs tried from every state: moving before standing, walking before
// jumping, so that the first path found looks like a player's.
constexpr uint8_t INPUT_ORDER[] = {
    INPUT_RIGHT, INPUT_LEFT, 0, INPUT_RIGHT | INPUT_JUMP, INPUT_LEFT | INPUT_JUMP, INPUT_JUMP,
};

// The level's window as loaded, where its coins are, and the game as the
// search found it.
struct level_ctx_t {
    uint level = 0;
    uint left = 0;
    std::vector<uint8_t> window;             // WINDOW_ROWS x WINDOW_COLS ids
    std::vector<std::pair<uint, uint>> coins;  // absolute map column, row
    uint target = 0;
    game_snapshot_t found;
};

level_ctx_t make_ctx(uint level) {
    level_ctx_t ctx;
    ctx.level = level;
    ctx.left = level * WINDOW_COLS;
    ctx.target = get_level_coins(level);
    for (uint row = 0; row < WINDOW_ROWS; ++row) {
        for (uint col = 0; col < WINDOW_COLS; ++col) {
            uint8_t id = get_map(map, ctx.left + col, int(row));
            ctx.window.push_back(id);
            if (tile_is_coin(id)) ctx.coins.push_back({ctx.left + col, row});
        }
    }
    ctx.found = snapshot_game_state();
    return ctx;
}

// Puts the game exactly into `s`: the game as the search found it, in the
// state's level, with the state's coins taken in order, and its player.
void restore(const level_ctx_t& ctx, const play_state_t& s) {
    restore_game_state(ctx.found);
    level_no = s.level;
    for (uint8_t i : s.taken) {
        auto [col, row] = ctx.coins[i];
        collect_coin(col, row);
    }
    p = s.p;
}

step_outcome_t step(uint8_t inputs) {
    uint level_before = level_no;
    uint deaths_before = p.deaths;
    int coins_before = p.coins;
    null_frame_t next = null_now;
    next.keys = held_keys[inputs & 7];
    null_next_frame(next);
    update_game(1.0f);
    if (level_no != level_before) return STEP_EXITED;
    if (p.deaths != deaths_before) return STEP_DIED;
    if (p.coins > coins_before) return STEP_COIN;
    if (p.coins < coins_before) return STEP_LOST;
    return STEP_MOVED;
}

int coin_index(const level_ctx_t& ctx, uint col, uint row) {
    for (size_t i = 0; i < ctx.coins.size(); ++i)
        if (ctx.coins[i].first == col && ctx.coins[i].second == row) return int(i);
    return -1;
}

int last_taken_coin(const level_ctx_t& ctx) {
    if (coin_locs.cnt == 0) return -1;
    const vec2_t& v = coin_locs.data[coin_locs.cnt - 1];
    return coin_index(ctx, uint(v.x), uint(v.y));
}

// States closer than this are taken as one: a 32nd of a pixel in position,
// a 64th of a pixel per frame in falling speed. The representative keeps its
// exact values, so every path found is exact.
uint64_t quantized(float v, float scale, float offset) {
    double q = std::floor((double(v) + offset) * scale + 0.5);
    if (!(q >= 0)) q = 0;
    if (q > 65535) q = 65535;
    return uint64_t(q);
}

uint64_t state_key(const player_t& s) {
    return quantized(s.x, 32, 512) | quantized(s.y, 32, 512) << 16 |
           quantized(s.vy, 64, 256) << 32;
}

uint64_t memo_key(const play_state_t& s) {
    uint64_t mask = 0;
    for (uint8_t i : s.taken) mask |= uint64_t(1) << (i & 15);
    return state_key(s.p) ^ (mask << 48);
}

bool touches_exit(const level_ctx_t& ctx) {
    double col = std::round(double(p.x / 8.0f));
    double row = std::round(double(p.y / 8.0f));
    if (!(col >= 0 && col < WINDOW_COLS && row >= 0 && row < WINDOW_ROWS)) return false;
    return ctx.window[size_t(row) * WINDOW_COLS + size_t(col)] == TILE_EXIT;
}

struct node_t {
    player_t p;
    int32_t parent;
    uint8_t input;   // held for `frames` frames from the parent's state
    uint16_t depth;  // frames from the segment's start
    uint8_t frames;
};

struct found_t {
    int coin;  // -1: the exit
    play_state_t state;
    std::vector<uint8_t> inputs;
};

struct search_run_t {
    const level_ctx_t* ctx;
    const search_limits_t* limits;
    std::vector<node_t> nodes;
    std::unordered_set<uint64_t> visited;
    std::unordered_set<uint64_t> failed;
    std::vector<bool> coin_seen;
    bool exit_seen = false;
    int segments = 0;
    long states = 0;
};

std::vector<uint8_t> path_to(const search_run_t& run, int32_t node, uint8_t last, int frames) {
    std::vector<uint8_t> out(size_t(frames), last);
    for (int32_t i = node; i > 0; i = run.nodes[size_t(i)].parent)
        out.insert(out.end(), run.nodes[size_t(i)].frames, run.nodes[size_t(i)].input);
    std::reverse(out.begin(), out.end());
    return out;
}

// One breadth-first search from `base` whose taken coins stay fixed: every
// step that takes a new coin (or, with all coins, the exit) ends a branch and
// becomes a candidate. It looks `extra` frames past the first new coin, and
// tells through cut_short whether it stopped before running out of states.
// Gives the candidates in the order found.
std::vector<found_t> search_segment(search_run_t& run, const play_state_t& base, int extra,
                                    bool* cut_short) {
    const level_ctx_t& ctx = *run.ctx;
    bool want_exit = base.taken.size() >= ctx.target;
    std::vector<found_t> found;
    std::vector<int> per_coin(ctx.coins.size(), 0);
    run.nodes.clear();
    run.visited.clear();
    run.nodes.push_back(node_t{base.p, -1, 0, 0, 0});
    run.visited.insert(state_key(base.p));
    restore(ctx, base);
    bool dirty = false;
    int first_depth = -1;
    int hold = std::clamp(run.limits->hold_frames, 1, 60);
    *cut_short = false;
    for (size_t i = 0; i < run.nodes.size(); ++i) {
        node_t node = run.nodes[i];
        if ((first_depth >= 0 && node.depth >= first_depth + extra) ||
            long(run.nodes.size()) >= run.limits->max_states_per_segment ||
            node.depth == UINT16_MAX) {
            *cut_short = true;
            break;
        }
        ++run.states;
        for (uint8_t in : INPUT_ORDER) {
            // One hold of jump per press: no jump that lives on a held landing.
            if (run.limits->single_press && (in & node.input & INPUT_JUMP)) continue;
            if (dirty) restore(ctx, base);
            dirty = false;
            p = node.p;
            // Each input is held `hold` frames, or until something happens.
            step_outcome_t outcome = STEP_MOVED;
            int held = 0;
            while (held < hold && outcome == STEP_MOVED) {
                outcome = step(in);
                ++held;
            }
            if (outcome == STEP_MOVED) {
                if (run.visited.insert(state_key(p)).second)
                    run.nodes.push_back(node_t{p, int32_t(i), in, uint16_t(node.depth + held),
                                               uint8_t(held)});
                continue;
            }
            dirty = true;
            if (outcome == STEP_COIN) {
                if (want_exit) continue;  // one too many shuts the exit
                int coin = last_taken_coin(ctx);
                if (coin < 0 || per_coin[size_t(coin)] >= run.limits->candidates_per_coin) continue;
                ++per_coin[size_t(coin)];
                if (first_depth < 0) first_depth = node.depth + held;
                play_state_t next = base;
                next.p = p;
                next.taken.push_back(uint8_t(coin));
                found.push_back(found_t{coin, next, path_to(run, int32_t(i), in, held)});
            } else if (outcome == STEP_EXITED) {
                if (!want_exit) continue;
                play_state_t next{p, level_no, {}};
                found.push_back(found_t{-1, next, path_to(run, int32_t(i), in, held)});
                return found;  // breadth first: no shorter way out exists
            }
        }
    }
    return found;
}

// Where the player can go at all without dying: coins never change what is
// solid, so one search that walks through them (putting each back) finds
// every coin and exit cell that any path could touch.
void scan_reach(search_run_t& run, const play_state_t& base) {
    const level_ctx_t& ctx = *run.ctx;
    run.nodes.clear();
    run.visited.clear();
    run.nodes.push_back(node_t{base.p, -1, 0, 0, 0});
    run.visited.insert(state_key(base.p));
    restore(ctx, base);
    bool dirty = false;
    for (size_t i = 0; i < run.nodes.size(); ++i) {
        if (long(run.nodes.size()) >= run.limits->max_states_per_segment) break;
        node_t node = run.nodes[i];
        ++run.states;
        for (uint8_t in : INPUT_ORDER) {
            if (dirty) restore(ctx, base);
            dirty = false;
            p = node.p;
            step_outcome_t outcome = step(in);
            if (outcome == STEP_COIN) {
                int coin = last_taken_coin(ctx);
                if (coin >= 0) run.coin_seen[size_t(coin)] = true;
                dirty = true;
                p.coins = node.p.coins;
            } else if (outcome != STEP_MOVED) {
                if (outcome == STEP_EXITED) run.exit_seen = true;
                dirty = true;
                continue;
            }
            if (touches_exit(ctx)) run.exit_seen = true;
            if (run.visited.insert(state_key(p)).second)
                run.nodes.push_back(node_t{p, int32_t(i), in, uint16_t(node.depth + 1), 1});
        }
    }
}

bool solve_from(search_run_t& run, const play_state_t& state, std::vector<uint8_t>* inputs,
                play_state_t* end) {
    bool want_exit = state.taken.size() >= run.ctx->target;
    // A short look past the nearest coin is enough almost always; when every
    // candidate found leads nowhere, look again further.
    for (int extra = run.limits->extra_frames;; extra *= 4) {
        if (++run.segments > run.limits->max_segments) return false;
        bool cut_short = false;
        std::vector<found_t> found = search_segment(run, state, extra, &cut_short);
        if (want_exit) {
            if (found.empty() || found.back().coin != -1) return false;
            *inputs = found.back().inputs;
            *end = found.back().state;
            return true;
        }
        // Nearest coin first; each coin's candidates in the order found.
        std::vector<int> order;
        for (const found_t& f : found)
            if (std::find(order.begin(), order.end(), f.coin) == order.end())
                order.push_back(f.coin);
        for (int coin : order) {
            for (const found_t& f : found) {
                if (f.coin != coin) continue;
                uint64_t key = memo_key(f.state);
                if (run.failed.count(key)) continue;
                std::vector<uint8_t> rest;
                if (solve_from(run, f.state, &rest, end)) {
                    *inputs = f.inputs;
                    inputs->insert(inputs->end(), rest.begin(), rest.end());
                    return true;
                }
                run.failed.insert(key);
                if (run.segments > run.limits->max_segments) return false;
            }
        }
        if (!cut_short || extra > run.limits->max_extra_frames) return false;
    }
}

}  // namespace

void use_map(std::vector<uint8_t>* map_bytes) {
    for (uint8_t bits = 0; bits < 8; ++bits) {
        held_keys[bits].reset();
        if (bits & INPUT_LEFT) held_keys[bits].set(KEY_LEFT);
        if (bits & INPUT_RIGHT) held_keys[bits].set(KEY_RIGHT);
        if (bits & INPUT_JUMP) held_keys[bits].set(KEY_SPACE);
    }
    // Nothing was held before: no step ever sees a press.
    null_now = null_frame_t{};
    null_before = null_frame_t{};
    reset_game_state();
    screen = SCREEN_GAME;
    map = map_bytes->data();
    map_size = map_bytes->size();
}

play_state_t game_start_state() { return play_state_t{GAME_START.p, 0, {}}; }

level_result_t solve_level(const play_state_t& start, const search_limits_t& limits) {
    level_ctx_t ctx = make_ctx(start.level);
    search_run_t run;
    run.ctx = &ctx;
    run.limits = &limits;
    run.coin_seen.assign(ctx.coins.size(), false);
    level_result_t result;
    for (auto [col, row] : ctx.coins) result.coin_cells.push_back({int(col - ctx.left), int(row)});
    scan_reach(run, start);
    bool all_reached = run.exit_seen;
    for (bool seen : run.coin_seen) all_reached = all_reached && seen;
    if (all_reached && ctx.coins.size() >= ctx.target)
        result.solved = solve_from(run, start, &result.inputs, &result.end);
    result.states = run.states;
    result.gave_up = !result.solved && run.segments > limits.max_segments;
    result.exit_reached = run.exit_seen;
    for (size_t i = 0; i < ctx.coins.size(); ++i)
        if (!run.coin_seen[i]) result.unreachable_coins.push_back(int(i));
    play_state_t clean{start.p, start.level, {}};
    restore(ctx, clean);  // the window as it was loaded
    if (!result.solved) result.inputs.clear();
    return result;
}

replay_result_t replay_level(const play_state_t& start, const std::vector<uint8_t>& inputs) {
    level_ctx_t ctx = make_ctx(start.level);
    replay_result_t r;
    restore(ctx, start);
    for (uint8_t in : inputs) {
        ++r.frames;
        step_outcome_t outcome = step(in);
        r.positions.push_back({p.x, p.y});
        if (outcome == STEP_DIED) r.died = true;
        if (outcome == STEP_EXITED) {
            r.exited = r.frames == int(inputs.size());
            break;
        }
    }
    r.end = play_state_t{p, level_no, {}};
    restore(ctx, play_state_t{start.p, start.level, {}});
    return r;
}

bool rests_at_start(const play_state_t& start, int frames) {
    level_ctx_t ctx = make_ctx(start.level);
    restore(ctx, start);
    bool calm = true;
    for (int i = 0; i < frames; ++i) {
        step_outcome_t outcome = step(0);
        if (outcome != STEP_MOVED) calm = false;
    }
    calm = calm && p.x == SPAWN_X && p.y == SPAWN_Y && p.vy == 0.0f && level_no == start.level;
    restore(ctx, play_state_t{start.p, start.level, {}});
    return calm;
}

namespace {
level_ctx_t play_ctx;
play_state_t play_from;
}  // namespace

void play_begin(const play_state_t& start) {
    play_ctx = make_ctx(start.level);
    play_from = start;
    restore(play_ctx, start);
}

step_outcome_t play_frame(uint8_t inputs) { return step(inputs); }

void play_end() { restore(play_ctx, play_state_t{play_from.p, play_from.level, {}}); }

std::string script_lines(const std::vector<uint8_t>& inputs) {
    std::string out;
    size_t i = 0;
    while (i < inputs.size()) {
        size_t j = i;
        while (j < inputs.size() && inputs[j] == inputs[i]) ++j;
        out += std::to_string(j - i);
        if (inputs[i] & INPUT_LEFT) out += " LEFT";
        if (inputs[i] & INPUT_RIGHT) out += " RIGHT";
        if (inputs[i] & INPUT_JUMP) out += " SPACE";
        out += "\n";
        i = j;
    }
    return out;
}
