// Whole program runs over a script of frames for the screen tests: the
// screens' colours, the fixture every screen test starts from, scripts of keys
// and clocks, one run through render_loop, and readers of what the recording
// seam saw (sounds, texts, tiles, the player's sprite).
#ifndef GLIMMERPATH_TESTS_GAME_SESSION_HPP
#define GLIMMERPATH_TESTS_GAME_SESSION_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "game/loop.hpp"
#include "game/state.hpp"
#include "platform/tex.hpp"
#include "record.hpp"
#include "testdir.hpp"

// The colours the screens draw with, as the game must show them.
constexpr Color WHITE = {255, 255, 255, 255};
constexpr Color GREY = {130, 130, 130, 255};
constexpr Color GREEN = {0, 228, 48, 255};
constexpr Color RED = {230, 41, 55, 255};
constexpr Color BACKGROUND = {20, 12, 28, 255};
constexpr Color SHAKE_BAR = {24, 24, 24, 255};
constexpr Color DIMMING = {0, 0, 0, 210};

// A fresh game over a map of floors only, in a working directory of its own
// with stand-in sheets and sounds. Table tests call SetUp again per case.
struct ScreenTest : ::testing::Test {
    scoped_workdir dir;
    std::vector<u8> cells;
    void SetUp() override {
        reset_game_state();
        fixture_assets();
        use_map(fixture_floors());
    }
    void TearDown() override {
        fixture_uninstall();
        reset_game_state();
    }
    void use_map(std::vector<u8> fresh) {
        cells = std::move(fresh);
        fixture_install(cells);
    }
};

using script_t = std::vector<rec_input_t>;

// Holds key in frames [from, to).
inline void hold_key(script_t& s, int key, size_t from, size_t to) {
    for (size_t f = from; f < to && f < s.size(); ++f) s[f].keys.push_back(key);
}

// Holds key in one frame only: pressed in that frame.
inline void press_key(script_t& s, int key, size_t frame) { hold_key(s, key, frame, frame + 1); }

inline void press_button(script_t& s, int button, size_t frame) {
    if (frame < s.size()) s[frame].buttons.push_back(button);
}

// The time of day in frames [from, to): the seam's start plus ms.
inline void set_clock_ms(script_t& s, int64_t ms, size_t from, size_t to) {
    for (size_t f = from; f < to && f < s.size(); ++f)
        s[f].clock_us = rec_state_t{}.clock_start_us + ms * 1000;
}

// What a run loaded, read before quit() released it.
struct session_t {
    unsigned int tiles_id = 0;
    unsigned int sprites_id = 0;
};

// One program run over the script: the platform starts on the seam, the
// frames run through render_loop, the platform stops. The game's globals and
// the map carry over from one run to the next, as within one program run.
inline session_t run_session(script_t script) {
    rec_begin(std::move(script));
    init();
    session_t s;
    s.tiles_id = tiles ? tiles->id : 0;
    s.sprites_id = sprites ? sprites->id : 0;
    render_loop();
    quit();
    return s;
}

struct heard_t {
    uint32_t frame;
    int sfx;
    float volume;
};

inline std::vector<heard_t> sounds_heard() {
    std::vector<heard_t> out;
    for (const rec_event_t& e : rec_find(REC_SOUND)) out.push_back({e.frame, e.sound, e.volume});
    return out;
}

inline std::vector<int> sfx_in_frame(uint32_t frame) {
    std::vector<int> out;
    for (const rec_event_t& e : rec_find(REC_SOUND, frame)) out.push_back(e.sound);
    return out;
}

// The text event of this frame that reads exactly text; null when none.
inline const rec_event_t* text_event(uint32_t frame, const std::string& text) {
    for (const rec_event_t& e : rec.events)
        if (e.kind == REC_TEXT && e.frame == frame && e.text == text) return &e;
    return nullptr;
}

inline bool shows_text(uint32_t frame, const std::string& text) {
    return text_event(frame, text) != nullptr;
}

inline bool same_color(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Which of three entries a frame draws white, the others grey; -1 when an
// entry is missing, another colour, or more than one is white.
inline int highlighted_entry(uint32_t frame, const char* const (&entries)[3]) {
    constexpr Color WHITE_TEXT = {255, 255, 255, 255};
    constexpr Color GREY_TEXT = {130, 130, 130, 255};
    int found = -1;
    for (int i = 0; i < 3; ++i) {
        const rec_event_t* e = text_event(frame, entries[i]);
        if (!e) return -1;
        if (same_color(e->color, WHITE_TEXT)) {
            if (found >= 0) return -1;
            found = i;
        } else if (!same_color(e->color, GREY_TEXT)) {
            return -1;
        }
    }
    return found;
}

// The sheet cell drawn by the texture event.
inline int cell_drawn(const rec_event_t& e) { return int(e.src.y / 8) * 16 + int(e.src.x / 8); }

// The tile id drawn with its top-left at window pixel (x, y) in a frame; -1
// when no tile lands there.
inline int tile_drawn_at(const session_t& s, uint32_t frame, float x, float y) {
    for (const rec_event_t& e : rec_find(REC_TEXTURE, frame))
        if (e.texture_id == s.tiles_id && e.dst.x == x && e.dst.y == y) return cell_drawn(e);
    return -1;
}

// Where the player's sprite was drawn in a frame; x is -1 when it was not.
inline Vector2 sprite_drawn(const session_t& s, uint32_t frame) {
    for (const rec_event_t& e : rec_find(REC_TEXTURE, frame))
        if (e.texture_id == s.sprites_id) return Vector2{e.dst.x, e.dst.y};
    return Vector2{-1, -1};
}

// The menu and the statistics screen clear the window; the game screen never does.
inline bool cleared(uint32_t frame) { return !rec_find(REC_CLEAR, frame).empty(); }

#endif
