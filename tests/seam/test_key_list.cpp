// The key list that feeds the game's key names, the replay script's tokens,
// the desktop's scancode table and the browser's code table: each key has
// its own scancode, token and code, every table gives it the same number,
// and the keys that come in runs follow the numbering of each side. Likewise
// the gamepad's button list, which feeds the desktop's and the browser's
// button tables.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/input.hpp"
#include "rl/rl.hpp"
#include "rl/rl_input_core.hpp"
#include "rl/rl_key_list.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "script.hpp"

namespace {

struct key_row {
    std::string name;
    int key;
    SDL_Scancode scancode;
    std::string code;
};

#define KEY_ROW(name, sdl, code) key_row{#name, K_##name, SDL_SCANCODE_##sdl, code},
const std::vector<key_row> rows = {RL_KEY_LIST(KEY_ROW)};
#undef KEY_ROW

const key_row* row_of_key(int key) {
    for (const key_row& r : rows)
        if (r.key == key) return &r;
    return nullptr;
}

TEST(KeyList, NoTwoKeysShareANameNumberScancodeOrCode) {
    ASSERT_GT(rows.size(), 100u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const key_row& a = rows[i];
            const key_row& b = rows[j];
            EXPECT_NE(a.name, b.name) << "rows " << i << " and " << j;
            EXPECT_NE(a.key, b.key) << a.name << " and " << b.name;
            EXPECT_NE(a.scancode, b.scancode) << a.name << " and " << b.name;
            EXPECT_NE(a.code, b.code) << a.name << " and " << b.name;
        }
}

TEST(KeyList, EveryTableGivesEachKeyItsNumber) {
    for (const key_row& r : rows) {
        EXPECT_GT(r.key, 0) << r.name;
        EXPECT_EQ(script_key_code(r.name), r.key) << "token " << r.name;
        EXPECT_EQ(rl_key_from_scancode(r.scancode), r.key) << "scancode of " << r.name;
    }
    // Read the other way round: every scancode that gives a key is that
    // key's own, so no key of the list is left without one.
    std::size_t mapped = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        int key = rl_key_from_scancode(SDL_Scancode(s));
        if (key == KEY_NULL) continue;
        ++mapped;
        const key_row* r = row_of_key(key);
        ASSERT_NE(r, nullptr) << "scancode " << s << " gives key " << key << ", not in the list";
        EXPECT_EQ(r->scancode, s) << r->name << " is also on scancode " << s;
    }
    EXPECT_EQ(mapped, rows.size());
}

// Letters, digits, function keys and the keypad's digits come in runs in
// raylib's numbering, in SDL's and in KeyboardEvent.code's names, so a row
// with a neighbour's scancode or code stands out.
TEST(KeyList, RunsOfKeysFollowEachSidesNumbering) {
    struct key_run {
        const char* what;
        int first_key;
        int count;
        // The scancode and code of the run's i-th key.
        SDL_Scancode (*scancode)(int i);
        std::string (*code)(int i);
    };
    const key_run runs[] = {
        {"letters", KEY_A, 26, [](int i) { return SDL_Scancode(SDL_SCANCODE_A + i); },
         [](int i) { return "Key" + std::string(1, char('A' + i)); }},
        // SDL puts 0 after 9, as the keyboard does.
        {"digits", KEY_ZERO, 10, [](int i) { return SDL_Scancode(SDL_SCANCODE_1 + (i + 9) % 10); },
         [](int i) { return "Digit" + std::to_string(i); }},
        {"function keys", KEY_F1, 12, [](int i) { return SDL_Scancode(SDL_SCANCODE_F1 + i); },
         [](int i) { return "F" + std::to_string(i + 1); }},
        {"keypad digits", KEY_KP_0, 10,
         [](int i) { return SDL_Scancode(SDL_SCANCODE_KP_1 + (i + 9) % 10); },
         [](int i) { return "Numpad" + std::to_string(i); }},
    };
    for (const key_run& run : runs)
        for (int i = 0; i < run.count; ++i) {
            int key = run.first_key + i;
            const key_row* r = row_of_key(key);
            ASSERT_NE(r, nullptr) << run.what << " " << i << ": key " << key << " not listed";
            EXPECT_EQ(r->scancode, run.scancode(i)) << run.what << " " << i << ": " << r->name;
            EXPECT_EQ(r->code, run.code(i)) << run.what << " " << i << ": " << r->name;
            EXPECT_EQ(rl_key_from_scancode(run.scancode(i)), key) << run.what << " " << i;
        }
    // A letter's token is the letter itself.
    for (char c = 'A'; c <= 'Z'; ++c)
        EXPECT_EQ(script_key_code(std::string(1, c)), KEY_A + (c - 'A')) << c;
}

struct button_row {
    std::string name;
    int button;
    SDL_GameControllerButton sdl;
    int standard;
};

#define BUTTON_ROW(name, sdl, standard) \
    button_row{#name, GAMEPAD_BUTTON_##name, SDL_CONTROLLER_BUTTON_##sdl, standard},
const std::vector<button_row> button_rows = {RL_PAD_BUTTON_LIST(BUTTON_ROW)};
#undef BUTTON_ROW

TEST(PadButtonList, EachButtonHasItsOwnSdlButtonAndStandardIndex) {
    for (std::size_t i = 0; i < button_rows.size(); ++i) {
        const button_row& a = button_rows[i];
        EXPECT_EQ(rl_gamepad_button_from_sdl(a.sdl), a.button) << a.name;
        // The standard mapping has 17 buttons; 6 and 7 are the lower
        // triggers, which SDL reads as axes.
        EXPECT_TRUE(a.standard >= 0 && a.standard < 17 && a.standard != 6 && a.standard != 7)
            << a.name << " at standard button " << a.standard;
        for (std::size_t j = i + 1; j < button_rows.size(); ++j) {
            const button_row& b = button_rows[j];
            EXPECT_NE(a.button, b.button) << a.name << " and " << b.name;
            EXPECT_NE(a.sdl, b.sdl) << a.name << " and " << b.name;
            EXPECT_NE(a.standard, b.standard) << a.name << " and " << b.name;
        }
    }
    // Every raylib button but the lower triggers is in the list once.
    for (int button = GAMEPAD_BUTTON_UNKNOWN + 1; button <= GAMEPAD_BUTTON_RIGHT_THUMB; ++button) {
        if (button == GAMEPAD_BUTTON_LEFT_TRIGGER_2 || button == GAMEPAD_BUTTON_RIGHT_TRIGGER_2)
            continue;
        int listed = 0;
        for (const button_row& r : button_rows) listed += r.button == button;
        EXPECT_EQ(listed, 1) << "raylib button " << button;
    }
    // Read the other way round: no SDL button gives a button that is not its own.
    for (int sdl = 0; sdl < SDL_CONTROLLER_BUTTON_MAX; ++sdl) {
        int button = rl_gamepad_button_from_sdl(SDL_GameControllerButton(sdl));
        if (button == GAMEPAD_BUTTON_UNKNOWN) continue;
        bool own = false;
        for (const button_row& r : button_rows) own |= r.button == button && r.sdl == sdl;
        EXPECT_TRUE(own) << "SDL button " << sdl << " gives raylib button " << button;
    }
}

}  // namespace
