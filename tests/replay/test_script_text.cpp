// Cutting and editing scripts the way the runner reads them.
#include <gtest/gtest.h>

#include <string>

#include "script_text.hpp"

namespace {

// Checks that one small script reads back, and is cut, by the same frame counts. It mixes a
// comment, a blank line, a tab, runs of spaces and a line without keys, which leaves stretches of
// 3, 2, 1 and 4 frames.
const char* const SCRIPT =
    "# a comment line\n"
    "\n"
    "3 RIGHT   SPACE # jump while running\n"
    "  2\tLEFT\n"
    "1\n"
    "4 ENTER\n";

TEST(ScriptText, ReadsEachLinesFramesAndTokensAsTheRunnerDoes) {
    auto s = script_stretches(SCRIPT);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].count, 3u);
    EXPECT_EQ(s[0].tokens, "RIGHT SPACE");
    EXPECT_EQ(s[1].count, 2u);
    EXPECT_EQ(s[1].tokens, "LEFT");
    EXPECT_EQ(s[2].tokens, "");
    EXPECT_EQ(script_frames(SCRIPT), 10u);
    EXPECT_EQ(script_frames("2 RIGHT\n5 NO_SUCH_KEY\n7\n"), 2u) << "reading stops at a fault";
}

TEST(ScriptText, FirstFramesCutsTheLineThatCrossesTheEnd) {
    // Seven frames use up 3 + 2 + 1 and leave one of ENTER's four; 100 exceeds the total of 10, so
    // nothing is cut or padded.
    const struct {
        std::uint64_t frames;
        const char* want;
    } cases[] = {
        {0, ""},
        {3, "3 RIGHT SPACE\n"},
        {4, "3 RIGHT SPACE\n1 LEFT\n"},
        {7, "3 RIGHT SPACE\n2 LEFT\n1\n1 ENTER\n"},
        {100, "3 RIGHT SPACE\n2 LEFT\n1\n4 ENTER\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(script_first_frames(SCRIPT, c.frames), c.want) << c.frames;
    EXPECT_EQ(script_line(0, "P"), "");
    EXPECT_EQ(script_line(2, ""), "2\n");
}

}  // namespace
