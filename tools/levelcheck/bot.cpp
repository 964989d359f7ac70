// The simulated new player: follows a level's forgiving route closed loop
// with a person's timing. It runs the route's directions, fires each jump
// press when it believes it has reached that point of the route, a few frames
// off and held a few frames; it checks where it is against the route with a
// reaction delay and catches up or waits; after a death or a fall it waits
// the reaction delay and starts the route again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/player.hpp"
#include "game/state.hpp"
#include "levelcheck.hpp"

namespace {

constexpr int RESYNC_SEARCH = 24;  // frames either side of the expected route point
constexpr int RESYNC_SLACK = 2;    // a lag this small goes unnoticed
constexpr int RESTART_AFTER = 120; // frames past the route's end before a restart

// splitmix64: the same numbers on every platform for a given seed.
struct rng_t {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) / double(uint64_t(1) << 53); }
    int between(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    // A bell-shaped error: the sum of four uniforms, scaled to `spread`
    // standard deviations.
    int error(double spread) {
        double sum = uniform() + uniform() + uniform() + uniform() - 2.0;
        return int(std::lround(sum * spread / std::sqrt(4.0 / 12.0)));
    }
};

struct planned_press_t {
    int at;      // route frame at which the bot presses
    int length;  // frames it holds
};

std::vector<planned_press_t> plan_presses(const std::vector<press_t>& presses, rng_t* rng,
                                          const bot_params_t& bp) {
    std::vector<planned_press_t> out;
    for (const press_t& pr : presses)
        out.push_back({pr.first + rng->error(bp.press_error),
                       rng->between(bp.press_min, bp.press_max)});
    return out;
}

float distance2(std::pair<float, float> a, float x, float y) {
    float dx = a.first - x;
    float dy = a.second - y;
    return dx * dx + dy * dy;
}

}  // namespace

bot_level_t bot_play_level(const play_state_t& start, const std::vector<uint8_t>& route,
                           uint64_t seed, const bot_params_t& bp) {
    bot_level_t out;
    rng_t rng{seed};
    // Where the route puts the player after each frame.
    std::vector<std::pair<float, float>> along;
    play_begin(start);
    for (uint8_t in : route) {
        step_outcome_t o = play_frame(in);
        along.push_back({p.x, p.y});
        if (o == STEP_EXITED) break;
    }
    play_end();
    const std::vector<press_t> presses = jump_presses(route);
    const int n = int(route.size());

    play_begin(start);
    out.attempts = 1;
    int delay = rng.between(bp.reaction_min, bp.reaction_max);
    std::vector<planned_press_t> plan = plan_presses(presses, &rng, bp);
    std::vector<std::pair<float, float>> seen;  // this attempt's positions
    std::vector<int> made(presses.size(), 0);   // when each press was last made
    int k = 0;           // the route frame the bot believes it is at
    int next_press = 0;  // the first planned press not yet made
    int holding = 0;     // frames of the current press still to hold
    int waiting = 0;     // frames before the bot moves after a respawn
    int still = 0;       // frames the player has not moved
    while (out.frames < bp.max_frames) {
        uint8_t in = 0;
        if (waiting > 0) {
            --waiting;
        } else {
            int t = int(seen.size());
            if (t > delay && k - delay >= 0) {
                // What the player saw `delay` frames ago, against the route.
                auto [ox, oy] = seen[size_t(t - 1 - delay)];
                int centre = std::min(k - delay, n - 1);
                int best = centre;
                for (int j = std::max(0, centre - RESYNC_SEARCH);
                     j <= std::min(n - 1, centre + RESYNC_SEARCH); ++j)
                    if (distance2(along[size_t(j)], ox, oy) < distance2(along[size_t(best)], ox, oy))
                        best = j;
                if (std::abs(best - centre) > RESYNC_SLACK) k = best + delay;
                // Still short of where a press made a while ago should have
                // taken off (stopped at a wall, say): press it again.
                for (int j = 0; j < next_press; ++j) {
                    if (best < presses[size_t(j)].first && made[size_t(j)] <= t - 1 - delay) {
                        next_press = j;
                        plan[size_t(j)].at = std::min(plan[size_t(j)].at, k);
                        break;
                    }
                }
            }
            int r = std::clamp(k, 0, n - 1);
            in = uint8_t(route[size_t(r)] & (INPUT_LEFT | INPUT_RIGHT));
            // Pushing against a wall for a reaction time: jump again.
            bool stuck = in != 0 && still >= delay && holding == 0;
            if (stuck) {
                in |= INPUT_JUMP;
                holding = rng.between(bp.press_min, bp.press_max) - 1;
                still = 0;
            } else if (holding > 0) {
                in |= INPUT_JUMP;
                --holding;
            } else if (next_press < int(plan.size()) && plan[size_t(next_press)].at <= k) {
                in |= INPUT_JUMP;
                holding = plan[size_t(next_press)].length - 1;
                made[size_t(next_press)] = int(seen.size());
                ++next_press;
            }
            ++k;
        }
        step_outcome_t o = play_frame(in);
        ++out.frames;
        if (waiting == 0) {
            still = !seen.empty() && seen.back() == std::make_pair(p.x, p.y) ? still + 1 : 0;
            seen.push_back({p.x, p.y});
        }
        if (o == STEP_EXITED) {
            out.finished = true;
            out.end = play_state_t{p, level_no, {}};
            break;
        }
        // Past the route's end, or far behind it, without finishing (a coin
        // missed, lost in a corner): start the level again from the pause menu.
        bool lost_way = o == STEP_MOVED && (k > n + RESTART_AFTER || int(seen.size()) > 2 * n + RESTART_AFTER);
        if (lost_way) {
            die(0, 1);
            ++out.restarts;
        }
        if (o == STEP_DIED || o == STEP_LOST || lost_way) {
            out.deaths += o == STEP_DIED;
            out.falls += o == STEP_LOST;
            ++out.attempts;
            delay = rng.between(bp.reaction_min, bp.reaction_max);
            plan = plan_presses(presses, &rng, bp);
            seen.clear();
            k = 0;
            next_press = 0;
            holding = 0;
            still = 0;
            waiting = delay;
        }
    }
    play_end();
    return out;
}

namespace {

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// The value below which `share` of the sorted values lie.
double quantile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(std::floor(share * double(v.size() - 1) + 0.5));
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

void print_bot_table(const std::vector<std::vector<uint8_t>>& routes, int tries) {
    bot_params_t bp;
    const size_t levels = routes.size();
    std::vector<std::vector<double>> attempts(levels), seconds(levels), deaths(levels),
        falls(levels), restarts(levels);
    std::vector<int> unfinished(levels, 0);
    std::vector<double> run_minutes, run_deaths;
    for (int t = 0; t < tries; ++t) {
        play_state_t state = game_start_state();
        double total_frames = 0;
        double total_deaths = 0;
        for (size_t l = 0; l < levels; ++l) {
            uint64_t seed = uint64_t(t) * 1000003ULL + l * 7919ULL + 1;
            bot_level_t b = bot_play_level(state, routes[l], seed, bp);
            attempts[l].push_back(b.attempts);
            seconds[l].push_back(double(b.frames) / 60.0);
            deaths[l].push_back(b.deaths);
            falls[l].push_back(b.falls);
            restarts[l].push_back(b.restarts);
            total_frames += double(b.frames);
            total_deaths += b.deaths;
            if (!b.finished) {
                ++unfinished[l];
                break;  // a player who gives up stops the run
            }
            state = b.end;
        }
        run_minutes.push_back(total_frames / 3600.0);
        run_deaths.push_back(total_deaths);
    }
    std::printf("bot: %d seeded runs; reaction %d-%d frames, presses %d-%d frames, "
                "press error spread %.1f frames\n",
                tries, bp.reaction_min, bp.reaction_max, bp.press_min, bp.press_max,
                bp.press_error);
    std::printf("bot: level  attempts  first try  by 2nd  90%% attempts  deaths  falls  restarts"
                "  time (s)  gave up\n");
    for (size_t l = 0; l < levels; ++l) {
        double first = 0;
        double second = 0;
        for (double a : attempts[l]) {
            first += a <= 1;
            second += a <= 2;
        }
        double n = double(std::max<size_t>(attempts[l].size(), 1));
        std::printf("bot: %5zu  %8.2f  %8.0f%%  %5.0f%%  %12.0f  %6.2f  %5.2f  %8.2f  %8.1f  %7d\n",
                    l, mean(attempts[l]), 100 * first / n, 100 * second / n,
                    quantile(attempts[l], 0.9), mean(deaths[l]), mean(falls[l]),
                    mean(restarts[l]), mean(seconds[l]), unfinished[l]);
    }
    std::printf("bot: whole run: %.1f min on average (median %.1f, 10%% %.1f, 90%% %.1f); "
                "deaths %.1f on average (90%% %.0f)\n",
                mean(run_minutes), quantile(run_minutes, 0.5), quantile(run_minutes, 0.1),
                quantile(run_minutes, 0.9), mean(run_deaths), quantile(run_deaths, 0.9));
}
