// Every keyboard key the game can name, once: RL_KEY_LIST(row) calls
// row(NAME, SDL, CODE) for each key, where
//   NAME  is the library's name without KEY_ (the game's keyboard_key_t is
//         K_ plus it, and a replay script names the key by it alone),
//   SDL   is the SDL scancode without SDL_SCANCODE_ (the desktop's key),
//   CODE  is the KeyboardEvent.code of the key (the browser's).
// Each table expands the columns it can use; the list itself needs no
// library, so every build includes it.
#ifndef GLIMMERPATH_RL_KEY_LIST_HPP
#define GLIMMERPATH_RL_KEY_LIST_HPP

// Expands to one row(...) call per key with nothing between the calls, so the macro passed as row
// supplies its own comma, semicolon or case label. NAME and SDL are bare tokens meant for pasting
// with ##, while CODE is already a string literal: row(ZERO, 0, "Digit0") can become K_ZERO,
// SDL_SCANCODE_0 or a comparison with "Digit0". The first two columns often differ, as in ENTER
// beside RETURN, so one can't stand in for the other. No value repeats within a column; a repeat
// would clash in an enum or a switch. Each row but the last ends in a backslash, which keeps the
// macro going.
#define RL_KEY_LIST(row)                            \
    row(APOSTROPHE, APOSTROPHE, "Quote")            \
    row(COMMA, COMMA, "Comma")                      \
    row(MINUS, MINUS, "Minus")                      \
    row(PERIOD, PERIOD, "Period")                   \
    row(SLASH, SLASH, "Slash")                      \
    row(ZERO, 0, "Digit0")                          \
    row(ONE, 1, "Digit1")                           \
    row(TWO, 2, "Digit2")                           \
    row(THREE, 3, "Digit3")                         \
    row(FOUR, 4, "Digit4")                          \
    row(FIVE, 5, "Digit5")                          \
    row(SIX, 6, "Digit6")                           \
    row(SEVEN, 7, "Digit7")                         \
    row(EIGHT, 8, "Digit8")                         \
    row(NINE, 9, "Digit9")                          \
    row(SEMICOLON, SEMICOLON, "Semicolon")          \
    row(EQUAL, EQUALS, "Equal")                     \
    row(A, A, "KeyA")                               \
    row(B, B, "KeyB")                               \
    row(C, C, "KeyC")                               \
    row(D, D, "KeyD")                               \
    row(E, E, "KeyE")                               \
    row(F, F, "KeyF")                               \
    row(G, G, "KeyG")                               \
    row(H, H, "KeyH")                               \
    row(I, I, "KeyI")                               \
    row(J, J, "KeyJ")                               \
    row(K, K, "KeyK")                               \
    row(L, L, "KeyL")                               \
    row(M, M, "KeyM")                               \
    row(N, N, "KeyN")                               \
    row(O, O, "KeyO")                               \
    row(P, P, "KeyP")                               \
    row(Q, Q, "KeyQ")                               \
    row(R, R, "KeyR")                               \
    row(S, S, "KeyS")                               \
    row(T, T, "KeyT")                               \
    row(U, U, "KeyU")                               \
    row(V, V, "KeyV")                               \
    row(W, W, "KeyW")                               \
    row(X, X, "KeyX")                               \
    row(Y, Y, "KeyY")                               \
    row(Z, Z, "KeyZ")                               \
    row(LEFT_BRACKET, LEFTBRACKET, "BracketLeft")   \
    row(BACKSLASH, BACKSLASH, "Backslash")          \
    row(RIGHT_BRACKET, RIGHTBRACKET, "BracketRight")\
    row(GRAVE, GRAVE, "Backquote")                  \
    row(SPACE, SPACE, "Space")                      \
    row(ESCAPE, ESCAPE, "Escape")                   \
    row(ENTER, RETURN, "Enter")                     \
    row(TAB, TAB, "Tab")                            \
    row(BACKSPACE, BACKSPACE, "Backspace")          \
    row(INSERT, INSERT, "Insert")                   \
    row(DELETE, DELETE, "Delete")                   \
    row(RIGHT, RIGHT, "ArrowRight")                 \
    row(LEFT, LEFT, "ArrowLeft")                    \
    row(DOWN, DOWN, "ArrowDown")                    \
    row(UP, UP, "ArrowUp")                          \
    row(PAGE_UP, PAGEUP, "PageUp")                  \
    row(PAGE_DOWN, PAGEDOWN, "PageDown")            \
    row(HOME, HOME, "Home")                         \
    row(END, END, "End")                            \
    row(CAPS_LOCK, CAPSLOCK, "CapsLock")            \
    row(SCROLL_LOCK, SCROLLLOCK, "ScrollLock")      \
    row(NUM_LOCK, NUMLOCKCLEAR, "NumLock")          \
    row(PRINT_SCREEN, PRINTSCREEN, "PrintScreen")   \
    row(PAUSE, PAUSE, "Pause")                      \
    row(F1, F1, "F1")                               \
    row(F2, F2, "F2")                               \
    row(F3, F3, "F3")                               \
    row(F4, F4, "F4")                               \
    row(F5, F5, "F5")                               \
    row(F6, F6, "F6")                               \
    row(F7, F7, "F7")                               \
    row(F8, F8, "F8")                               \
    row(F9, F9, "F9")                               \
    row(F10, F10, "F10")                            \
    row(F11, F11, "F11")                            \
    row(F12, F12, "F12")                            \
    row(LEFT_SHIFT, LSHIFT, "ShiftLeft")            \
    row(LEFT_CONTROL, LCTRL, "ControlLeft")         \
    row(LEFT_ALT, LALT, "AltLeft")                  \
    row(LEFT_SUPER, LGUI, "MetaLeft")               \
    row(RIGHT_SHIFT, RSHIFT, "ShiftRight")          \
    row(RIGHT_CONTROL, RCTRL, "ControlRight")       \
    row(RIGHT_ALT, RALT, "AltRight")                \
    row(RIGHT_SUPER, RGUI, "MetaRight")             \
    row(KB_MENU, APPLICATION, "ContextMenu")        \
    row(KP_0, KP_0, "Numpad0")                      \
    row(KP_1, KP_1, "Numpad1")                      \
    row(KP_2, KP_2, "Numpad2")                      \
    row(KP_3, KP_3, "Numpad3")                      \
    row(KP_4, KP_4, "Numpad4")                      \
    row(KP_5, KP_5, "Numpad5")                      \
    row(KP_6, KP_6, "Numpad6")                      \
    row(KP_7, KP_7, "Numpad7")                      \
    row(KP_8, KP_8, "Numpad8")                      \
    row(KP_9, KP_9, "Numpad9")                      \
    row(KP_DECIMAL, KP_PERIOD, "NumpadDecimal")     \
    row(KP_DIVIDE, KP_DIVIDE, "NumpadDivide")       \
    row(KP_MULTIPLY, KP_MULTIPLY, "NumpadMultiply") \
    row(KP_SUBTRACT, KP_MINUS, "NumpadSubtract")    \
    row(KP_ADD, KP_PLUS, "NumpadAdd")               \
    row(KP_ENTER, KP_ENTER, "NumpadEnter")          \
    row(KP_EQUAL, KP_EQUALS, "NumpadEqual")

#endif
