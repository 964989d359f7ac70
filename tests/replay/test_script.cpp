// Reading replay scripts: what each line holds, and every kind of fault named
// by its line and token before anything could run.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.hpp"
#include "rl/rl_key_list.hpp"
#include "script.hpp"

namespace {

// Checks the script reader on its own, without starting the game. Faulty texts are rows of a
// parameterised test that compares check_script's line, token and message exactly. Good texts are
// counted by check_script or stepped through by read_all, and the resulting lines are inspected
// field by field. The last tests hold the token lookups against raylib's key codes, taken from the
// text of the library header, and against its pad button numbers. The tests share no changing
// state, so their order does not matter.
struct bad_script_case {
    const char* name;
    std::string text;
    std::size_t line_no;
    // The token as it is reported, already escaped and shortened, which can differ from what the
    // text holds.
    std::string token;
    // Only the reason; describe_script_error adds the line number and the token around it.
    std::string message;
};

// Test names and failure messages show the case by its name.
void PrintTo(const bad_script_case& c, std::ostream* os) { *os << c.name; }


class BadScript : public testing::TestWithParam<bad_script_case> {};

TEST_P(BadScript, IsRejectedNamingLineAndToken) {
    const bad_script_case& c = GetParam();
    // An arbitrary start value: a rejected script must leave it untouched, which the last check of
    // this test relies on.
    std::uint64_t frames = 12345;
    script_error_t err;
    ASSERT_FALSE(check_script(c.text, &frames, &err));
    EXPECT_EQ(err.line_no, c.line_no);
    EXPECT_EQ(err.token, c.token);
    EXPECT_EQ(err.message, c.message);
    EXPECT_EQ(frames, 12345u) << "a faulty script has no frame count";
}

// Far longer than a report may show: the LongToken row expects its first 40 characters followed by
// "...".
const std::string LONG_TOKEN(1000, 'Q');

// Each row's name becomes part of its test's name, so it must be unique and hold letters and
// digits only. Reported tokens write control bytes, bytes like 0xff and the quote as \xNN, and are
// cut after 40 characters. In TotalOverCap the first two lines reach 100000000 exactly, which is
// allowed, so the fault falls on the third line's count of 1. NulByte passes its length of 5
// because a plain literal would end at the zero byte. Infinity counts as a stick position out of
// range, NaN as no number.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadScript,
    testing::Values(
        bad_script_case{"Word", "abc", 1, "abc", "frame count is not a positive whole number"},
        bad_script_case{"Zero", "0 SPACE", 1, "0", "frame count must be at least 1"},
        bad_script_case{"ZeroesOnly", "000", 1, "000", "frame count must be at least 1"},
        bad_script_case{"Negative", "-3 LEFT", 1, "-3", "frame count is not a positive whole number"},
        bad_script_case{"Plus", "+3", 1, "+3", "frame count is not a positive whole number"},
        bad_script_case{"Fraction", "3.5 UP", 1, "3.5", "frame count is not a positive whole number"},
        bad_script_case{"Hex", "0x10", 1, "0x10", "frame count is not a positive whole number"},
        bad_script_case{"Overflow", "99999999999999999999999", 1, "99999999999999999999999",
                        "frame count is larger than 100000000"},
        bad_script_case{"OverCap", "100000001", 1, "100000001", "frame count is larger than 100000000"},
        bad_script_case{"TotalOverCap", "60000000\n40000000 UP\n1 DOWN", 3, "1",
                        "frames add up to more than 100000000"},
        bad_script_case{"UnknownWord", "5 JUMP", 1, "JUMP", "unknown token"},
        bad_script_case{"LowerCase", "5 space", 1, "space", "unknown token"},
        bad_script_case{"WithPrefix", "5 K_SPACE", 1, "K_SPACE", "unknown token"},
        bad_script_case{"NullKey", "5 NULL", 1, "NULL", "unknown token"},
        bad_script_case{"PadUnknown", "5 PAD_X", 1, "PAD_X", "unknown token"},
        bad_script_case{"StickAbove", "5 LX=1.5", 1, "LX=1.5", "stick position is outside -1 .. 1"},
        bad_script_case{"StickBelow", "5 LY=-1.0001", 1, "LY=-1.0001",
                        "stick position is outside -1 .. 1"},
        bad_script_case{"StickHuge", "5 LX=1e40", 1, "LX=1e40", "stick position is outside -1 .. 1"},
        bad_script_case{"StickInfinite", "5 LX=inf", 1, "LX=inf", "stick position is outside -1 .. 1"},
        bad_script_case{"StickNaN", "5 LY=nan", 1, "LY=nan", "stick position is not a number"},
        bad_script_case{"StickWord", "5 LX=abc", 1, "LX=abc", "stick position is not a number"},
        bad_script_case{"StickEmpty", "5 LX=", 1, "LX=", "stick position is not a number"},
        bad_script_case{"StickTrailing", "5 LX=0.5x", 1, "LX=0.5x", "stick position is not a number"},
        bad_script_case{"StickTwice", "5 LX=0.5 LX=0.2", 1, "LX=0.2", "stick axis given twice"},
        bad_script_case{"StickLower", "5 lx=0.5", 1, "lx=0.5", "unknown token"},
        bad_script_case{"DtWord", "1\n5 DT=fast", 2, "DT=fast",
                        "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtEmpty", "5 DT=", 1, "DT=", "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtNegative", "5 DT=-1", 1, "DT=-1",
                        "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtAboveCap", "5 DT=1000000.5", 1, "DT=1000000.5",
                        "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtInfinite", "5 DT=inf", 1, "DT=inf",
                        "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtNaN", "5 RIGHT DT=nan", 1, "DT=nan",
                        "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtTrailing", "5 DT=2x", 1, "DT=2x",
                        "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtPlus", "5 DT=+2", 1, "DT=+2", "frame time is not a number from 0 to 1000000"},
        bad_script_case{"DtTwice", "2\n5 DT=2 RIGHT DT=2", 2, "DT=2", "frame time given twice"},
        bad_script_case{"DtLower", "5 dt=2", 1, "dt=2", "unknown token"},
        bad_script_case{"AfterComments", "# intro\n\n  # indented\n2 UP\n1 FOO # bar", 5, "FOO",
                        "unknown token"},
        bad_script_case{"CountAfterComment", "# 5\n   \t\n#\nx 5", 4, "x",
                        "frame count is not a positive whole number"},
        bad_script_case{"ControlBytes", std::string("5 \x01\xff"), 1, "\\x01\\xff", "unknown token"},
        bad_script_case{"QuoteInToken", "5 A'B", 1, "A\\x27B", "unknown token"},
        bad_script_case{"NulByte", std::string("5 A\0B", 5), 1, "A\\x00B", "unknown token"},
        bad_script_case{"LongToken", "1 " + LONG_TOKEN, 1, std::string(40, 'Q') + "...",
                        "unknown token"},
        bad_script_case{"LongCount", std::string(5000, '7'), 1, std::string(40, '7') + "...",
                        "frame count is larger than 100000000"}),
    [](const testing::TestParamInfo<bad_script_case>& info) { return info.param.name; });

TEST(ScriptError, DescriptionNamesLineMessageAndToken) {
    script_error_t err;
    // The frame count is optional: a caller that only wants the verdict may pass null.
    ASSERT_FALSE(check_script("1 UP\n2 DOWN SPACEBAR\n", nullptr, &err));
    // The line number comes first, so putting "script.txt:" in front gives the form the runner's
    // fault messages have.
    EXPECT_EQ(describe_script_error(err), "2: unknown token 'SPACEBAR'");
}

// Reads every line of a script into a list.
std::vector<script_line_t> read_all(std::string_view text) {
    std::vector<script_line_t> lines;
    // One cursor serves the whole loop, as it carries the reading position from call to call.
    script_cursor_t cursor{text, 0, 0};
    // The same object is filled again for every line and copied into the list, so next_script_line
    // must clear what the line before had set.
    script_line_t line;
    script_error_t err;
    script_step_t step;
    while ((step = next_script_line(&cursor, &line, &err)) == SCRIPT_LINE) lines.push_back(line);
    // A fault ends the loop just as the end of the text does, and this check tells them apart. It
    // does not stop the test, so the caller still gets the lines read before the fault.
    EXPECT_EQ(step, SCRIPT_END) << describe_script_error(err);
    return lines;
}

TEST(Script, LinesHoldTheirInputs) {
    // Mixes the layouts a script may have: comment and blank lines, tabs between tokens, a comment
    // after tokens, a CR LF line end and a last line without any.
    const std::string text =
        "# a run\n"
        "3\n"
        "\n"
        "2 SPACE UP # jump\n"
        "\t1\tLX=-1 LY=+0.25 PAD_A PAD_DOWN CLOSE\r\n"
        "7 LEFT_SHIFT KP_EQUAL LX=0.5 PAD_B PAD_LEFT PAD_RIGHT PAD_UP";  // no line end
    std::uint64_t frames = 0;
    script_error_t err;
    ASSERT_TRUE(check_script(text, &frames, &err)) << describe_script_error(err);
    // 3 + 2 + 1 + 7; the comment line and the blank line add nothing.
    EXPECT_EQ(frames, 13u);

    std::vector<script_line_t> lines = read_all(text);
    // Has to stop the test on failure, since the checks below index four lines.
    ASSERT_EQ(lines.size(), 4u);

    EXPECT_EQ(lines[0].count, 3u);
    // A bare count means frames with nothing held, not a repeat of the line before.
    EXPECT_TRUE(lines[0].input.keys.none());
    EXPECT_EQ(lines[0].input.buttons, 0u);
    EXPECT_FALSE(lines[0].input.close);

    EXPECT_EQ(lines[1].count, 2u);
    // Exactly two keys, so the comment after them set nothing.
    EXPECT_EQ(lines[1].input.keys.count(), 2u);
    EXPECT_TRUE(lines[1].input.keys.test(32));   // SPACE
    EXPECT_TRUE(lines[1].input.keys.test(265));  // UP

    EXPECT_EQ(lines[2].count, 1u);
    EXPECT_TRUE(lines[2].input.keys.none());
    // Exact comparison works here because -1, 0.25 and 0.5 have exact float values.
    EXPECT_EQ(lines[2].input.axes[GAMEPAD_AXIS_LEFT_X], -1.0f);
    EXPECT_EQ(lines[2].input.axes[GAMEPAD_AXIS_LEFT_Y], 0.25f);
    // Bit n stands for raylib's button n, the number script_pad_button returns: PAD_A is 7 and
    // PAD_DOWN is 3, giving 128 + 8 = 136.
    EXPECT_EQ(lines[2].input.buttons, (1u << 7) | (1u << 3));  // right face down, left face down
    // CLOSE is followed by a carriage return in the text, which must not become part of the token.
    EXPECT_TRUE(lines[2].input.close);

    EXPECT_EQ(lines[3].count, 7u);
    EXPECT_TRUE(lines[3].input.keys.test(340));  // LEFT_SHIFT
    EXPECT_TRUE(lines[3].input.keys.test(336));  // KP_EQUAL
    EXPECT_EQ(lines[3].input.axes[GAMEPAD_AXIS_LEFT_X], 0.5f);
    // An axis the line does not name rests at 0; the 0.25 of the line before must not linger.
    EXPECT_EQ(lines[3].input.axes[GAMEPAD_AXIS_LEFT_Y], 0.0f);
    // PAD_B, PAD_LEFT, PAD_RIGHT and PAD_UP in that order: 64 + 16 + 4 + 2 = 86.
    EXPECT_EQ(lines[3].input.buttons, (1u << 6) | (1u << 4) | (1u << 2) | (1u << 1));
    EXPECT_FALSE(lines[3].input.close);
}

TEST(Script, LinesHoldTheirOwnFrameTimes) {
    struct dt_case {
        const char* line;
        double units;  // < 0: none given, the run's
    };
    // DT=0 is a valid frame time, so "none given" needs a negative mark. Both ends of the range, 0
    // and 1000000, are included, and DT may stand before or after the keys.
    const dt_case cases[] = {
        {"3 RIGHT", -1.0},          {"3 DT=2 RIGHT", 2.0},      {"1 RIGHT DT=0.5", 0.5},
        {"1 DT=0", 0.0},            {"1 DT=1000000", 1000000.0}, {"2 DT=1.2 SPACE # 50 fps", 1.2},
        {"4 DT=72", 72.0},          {"1 DT=2.5e0", 2.5},
    };
    for (const dt_case& c : cases) {
        std::vector<script_line_t> lines = read_all(c.line);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].frame_units, c.units) << c.line;
    }
    // One line's frame time is not the next one's.
    std::vector<script_line_t> lines = read_all("2 DT=3\n2\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].frame_units, 3.0);
    // Without a reset between lines this would still read 3.
    EXPECT_LT(lines[1].frame_units, 0.0);
}

TEST(Script, FrameLengthsReadAsTheDtOptionReadsThem) {
    struct units_case {
        const char* text;
        bool ok;
        double value;
    };
    // The whole text must be the number, so a leading blank or a second point refuses it. 1e6 is
    // the limit itself and passes; 1e7 is above it.
    const units_case cases[] = {
        {"1", true, 1.0},      {"0", true, 0.0},        {"1000000", true, 1e6},
        {"0.25", true, 0.25},  {"1e6", true, 1e6},      {"1e7", false, 0},
        {"", false, 0},        {"-0.5", false, 0},      {"nan", false, 0},
        {"inf", false, 0},     {"1.5.2", false, 0},     {" 1", false, 0},
    };
    for (const units_case& c : cases) {
        // Lies outside the valid range, so an untouched value cannot be mistaken for a parsed one,
        // not even for 0.
        double value = -7;
        EXPECT_EQ(parse_frame_units(c.text, &value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -7.0) << "'" << c.text << "'";
    }
}

TEST(Script, EmptyAndCommentOnlyScriptsHoldNoFrames) {
    for (const char* text : {"", "\n\n", "# nothing\n   # at all\n", "#"}) {
        // Unlike a faulty script, an empty one is valid and must overwrite this with 0.
        std::uint64_t frames = 99;
        script_error_t err;
        EXPECT_TRUE(check_script(text, &frames, &err)) << text;
        EXPECT_EQ(frames, 0u) << text;
        EXPECT_TRUE(read_all(text).empty()) << text;
    }
}

TEST(Script, TheFrameCapItselfIsAllowed) {
    std::uint64_t frames = 0;
    script_error_t err;
    // Reaches the cap by adding up, 99999999 + 1, while the next script reaches it with a single
    // count. The two limits are separate faults with their own messages, so both are tried.
    EXPECT_TRUE(check_script("99999999\n1 UP", &frames, &err)) << describe_script_error(err);
    EXPECT_EQ(frames, SCRIPT_MAX_FRAMES);
    EXPECT_TRUE(check_script("100000000", &frames, &err));
    EXPECT_EQ(frames, SCRIPT_MAX_FRAMES);
}

TEST(Script, RepeatedKeysAndLeadingZeroesAreHarmless) {
    std::vector<script_line_t> lines = read_all("007 UP UP");
    ASSERT_EQ(lines.size(), 1u);
    // Leading zeroes do not make the count octal or invalid; only a value of zero is refused, as
    // in the ZeroesOnly row.
    EXPECT_EQ(lines[0].count, 7u);
    // Keys form a set, so naming UP twice sets one bit. A stick axis or a frame time given twice
    // is a fault instead.
    EXPECT_EQ(lines[0].input.keys.count(), 1u);
}

// Every key the game's input header names must be a script token, by the
// same name without its prefix and with the library's code.
std::string source_text(const char* path) {
    std::ifstream file(std::string(GLIMMERPATH_SOURCE_DIR) + "/" + path);
    std::stringstream ss;
    // Copies the file whole, line ends included, which entries() needs to find where an entry
    // stops. A file that cannot be opened gives an empty string, which the caller has to check.
    ss << file.rdbuf();
    return ss.str();
}

// The "PREFIX_NAME = VALUE," entries of a header, in order.
std::vector<std::pair<std::string, std::string>> entries(const std::string& source,
                                                         const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t at = source.find(prefix); at != std::string::npos;
         at = source.find(prefix, at + 1)) {
        std::size_t name_end = source.find(" = ", at);
        std::size_t line_end = source.find('\n', at);
        // The prefix also matches where no entry is; without " = " later on the same line it is
        // passed over.
        if (name_end == std::string::npos || name_end > line_end) continue;
        // For "KEY_A = 65," at position 0, name_end is 5, so the name is the 5 - 0 - 4 = 1
        // character "A", and the value starts at 8 and reads "65,".
        std::string name = source.substr(at + prefix.size(), name_end - at - prefix.size());
        std::string value = source.substr(name_end + 3, line_end - name_end - 3);
        // The comma must end the line: an entry with a comment or blanks after it, or without a
        // comma, is left out.
        if (value.empty() || value.back() != ',') continue;
        value.pop_back();
        out.push_back({name, value});
    }
    return out;
}

TEST(ScriptNames, EveryKeyOfTheInputHeaderIsAToken) {
    std::string library = source_text("src/rl/rl.hpp");
    ASSERT_FALSE(library.empty()) << "cannot read src/rl/rl.hpp";
    // The library's entries read "KEY_NAME = CODE,".
    std::map<std::string, int> codes;
    // std::stoi throws on a value that does not start with a number, which fails the test.
    for (const auto& [name, value] : entries(library, "KEY_")) codes[name] = std::stoi(value);
    struct game_key {
        std::string name;
        int code;
    };
// Takes the name as text and the value of the real K_ constant, ignoring the list's other two
// arguments, so the check covers what the game compiles with. The comma at the end makes the
// expanded list an array initialiser.
#define GAME_KEY(name, sdl, code) game_key{#name, K_##name},
    const game_key game_keys[] = {RL_KEY_LIST(GAME_KEY)};
#undef GAME_KEY
    std::set<std::string> seen;
    for (const game_key& k : game_keys) {
        // Must stop the test before codes[k.name] is used, because indexing a map with a missing
        // name would add it with code 0.
        ASSERT_EQ(codes.count(k.name), 1u) << "KEY_" << k.name << " is not in rl.hpp";
        EXPECT_EQ(k.code, codes[k.name]) << "K_" << k.name << " is not the library's key";
        EXPECT_EQ(script_key_code(k.name), codes[k.name]) << k.name;
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(seen.insert(k.name).second) << k.name << " is listed twice";
    }
    EXPECT_EQ(script_key_code("NULL"), -1) << "NULL holds no key";
    // Each of the library's keys is the game's too.
    for (const auto& [name, code] : codes) {
        // NULL is no script token, so the game need not name it.
        if (name == "NULL") continue;
        EXPECT_EQ(seen.count(name), 1u) << "KEY_" << name << " has no K_";
    }
    // With empty lists the loops above would pass without comparing anything.
    EXPECT_GT(seen.size(), 100u) << "the library's key list was not found";
}

TEST(ScriptNames, PadTokensReadTheGamesButtons) {
    struct pad_case {
        const char* token;
        int button;
    };
    // raylib's numbering: left face up 1, right 2, down 3, left 4; right face right 6, down 7.
    for (pad_case c : {pad_case{"PAD_A", 7}, pad_case{"PAD_B", 6}, pad_case{"PAD_LEFT", 4},
                       pad_case{"PAD_RIGHT", 2}, pad_case{"PAD_UP", 1}, pad_case{"PAD_DOWN", 3}})
        EXPECT_EQ(script_pad_button(c.token), c.button) << c.token;
    // The prefix alone names no button, and -1 is the answer for an unknown name.
    EXPECT_EQ(script_pad_button("PAD_"), -1);
    // Keys and pad buttons are looked up apart, so a pad token cannot be taken for a key.
    EXPECT_EQ(script_key_code("PAD_A"), -1);
}

}  // namespace
