// Fuzzer: any bytes as a replay script. Checking the whole script and
// reading it line by line agree: on the frame total, on where the first
// fault is, and on what every read line holds; messages stay printable.
#include <cmath>
#include <string_view>

#include "fuzz_support.hpp"
#include "script.hpp"

namespace {

void check_error_text(const script_error_t& err) {
    FUZZ_CHECK(err.line_no >= 1);
    FUZZ_CHECK(!err.message.empty());
    FUZZ_CHECK(err.token.size() <= 200);
    for (char c : err.token) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    std::string shown = describe_script_error(err);
    for (char c : shown) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
}

void check_line(const script_line_t& line, std::string_view text) {
    FUZZ_CHECK(line.count >= 1 && line.count <= SCRIPT_MAX_FRAMES);
    // The count's text lies within the script.
    FUZZ_CHECK(line.count_token.data() >= text.data() &&
               line.count_token.data() + line.count_token.size() <= text.data() + text.size());
    for (float stick : {line.input.axes[GAMEPAD_AXIS_LEFT_X], line.input.axes[GAMEPAD_AXIS_LEFT_Y]})
        FUZZ_CHECK(std::isfinite(stick) && stick >= -1.0f && stick <= 1.0f);
    FUZZ_CHECK(!line.input.keys.test(0));  // KEY_NULL is never held
    for (int button = 0; button < 32; ++button)
        if (line.input.buttons & (std::uint32_t(1) << button))
            FUZZ_CHECK(button >= 1 && button <= 17);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::uint64_t frames = 0;
    script_error_t whole_err;
    bool whole_ok = check_script(text, &frames, &whole_err);
    if (whole_ok) FUZZ_CHECK(frames <= SCRIPT_MAX_FRAMES);
    else check_error_text(whole_err);

    script_cursor_t cursor{text, 0, 0};
    script_line_t line;
    script_error_t err;
    std::uint64_t total = 0;
    bool over = false;
    std::size_t last_line_no = 0;
    for (;;) {
        script_step_t step = next_script_line(&cursor, &line, &err);
        FUZZ_CHECK(cursor.pos <= text.size());
        if (step == SCRIPT_END) break;
        if (step == SCRIPT_ERROR) {
            check_error_text(err);
            // The whole-script check stops at this same line, unless the
            // frames ran over the cap on an earlier one.
            FUZZ_CHECK(!whole_ok);
            if (!over) FUZZ_CHECK(whole_err.line_no == err.line_no);
            break;
        }
        FUZZ_CHECK(cursor.line_no > last_line_no);
        last_line_no = cursor.line_no;
        check_line(line, text);
        total += line.count;
        if (total > SCRIPT_MAX_FRAMES && !over) {
            over = true;
            FUZZ_CHECK(!whole_ok && whole_err.line_no == cursor.line_no);
        }
    }
    if (whole_ok) FUZZ_CHECK(total == frames);
    return 0;
}
