// For the test page's build only: Emscripten 3.1.6's C++ library has no
// std::from_chars for floating point, which the replay script parser uses for
// stick positions and frame lengths. Included ahead of the parser, this routes its calls to the
// library's integer overloads and to strtof for a float.
#ifndef GLIMMERPATH_RL_WEB_TEST_COMPAT_HPP
#define GLIMMERPATH_RL_WEB_TEST_COMPAT_HPP

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {
template <class T>
inline from_chars_result glimmer_from_chars(const char* first, const char* last, T& value) {
    return from_chars(first, last, value);
}
// strtof or strtod, held to what from_chars takes: no blanks, no '+' and no
// hexadecimal in front.
template <class F, F (*convert)(const char*, char**)>
inline from_chars_result glimmer_from_chars_real(const char* first, const char* last, F& value) {
    std::string text(first, last);
    std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '+' ||
        (text.size() > digits + 1 && text[digits] == '0' &&
         (text[digits + 1] == 'x' || text[digits + 1] == 'X')))
        return {first, errc::invalid_argument};
    char* end = nullptr;
    errno = 0;
    F v = convert(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    from_chars_result r{first + (end - text.c_str()), errc{}};
    if (errno == ERANGE) r.ec = errc::result_out_of_range;
    else value = v;
    return r;
}
inline from_chars_result glimmer_from_chars(const char* first, const char* last, float& value) {
    return glimmer_from_chars_real<float, std::strtof>(first, last, value);
}
// Frame lengths (DT=) are read as doubles.
inline from_chars_result glimmer_from_chars(const char* first, const char* last, double& value) {
    return glimmer_from_chars_real<double, std::strtod>(first, last, value);
}
}  // namespace std

#define from_chars glimmer_from_chars

#endif
