// Where the game keeps its record of play: one small file in the working
// directory, which the game reads, writes and deletes, and which the
// browser's seam mirrors into the page's persistent storage.
#ifndef GLIMMERPATH_FILE_SAVE_PATH_HPP
#define GLIMMERPATH_FILE_SAVE_PATH_HPP

#include <string_view>

// For reading and writing.
inline constexpr char SAVE_PATH[] = "save.dat";
// For deleting: the same file, named through the working directory.
inline constexpr char SAVE_DELETE_PATH[] = "./save.dat";
static_assert(std::string_view(SAVE_DELETE_PATH).substr(2) == SAVE_PATH);

// The ghost of the best run, beside the record, named the same two ways.
inline constexpr char GHOST_PATH[] = "ghost.dat";
inline constexpr char GHOST_DELETE_PATH[] = "./ghost.dat";
static_assert(std::string_view(GHOST_DELETE_PATH).substr(2) == GHOST_PATH);

#endif
