// For the test page's build only: Emscripten 3.1.6's C++ library has no
// std::from_chars for floating point, which the replay script parser uses for
// stick positions. Included ahead of the parser, this routes its calls to the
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
inline from_chars_result glimmer_from_chars(const char* first, const char* last, float& value) {
    std::string text(first, last);
    // from_chars takes neither blanks nor a sign of '+' in front.
    if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '+')
        return {first, errc::invalid_argument};
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    from_chars_result r{first + (end - text.c_str()), errc{}};
    if (errno == ERANGE) r.ec = errc::result_out_of_range;
    else value = v;
    return r;
}
}  // namespace std

#define from_chars glimmer_from_chars

#endif
