// Replay scripts as the tests cut and edit them (see script_text.hpp).
#include "script_text.hpp"

#include "script.hpp"

namespace {

// The words after a line's count, up to its comment, one blank apart.
std::string tokens_after(std::string_view text, std::string_view count_token) {
    // The offset comes from pointer subtraction, so count_token must be a view into text itself,
    // not into a copy.
    std::size_t from = std::size_t(count_token.data() - text.data()) + count_token.size();
    std::size_t end = text.find_first_of("#\n", from);
    std::string_view rest = text.substr(from, end == std::string_view::npos ? end : end - from);
    std::string tokens;
    std::size_t at = 0;
    while ((at = rest.find_first_not_of(" \t\r", at)) != std::string_view::npos) {
        std::size_t word_end = rest.find_first_of(" \t\r", at);
        if (!tokens.empty()) tokens += ' ';
        tokens += rest.substr(at, word_end == std::string_view::npos ? word_end : word_end - at);
        // After the last word this is npos, from which the next search finds nothing, and the loop
        // ends.
        at = word_end;
    }
    return tokens;
}

}  // namespace

std::vector<script_stretch_t> script_stretches(std::string_view script) {
    std::vector<script_stretch_t> out;
    script_cursor_t cursor{script, 0, 0};
    script_line_t line;
    script_error_t err;
    // The end of the script and a fault both stop the loop; err is not passed on, so callers
    // cannot tell them apart.
    while (next_script_line(&cursor, &line, &err) == SCRIPT_LINE)
        out.push_back({line.count, tokens_after(script, line.count_token)});
    return out;
}

std::uint64_t script_frames(std::string_view script) {
    std::uint64_t total = 0;
    for (const script_stretch_t& s : script_stretches(script)) total += s.count;
    return total;
}

std::string script_line(std::uint64_t count, const std::string& tokens) {
    // script_first_frames relies on this to drop the lines after its cut.
    if (count == 0) return "";
    return std::to_string(count) + (tokens.empty() ? "" : " " + tokens) + "\n";
}

std::string script_first_frames(std::string_view script, std::uint64_t frames) {
    std::string out;
    for (const script_stretch_t& s : script_stretches(script)) {
        // For lines of 5 and 10 frames cut to 8, this takes 5, then 3, leaving 0 for any later
        // line. A script shorter than the request is given whole.
        std::uint64_t take = s.count < frames ? s.count : frames;
        out += script_line(take, s.tokens);
        frames -= take;
    }
    return out;
}
