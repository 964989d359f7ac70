// Replay scripts: the text form of a recorded run, one line per stretch of
// frames holding the same inputs, parsed from a buffer one line at a time.
#ifndef GLIMMERPATH_REPLAY_SCRIPT_HPP
#define GLIMMERPATH_REPLAY_SCRIPT_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rl/null/rl_null_frame.hpp"

// A whole script may hold at most this many frames.
constexpr std::uint64_t SCRIPT_MAX_FRAMES = 100000000;
// A frame lasts at most this many 60ths of a second (--dt and DT=).
constexpr double SCRIPT_MAX_FRAME_UNITS = 1000000.0;

// One script line: COUNT frames holding `input`. A line fills the keys,
// gamepad 0's buttons, its left stick (-1 .. 1) and the close request; the
// run gives each frame its length and time of day, a length the line's own
// DT= overrides.
struct script_line_t {
    std::uint64_t count = 0;
    null_frame_t input;
    double frame_units = -1.0;     // DT=: each frame lasts this many 60ths of a second; < 0: the run's
    std::string_view count_token;  // the count as written, within the script's text
};

// Where reading stands in a script's text.
struct script_cursor_t {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line_no = 0;  // of the line read last, from 1
};

// What is wrong with a script, and where.
struct script_error_t {
    std::size_t line_no = 0;
    std::string token;    // the offending token, printable and shortened
    std::string message;  // e.g. "unknown token"
};

enum script_step_t : int {
    SCRIPT_LINE = 1,   // a line was read into *out
    SCRIPT_END = 0,    // no more lines
    SCRIPT_ERROR = -1, // *err says what and where
};

// Reads the next line that holds frames, skipping blanks and comments.
script_step_t next_script_line(script_cursor_t* cursor, script_line_t* out, script_error_t* err);

// Checks a whole script and counts its frames (at most SCRIPT_MAX_FRAMES).
// False with *err filled at the first fault.
bool check_script(std::string_view text, std::uint64_t* frames, script_error_t* err);

// The key code a token names (a raylib key name without its prefix), or -1.
int script_key_code(std::string_view name);
// The raylib gamepad button a PAD_ token names, or -1.
int script_pad_button(std::string_view name);
// A frame length in 60ths of a second as --dt and DT= take it: a finite
// decimal from 0 to SCRIPT_MAX_FRAME_UNITS, the whole text and nothing more.
bool parse_frame_units(std::string_view text, double* out);

// "LINE: MESSAGE 'TOKEN'" for standard error.
std::string describe_script_error(const script_error_t& err);

#endif
