// Keyboard and gamepad through the window half: raylib's key and button
// numbers, press edges from synthetic events, and hot-plugged virtual pads.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"

namespace {

// Gives each test its own open window and closes it afterwards. The tests share one cycle: queue
// key or button events, or move a virtual pad, then call EndDrawing, then read the state.
// EndDrawing is the step that takes events in, so a change made after it cannot be seen until the
// next call, and each further call starts a new frame in which old presses are gone.
struct SeamInput : ::testing::Test {
    void SetUp() override {
        // The dummy window never has the keyboard focus: the pad must be
        // read all the same.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // Has to come after the driver is set in the environment, because SDL reads that variable
        // when its video part starts.
        InitWindow(320, 200, "input");
        ASSERT_NE(rl_window(), nullptr);
        // With no exit key set, no key a test pushes can count as a request to close the window.
        SetExitKey(0);
        // Ends one frame before the test body, so whatever opening the window queued is taken in
        // before the test's own events.
        EndDrawing();
    }
    void TearDown() override { CloseWindow(); }
};

// Only queues the event; key state changes at the next EndDrawing. The scancode is the only key
// identity filled in and the keysym's sym stays zero, so the tests hold only while keys are looked
// up by scancode.
void push_key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // SDL sends auto-repeat as further key-down events, and this field is all that tells them from
    // a real press.
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

// Puts a controller event straight into the queue without touching the device, so the virtual
// pad's own button state stays up. The pad is named by its instance id, not by its device index or
// by the number the game uses.
void push_button(SDL_JoystickID pad, SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = Uint8(b);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// A virtual game controller with every standard button and axis.
int attach_pad() {
    // The masks set one bit for each standard control: six axes give 0x3F. As no bit is left out,
    // the joystick's button and axis numbers equal SDL's controller numbers, which is why tests
    // can pass SDL_CONTROLLER_* values to the SDL_JoystickSetVirtual* calls.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "test pad";
    // Returns the device index, or a negative number on failure, which callers must check. The pad
    // is counted only after the next EndDrawing, and the index can shift when another pad is
    // detached.
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The two answers for one key or button in the same frame. All four combinations are legal:
// pressed without down is a tap that began and ended within one poll.
struct state {
    bool down, pressed;
};
state key(int k) { return {IsKeyDown(k), IsKeyPressed(k)}; }
state button(int pad, int b) { return {IsGamepadButtonDown(pad, b), IsGamepadButtonPressed(pad, b)}; }

// A macro rather than a function, so that a failure is reported at the test's own line with the
// text of the expression. The argument is evaluated once, into s_, and the do/while makes it a
// single statement that can follow a for without braces.
#define EXPECT_STATE(got, want_down, want_pressed)       \
    do {                                                 \
        state s_ = (got);                                \
        EXPECT_EQ(s_.down, want_down) << #got " down";   \
        EXPECT_EQ(s_.pressed, want_pressed) << #got " pressed"; \
    } while (0)

}  // namespace

// Needs no window, as the mapping depends on its argument alone. A scancode is a place on the
// keyboard, so SDL_SCANCODE_Z gives KEY_Z even where the user's layout prints another letter
// there. Codes without a raylib key give KEY_NULL, including SDL_NUM_SCANCODES, which is one past
// SDL's last code.
TEST(SeamKeyMap, ScancodesNameUsLayoutPositions) {
    struct {
        SDL_Scancode code;
        int key;
    } cases[] = {
        {SDL_SCANCODE_A, KEY_A},           {SDL_SCANCODE_P, KEY_P},
        {SDL_SCANCODE_Z, KEY_Z},           {SDL_SCANCODE_0, KEY_ZERO},
        {SDL_SCANCODE_1, KEY_ONE},         {SDL_SCANCODE_9, KEY_NINE},
        {SDL_SCANCODE_SPACE, KEY_SPACE},   {SDL_SCANCODE_RETURN, KEY_ENTER},
        {SDL_SCANCODE_ESCAPE, KEY_ESCAPE}, {SDL_SCANCODE_TAB, KEY_TAB},
        {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},
        {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE}, {SDL_SCANCODE_COMMA, KEY_COMMA},
        {SDL_SCANCODE_MINUS, KEY_MINUS},   {SDL_SCANCODE_PERIOD, KEY_PERIOD},
        {SDL_SCANCODE_SLASH, KEY_SLASH},   {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},
        {SDL_SCANCODE_EQUALS, KEY_EQUAL},  {SDL_SCANCODE_LEFTBRACKET, KEY_LEFT_BRACKET},
        {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH}, {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHT_BRACKET},
        {SDL_SCANCODE_GRAVE, KEY_GRAVE},
        {SDL_SCANCODE_RIGHT, KEY_RIGHT},   {SDL_SCANCODE_LEFT, KEY_LEFT},
        {SDL_SCANCODE_DOWN, KEY_DOWN},     {SDL_SCANCODE_UP, KEY_UP},
        {SDL_SCANCODE_INSERT, KEY_INSERT}, {SDL_SCANCODE_DELETE, KEY_DELETE},
        {SDL_SCANCODE_HOME, KEY_HOME},     {SDL_SCANCODE_END, KEY_END},
        {SDL_SCANCODE_PAGEUP, KEY_PAGE_UP}, {SDL_SCANCODE_PAGEDOWN, KEY_PAGE_DOWN},
        {SDL_SCANCODE_CAPSLOCK, KEY_CAPS_LOCK}, {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLL_LOCK},
        {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUM_LOCK}, {SDL_SCANCODE_PRINTSCREEN, KEY_PRINT_SCREEN},
        {SDL_SCANCODE_PAUSE, KEY_PAUSE},
        {SDL_SCANCODE_F1, KEY_F1},         {SDL_SCANCODE_F12, KEY_F12},
        {SDL_SCANCODE_LSHIFT, KEY_LEFT_SHIFT}, {SDL_SCANCODE_LCTRL, KEY_LEFT_CONTROL},
        {SDL_SCANCODE_LALT, KEY_LEFT_ALT}, {SDL_SCANCODE_LGUI, KEY_LEFT_SUPER},
        {SDL_SCANCODE_RSHIFT, KEY_RIGHT_SHIFT}, {SDL_SCANCODE_RCTRL, KEY_RIGHT_CONTROL},
        {SDL_SCANCODE_RALT, KEY_RIGHT_ALT}, {SDL_SCANCODE_RGUI, KEY_RIGHT_SUPER},
        {SDL_SCANCODE_APPLICATION, KEY_KB_MENU},
        {SDL_SCANCODE_KP_0, KEY_KP_0},     {SDL_SCANCODE_KP_1, KEY_KP_1},
        {SDL_SCANCODE_KP_9, KEY_KP_9},     {SDL_SCANCODE_KP_PERIOD, KEY_KP_DECIMAL},
        {SDL_SCANCODE_KP_DIVIDE, KEY_KP_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, KEY_KP_MULTIPLY},
        {SDL_SCANCODE_KP_MINUS, KEY_KP_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, KEY_KP_ADD},
        {SDL_SCANCODE_KP_ENTER, KEY_KP_ENTER}, {SDL_SCANCODE_KP_EQUALS, KEY_KP_EQUAL},
        // Keys raylib does not name.
        {SDL_SCANCODE_UNKNOWN, KEY_NULL},  {SDL_SCANCODE_F13, KEY_NULL},
        {SDL_SCANCODE_NONUSBACKSLASH, KEY_NULL}, {SDL_SCANCODE_MUTE, KEY_NULL},
        {SDL_Scancode(SDL_NUM_SCANCODES), KEY_NULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rl_key_from_scancode(c.code), c.key) << "scancode " << int(c.code);
}

// Face buttons are matched by place, not letter: SDL's A is the lower one. Shoulders become the
// first triggers; the second triggers are missing here because SDL reports them as axes. INVALID
// and MAX, just outside the range at either end, must give UNKNOWN.
TEST(SeamPadMap, ButtonsAsRaylibNamesThem) {
    struct {
        SDL_GameControllerButton sdl;
        int rl;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, GAMEPAD_BUTTON_RIGHT_FACE_DOWN},
        {SDL_CONTROLLER_BUTTON_B, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
        {SDL_CONTROLLER_BUTTON_X, GAMEPAD_BUTTON_RIGHT_FACE_LEFT},
        {SDL_CONTROLLER_BUTTON_Y, GAMEPAD_BUTTON_RIGHT_FACE_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, GAMEPAD_BUTTON_LEFT_FACE_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GAMEPAD_BUTTON_LEFT_FACE_RIGHT},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GAMEPAD_BUTTON_LEFT_FACE_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GAMEPAD_BUTTON_LEFT_FACE_LEFT},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GAMEPAD_BUTTON_LEFT_TRIGGER_1},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GAMEPAD_BUTTON_RIGHT_TRIGGER_1},
        {SDL_CONTROLLER_BUTTON_BACK, GAMEPAD_BUTTON_MIDDLE_LEFT},
        {SDL_CONTROLLER_BUTTON_GUIDE, GAMEPAD_BUTTON_MIDDLE},
        {SDL_CONTROLLER_BUTTON_START, GAMEPAD_BUTTON_MIDDLE_RIGHT},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, GAMEPAD_BUTTON_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GAMEPAD_BUTTON_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_MISC1, GAMEPAD_BUTTON_UNKNOWN},
        {SDL_CONTROLLER_BUTTON_INVALID, GAMEPAD_BUTTON_UNKNOWN},
        {SDL_CONTROLLER_BUTTON_MAX, GAMEPAD_BUTTON_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(rl_gamepad_button_from_sdl(c.sdl), c.rl) << int(c.sdl);
}

// The two halves have different divisors, since Sint16 reaches -32768 but only 32767: each end
// then gives exactly one. Beyond the dead zone the value is not stretched: 3277 gives 3277 /
// 32767, about 0.10001, so the output jumps from 0 to just over 0.1.
TEST(SeamPadMap, SticksReachExactlyOneBothWaysWithADeadZone) {
    struct {
        Sint16 raw;
        float want;
    } cases[] = {
        {32767, 1.0f}, {-32768, -1.0f}, {0, 0.0f},
        {3276, 0.0f},   // 0.09998: inside the dead zone
        {-3276, 0.0f},
        {3277, 3277.0f / 32767.0f},
        {-3277, -3277.0f / 32768.0f},
        {16384, 16384.0f / 32767.0f},
        {-16384, -0.5f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(rl_stick_from_sdl(c.raw), c.want) << c.raw;
    // A trigger's raw 0 to 32767 is spread over -1 to 1, so rest is -1, not 0. The middle is not
    // exact: 16384 / 32767 * 2 - 1 is about 0.00003, hence the tolerance.
    EXPECT_FLOAT_EQ(rl_trigger_from_sdl(0), -1.0f);
    EXPECT_FLOAT_EQ(rl_trigger_from_sdl(32767), 1.0f);
    EXPECT_NEAR(rl_trigger_from_sdl(16384), 0.0f, 1e-4f);
}

TEST_F(SeamInput, AKeyIsPressedInTheFirstFrameOnlyAndHeldUntilReleased) {
    push_key(SDL_SCANCODE_Z, true);
    EndDrawing();
    EXPECT_STATE(key(KEY_Z), true, true);
    EXPECT_STATE(key(KEY_Z), true, true);  // reading does not use the press up
    EndDrawing();
    EXPECT_STATE(key(KEY_Z), true, false);
    // A repeat arriving while the key is held must leave it down without a second press.
    push_key(SDL_SCANCODE_Z, true, true);  // auto-repeat
    EndDrawing();
    EXPECT_STATE(key(KEY_Z), true, false);
    push_key(SDL_SCANCODE_Z, false);
    EndDrawing();
    EXPECT_STATE(key(KEY_Z), false, false);
    EndDrawing();
    EXPECT_STATE(key(KEY_Z), false, false);
    EXPECT_STATE(key(KEY_X), false, false);
}

// The press has to be remembered from the down event. Comparing the key at the end of two polls
// would find it up both times and lose the tap.
TEST_F(SeamInput, ATapInsideOnePollIsPressedButNotHeld) {
    push_key(SDL_SCANCODE_SPACE, true);
    push_key(SDL_SCANCODE_SPACE, false);
    EndDrawing();
    EXPECT_STATE(key(KEY_SPACE), false, true);
    EndDrawing();
    EXPECT_STATE(key(KEY_SPACE), false, false);
    // Two taps in one poll are still one press.
    for (int i = 0; i < 2; ++i) {
        push_key(SDL_SCANCODE_P, true);
        push_key(SDL_SCANCODE_P, false);
    }
    // Pressed is a yes or no for the frame, not a count, so the second tap adds nothing.
    EndDrawing();
    EXPECT_STATE(key(KEY_P), false, true);
}

// MUTE maps to KEY_NULL, which is 0, so its key-down must not make key 0 look held. The other
// numbers are a negative one, one just past raylib's last key, both sides of 512, and one far
// outside.
TEST_F(SeamInput, KeysOutsideTheTableAreNeverDown) {
    push_key(SDL_SCANCODE_MUTE, true);
    EndDrawing();
    for (int k : {-1, 0, 349, 511, 512, 100000}) {
        EXPECT_FALSE(IsKeyDown(k)) << k;
        EXPECT_FALSE(IsKeyPressed(k)) << k;
    }
}

TEST_F(SeamInput, WithoutAPadEverythingIsUpAndStill) {
    EXPECT_EQ(rl_gamepad_count(), 0);
    // Runs from button 0, the unknown one, to one past the last named button, so both ends of the
    // range are asked as well.
    for (int b = 0; b <= GAMEPAD_BUTTON_RIGHT_THUMB + 1; ++b) EXPECT_STATE(button(0, b), false, false);
    // Without a pad the trigger axes read 0 too, unlike a connected trigger at rest, which reads
    // -1.
    for (int a = 0; a <= GAMEPAD_AXIS_RIGHT_TRIGGER; ++a) EXPECT_EQ(GetGamepadAxisMovement(0, a), 0.0f);
}

TEST_F(SeamInput, AVirtualPadReportsButtonsAndSticks) {
    int index = attach_pad();
    ASSERT_GE(index, 0) << SDL_GetError();
    // The calls that move a virtual pad take an open joystick. SDL counts opens of the same
    // device, so closing this one later does not close it for the window half.
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    EndDrawing();
    ASSERT_EQ(rl_gamepad_count(), 1);

    // This changes the device itself; SDL makes the matching event when it next updates its
    // joysticks, which happens within the following EndDrawing.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN), true, true);
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), false, false);
    EXPECT_STATE(button(1, GAMEPAD_BUTTON_RIGHT_FACE_DOWN), false, false);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN), true, false);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
    // Released and pressed within the same frame: each button must keep its own state and edge.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN), false, false);
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_LEFT_FACE_UP), true, true);

    struct {
        Sint16 raw;
        float want;
    } sticks[] = {{32767, 1.0f}, {-32768, -1.0f}, {2000, 0.0f}, {-16384, -0.5f}};
    for (const auto& s : sticks) {
        SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, s.raw);
        // Mirrors the raw value without leaving Sint16: -32768 becomes 32767 and 32767 becomes
        // -32768, where plain negation of -32768 would give 32768, which does not fit. The two
        // axes thus always differ, so mixing up X and Y would show.
        SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, Sint16(-s.raw - 1));
        EndDrawing();
        EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), s.want) << s.raw;
        EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_Y), rl_stick_from_sdl(Sint16(-s.raw - 1)));
    }
    EXPECT_EQ(GetGamepadAxisMovement(1, GAMEPAD_AXIS_LEFT_X), 0.0f);
    EXPECT_EQ(GetGamepadAxisMovement(0, 99), 0.0f);

    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    EndDrawing();
    EXPECT_EQ(rl_gamepad_count(), 0);
    // The pad went away with this button held and the stick at -0.5, so neither may outlive it.
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_LEFT_FACE_UP), false, false);
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 0.0f);
}

TEST_F(SeamInput, PadButtonEdgesFollowTheKeyRules) {
    int index = attach_pad();
    ASSERT_GE(index, 0) << SDL_GetError();
    EndDrawing();
    ASSERT_EQ(rl_gamepad_count(), 1);
    // Events carry the instance id, so it is fetched from the device index while the pad is
    // attached.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // Down and up inside one poll: pressed, not held.
    push_button(id, SDL_CONTROLLER_BUTTON_B, true);
    push_button(id, SDL_CONTROLLER_BUTTON_B, false);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), false, true);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), false, false);
    // A button event of a pad that is not connected changes nothing.
    push_button(id + 100, SDL_CONTROLLER_BUTTON_B, true);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), false, false);
    SDL_JoystickDetachVirtual(index);
    EndDrawing();
}

TEST_F(SeamInput, WhenPadZeroGoesTheNextConnectedBecomesPadZero) {
    int first = attach_pad();
    ASSERT_GE(first, 0) << SDL_GetError();
    EndDrawing();
    // Attached only after a frame has taken in the first pad, which makes the order of connection,
    // and so the pad numbers, certain.
    int second = attach_pad();
    ASSERT_GE(second, 0) << SDL_GetError();
    EndDrawing();
    ASSERT_EQ(rl_gamepad_count(), 2);
    // Both ids are read before anything is detached, as they stay with their pads while device
    // indices move.
    SDL_JoystickID first_id = SDL_JoystickGetDeviceInstanceID(first);
    SDL_JoystickID second_id = SDL_JoystickGetDeviceInstanceID(second);
    SDL_Joystick* second_joy = SDL_JoystickOpen(second);
    ASSERT_NE(second_joy, nullptr);

    SDL_JoystickSetVirtualButton(second_joy, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(second_joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EndDrawing();
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_LEFT), false, false);
    EXPECT_STATE(button(1, GAMEPAD_BUTTON_RIGHT_FACE_LEFT), true, true);
    EXPECT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 0.0f);

    // Unplug the first pad (device indices shift, so find it by instance).
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == first_id) SDL_JoystickDetachVirtual(i);
    EndDrawing();
    ASSERT_EQ(rl_gamepad_count(), 1);
    // The state moves along with the pad from number 1 to number 0. If the button were compared
    // with what the old pad 0 had, which was up, a false press would appear here.
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_LEFT), true, false);  // held, no new press
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 1.0f);

    SDL_JoystickClose(second_joy);
    // The second pad has a lower index since the first was detached, so the value in second no
    // longer finds it.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == second_id) SDL_JoystickDetachVirtual(i);
    EndDrawing();
    EXPECT_EQ(rl_gamepad_count(), 0);
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_FACE_LEFT), false, false);
}

TEST_F(SeamInput, TriggersAreAxesAndSecondTriggerButtons) {
    int index = attach_pad();
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    EndDrawing();
    ASSERT_EQ(rl_gamepad_count(), 1);
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_RIGHT_TRIGGER), -1.0f);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EndDrawing();
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_RIGHT_TRIGGER), 1.0f);
    // A full pull also counts as a button press, though SDL has no button for it, and the other
    // trigger is not affected.
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_RIGHT_TRIGGER_2), true, true);
    EXPECT_STATE(button(0, GAMEPAD_BUTTON_LEFT_TRIGGER_2), false, false);
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    EndDrawing();
}

// A held trigger keeps sending motion as the finger shifts: only crossing the
// button point is a press, however often the axis moves past it.
TEST_F(SeamInput, AHeldTriggerThatKeepsMovingIsPressedOnce) {
    int index = attach_pad();
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    EndDrawing();
    ASSERT_EQ(rl_gamepad_count(), 1);
    // Positions on the -1..1 travel the seam reports; the button point is 0.1.
    // (The virtual pad's joystick axis spans the whole travel.)
    struct {
        std::vector<float> moves;  // positions the trigger takes before this frame
        bool down, pressed;
    } frames[] = {
        {{0.3f}, true, true},               // past the point: a press
        {{0.6f}, true, false},              // moving on, held
        {{1.0f, 0.5f, 0.8f}, true, false},  // several moves in one frame
        {{0.15f}, true, false},             // still past the point
        {{-0.2f}, false, false},            // back below: released
        {{0.05f}, false, false},            // moving below the point
        {{0.5f}, true, true},               // past it again: a new press
        {{-1.0f, 0.7f}, true, true},        // released and pressed in one frame
        {{0.9f}, true, false},
    };
    for (SDL_GameControllerAxis axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        int trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? GAMEPAD_BUTTON_LEFT_TRIGGER_2
                                                              : GAMEPAD_BUTTON_RIGHT_TRIGGER_2;
        int n = 0;
        for (const auto& f : frames) {
            for (float position : f.moves) {
                // Turns a position into a raw axis value, dropping the fraction: 0.3 gives 9830,
                // and -1.0 gives -32767, one short of the very end.
                SDL_JoystickSetVirtualAxis(joy, axis, Sint16(position * 32767.0f));
                // Without an update per move, SDL would see only the last position. In the frame
                // {-1.0, 0.7}, the trigger would seem to go from 0.5 to 0.7, and the release and
                // new press between them would be lost.
                SDL_JoystickUpdate();  // each move its own motion event
            }
            EndDrawing();
            // The expectation's text is the same for each pass, so the trace tells which axis and
            // frame failed.
            SCOPED_TRACE("axis " + std::to_string(axis) + ", frame " + std::to_string(n));
            EXPECT_STATE(button(0, trigger), f.down, f.pressed);
            ++n;
        }
        // The last frame leaves the trigger held at 0.9; this lets it go before the other trigger
        // has its turn.
        SDL_JoystickSetVirtualAxis(joy, axis, -32768);
        EndDrawing();
    }
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    EndDrawing();
}
