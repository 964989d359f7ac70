// Replay scripts as the tests cut and edit them, read with the runner's own
// parser (tools/replay/script.hpp): each line's frames and what it holds.
#ifndef GLIMMERPATH_TESTS_SCRIPT_TEXT_HPP
#define GLIMMERPATH_TESTS_SCRIPT_TEXT_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line of a script: COUNT frames holding its tokens.
struct script_stretch_t {
    std::uint64_t count;
    std::string tokens;  // as written, blank-separated, without the comment
};

// The lines that hold frames, in order, up to the script's first fault.
std::vector<script_stretch_t> script_stretches(std::string_view script);
// The frames those lines hold.
std::uint64_t script_frames(std::string_view script);
// "COUNT TOKENS\n"; nothing for no frames.
std::string script_line(std::uint64_t count, const std::string& tokens);
// The first `frames` frames of a script (a line is cut short where needed).
std::string script_first_frames(std::string_view script, std::uint64_t frames);

#endif
