// The soak's player: a small model of the menu, game, pause and statistics
// screens, driven by a seeded generator, writing what it presses.
#include "random_play.hpp"

#include <charconv>
#include <random>

namespace {

enum : std::uint8_t { MENU = 0, GAME = 1, STATS = 2 };

// Tokens that press each named action, keyboard and gamepad alike.
constexpr std::string_view SELECT[] = {"ENTER", "PAD_A"};
constexpr std::string_view BACK[] = {"ESCAPE", "P", "PAD_B"};
constexpr std::string_view UP[] = {"UP", "PAD_UP"};
constexpr std::string_view DOWN[] = {"DOWN", "PAD_DOWN"};
// What the player holds while playing: never a "back" token.
constexpr std::string_view PLAY[] = {
    "RIGHT", "LEFT", "RIGHT SPACE", "LEFT SPACE", "SPACE", "UP", "RIGHT UP", "Z", "RIGHT Z",
    "",      "PAD_RIGHT", "PAD_LEFT", "PAD_RIGHT PAD_A", "PAD_A", "LX=1", "LX=-1",
    "LX=1 PAD_A", "LX=0.5", "LEFT RIGHT", "DOWN",
};

struct generator_t {
    std::mt19937 rng;
    random_play_t* out;
    const random_play_options_t* options;
    std::uint8_t screen = MENU;
    bool paused = false;
    int menu_item = 0;
    int pause_option = 0;
    bool save_exists = false;
    std::uint64_t since_solution = 0;

    std::uint32_t below(std::uint32_t n) { return rng() % n; }
    template <std::size_t N>
    std::string_view pick(const std::string_view (&tokens)[N]) {
        return tokens[below(N)];
    }
    bool full() const { return out->frames >= options->frames; }

    // count frames holding tokens, the model's state holding for all of them.
    void emit(std::uint64_t count, std::string_view tokens) {
        if (full() || count == 0) return;
        count = std::min(count, options->frames - out->frames);
        out->script += std::to_string(count);
        if (!tokens.empty()) {
            out->script += ' ';
            out->script += tokens;
        }
        out->script += '\n';
        out->frames += count;
        since_solution += count;
        play_counts_t& c = out->counts;
        (screen == MENU ? c.menu_frames
         : screen == STATS ? c.stats_frames
         : paused ? c.pause_frames : c.game_frames) += count;
        if (options->predict) {
            out->screen.insert(out->screen.end(), count, screen);
            out->paused.insert(out->paused.end(), count, std::uint8_t(paused));
        }
    }
    // A press acts in its own frame; then hands off for a little while.
    void release() { emit(1 + below(4), ""); }

    void on_menu() {
        std::uint32_t roll = below(10);
        if (roll < 4) {
            bool up = below(2) == 0;
            if (up && menu_item > 0) --menu_item;
            if (!up && menu_item < 2) ++menu_item;
            emit(1, pick(up ? UP : DOWN));
        } else if (roll < 8 && menu_item != 2) {
            if (menu_item == 0) {
                screen = GAME;
                paused = false;
            } else if (save_exists) {
                screen = STATS;
                ++out->counts.stats_visits;
            } else {
                ++out->counts.scores_refused;
            }
            emit(1, pick(SELECT));
        } else if (roll < 8) {
            --menu_item;  // never "Exit": step back up instead
            emit(1, pick(UP));
        } else {
            emit(1 + below(30), "");
            return;
        }
        release();
    }

    void on_game() {
        if (below(100) < 20) {
            paused = true;
            pause_option = 0;
            ++out->counts.pauses;
            emit(1, pick(BACK));
            release();
            return;
        }
        emit(5 + below(76), pick(PLAY));
    }

    void on_pause() {
        std::uint32_t roll = below(20);
        if (roll < 10) {
            bool up = below(2) == 0;
            if (up && pause_option > 0) --pause_option;
            if (!up && pause_option < 2) ++pause_option;
            emit(1, pick(up ? UP : DOWN));
        } else if (roll < 17) {
            paused = false;
            if (pause_option == 1) ++out->counts.restarts;
            if (pause_option == 2) {
                screen = MENU;
                ++out->counts.back_to_menu;
            }
            emit(1, pick(SELECT));
        } else if (roll < 19) {
            paused = false;
            emit(1, pick(BACK));
        } else {
            emit(1 + below(60), "");
            return;
        }
        release();
    }

    void on_stats() {
        std::uint32_t roll = below(10);
        if (roll < 6) {
            screen = MENU;
            emit(1, pick(BACK));
        } else if (roll < 7) {
            save_exists = false;
            ++out->counts.resets;
            emit(1, pick(SELECT));
        } else {
            emit(1 + below(40), "");
            return;
        }
        release();
    }

    // From the menu: up to "Play Game", then the whole solved run, which
    // ends on the menu again with the record saved. A respawn keeps the
    // player's velocity, and the solution was made from a standing start: so
    // first play, stand until still, and go back to the menu.
    void solved_run() {
        while (menu_item > 0 && !full()) {
            --menu_item;
            emit(1, pick(UP));
            release();
        }
        screen = GAME;
        paused = false;
        emit(1, pick(SELECT));
        emit(60, "");
        paused = true;
        pause_option = 0;
        ++out->counts.pauses;
        emit(1, pick(BACK));
        for (int i = 0; i < 2; ++i) {
            release();
            ++pause_option;
            emit(1, pick(DOWN));
        }
        release();
        screen = MENU;
        paused = false;
        ++out->counts.back_to_menu;
        emit(1, pick(SELECT));
        release();
        if (full()) return;
        std::uint64_t frames = script_frames(options->solution);
        std::uint64_t room = options->frames - out->frames;
        if (frames > room) {
            emit(room, "");  // no room left for a whole run: stand still
            return;
        }
        out->script += options->solution;
        if (!options->solution.empty() && options->solution.back() != '\n') out->script += '\n';
        out->frames += frames;
        out->counts.solution_frames += frames;
        ++out->counts.solutions;
        if (options->predict) {
            out->screen.insert(out->screen.end(), frames, UNPREDICTED);
            out->paused.insert(out->paused.end(), frames, UNPREDICTED);
        }
        save_exists = true;
        since_solution = 0;
        release();
    }
};

}  // namespace


random_play_t make_random_play(const random_play_options_t& options) {
    random_play_t out;
    generator_t g{std::mt19937(options.seed), &out, &options};
    g.save_exists = options.save_file_at_start;
    bool solutions = options.solution_every > 0 && !options.solution.empty();
    while (!g.full()) {
        if (g.screen == MENU && solutions && g.since_solution >= options.solution_every)
            g.solved_run();
        else if (g.screen == MENU)
            g.on_menu();
        else if (g.screen == STATS)
            g.on_stats();
        else if (g.paused)
            g.on_pause();
        else
            g.on_game();
    }
    return out;
}
