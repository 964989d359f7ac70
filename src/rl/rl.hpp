// The graphics-library seam: the part of raylib's API that Glimmerpath calls,
// with raylib's names, record layouts, constants and meaning, and the time of
// day. The default build implements it on SDL2 (rl_sdl_*.cpp); the null seam
// (rl_null*.cpp) answers it without a device, for every headless run of the
// game: the replay runner, the level checker and the fuzzers build on it.
#ifndef GLIMMERPATH_RL_HPP
#define GLIMMERPATH_RL_HPP

#include <sys/time.h>

#if defined(GLIMMERPATH_USE_RAYLIB)
#include <raylib.h>
// raylib names its palette with macros (WHITE, RED, GREEN, ...) that would
// rewrite the game's own colour constants of the same names; the game never
// uses raylib's palette.
#undef LIGHTGRAY
#undef GRAY
#undef DARKGRAY
#undef YELLOW
#undef GOLD
#undef ORANGE
#undef PINK
#undef RED
#undef MAROON
#undef GREEN
#undef LIME
#undef DARKGREEN
#undef SKYBLUE
#undef BLUE
#undef DARKBLUE
#undef PURPLE
#undef VIOLET
#undef DARKPURPLE
#undef BEIGE
#undef BROWN
#undef DARKBROWN
#undef WHITE
#undef BLACK
#undef BLANK
#undef MAGENTA
#undef RAYWHITE

inline timeval GetTimeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv;
}
#else

// ---- Records ---------------------------------------------------------------

struct Vector2 {
    float x;
    float y;
};

struct Rectangle {
    float x;
    float y;
    float width;
    float height;
};

struct Color {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
};

// Pixel data in CPU memory. `format` is a PixelFormat value.
struct Image {
    void* data;
    int width;
    int height;
    int mipmaps;
    int format;
};

// A texture owned by the library; id 0 means nothing is loaded.
struct Texture2D {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
};
using Texture = Texture2D;

struct GlyphInfo {
    int value;     // the character's code point
    int offsetX;   // from the pen to the glyph box, at the font's base size
    int offsetY;   // from the line top to the glyph box, at the base size
    int advanceX;  // pen advance, whole pixels at the base size
    Image image;   // the glyph's own pixels
};

struct Font {
    int baseSize;       // pixel height the atlas was rasterized at (32)
    int glyphCount;
    int glyphPadding;   // blank pixels around each glyph in the atlas
    Texture2D texture;  // the glyph atlas
    Rectangle* recs;    // each glyph's rectangle in the atlas
    GlyphInfo* glyphs;
};

struct rAudioBuffer;
struct rAudioProcessor;

struct AudioStream {
    rAudioBuffer* buffer;        // the implementation's own voice record
    rAudioProcessor* processor;
    unsigned int sampleRate;
    unsigned int sampleSize;
    unsigned int channels;
};

struct Sound {
    AudioStream stream;
    unsigned int frameCount;  // 0 for a sound that failed to load
};

// ---- Constants -------------------------------------------------------------

enum PixelFormat {
    PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
    PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA = 2,
    PIXELFORMAT_UNCOMPRESSED_R5G6B5 = 3,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8 = 4,
    PIXELFORMAT_UNCOMPRESSED_R5G5B5A1 = 5,
    PIXELFORMAT_UNCOMPRESSED_R4G4B4A4 = 6,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 = 7,
};

// Physical key positions on a US layout.
enum KeyboardKey {
    KEY_NULL = 0,
    KEY_APOSTROPHE = 39,
    KEY_COMMA = 44,
    KEY_MINUS = 45,
    KEY_PERIOD = 46,
    KEY_SLASH = 47,
    KEY_ZERO = 48,
    KEY_ONE = 49,
    KEY_TWO = 50,
    KEY_THREE = 51,
    KEY_FOUR = 52,
    KEY_FIVE = 53,
    KEY_SIX = 54,
    KEY_SEVEN = 55,
    KEY_EIGHT = 56,
    KEY_NINE = 57,
    KEY_SEMICOLON = 59,
    KEY_EQUAL = 61,
    KEY_A = 65,
    KEY_B = 66,
    KEY_C = 67,
    KEY_D = 68,
    KEY_E = 69,
    KEY_F = 70,
    KEY_G = 71,
    KEY_H = 72,
    KEY_I = 73,
    KEY_J = 74,
    KEY_K = 75,
    KEY_L = 76,
    KEY_M = 77,
    KEY_N = 78,
    KEY_O = 79,
    KEY_P = 80,
    KEY_Q = 81,
    KEY_R = 82,
    KEY_S = 83,
    KEY_T = 84,
    KEY_U = 85,
    KEY_V = 86,
    KEY_W = 87,
    KEY_X = 88,
    KEY_Y = 89,
    KEY_Z = 90,
    KEY_LEFT_BRACKET = 91,
    KEY_BACKSLASH = 92,
    KEY_RIGHT_BRACKET = 93,
    KEY_GRAVE = 96,
    KEY_SPACE = 32,
    KEY_ESCAPE = 256,
    KEY_ENTER = 257,
    KEY_TAB = 258,
    KEY_BACKSPACE = 259,
    KEY_INSERT = 260,
    KEY_DELETE = 261,
    KEY_RIGHT = 262,
    KEY_LEFT = 263,
    KEY_DOWN = 264,
    KEY_UP = 265,
    KEY_PAGE_UP = 266,
    KEY_PAGE_DOWN = 267,
    KEY_HOME = 268,
    KEY_END = 269,
    KEY_CAPS_LOCK = 280,
    KEY_SCROLL_LOCK = 281,
    KEY_NUM_LOCK = 282,
    KEY_PRINT_SCREEN = 283,
    KEY_PAUSE = 284,
    KEY_F1 = 290,
    KEY_F2 = 291,
    KEY_F3 = 292,
    KEY_F4 = 293,
    KEY_F5 = 294,
    KEY_F6 = 295,
    KEY_F7 = 296,
    KEY_F8 = 297,
    KEY_F9 = 298,
    KEY_F10 = 299,
    KEY_F11 = 300,
    KEY_F12 = 301,
    KEY_LEFT_SHIFT = 340,
    KEY_LEFT_CONTROL = 341,
    KEY_LEFT_ALT = 342,
    KEY_LEFT_SUPER = 343,
    KEY_RIGHT_SHIFT = 344,
    KEY_RIGHT_CONTROL = 345,
    KEY_RIGHT_ALT = 346,
    KEY_RIGHT_SUPER = 347,
    KEY_KB_MENU = 348,
    KEY_KP_0 = 320,
    KEY_KP_1 = 321,
    KEY_KP_2 = 322,
    KEY_KP_3 = 323,
    KEY_KP_4 = 324,
    KEY_KP_5 = 325,
    KEY_KP_6 = 326,
    KEY_KP_7 = 327,
    KEY_KP_8 = 328,
    KEY_KP_9 = 329,
    KEY_KP_DECIMAL = 330,
    KEY_KP_DIVIDE = 331,
    KEY_KP_MULTIPLY = 332,
    KEY_KP_SUBTRACT = 333,
    KEY_KP_ADD = 334,
    KEY_KP_ENTER = 335,
    KEY_KP_EQUAL = 336,
};

enum GamepadButton {
    GAMEPAD_BUTTON_UNKNOWN = 0,
    GAMEPAD_BUTTON_LEFT_FACE_UP,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT,
    GAMEPAD_BUTTON_LEFT_FACE_DOWN,
    GAMEPAD_BUTTON_LEFT_FACE_LEFT,
    GAMEPAD_BUTTON_RIGHT_FACE_UP,
    GAMEPAD_BUTTON_RIGHT_FACE_RIGHT,
    GAMEPAD_BUTTON_RIGHT_FACE_DOWN,
    GAMEPAD_BUTTON_RIGHT_FACE_LEFT,
    GAMEPAD_BUTTON_LEFT_TRIGGER_1,
    GAMEPAD_BUTTON_LEFT_TRIGGER_2,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_1,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_2,
    GAMEPAD_BUTTON_MIDDLE_LEFT,
    GAMEPAD_BUTTON_MIDDLE,
    GAMEPAD_BUTTON_MIDDLE_RIGHT,
    GAMEPAD_BUTTON_LEFT_THUMB,
    GAMEPAD_BUTTON_RIGHT_THUMB,
};

enum GamepadAxis {
    GAMEPAD_AXIS_LEFT_X = 0,
    GAMEPAD_AXIS_LEFT_Y = 1,
    GAMEPAD_AXIS_RIGHT_X = 2,
    GAMEPAD_AXIS_RIGHT_Y = 3,
    GAMEPAD_AXIS_LEFT_TRIGGER = 4,
    GAMEPAD_AXIS_RIGHT_TRIGGER = 5,
};

// ---- Window and frame ------------------------------------------------------

// Opens a fixed-size window and seeds rand() with the time. Without a display
// it prints a fatal line to standard output and exits with status 1.
void InitWindow(int width, int height, const char* title);
// True once per close request of the window manager.
bool WindowShouldClose();
void CloseWindow();
// Takes only PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 images; others are ignored.
void SetWindowIcon(Image image);
int GetScreenWidth();
int GetScreenHeight();
// 0 (KEY_NULL) means no key closes the window.
void SetExitKey(int key);
void SetTargetFPS(int fps);
// The previous frame's whole duration in seconds; 0 before the first EndDrawing.
float GetFrameTime();
void BeginDrawing();
// Presents, waits out the frame's pacing, then polls input.
void EndDrawing();

// ---- Drawing ---------------------------------------------------------------

void ClearBackground(Color color);
// 0xRRGGBBAA to a colour.
Color GetColor(unsigned int hexValue);
void DrawRectangle(int posX, int posY, int width, int height, Color color);
void DrawTexture(Texture2D texture, int posX, int posY, Color tint);
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                    float rotation, Color tint);

// ---- Images, textures and fonts -------------------------------------------

Image LoadImage(const char* fileName);
void UnloadImage(Image image);
// A file that cannot be read or decoded gives id 0.
Texture2D LoadTexture(const char* fileName);
void UnloadTexture(Texture2D texture);
// Rasterizes characters 32..126 at a pixel height of 32; an unreadable file
// gives the built-in font.
Font LoadFont(const char* fileName);
void UnloadFont(Font font);
Vector2 MeasureTextEx(Font font, const char* text, float fontSize, float spacing);
void DrawTextEx(Font font, const char* text, Vector2 position, float fontSize, float spacing,
                Color tint);

// ---- Audio -----------------------------------------------------------------

void InitAudioDevice();
void CloseAudioDevice();
bool IsAudioDeviceReady();
Sound LoadSound(const char* fileName);
void UnloadSound(Sound sound);
// Linear gain kept with the sound, used by its next PlaySound.
void SetSoundVolume(Sound sound, float volume);
// Starts the sound from its beginning, restarting it if it is still playing.
void PlaySound(Sound sound);

// ---- Input -----------------------------------------------------------------

bool IsKeyDown(int key);
// True in exactly one frame: the first whose poll saw the key go down.
bool IsKeyPressed(int key);
bool IsGamepadButtonDown(int gamepad, int button);
bool IsGamepadButtonPressed(int gamepad, int button);
// -1.0 .. 1.0, 0 inside the 0.1 dead zone or without a gamepad.
float GetGamepadAxisMovement(int gamepad, int axis);

// ---- Clock -----------------------------------------------------------------

// The time of day, seconds and microseconds (gettimeofday). Not raylib's: the
// run clock reads it through the seam so that a headless run can answer it.
timeval GetTimeOfDay();

#endif  // GLIMMERPATH_USE_RAYLIB
#endif  // GLIMMERPATH_RL_HPP
