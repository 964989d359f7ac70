// A run file (ghost.dat): one finished run, frame by frame, as the bytes the
// game writes and reads back. It holds what replaying the run needs (each
// frame's inputs and frame time, and how the player stood when it began) and
// what drawing it needs (each frame's run time, position, level and sprite).
#ifndef GLIMMERPATH_GHOST_FILE_HPP
#define GLIMMERPATH_GHOST_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ints.hpp"

// One hour at 60 frames a second: a longer run is not kept.
constexpr uint32_t GHOST_MAX_FRAMES = 60u * 60u * 60u;
// No run of at most GHOST_MAX_FRAMES frames encodes larger (see ghost_encode).
constexpr size_t GHOST_MAX_FILE_BYTES = size_t(4) << 20;
// Positions are kept in 1/16 logical pixel (a quarter of a window pixel).
constexpr int GHOST_POSITION_STEPS = 16;
// The newest version of the file this game writes and reads.
constexpr uint16_t GHOST_FILE_VERSION = 1;

// What the game read from the player in a frame, as named actions.
enum ghost_input_t : u8 {
    GHOST_IN_LEFT = 1,     // "move" held left
    GHOST_IN_RIGHT = 2,    // "move" held right
    GHOST_IN_JUMP = 4,     // "jump" held
    GHOST_IN_BACK = 8,     // "back" pressed
    GHOST_IN_ESCAPE = 16,  // the Escape key itself pressed
    GHOST_IN_SELECT = 32,  // "select" pressed
    GHOST_IN_UP = 64,      // "menu_y" pressed up
    GHOST_IN_DOWN = 128,   // "menu_y" pressed down
};

struct ghost_frame_t {
    int32_t run_ms;       // run time when the frame was drawn; the finish time from the finish on
    float frame_seconds;  // what the frame's GetFrameTime answered; 0 in frame 0
    int32_t qx;           // the player's top-left, in 1/16 logical pixel of the level window
    int32_t qy;
    u8 level;             // level_no, 0..7
    u8 sprite;            // the player's sprite id - 256
    u8 input;             // ghost_input_t bits
};

// Frame 0 is the frame the run began in ("Play Game" or Restart); the last
// frame is the one whose Escape saved it. Run times never fall.
struct ghost_run_t {
    std::vector<ghost_frame_t> frames;
    int64_t time_ms = 0;  // the run's time, as saved
    uint deaths = 0;      // the run's deaths, as saved
    float start_y = 0;    // the player's y and vy as the run began (x is
    float start_vy = 0;   // always the start's; vy survives a respawn)
};

// A coordinate in 1/16 logical pixel, nearest, held within +-2^24.
int32_t ghost_quantize(float logical_px);

// The file's bytes; empty when the run breaks the rules ghost_decode checks.
std::vector<unsigned char> ghost_encode(const ghost_run_t& run);
// Reads a whole file. False, with the reason in words, for anything that is
// not a whole run of this game's: wrong length, foreign or newer header,
// checksum, a value out of range.
bool ghost_decode(const unsigned char* bytes, size_t n, ghost_run_t* out, std::string* why);

#endif
