// What every fuzzer needs around the code it drives: a private working
// directory and a file written from the fuzz bytes.
#ifndef GLIMMERPATH_FUZZ_SUPPORT_HPP
#define GLIMMERPATH_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <string>

// Makes a fresh directory under the system's temporary folder the working
// directory (with an empty assets/ in it), so the game's relative paths land
// there. Removed again when the process ends normally. Aborts on failure.
// Because the working directory moves, every path on the fuzzer's command
// line (corpus folders, -artifact_prefix=...) must be absolute: a relative
// one ends the process with a message.
void fuzz_enter_workdir(int argc, char** argv);
// Copies one shipped asset (e.g. "tiles.png") into ./assets; false when the
// source tree has no such file.
bool fuzz_copy_asset(const char* name);
// Writes exactly these bytes to path, replacing the file. Aborts on failure:
// a fuzzer that cannot write its input would test nothing.
void fuzz_write_file(const char* path, const std::uint8_t* data, std::size_t size);
// Reads a whole file; false when it cannot be opened.
bool fuzz_read_file(const char* path, std::string* out);
// Stops the process with a message when a property of the code fails: the
// fuzzer reports it as a crash with this input.
[[noreturn]] void fuzz_fail(const char* what);
#define FUZZ_CHECK(cond) \
    do {                 \
        if (!(cond)) fuzz_fail(#cond); \
    } while (0)

#endif
