// save.dat as a link to a link that lives in a subfolder: a relative target
// there means a file beside that link, not one in the game's working folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/save.hpp"
#include "game/state.hpp"
#include "testdir.hpp"

namespace {

struct SaveLinkTest : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override { reset_game_state(); }
    void TearDown() override { reset_game_state(); }
};

std::set<std::string> entries_under(const char* folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.insert(e.path().lexically_relative(folder).string());
    return names;
}

TEST_F(SaveLinkTest, ARelativeTargetOfALinkInASubfolderIsBesideThatLink) {
    struct link_case {
        const char* what;
        const char* inner;   // what profile/current points to
        const char* record;  // where that is, from the working folder
    };
    const link_case cases[] = {
        {"a file beside the link", "record.dat", "profile/record.dat"},
        {"a file in a folder beside the link", "2026/record.dat", "profile/2026/record.dat"},
    };
    for (const link_case& c : cases) {
        std::filesystem::create_directories(std::filesystem::path(c.record).parent_path());
        write_file(c.record, "50000,40000,3,2");
        ASSERT_EQ(symlink(c.inner, "profile/current"), 0);
        ASSERT_EQ(symlink("profile/current", "save.dat"), 0);
        reset_game_state();
        EXPECT_TRUE(load_save()) << c.what << ": the record was not read";
        EXPECT_EQ(best_time, 40000) << c.what;
        diff = 30000;
        p.deaths = 5;
        save_run();
        std::string record;
        ASSERT_TRUE(read_file(c.record, &record)) << c.what;
        EXPECT_EQ(record, "30000,30000,5,2") << c.what;
        struct stat st {};
        ASSERT_EQ(lstat("save.dat", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": save.dat stays a link";
        ASSERT_EQ(lstat("profile/current", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": profile/current stays a link";
        // Nothing new anywhere else: no record.dat in the working folder.
        std::set<std::string> expected = {"save.dat", "profile", "profile/current", c.record};
        for (auto f = std::filesystem::path(c.record).parent_path(); f != "profile";
             f = f.parent_path())
            expected.insert(f.string());
        EXPECT_EQ(entries_under("."), expected) << c.what;
        std::filesystem::remove_all("profile");
        unlink("save.dat");
    }
}

}  // namespace
