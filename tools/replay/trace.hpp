// The per-frame trace: one CSV row of the game's state after each frame's draw.
#ifndef GLIMMERPATH_REPLAY_TRACE_HPP
#define GLIMMERPATH_REPLAY_TRACE_HPP

#include <cstdint>
#include <vector>

#include "replay_seam.hpp"

// The header line, without its line end.
extern const char* const TRACE_HEADER;

// Creates (or empties) the trace file and writes the header; false when it
// cannot be written.
bool trace_open(const char* path);
// One row for frame k with the effects started in it; nothing when no trace is open.
void trace_write_frame(std::uint64_t k, const std::vector<replay_sound_t>& sounds);
// Flushes and closes; false when anything failed to reach the file.
bool trace_close();

#endif
