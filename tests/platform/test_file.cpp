// Files: whole reads within a bound, never waiting on a pipe, and the
// forward reader's bytes whichever way they are taken.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "file/file.hpp"
#include "testdir.hpp"

namespace {

// Checks the two ways of reading a file: whole into a vector with a size limit, and forward
// through a reader that can peek. A refusal is a false return, and the reader's error field tells
// a failed open from a plain end of file.
TEST(FileReadWhole, TakesOnlyARegularFileWithinTheBound) {
    scoped_workdir dir;
    write_file("empty", "");
    write_file("ten", "0123456789");
    mkdir("folder", 0755);
    // Opening a pipe for reading normally waits for a writer, so a reader that did not guard
    // against this would hang the test here.
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    const struct {
        const char* name;
        const char* path;
        size_t max;
        bool read;
        size_t size;
    } cases[] = {
        {"missing", "none", 100, false, 0},
        {"empty", "empty", 100, true, 0},
        {"exactly the bound", "ten", 10, true, 10},
        {"one past the bound", "ten", 9, false, 0},
        {"a folder", "folder", 100, false, 0},
        {"a pipe nobody writes to, without waiting", "pipe", 100, false, 0},
        {"no path", nullptr, 100, false, 0},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> out;
        EXPECT_EQ(file_read_whole(c.path, c.max, &out), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(out.size(), c.size) << c.name;
        }
    }
    std::vector<unsigned char> out;
    ASSERT_TRUE(file_read_whole("ten", 10, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
}

TEST(FileReader, PeekedBytesComeFirstInALaterRead) {
    scoped_workdir dir;
    std::string text(10000, 'a');
    // The repeating alphabet makes a skipped or doubled byte visible, which a run of equal letters
    // would hide.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
    write_file("long", text);
    file_in_t f;
    ASSERT_TRUE(file_open("long", &f));
    EXPECT_EQ(file_length(f), 10000);
    EXPECT_EQ(file_peek(&f), 'a');
    // Peeking leaves the byte in place and taking consumes it, so 9999 of the 10000 bytes remain
    // and the read must start at text[1].
    file_take(&f);
    std::vector<unsigned char> rest(9999);
    ASSERT_TRUE(file_read(&f, rest.data(), rest.size())) << "through the buffer and past it";
    EXPECT_EQ(std::string(rest.begin(), rest.end()), text.substr(1));
    unsigned char more = 0;
    EXPECT_FALSE(file_read(&f, &more, 1)) << "nothing past the end";
    EXPECT_EQ(file_peek(&f), -1);
    EXPECT_EQ(f.error, 0) << "the end is no error";
    file_close(&f);
    // A failed open must set error, unlike reaching the end, which leaves it 0.
    file_in_t missing;
    EXPECT_FALSE(file_open("none", &missing));
    EXPECT_NE(missing.error, 0);
}

}  // namespace
