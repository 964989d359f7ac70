// Replay scripts: reading the text form of a run, line by line, with every
// count, name and number checked before anything is run.
#include "script.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/input.hpp"
#include "rl/rl.hpp"
#include "rl/rl_key_list.hpp"

namespace {

struct key_name_t {
    std::string_view name;
    int code;
};

// Every keyboard_key_t but K_NULL, named as in the code without the prefix.
#define KEY_NAME(name, sdl, code) key_name_t{#name, K_##name},
// The list macro is expanded with KEY_NAME, which turns each entry's name into a string and pairs
// it with the K_ constant of that name; the other two arguments are ignored.
constexpr std::array KEY_NAMES = {RL_KEY_LIST(KEY_NAME)};
#undef KEY_NAME

constexpr std::array<key_name_t, 6> PAD_NAMES = {{
    {"PAD_A", GAMEPAD_BUTTON_RIGHT_FACE_DOWN},
    {"PAD_B", GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
    {"PAD_LEFT", GAMEPAD_BUTTON_LEFT_FACE_LEFT},
    {"PAD_RIGHT", GAMEPAD_BUTTON_LEFT_FACE_RIGHT},
    {"PAD_UP", GAMEPAD_BUTTON_LEFT_FACE_UP},
    {"PAD_DOWN", GAMEPAD_BUTTON_LEFT_FACE_DOWN},
}};

// parse_inputs uses a code as an index into the set of held keys, and script_key_code returns -1
// for an unknown name. A code outside the slots, or a negative one, would break one or the other,
// so the build stops instead.
static_assert([] {
    for (const key_name_t& k : KEY_NAMES)
        if (k.code <= 0 || k.code >= RL_KEY_SLOTS) return false;
    return true;
}());

constexpr std::size_t SHOWN_TOKEN_MAX = 40;

// A token as it may safely appear in a message: control and high bytes
// escaped, long tokens cut short.
std::string printable(std::string_view token) {
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        // The limit is tested before each character is added: a plain token of 40 characters is
        // shown whole, one of 41 as its first 40 and the dots. An escape begun just below the
        // limit is still written in full.
        if (out.size() >= SHOWN_TOKEN_MAX) {
            out += "...";
            break;
        }
        // Where char is signed, a high byte such as 0xe9 would be widened as a negative number and
        // print as ffffffe9, not e9.
        unsigned char c = static_cast<unsigned char>(token[i]);
        // The quote is escaped too, because describe_script_error puts the token between single
        // quotes.
        if (c >= 0x20 && c < 0x7f && c != '\'') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Always returns false, so a parser can report and leave in one statement. A null err drops the
// details but not the failure.
bool fail(script_error_t* err, std::size_t line_no, std::string_view token, const char* message) {
    if (err) {
        err->line_no = line_no;
        err->token = printable(token);
        err->message = message;
    }
    return false;
}

// Counting the carriage return as blank lets scripts with CRLF line ends read the same. The
// newline is not listed because next_script_line has already cut the text there.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated token of `rest`, removed from it; empty at the end.
std::string_view take_token(std::string_view* rest) {
    std::size_t i = 0;
    while (i < rest->size() && is_blank((*rest)[i])) ++i;
    std::size_t j = i;
    while (j < rest->size() && !is_blank((*rest)[j])) ++j;
    // For "  3 LX=1", i is 2 and j is 3: the token is "3" and " LX=1" remains. If only blanks are
    // left, both reach the end and the token is empty. The token is a view into the script's text,
    // so it stays valid when rest moves on.
    std::string_view token = rest->substr(i, j - i);
    rest->remove_prefix(j);
    return token;
}

bool parse_count(std::string_view token, std::size_t line_no, std::uint64_t* count,
                 script_error_t* err) {
    // Checking the digits first gives "-5" and "1e3" the right message, and leaves overflow as the
    // only way a non-empty token can fail to convert.
    for (char c : token)
        if (c < '0' || c > '9')
            return fail(err, line_no, token, "frame count is not a positive whole number");
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A number too big for 64 bits leaves value at 0, so the error code has to be tested here,
    // before the zero test below would blame the wrong thing.
    if (ec == std::errc::result_out_of_range || value > SCRIPT_MAX_FRAMES)
        return fail(err, line_no, token, "frame count is larger than 100000000");
    if (ec != std::errc() || ptr != token.data() + token.size())
        return fail(err, line_no, token, "frame count is not a positive whole number");
    // The seam fetches a line when its frame counter is 0 and then decrements that unsigned
    // counter at once; a count of 0 would wrap it round to a huge number.
    if (value == 0) return fail(err, line_no, token, "frame count must be at least 1");
    *count = value;
    return true;
}

bool parse_stick(std::string_view token, std::size_t line_no, float* value, script_error_t* err) {
    std::string_view number = token.substr(3);  // after "LX=" or "LY="
    // from_chars does not accept a leading plus, so it is dropped to let "+0.5" through.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // A value too large for a float, such as 1e99, still moves ptr past the number, so it passes
    // this test and gets the range message below.
    if (number.empty() || ec == std::errc::invalid_argument ||
        ptr != number.data() + number.size())
        return fail(err, line_no, token, "stick position is not a number");
    // from_chars accepts "nan", and comparisons with NaN are false, so it is caught here to be
    // reported as not a number.
    if (std::isnan(v)) return fail(err, line_no, token, "stick position is not a number");
    if (ec == std::errc::result_out_of_range || !std::isfinite(v) || v < -1.0f || v > 1.0f)
        return fail(err, line_no, token, "stick position is outside -1 .. 1");
    *value = v;
    return true;
}

bool parse_frame_time(std::string_view token, std::size_t line_no, double* value,
                      script_error_t* err) {
    if (!parse_frame_units(token.substr(3), value))  // after "DT="
        return fail(err, line_no, token, "frame time is not a number from 0 to 1000000");
    return true;
}

// Fills *line's inputs from the tokens after the count.
bool parse_inputs(std::string_view rest, std::size_t line_no, script_line_t* line,
                  script_error_t* err) {
    null_frame_t* input = &line->input;
    bool lx_seen = false;
    bool ly_seen = false;
    bool dt_seen = false;
    // Tokens may come in any order. The prefix tests can go first without hiding a key, since key
    // names are made from identifiers and cannot contain '='.
    for (std::string_view token = take_token(&rest); !token.empty(); token = take_token(&rest)) {
        if (token.starts_with("LX=") || token.starts_with("LY=")) {
            bool is_x = token[1] == 'X';
            bool& seen = is_x ? lx_seen : ly_seen;
            // An axis carries a value, so a second one would silently override the first.
            // Repeating a key or button only sets the same bit again and is allowed.
            if (seen) return fail(err, line_no, token, "stick axis given twice");
            seen = true;
            float* axis = &input->axes[is_x ? GAMEPAD_AXIS_LEFT_X : GAMEPAD_AXIS_LEFT_Y];
            if (!parse_stick(token, line_no, axis, err)) return false;
        } else if (token.starts_with("DT=")) {
            if (dt_seen) return fail(err, line_no, token, "frame time given twice");
            dt_seen = true;
            if (!parse_frame_time(token, line_no, &line->frame_units, err)) return false;
        } else if (token == "CLOSE") {
            input->close = true;
        } else if (int key = script_key_code(token); key >= 0) {
            input->keys.set(std::size_t(key));
        } else if (int button = script_pad_button(token); button >= 0) {
            input->buttons |= std::uint32_t(1) << button;
        } else {
            return fail(err, line_no, token, "unknown token");
        }
    }
    return true;
}

}  // namespace

// The match is exact and case-sensitive. -1 means no such key, which lets parse_inputs go on to
// try the pad names.
int script_key_code(std::string_view name) {
    for (const key_name_t& k : KEY_NAMES)
        if (k.name == name) return k.code;
    return -1;
}

int script_pad_button(std::string_view name) {
    for (const key_name_t& b : PAD_NAMES)
        if (b.name == name) return b.code;
    return -1;
}

// Shared by --dt and DT=, so both obey the same limits. *out is written only on success.
bool parse_frame_units(std::string_view text, double* out) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return false;
    // from_chars also accepts "inf" and "nan", hence the isfinite test. Negative values must stay
    // out because the seam reads a negative frame time as "use the run's own"; 0 is allowed.
    if (!std::isfinite(value) || value < 0 || value > SCRIPT_MAX_FRAME_UNITS) return false;
    *out = value;
    return true;
}

// Returns the next line that holds a count, skipping blank and comment lines. The cursor moves
// past a line before it is parsed, and *out changes only when the whole line is good.
script_step_t next_script_line(script_cursor_t* cursor, script_line_t* out, script_error_t* err) {
    std::string_view text = cursor->text;
    while (cursor->pos < text.size()) {
        std::size_t end = text.find('\n', cursor->pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(cursor->pos, end - cursor->pos);
        // For "2\n3" the first line ends at 1 and pos becomes 2; the second ends at 3, the size of
        // the text, and pos stays there, which ends the loop on the next call.
        cursor->pos = end < text.size() ? end + 1 : end;
        // Skipped lines are counted as well, so the number in a message, starting from 1, matches
        // the line in the file.
        ++cursor->line_no;

        if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::string_view count_token = take_token(&line);
        if (count_token.empty()) continue;  // blank or comment only

        // Starts from a fresh line each time, so keys, sticks and DT= do not carry over from the
        // line before.
        script_line_t parsed;
        parsed.count_token = count_token;
        if (!parse_count(count_token, cursor->line_no, &parsed.count, err) ||
            !parse_inputs(line, cursor->line_no, &parsed, err))
            return SCRIPT_ERROR;
        *out = std::move(parsed);
        return SCRIPT_LINE;
    }
    return SCRIPT_END;
}

// Runs through the same next_script_line as the replay does, with its own cursor, so a script
// accepted here gives the same lines again during the run. An empty script passes with 0 frames.
bool check_script(std::string_view text, std::uint64_t* frames, script_error_t* err) {
    script_cursor_t cursor{text, 0, 0};
    script_line_t line;
    std::uint64_t total = 0;
    for (;;) {
        script_step_t step = next_script_line(&cursor, &line, err);
        if (step == SCRIPT_ERROR) return false;
        if (step == SCRIPT_END) break;
        // Both terms are at most the cap, so the sum cannot overflow.
        total += line.count;
        // Two lines of 60000000 are each within the limit, but the second brings the total to
        // 120000000 and is the one named in the error.
        if (total > SCRIPT_MAX_FRAMES)
            return fail(err, cursor.line_no, line.count_token,
                        "frames add up to more than 100000000");
    }
    if (frames) *frames = total;
    return true;
}

// Gives, for example, "12: unknown token 'FOO'"; main puts the script's path and a colon in front.
std::string describe_script_error(const script_error_t& err) {
    return std::to_string(err.line_no) + ": " + err.message + " '" + err.token + "'";
}
