// The one fatal-error exit.
#ifndef GLIMMERPATH_PANIC_HPP
#define GLIMMERPATH_PANIC_HPP

// Prints "[PANIC] msg" to standard output and exits with status 1, without
// shutting the platform down: the system reclaims the window and the sound.
[[noreturn]] void panic(const char* msg);

#endif
