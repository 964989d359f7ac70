// The short integer names the whole program uses.
#ifndef GLIMMERPATH_INTS_HPP
#define GLIMMERPATH_INTS_HPP

#include <cstdint>

using u8 = std::uint8_t;
using i8 = std::int8_t;
using uint = std::uint32_t;
using uchar = unsigned char;

#endif
