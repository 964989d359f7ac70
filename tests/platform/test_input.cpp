// The action table's answers and its tie rules.
#include <gtest/gtest.h>

#include "platform/input.hpp"
#include "record.hpp"

namespace {

// One frame of held inputs, then ask in that frame.
void hold(std::vector<int> keys, std::vector<int> buttons = {}, float lx = 0, float ly = 0) {
    // The recording is a single frame, so there is no earlier frame and the answers rest on these
    // inputs alone.
    rec_input_t in;
    in.keys = std::move(keys);
    in.buttons = std::move(buttons);
    in.axes[GAMEPAD_AXIS_LEFT_X] = lx;
    in.axes[GAMEPAD_AXIS_LEFT_Y] = ly;
    rec_begin({in});
}

// One row of the held table: the inputs of a frame and the answer get_input must give. The sign of
// value is the direction, and 0 means the action is not held.
struct held_case {
    const char* name;
    const char* action;
    std::vector<int> keys;
    std::vector<int> buttons;
    float lx, ly;
    float value;
};

TEST(Input, HeldValuesAndTies) {
    // The rows pin an order of precedence: a pad button beats a key, a key beats the stick, and
    // within one device the first binding wins, so Left with Right gives -1. The stick counts only
    // at full deflection, which is why 0.99 answers 0 and 1.0 answers 1. The up arrow makes jump
    // answer -1, so a caller testing for a value above 0 would miss it.
    const held_case cases[] = {
        {"left and right keys: the first key decides", "move", {KEY_LEFT, KEY_RIGHT}, {}, 0, 0, -1},
        {"right key alone", "move", {KEY_RIGHT}, {}, 0, 0, 1},
        {"pad right beats the left key", "move", {KEY_LEFT}, {GAMEPAD_BUTTON_LEFT_FACE_RIGHT}, 0, 0, 1},
        {"pad left and right: left first", "move", {},
         {GAMEPAD_BUTTON_LEFT_FACE_LEFT, GAMEPAD_BUTTON_LEFT_FACE_RIGHT}, 0, 0, -1},
        {"up arrow jumps as -1", "jump", {KEY_UP}, {}, 0, 0, -1},
        {"space jumps as +1", "jump", {KEY_SPACE}, {}, 0, 0, 1},
        {"z jumps", "jump", {KEY_Z}, {}, 0, 0, 1},
        {"pad A jumps", "jump", {}, {GAMEPAD_BUTTON_RIGHT_FACE_DOWN}, 0, 0, 1},
        {"stick at 0.99 is not a move", "move", {}, {}, 0.99f, 0, 0},
        {"stick at full right", "move", {}, {}, 1.0f, 0, 1},
        {"stick at full left", "move", {}, {}, -1.0f, 0, -1},
        {"a held key beats the stick", "move", {KEY_RIGHT}, {}, -1.0f, 0, 1},
        {"menu stick held reads as held", "menu_y", {}, {}, 0, -1.0f, -1},
        {"back on B", "back", {}, {GAMEPAD_BUTTON_RIGHT_FACE_RIGHT}, 0, 0, 1},
        {"escape is back", "back", {KEY_ESCAPE}, {}, 0, 0, 1},
        {"X face button is bound to nothing", "select", {}, {GAMEPAD_BUTTON_RIGHT_FACE_LEFT}, 0, 0, 0},
        {"an unknown action", "fire", {KEY_SPACE, KEY_ENTER}, {GAMEPAD_BUTTON_RIGHT_FACE_DOWN}, 1, 1, 0},
        {"names are case sensitive", "Jump", {KEY_SPACE}, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Every case begins its own recording, so no input carries over from the row before.
        hold(c.keys, c.buttons, c.lx, c.ly);
        EXPECT_EQ(get_input(c.action), c.value) << c.name;
    }
}

// Frame 0 holds `before`, frame 1 holds `after`; the query runs in frame 1.
i8 pressed_in_second_frame(const char* action, rec_input_t before, rec_input_t after) {
    rec_begin({before, after});
    // The recording is moved on by hand, as nothing here draws a frame to its end. rec_refresh
    // comes after the frame number changes and before the question is asked.
    rec.frame = 1;
    rec_refresh();
    return get_input_pressed(action);
}

rec_input_t keys(std::vector<int> k) {
    rec_input_t in;
    in.keys = std::move(k);
    return in;
}

rec_input_t buttons(std::vector<int> b) {
    rec_input_t in;
    in.buttons = std::move(b);
    return in;
}

TEST(Input, PressesBeginOnceAndIgnoreTheStick) {
    struct press_case {
        const char* name;
        const char* action;
        // An empty before means nothing was held, so whatever after holds is newly down.
        rec_input_t before, after;
        i8 value;
    };
    // The same full deflection that the held test reads as -1 must give 0 here: the stick can hold
    // menu_y but not press it.
    rec_input_t stick_up;
    stick_up.axes[GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    rec_input_t tap_enter;
    // The key is in neither frame's held list, so comparing the two frames' held keys would miss
    // it; the tap has to be noticed separately.
    tap_enter.taps = {KEY_ENTER};
    // A press is a change between the two frames: Escape held in both gives 0. Keys are judged one
    // by one, so Down still held from frame 0 does not hide a new Up, and the answer is -1
    // although both are down.
    const press_case cases[] = {
        {"escape goes down", "back", {}, keys({KEY_ESCAPE}), 1},
        {"escape still held", "back", keys({KEY_ESCAPE}), keys({KEY_ESCAPE}), 0},
        {"p goes down", "back", {}, keys({KEY_P}), 1},
        {"pad up and down together: up first", "menu_y", {},
         buttons({GAMEPAD_BUTTON_LEFT_FACE_UP, GAMEPAD_BUTTON_LEFT_FACE_DOWN}), -1},
        {"down arrow", "menu_y", {}, keys({KEY_DOWN}), 1},
        {"up arrow", "menu_y", {}, keys({KEY_UP}), -1},
        {"the stick never presses", "menu_y", {}, stick_up, 0},
        {"d-pad left is not read for presses", "move", {},
         buttons({GAMEPAD_BUTTON_LEFT_FACE_LEFT}), 0},
        {"enter and pad A together", "select", {},
         [] { rec_input_t in = keys({KEY_ENTER}); in.buttons = {GAMEPAD_BUTTON_RIGHT_FACE_DOWN}; return in; }(),
         1},
        {"a tap inside one frame still presses", "select", {}, tap_enter, 1},
        {"held down arrow, new up press", "menu_y", keys({KEY_DOWN}), keys({KEY_DOWN, KEY_UP}), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pressed_in_second_frame(c.action, c.before, c.after), c.value) << c.name;
}

TEST(Input, ReadingDoesNotConsumeAPress) {
    // Enter is down in the very first frame, which counts as a press because nothing came before
    // it. Asking twice gives 1 both times, so several callers may ask within one frame.
    rec_begin({keys({KEY_ENTER})});
    EXPECT_EQ(get_input_pressed("select"), 1);
    EXPECT_EQ(get_input_pressed("select"), 1);
    EXPECT_EQ(get_input_pressed("nothing"), 0);
}

TEST(Input, TableMatchesTheBindings) {
    // The order of entries and of keys decides ties, so it is part of the game.
    ASSERT_STREQ(keybindings[0].id, "jump");
    EXPECT_EQ(keybindings[0].gamepad_button, 3u);
    // Up stands second among the jump keys, and the held test expects -1 from it while Space and Z
    // on either side give 1. Reordering these keys therefore changes answers, not just the look of
    // the table.
    EXPECT_EQ(keybindings[0].key_codes[0], K_SPACE);
    EXPECT_EQ(keybindings[0].key_codes[1], K_UP);
    EXPECT_EQ(keybindings[0].key_codes[2], K_Z);
    // The name checks are ASSERTs, so a moved entry stops the test before the fields of the wrong
    // action are compared.
    ASSERT_STREQ(keybindings[1].id, "move");
    EXPECT_EQ(keybindings[1].axis_id, 1u);
    EXPECT_EQ(keybindings[1].gamepad_button, 768u);
    ASSERT_STREQ(keybindings[2].id, "select");
    EXPECT_EQ(keybindings[2].key_codes[0], K_ENTER);
    ASSERT_STREQ(keybindings[3].id, "back");
    EXPECT_EQ(keybindings[3].gamepad_button, 12u);
    EXPECT_EQ(keybindings[3].key_codes[1], K_P);
    ASSERT_STREQ(keybindings[4].id, "menu_y");
    EXPECT_EQ(keybindings[4].axis_id, 2u);
    EXPECT_EQ(keybindings[4].gamepad_button, 3072u);
    // The ghost's own key, read by nothing else.
    ASSERT_STREQ(keybindings[5].id, "ghost");
    EXPECT_EQ(keybindings[5].gamepad_button, 0u);
    EXPECT_EQ(keybindings[5].key_codes[0], K_G);
    // The ghost has one key, and K_NULL fills the place after it.
    EXPECT_EQ(keybindings[5].key_codes[1], K_NULL);
    // A null id follows the last action, so a new entry must go before it and this index then
    // moves up.
    EXPECT_EQ(keybindings[6].id, nullptr);
    // These two tie the K_ names to the numbers raylib gives the same keys.
    EXPECT_EQ(K_KP_EQUAL, 336u);
    EXPECT_EQ(K_ESCAPE, 256u);
}

}  // namespace
