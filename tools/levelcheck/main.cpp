// glimmerpath-levelcheck: checks the level map's invariants and proves every
// level can be finished, writing the solutions as replay scripts.
//
//   glimmerpath-levelcheck [MAP] [--solutions DIR | --no-solutions] [--trace FILE]
//                          [--map-only] [--hold K] [--find-forgiving] [--bot TRIES]
//
// MAP defaults to assets/map.map, DIR to levels/solutions. --trace writes the
// player's position after every frame of every solution ("level frame x y"),
// for tools/levels/preview_map.py to draw. --map-only checks the invariants
// without playing the levels. --hold K lets inputs change only every K frames,
// a measure of how much timing slack the levels leave a player (solutions
// found so are not written). Besides the shortest solutions it checks the
// forgiving route of each level (DIR/forgiving/levelN.txt): that it finishes
// and how far each of its jump presses may move; --find-forgiving searches
// for those routes afresh and writes them. It also checks the arrivals and
// lists the hidden spikes.
// --bot TRIES plays the forgiving routes with the simulated new player that
// many seeded times and prints its table. Exit status 0 only when every check
// passes and every level is solved.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/file.hpp"
#include "game/map.hpp"
#include "levelcheck.hpp"

namespace {

// 16 MiB, the most read_map accepts. forgiving_route reads its script text under the same cap.
constexpr size_t MAX_MAP_BYTES = size_t(1) << 24;
// Used twice: the completion room is checked for this many idle frames, and the full run script
// rests there just as long, so the script never waits longer than was checked.
constexpr int COMPLETION_IDLE_FRAMES = 60;
constexpr int END_IDLE_FRAMES = 30;
// Must not be smaller than the largest value of window_bound, 5, or no route with a jump press
// could meet that bound. A measured window of 8 means 8 or more, since no larger shift is tried.
constexpr int WINDOW_REACH = 8;  // shifts tried on each side of a press

// The window every jump press of a level's forgiving route must keep.
int window_bound(uint level) { return level < 3 ? 5 : level < 6 ? 3 : 2; }

bool read_map(const char* path, std::vector<uint8_t>* out) {
    return file_read_whole(path, MAX_MAP_BYTES, out);
}

bool write_text(const std::string& path, const std::string& text) {
    return file_replace(path.c_str(), text.data(), text.size());
}

// The header goes through a fixed buffer: snprintf cuts a text that does not fit instead of
// overrunning, so longer wording needs a larger head.
std::string level_script(uint level, const std::vector<uint8_t>& inputs) {
    char head[256];
    std::snprintf(head, sizeof head,
                  "# Level %u in %zu frames, found by glimmerpath-levelcheck.\n"
                  "# Starts where the previous level's solution leaves the player (the\n"
                  "# first level: the first game frame after \"Play Game\").\n",
                  level, inputs.size());
    return head + script_lines(inputs);
}

// The levels' inputs follow each other with no frames in between. That works only because each
// level was solved from the state in which the one before it ended, so the order of `levels` must
// be kept.
std::string full_run_script(const std::vector<std::vector<uint8_t>>& levels) {
    std::string out =
        "# The whole game from program start, found by glimmerpath-levelcheck:\n"
        "# \"Play Game\" on the menu, the seven levels without a death of their\n"
        "# own, a rest in the completion room, then Escape to save and leave.\n"
        "1 ENTER\n";
    // Counts the levels' own inputs only. Two levels of 300 and 400 frames give 700, while the
    // script runs 92 frames longer: 1 for Enter, 60 of rest, 1 for Escape and 30 at the end.
    size_t total = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        out += "# level " + std::to_string(l) + "\n" + script_lines(levels[l]);
        total += levels[l].size();
    }
    // A line with a count and no token holds nothing for that many frames.
    out += "# completion room\n" + std::to_string(COMPLETION_IDLE_FRAMES) + "\n1 ESCAPE\n" +
           std::to_string(END_IDLE_FRAMES) + "\n";
    out += "# " + std::to_string(total) + " frames of play\n";
    return out;
}

// `verified` comes from replaying the inputs, apart from the search's own claim in r.solved. A
// level the search calls solved is still printed as NOT SOLVED when the replay disagrees.
void print_level(uint level, const level_result_t& r, const window_counts_t& n, bool verified) {
    if (r.solved && verified) {
        std::printf("level %u: solved in %zu frames (%.1f s); %d coins, %d traps, %d hidden; "
                    "%ld states\n",
                    level, r.inputs.size(), double(r.inputs.size()) / 60.0, n.coins, n.traps,
                    n.hidden_traps, r.states);
        return;
    }
    std::printf("level %u: NOT SOLVED%s; %d coins, %d traps, %d hidden; %ld states\n", level,
                r.solved ? " (the path found does not replay)" : "", n.coins, n.traps,
                n.hidden_traps, r.states);
    // unreachable_coins holds coin indices, and coin_cells is indexed by the same numbers.
    for (int i : r.unreachable_coins)
        std::printf("level %u:   coin at column %d, row %d is never reached\n", level,
                    r.coin_cells[size_t(i)].first, r.coin_cells[size_t(i)].second);
    if (!r.exit_reached) std::printf("level %u:   the exit is never reached\n", level);
    if (r.unreachable_coins.empty() && r.exit_reached)
        std::printf("level %u:   every coin and the exit can be reached, but no order of them "
                    "leads out%s\n",
                    level, r.gave_up ? " (the search used up its budget)" : "");
}

// The header states the level's required bound, not the measured window: level 4 says 3 frames
// even if its presses could move 6. This is true of the written routes because main writes them
// only after check_fairness has passed.
std::string forgiving_script(uint level, const std::vector<uint8_t>& inputs) {
    char head[320];
    std::snprintf(head, sizeof head,
                  "# Level %u's forgiving route in %zu frames, found by glimmerpath-levelcheck:\n"
                  "# each jump press may start %d frames earlier or later and the level is\n"
                  "# still finished. Starts where the previous level's forgiving route\n"
                  "# leaves the player.\n",
                  level, inputs.size(), window_bound(level));
    return head + script_lines(inputs);
}

// Forgiving routes and their windows, arrivals, hidden spikes: true when
// every level keeps its bounds.
// The committed forgiving route of a level, or a fresh search's.
forgiving_route_t forgiving_route(const play_state_t& start, const std::string& dir, bool search) {
    // A fresh search ignores the files on disk and uses default limits. Its result may still have
    // found == false, which the caller handles like a bad file.
    if (search) return find_forgiving_route(start, search_limits_t{}, WINDOW_REACH);
    forgiving_route_t fr;
    std::vector<uint8_t> text;
    std::string path = dir + "/forgiving/level" + std::to_string(start.level) + ".txt";
    // Returning with found still false makes check_fairness count the level as failed, so this
    // line is printed in addition to the caller's.
    if (!file_read_whole(path.c_str(), MAX_MAP_BYTES, &text) ||
        !parse_script(std::string(text.begin(), text.end()), &fr.inputs)) {
        std::printf("level %u: cannot read the forgiving route %s\n", start.level, path.c_str());
        return fr;
    }
    // A script that reads well can still fail here, for instance after the map has changed. On
    // success fr.end is filled in, and the next level starts from it.
    if (!route_finishes(start, fr.inputs, &fr.end, nullptr)) return fr;
    fr.found = true;
    fr.windows = route_windows(start, fr.inputs, WINDOW_REACH);
    // Starting from the reach gives a route without jump presses the full 8; otherwise the
    // tightest press decides, so windows 8, 4 and 6 give 4.
    fr.window = WINDOW_REACH;
    for (int w : fr.windows) fr.window = std::min(fr.window, w);
    return fr;
}

// Plays the forgiving routes as a chain of their own, each from the end of the one before.
// `arrivals` holds the shortest solutions' starting states, indexed by level. One entry per level
// is added to `routes`, empty where no route finishes, so indices stay equal to level numbers. A
// failure clears ok, but the later levels are still checked.
bool check_fairness(std::vector<uint8_t>* bytes, const std::vector<play_state_t>& arrivals,
                    const std::string& dir, bool search,
                    std::vector<std::vector<uint8_t>>* routes) {
    bool ok = true;
    search_limits_t limits;
    play_state_t state = game_start_state();
    bool lesson_seen = false;  // the first level with hidden spikes has been checked
    for (uint level = 0; level < LEVEL_COUNT; ++level) {
        forgiving_route_t fr = forgiving_route(state, dir, search);
        int bound = window_bound(level);
        if (!fr.found) {
            std::printf("level %u: NO FORGIVING ROUTE THAT FINISHES\n", level);
            ok = false;
            routes->push_back({});
            // With no end state to hand on, the next level starts from a player at the start cell
            // with no coins taken. The remaining checks of this level are skipped.
            state = play_state_t{player_t{SPAWN_X, SPAWN_Y, 0, 0, 0, 0, 0, 0, 0}, level + 1, {}};
            continue;
        }
        std::printf("level %u: forgiving route in %zu frames (%.1f s), %zu jump presses, "
                    "window +-%d frames%s (bound %d)%s\n",
                    level, fr.inputs.size(), double(fr.inputs.size()) / 60.0, fr.windows.size(),
                    fr.window, fr.window >= WINDOW_REACH ? " or more" : "", bound,
                    fr.window >= bound ? "" : " TOO TIGHT");
        // The bound depends on the level: a window of 4 fails level 0, which needs 5, but passes
        // level 4, which needs 3.
        ok = ok && fr.window >= bound;
        std::string each;
        for (int w : fr.windows) {
            char one[16];
            std::snprintf(one, sizeof one, " %d", w);
            each += one;
        }
        std::printf("level %u:   each press:%s\n", level, each.c_str());
        // Where each press is made (the cell of the player's top-left corner),
        // so that a tight one can be found in the level.
        replay_result_t along = replay_level(state, fr.inputs);
        std::string where;
        for (const press_t& press : jump_presses(fr.inputs)) {
            // Keeps the index below inside the replay, which has one position per frame it played.
            if (press.first >= int(along.positions.size())) break;
            const auto& at = along.positions[size_t(press.first)];
            char cell[32];
            // Adding 4, half a cell, before dividing by 8 picks the nearest cell: x = 37 gives 41
            // / 8 = 5, where plain division would give 4.
            std::snprintf(cell, sizeof cell, " %d,%d", int(at.first + 4) / 8,
                          int(at.second + 4) / 8);
            where += cell;
        }
        std::printf("level %u:   pressed at:%s\n", level, where.c_str());
        // Arrivals: as the forgiving and the shortest routes arrive, and
        // standing still after a respawn.
        play_state_t still{player_t{SPAWN_X, SPAWN_Y, 0, 0, 0, 0, 0, 0, 0}, level, {}};
        // The list holds copies, so `state` stays the forgiving arrival for the checks below. The
        // printed line does not say which arrival failed, so the same fault can appear up to three
        // times.
        for (const play_state_t& a : {state, arrivals[level], still}) {
            for (const std::string& fault : arrival_faults(a)) {
                std::printf("level %u: UNFAIR ARRIVAL: %s\n", level, fault.c_str());
                ok = false;
            }
        }
        if (!lesson_seen && count_window(*bytes, level).hidden_traps > 0) {
            // Set before the result is known, so just one level is held to the lesson, even if it
            // fails.
            lesson_seen = true;
            lesson_t lesson = find_lesson(*bytes, state, fr.inputs);
            // The test for frames >= 0 is needed because -1, a route that never comes near the
            // spike, would pass the upper bound. 180 frames with no coins is 3.0 s and passes; 241
            // frames does not.
            bool cheap = lesson.found && lesson.frames >= 0 && lesson.frames <= LESSON_FRAMES &&
                         lesson.coins == 0;
            if (!lesson.found)
                std::printf("level %u: NO LESSON before the first hidden spike: none has a shown "
                            "spike beside it under its shimmer\n", level);
            else
                std::printf("level %u: the lesson: hidden spike at column %d, row %d beside a "
                            "shown one, reached after %.1f s holding %d coins (bound %.1f s, 0 "
                            "coins)%s\n",
                            level, lesson.col, lesson.row, double(lesson.frames) / 60.0,
                            lesson.coins, double(LESSON_FRAMES) / 60.0,
                            cheap ? "" : " TOO COSTLY");
            ok = ok && cheap;
        }
        // The call solves the level again on a cleared copy, then puts `bytes` back in use, so the
        // next level is played on the real map.
        for (const hidden_spike_t& h : hidden_spikes(bytes, state, limits)) {
            const char* how = h.tell ? "shown by its shimmer" : "off the way through";
            // A shimmer makes a spike fair even on the way through. Without one it must be off the
            // way, and hidden_spikes reports on_route as true when the cleared level could not be
            // solved, so that case fails too.
            bool fair = h.tell || !h.on_route;
            std::printf("level %u: hidden spike at column %d, row %d: %s%s%s\n", level, h.col,
                        h.row, fair ? how : "ON THE WAY THROUGH WITH NO SHIMMER",
                        h.on_route ? " (on the way through)" : " (off the way through)",
                        fair ? "" : " UNFAIR");
            ok = ok && fair;
        }
        // Searches can take long; flushing shows each level's lines as they are ready even when
        // output goes to a pipe.
        std::fflush(stdout);
        routes->push_back(fr.inputs);
        state = fr.end;
    }
    return ok;
}

}  // namespace

// Checks the map first, then solves and replays each level, then checks the forgiving routes and
// the completion room, and writes files last. Most faults only clear ok, so one run reports as
// many as it can. Bad arguments return 2; a failed check or write returns 1.
int main(int argc, char** argv) {
    const char* map_path = "assets/map.map";
    std::string solutions = "levels/solutions";
    bool write = true;
    const char* trace_path = nullptr;
    bool map_only = false;
    int hold = 1;
    int bot_tries = 0;
    bool find = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-solutions") == 0) {
            write = false;
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which the range check then refuses. An
            // option given last without its value skips its branch and ends at the usage message.
            hold = std::atoi(argv[++i]);
            if (hold < 1 || hold > 60) {
                std::fprintf(stderr, "glimmerpath-levelcheck: --hold takes 1 to 60 frames\n");
                return 2;
            }
            // Applies to any --hold, even --hold 1.
            write = false;
        } else if (std::strcmp(argv[i], "--bot") == 0 && i + 1 < argc) {
            bot_tries = std::atoi(argv[++i]);
            if (bot_tries < 1 || bot_tries > 100000) {
                std::fprintf(stderr, "glimmerpath-levelcheck: --bot takes 1 to 100000 tries\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--find-forgiving") == 0) {
            // The routes found are written only if all checks pass and writing is still on.
            find = true;
        } else if (std::strcmp(argv[i], "--map-only") == 0) {
            map_only = true;
        } else if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc) {
            trace_path = argv[++i];
        } else if (std::strcmp(argv[i], "--solutions") == 0 && i + 1 < argc) {
            solutions = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr,
                         "usage: glimmerpath-levelcheck [MAP] [--solutions DIR | --no-solutions] "
                         "[--trace FILE] [--map-only] [--hold K] [--find-forgiving] [--bot TRIES]\n");
            return 2;
        } else {
            map_path = argv[i];
        }
    }
    auto started = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes;
    if (!read_map(map_path, &bytes)) {
        std::printf("cannot read the map %s\n", map_path);
        return 1;
    }
    bool ok = true;
    for (const std::string& line : map_problems(bytes)) {
        std::printf("map: %s\n", line.c_str());
        ok = false;
    }
    // The code below relies on a full grid. This test comes after the loop above so that the map's
    // problems are printed before leaving.
    if (bytes.size() < size_t(MAP_WIDTH) * MAP_HEIGHT) return 1;
    places_t places = measure_places(bytes);
    for (const std::string& line : place_summary(places)) std::printf("%s\n", line.c_str());
    for (const std::string& line : place_problems(places)) {
        std::printf("places: %s\n", line.c_str());
        ok = false;
    }
    if (map_only) {
        std::printf("map: %s\n", ok ? "every invariant holds" : "INVARIANTS BROKEN");
        return ok ? 0 : 1;
    }

    // `bytes` lives until main returns, as use_map requires, and must not be resized from here on.
    use_map(&bytes);
    search_limits_t limits;
    limits.hold_frames = hold;
    play_state_t state = game_start_state();
    std::vector<std::vector<uint8_t>> solved;
    std::vector<play_state_t> arrivals;
    size_t frames = 0;
    std::string trace;
    for (uint level = 0; level < LEVEL_COUNT; ++level) {
        // Stored before solving, so a level that fails still has its entry and check_fairness can
        // index by level.
        arrivals.push_back(state);
        level_result_t r = solve_level(state, limits);
        replay_result_t check = replay_level(state, r.inputs);
        // The replay must itself take the exit without a death; the search's word alone is not
        // enough.
        bool verified = r.solved && check.exited && !check.died;
        print_level(level, r, count_window(bytes, level), verified);
        std::fflush(stdout);
        // Positions are added for unverified levels too, so the trace can show where a failing
        // path went.
        for (size_t f = 0; f < check.positions.size(); ++f) {
            char line[96];
            std::snprintf(line, sizeof line, "%u %zu %.3f %.3f\n", level, f,
                          double(check.positions[f].first), double(check.positions[f].second));
            trace += line;
        }
        if (verified) {
            // Failed levels add nothing, so an index into `solved` equals the level number only
            // when all levels passed. The writing code below depends on ok for this.
            solved.push_back(r.inputs);
            frames += r.inputs.size();
            // The next level starts from what the replay produced, not from the search's r.end.
            state = check.end;
        } else {
            ok = false;
            // Go on with the next level from a plain respawn.
            state = play_state_t{player_t{SPAWN_X, SPAWN_Y, 0, 0, 0, 0, 0, 0, 0}, level + 1, {}};
        }
    }
    std::vector<std::vector<uint8_t>> forgiving;
    // The call stands left of && so that it runs even when ok is already false. With a coarser
    // hold it is skipped and `forgiving` stays empty, which also rules out the bot table.
    if (hold == 1) ok = check_fairness(&bytes, arrivals, solutions, find, &forgiving) && ok;
    // The bot needs a route for every level; a level without one was reported.
    bool every_route = forgiving.size() == LEVEL_COUNT;
    for (const std::vector<uint8_t>& route : forgiving) every_route = every_route && !route.empty();
    // The table is only a report; its figures do not change ok or the exit status.
    if (bot_tries > 0 && every_route) print_bot_table(forgiving, bot_tries);
    if (!rests_at_start(state, COMPLETION_IDLE_FRAMES)) {
        std::printf("completion room: the player does not come to rest at the start\n");
        ok = false;
    }
    // Written even when checks failed, since a trace helps most then.
    if (trace_path && !write_text(trace_path, trace)) {
        std::printf("cannot write the trace %s\n", trace_path);
        ok = false;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("all levels: %zu frames (%.1f s of play); checked in %.2f s\n", frames,
                double(frames) / 60.0, seconds);

    // ok guarantees a solution for each level, and write implies a hold of 1, so `forgiving` is
    // filled as well.
    if (ok && write) {
        // The result is ignored because the directory usually exists already. mkdir makes only the
        // last part of a path, and a directory that cannot be used shows up as a failed write
        // below.
        mkdir(solutions.c_str(), 0755);
        bool written = true;
        for (uint level = 0; level < LEVEL_COUNT; ++level)
            written = write_text(solutions + "/level" + std::to_string(level) + ".txt",
                                 level_script(level, solved[level])) && written;
        written = write_text(solutions + "/full_run.txt", full_run_script(solved)) && written;
        if (find) mkdir((solutions + "/forgiving").c_str(), 0755);
        // Without --find-forgiving the loop ends at once and the existing route files stay
        // untouched. As above, `written` comes last in the &&, so one failed file does not stop
        // the others from being tried.
        for (uint level = 0; find && level < LEVEL_COUNT; ++level)
            written = write_text(solutions + "/forgiving/level" + std::to_string(level) + ".txt",
                                 forgiving_script(level, forgiving[level])) && written;
        if (!written) {
            std::printf("cannot write the solutions into %s\n", solutions.c_str());
            return 1;
        }
        std::printf("solutions written to %s\n", solutions.c_str());
    }
    return ok ? 0 : 1;
}
