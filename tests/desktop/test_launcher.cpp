// The player's launcher: the folder it runs the game in, the assets link, and
// that it replaces itself with the game. The installed game is swapped for a
// small script that reports where and how it was started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_support.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

// The fixture installs the build, swaps the game for this shell script and starts the real
// launcher with a chosen environment; the script's key=value lines then show which folder, parent
// process and assets link the game would have had. The cases vary HOME, XDG_DATA_HOME, the state
// of the player's folder and the way the launcher is reached. Since pwd -P prints a path with
// links resolved, expected folders go through canonical first. The last case stands apart from the
// fixture because it needs the real game, which it starts on a virtual X display and ends with a
// signal.
constexpr const char* REPORTING_GAME =
    "#!/bin/sh\n"
    "echo \"cwd=$(pwd -P)\"\n"
    "echo \"ppid=$PPID\"\n"
    "echo \"assets=$(readlink assets)\"\n";

struct Launcher : ::testing::Test {
    scoped_workdir dir;
    std::string prefix = dir.path + "/the prefix";
    // The apostrophe and the space break a launcher that leaves a path unquoted or puts it inside
    // single quotes.
    std::string home = dir.path + "/player's home";

    void SetUp() override {
        command_result_t installed = install_build(prefix);
        ASSERT_EQ(installed.status, 0) << installed.out;
        fs::remove(installed_game(prefix));
        write_file(installed_game(prefix), REPORTING_GAME);
        // The launcher has to execute the script, so it needs the execute bits.
        fs::permissions(installed_game(prefix), fs::perms(0755));
        fs::create_directories(home);
    }

    command_result_t launch(const env_changes_t& env) {
        return launch_as(installed_launcher(prefix), env);
    }
    command_result_t launch_as(const std::string& launcher, env_changes_t env) {
        // The defaults go in front so that a case's own entries come later and decide: "-HOME" or
        // "HOME=home" from a case then overrides the HOME given here. env is taken by value
        // because it is changed.
        env.insert(env.begin(), {"HOME=" + home, "-XDG_DATA_HOME"});
        return run_command({launcher}, env);
    }
    std::string default_play_dir() const { return home + "/.local/share/glimmerpath"; }
};

// The path must exist, or fs::canonical throws and the case fails with that exception. In most
// cases this also checks that the launcher made the folder.
std::string canonical(const std::string& path) { return fs::canonical(path).string(); }

mode_t mode_of(const std::string& path) {
    struct stat st {};
    // 0 stands for a path that cannot be read, which no expected mode equals.
    if (stat(path.c_str(), &st) != 0) return 0;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky, so a
    // folder with one of those extra bits set does not compare equal to 0700.
    return st.st_mode & 07777;
}

TEST_F(Launcher, RunsTheGameInAPrivateFolderUnderTheDefaultDataHome) {
    command_result_t r = launch({});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_value(r.out, "cwd"), canonical(default_play_dir()));
    EXPECT_EQ(mode_of(default_play_dir()), mode_t(0700));
    EXPECT_EQ(report_value(r.out, "assets"), canonical(installed_assets(prefix)));
    // exec: the game's parent is whoever started the launcher, not a shell.
    EXPECT_EQ(report_value(r.out, "ppid"), std::to_string(getpid()));
}

TEST_F(Launcher, FollowsAnAbsoluteXdgDataHomeWithAwkwardCharacters) {
    // Quotes, a dollar name and backquotes are all plain characters here. If the launcher let the
    // shell expand them a second time, the game would run in some other folder and cwd would
    // differ.
    const std::string data_home = dir.path + "/data \"home\" $HOME `x`";
    command_result_t r = launch({"XDG_DATA_HOME=" + data_home});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_value(r.out, "cwd"), canonical(data_home + "/glimmerpath"));
    EXPECT_FALSE(fs::exists(default_play_dir()));
}

TEST_F(Launcher, IgnoresAnEmptyOrRelativeXdgDataHome) {
    // The XDG base directory rules treat an empty value as unset and tell programs to ignore a
    // relative one, so both must lead to the folder under HOME.
    for (const char* value : {"", "relative/data"}) {
        SCOPED_TRACE(value);
        command_result_t r = launch({std::string("XDG_DATA_HOME=") + value});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(report_value(r.out, "cwd"), canonical(default_play_dir()));
    }
    // A relative value that was followed would have left this folder in the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(Launcher, NeedsNoHomeWhenXdgDataHomeIsSet) {
    const std::string data_home = dir.path + "/data";
    command_result_t r = launch({"-HOME", "XDG_DATA_HOME=" + data_home});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_value(r.out, "cwd"), canonical(data_home + "/glimmerpath"));
}

TEST_F(Launcher, RefusesToGuessAFolderWithoutAnAbsoluteHome) {
    for (const env_changes_t& env : {env_changes_t{"-HOME"}, env_changes_t{"HOME=home"}}) {
        SCOPED_TRACE(env[0]);
        command_result_t r = launch(env);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find("HOME"), std::string::npos) << r.out;
        // The script prints cwd whenever it runs, so an empty value shows that the game was not
        // started.
        EXPECT_EQ(report_value(r.out, "cwd"), "");
    }
    // "home" would come from the relative HOME, and ".local" from a missing HOME that left the
    // path without its start.
    EXPECT_FALSE(fs::exists("home"));
    EXPECT_FALSE(fs::exists(".local"));
}

TEST_F(Launcher, RefreshesALinkLeftByAnEarlierInstallAndKeepsTheSave) {
    fs::create_directories(default_play_dir());
    // The link's target does not exist, so a launcher that asks only whether assets exists gets
    // "no", although the name is taken.
    fs::create_directory_symlink("/nowhere/old/assets", default_play_dir() + "/assets");
    write_file(default_play_dir() + "/save.dat", "65007,60000,3,2");
    command_result_t r = launch({});
    ASSERT_EQ(r.status, 0) << r.out;
    // read_symlink gives the text stored in the link, so this checks the new target itself and not
    // just that it can be reached.
    EXPECT_EQ(fs::read_symlink(default_play_dir() + "/assets").string(),
              canonical(installed_assets(prefix)));
    std::string save;
    ASSERT_TRUE(read_file(default_play_dir() + "/save.dat", &save));
    EXPECT_EQ(save, "65007,60000,3,2");
}

// Every name below dir, links included and not followed.
std::vector<std::string> names_below(const std::string& dir) {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        names.push_back(it->path().lexically_relative(dir).string());
    // Folder iteration has no set order, and callers compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Launcher, TwoFirstStartsAtOnceBothRunAndWriteNothingInTheInstalledData) {
    // Making a link under a name that already leads to a folder can put the new link inside that
    // folder. The loser of the race could do so in the installed data, so its names are recorded
    // here and compared after each round.
    const std::vector<std::string> installed_before = names_below(installed_assets(prefix));
    // The starts race for the assets link; many rounds meet each way of it.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new data home each round, so both starts are first starts again and neither finds a
        // link ready.
        const std::string data_home = dir.path + "/data" + std::to_string(round);
        env_changes_t env{"HOME=" + home, "XDG_DATA_HOME=" + data_home};
        pid_t a = start_command({installed_launcher(prefix)}, env, dir.path + "/a.log");
        pid_t b = start_command({installed_launcher(prefix)}, env, dir.path + "/b.log");
        // Both are waited for before anything is read, so the logs are complete and neither
        // launcher is still working in the folder.
        command_result_t ended_a = wait_command(a, 120000), ended_b = wait_command(b, 120000);
        for (const char* log : {"/a.log", "/b.log"}) {
            std::string out;
            read_file(dir.path + log, &out);
            EXPECT_EQ(report_value(out, "assets"), canonical(installed_assets(prefix))) << out;
        }
        EXPECT_EQ(ended_a.status, 0);
        EXPECT_EQ(ended_b.status, 0);
        EXPECT_EQ(fs::read_symlink(data_home + "/glimmerpath/assets").string(),
                  canonical(installed_assets(prefix)));
        EXPECT_EQ(names_below(data_home + "/glimmerpath"), std::vector<std::string>{"assets"})
            << "only the link, no scratch name left beside it";
        // An ASSERT, since a stray name would stay there and fail each later round too.
        ASSERT_EQ(names_below(installed_assets(prefix)), installed_before);
    }
}

TEST_F(Launcher, LeavesAPlayersOwnAssetsFolderAlone) {
    // A real folder where the link would go: the launcher may replace an old link but not this.
    fs::create_directories(default_play_dir() + "/assets");
    write_file(default_play_dir() + "/assets/map.map", "mine");
    command_result_t r = launch({});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::is_symlink(default_play_dir() + "/assets"));
    std::string map;
    ASSERT_TRUE(read_file(default_play_dir() + "/assets/map.map", &map));
    EXPECT_EQ(map, "mine");
}

TEST_F(Launcher, KeepsWorkingWhenTheWholePrefixMoves) {
    // The first start leaves a link into the old prefix, which dangles once the prefix is renamed.
    // The second start must therefore find its new place and also refresh that link.
    ASSERT_EQ(launch({}).status, 0);
    const std::string moved = dir.path + "/moved 'elsewhere'";
    fs::rename(prefix, moved);
    command_result_t r = launch_as(installed_launcher(moved), {});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_value(r.out, "assets"), canonical(installed_assets(moved)));
}

TEST_F(Launcher, FindsTheGameWhenStartedThroughASymlink) {
    fs::create_directories(dir.path + "/my bin");
    // The link has another name and another folder than the launcher, so finding the game relative
    // to the path it was called by would fail.
    const std::string link = dir.path + "/my bin/play";
    fs::create_symlink(installed_launcher(prefix), link);
    command_result_t r = launch_as(link, {});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_value(r.out, "assets"), canonical(installed_assets(prefix)));
}

TEST_F(Launcher, SaysSoWhenTheGameIsMissing) {
    // With a game in the configured prefix, the launcher would start that one and there would be
    // no error to see.
    if (fs::exists(installed_game(DESKTOP_CONFIGURED_PREFIX)))
        GTEST_SKIP() << "the configured prefix holds an installed game, the launcher's fallback";
    fs::remove(installed_game(prefix));
    command_result_t r = launch({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not installed"), std::string::npos) << r.out;
    // The check for the game has to come before the player's folder is made, so a failed start
    // leaves nothing behind.
    EXPECT_FALSE(fs::exists(default_play_dir()));
}

}  // namespace

namespace {

// Reads a link such as /proc/<pid>/cwd, or gives "" if it cannot be read, for example because the
// process has ended.
std::string proc_link(pid_t pid, const char* what) {
    std::error_code ec;
    fs::path target = fs::read_symlink("/proc/" + std::to_string(pid) + "/" + what, ec);
    return ec ? "" : target.string();
}

// The installed launcher and the real game in a real X window.
TEST(LauncherOnADisplay, TheGameWindowOpensFromThePlayersFolder) {
    if (!fs::exists(std::string(GLIMMERPATH_SOURCE_DIR) + "/assets/map.map"))
        GTEST_SKIP() << "the game needs assets/map.map to get past start-up";
    scoped_workdir dir;
    const std::string prefix = dir.path + "/the prefix";
    const std::string home = dir.path + "/home";
    ASSERT_EQ(install_build(prefix).status, 0);
    // Started after the install, so a failed install leaves no X server to stop.
    xvfb_t x = start_xvfb();
    ASSERT_NE(x.display, "") << "Xvfb did not start";
    // The launcher replaces itself with the game, so this process id becomes the game's own. The
    // /proc lookups and the signal below rely on that.
    pid_t game = start_command({installed_launcher(prefix)},
                               {"HOME=" + home, "-XDG_DATA_HOME", "DISPLAY=" + x.display,
                                "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"},
                               dir.path + "/game.log");
    // Polled until the window is mapped; the deadline only ends a hung case.
    bool window = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!window && std::chrono::steady_clock::now() < deadline) {
        // The name is a regular expression, anchored so that no window with a longer title counts.
        command_result_t found = run_command(
            {"xdotool", "search", "--onlyvisible", "--name", "^Glimmerpath$"},
            {"DISPLAY=" + x.display});
        window = found.status == 0 && !found.out.empty();
        if (!window) usleep(50000);
    }
    // Both links are read while the process is alive, as they can no longer be resolved after it
    // has ended.
    const std::string exe = proc_link(game, "exe");
    const std::string cwd = proc_link(game, "cwd");
    kill(game, SIGTERM);
    command_result_t ended = wait_command(game, 120000);
    // Stopped only after the game has ended, so that losing its display cannot be what ends the
    // game.
    stop_xvfb(&x);
    std::string log;
    read_file(dir.path + "/game.log", &log);
    // Checked only now, after the game and the X server are down; an ASSERT before that would
    // return and leave both running.
    ASSERT_TRUE(window) << log;
    EXPECT_EQ(exe, fs::canonical(installed_game(prefix)).string());
    EXPECT_EQ(cwd, fs::canonical(home + "/.local/share/glimmerpath").string());
    // A session ending sends SIGTERM: the game leaves as after a close request.
    EXPECT_TRUE(ended.exited) << log;
    EXPECT_EQ(ended.status, 0) << log;
}

}  // namespace
