// The Debian package from `cpack -G DEB`: its files, its fields, and that it
// declares the package of every library the game binary loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "desktop_support.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

// The finished .deb is examined from outside with Debian's own tools: dpkg-deb for its file list,
// fields and contents, and lintian for policy. The fixture looks the file up by name and version
// in the package folder and fails each case if it is not there; nothing here builds it. The
// dependency case works from the game binary instead, tracing each library it names to the package
// that owns it and looking for that package in Depends. The last case unpacks the files into a
// temporary folder and runs the launcher from there, so nothing gets installed on the system.
struct package_listing_t {
    std::string mode;  // e.g. "-rwxr-xr-x"
    std::string path;  // e.g. "/usr/games/glimmerpath"
};

// Turns the listing into mode and path pairs, with the leading dot taken off each path. A folder
// loses its closing slash, so "./usr/games/" becomes "/usr/games". The root entry "./" has nothing
// after its slash, does not match and is left out.
std::vector<package_listing_t> package_contents(const std::string& deb) {
    std::vector<package_listing_t> listing;
    command_result_t r = run_command({"dpkg-deb", "--contents", deb});
    EXPECT_EQ(r.status, 0) << r.out;
    // "-rwxr-xr-x root/root 12345 2024-01-01 12:00 ./usr/games/glimmerpath"
    const std::regex line(R"(^(\S+)\s+\S+\s+\d+\s+\S+\s+\S+\s+\.(/\S.*?)/?$)");
    for (const std::string& l : split_lines(r.out)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) listing.push_back({m[1].str(), m[2].str()});
    }
    return listing;
}

// Returns one control field without its final newlines. Newlines inside the value stay, so the
// caller can split Description into lines.
std::string package_field(const std::string& deb, const std::string& field) {
    command_result_t r = run_command({"dpkg-deb", "--field", deb, field});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string value = r.out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// Package names in a Depends field, without versions or architectures.
std::set<std::string> depends_names(const std::string& depends) {
    std::set<std::string> names;
    // A name counts only at the start or after a comma or bar, so version numbers are not picked
    // up. "libc6 (>= 2.34), foo | bar:any" gives libc6, foo and bar: the match stops at the space
    // or colon, and alternatives all go into the set.
    const std::regex name(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");
    for (auto it = std::sregex_iterator(depends.begin(), depends.end(), name);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// The Debian packages that hold the shared libraries the binary names itself
// (its NEEDED entries), each found where ldd resolves it, then in dpkg's lists.
std::set<std::string> library_packages(const std::string& binary, std::string* unowned) {
    std::set<std::string> needed;
    command_result_t dynamic = run_command({"objdump", "-p", binary});
    EXPECT_EQ(dynamic.status, 0) << dynamic.out;
    // Matches lines such as "  NEEDED   libm.so.6" and takes the library's name.
    const std::regex needed_line(R"(^\s*NEEDED\s+(\S+)$)");
    for (const std::string& l : split_lines(dynamic.out)) {
        std::smatch m;
        if (std::regex_match(l, m, needed_line)) needed.insert(m[1].str());
    }
    EXPECT_FALSE(needed.empty()) << dynamic.out;

    std::set<std::string> packages;
    command_result_t ldd = run_command({"ldd", binary});
    EXPECT_EQ(ldd.status, 0) << ldd.out;
    // Matches "libm.so.6 => /lib/libm.so.6 (0x7f00)". Lines without an arrow and a path, like
    // those for the loader or a library that is not found, do not match.
    const std::regex resolved(R"(^\s*(\S+) => (/\S+) \(0x[0-9a-f]+\)$)");
    for (const std::string& l : split_lines(ldd.out)) {
        std::smatch m;
        // ldd also lists the libraries that other libraries need. erase returns 0 for a name the
        // binary does not list itself, which skips those, and it takes each one found out of the
        // set, so what remains at the end was not resolved.
        if (!std::regex_match(l, m, resolved) || !needed.erase(m[1].str())) continue;
        // dpkg knows a library by the path its package installed, which may
        // differ from ldd's by a /usr merge symlink.
        std::string owner;
        // Tries ldd's path, then the path with links resolved, then the one under /usr, and stops
        // at the first that dpkg knows. For /lib/libm.so.6 the last try is /usr/lib/libm.so.6.
        for (const std::string& path :
             {m[2].str(), fs::canonical(m[2].str()).string(), "/usr" + m[2].str()}) {
            command_result_t s = run_command({"dpkg-query", "--search", path});
            if (s.status == 0) {
                // The answer looks like "libc6:amd64: /usr/lib/...", or has names split by commas
                // when several packages share the path. Cutting at the first colon or comma leaves
                // the bare name of the first one.
                owner = s.out.substr(0, s.out.find_first_of(":,"));
                break;
            }
        }
        // Reported through the pointer instead of failing here, so that the caller sees all such
        // libraries in one message.
        if (owner.empty()) *unowned += m[1].str() + " ";
        else packages.insert(owner);
    }
    for (const std::string& lost : needed) *unowned += lost + " (not found) ";
    return packages;
}

// The package the set-up step made; the cases only read it.
struct Package : ::testing::Test {
    scoped_workdir dir;
    std::string deb;

    void SetUp() override {
        // The closing underscore ends the version, so a package for 1.0.1 is not taken for 1.0.
        // The architecture that follows is left open.
        const std::string name = "glimmerpath_" DESKTOP_DEBIAN_VERSION "_";
        for (const std::string& f : files_below(DESKTOP_PACKAGE_DIR))
            if (f.rfind(name, 0) == 0 && fs::path(f).extension() == ".deb")
                deb = DESKTOP_PACKAGE_DIR "/" + f;
        ASSERT_NE(deb, "") << "no package in " DESKTOP_PACKAGE_DIR
                              ": ctest makes it first (desktop_package_make)";
    }
};

TEST_F(Package, HoldsTheLauncherGameDataAndDesktopFiles) {
    std::vector<package_listing_t> listing = package_contents(deb);
    // The application id, from the one desktop entry.
    std::string id;
    const std::regex entry(R"(/usr/share/applications/(.+)\.desktop)");
    for (const package_listing_t& e : listing) {
        std::smatch m;
        if (std::regex_match(e.path, m, entry)) {
            // id is still empty at the first entry and set at a second, so this fails when there
            // is more than one.
            EXPECT_EQ(id, "") << "a second desktop entry: " << e.path;
            id = m[1].str();
        }
    }
    ASSERT_NE(id, "");
    auto find = [&](const std::string& path) {
        return std::find_if(listing.begin(), listing.end(),
                            [&](const package_listing_t& e) { return e.path == path; });
    };
    for (const char* program : {"/usr/" DESKTOP_BINDIR "/glimmerpath", "/usr/" DESKTOP_PROGRAMDIR "/glimmerpath"}) {
        auto e = find(program);
        ASSERT_NE(e, listing.end()) << program;
        // The full mode string also shows that the entry is a regular file, with no setuid or
        // setgid bit.
        EXPECT_EQ(e->mode, "-rwxr-xr-x") << program;
    }
    std::vector<std::string> wanted = {"/usr/share/applications/" + id + ".desktop",
                                       "/usr/share/metainfo/" + id + ".metainfo.xml",
                                       "/usr/share/man/man6/glimmerpath.6.gz",
                                       "/usr/share/doc/glimmerpath/copyright",
                                       "/usr/share/doc/glimmerpath/changelog.Debian.gz",
                                       "/usr/share/doc/glimmerpath/changelog.gz",
                                       "/usr/share/lintian/overrides/glimmerpath"};
    // Built from the source tree by the same rule as in the install tests: each asset is expected
    // but those whose name starts with a dot.
    for (const std::string& f : files_below(std::string(GLIMMERPATH_SOURCE_DIR) + "/assets"))
        if (fs::path(f).filename().string()[0] != '.')
            wanted.push_back("/usr/" DESKTOP_GAME_DATADIR "/assets/" + f);
    if (fs::exists(std::string(GLIMMERPATH_SOURCE_DIR) + "/assets/icon.png"))
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            wanted.push_back("/usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/apps/" + id + ".png");
    for (const std::string& path : wanted) {
        auto e = find(path);
        // An ASSERT, because e is dereferenced on the next line and must not be the end iterator.
        ASSERT_NE(e, listing.end()) << path;
        EXPECT_EQ(e->mode, "-rw-r--r--") << path;
    }
    // This runs over folders too, so even an empty folder outside /usr is caught.
    for (const package_listing_t& e : listing)
        EXPECT_EQ(e.path.rfind("/usr", 0), 0u) << e.path << " is outside /usr";
}

// lintian, everything it knows shown: the package must draw nothing but the
// tags it overrides, each override with its reason and each still needed.
TEST_F(Package, LintianReportsNothingButItsJustifiedOverrides) {
    // --fail-on lists each level down to experimental, so that a tag of any of them gives a
    // nonzero exit status.
    command_result_t lint = run_command(
        {"lintian", "--info", "--pedantic", "--display-experimental",
         "--fail-on", "error,warning,info,pedantic,experimental", deb});
    std::string report;
    // lintian prints this one line when run as root, as is usual in a container. It says nothing
    // about the package, so it is dropped before the report is required to be empty.
    for (const std::string& line : split_lines(lint.out))
        if (line != "running with root privileges is not recommended!") report += line + "\n";
    EXPECT_EQ(lint.status, 0) << lint.out;
    EXPECT_EQ(report, "");

    std::string overrides;
    ASSERT_TRUE(read_file(std::string(GLIMMERPATH_SOURCE_DIR) + "/data/lintian-overrides", &overrides));
    const std::vector<std::string> lines = split_lines(overrides);
    int count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] == '#') continue;
        ++count;
        EXPECT_EQ(lines[i].rfind("glimmerpath: ", 0), 0u) << lines[i];
        // i is unsigned, so an override on the first line would make lines[i - 1] read out of
        // range. The ASSERT stops before that.
        ASSERT_GT(i, 0u) << lines[i] << " has no reason above it";
        // The line directly above must be a comment with text after "# ", so two overrides in a
        // row cannot share one reason.
        EXPECT_TRUE(lines[i - 1].size() > 2 && lines[i - 1].rfind("# ", 0) == 0)
            << lines[i] << " has no reason above it";
        EXPECT_LE(lines[i - 1].size(), 100u) << "a reason of one line: " << lines[i - 1];
    }
    // An override lintian no longer needs shows above as unused-override.
    EXPECT_GE(count, 1);
}

TEST_F(Package, NamesItselfForDebian) {
    EXPECT_EQ(package_field(deb, "Package"), "glimmerpath");
    EXPECT_EQ(package_field(deb, "Version"), DESKTOP_DEBIAN_VERSION);
    EXPECT_EQ(package_field(deb, "Section"), "games");
    command_result_t arch = run_command({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.status, 0);
    // dpkg ends its answer with a newline, while package_field has removed its own.
    EXPECT_EQ(package_field(deb, "Architecture") + "\n", arch.out);
    EXPECT_NE(package_field(deb, "Maintainer"), "");
    // A one-line synopsis, then the long description.
    std::vector<std::string> description = split_lines(package_field(deb, "Description"));
    // Guards the two indexes below; a description of one line has no long part.
    ASSERT_GE(description.size(), 2u);
    EXPECT_LE(description[0].size(), 80u);
    EXPECT_NE(description[1].find("seven short levels"), std::string::npos) << description[1];
}

TEST_F(Package, DependsOnThePackageOfEveryLibraryTheGameLoads) {
    const std::set<std::string> depends = depends_names(package_field(deb, "Depends"));
    std::string unowned;
    // Looks at the binary that GLIMMERPATH_GAME_BINARY names, not at a copy taken out of the
    // package.
    const std::set<std::string> needed = library_packages(GLIMMERPATH_GAME_BINARY, &unowned);
    EXPECT_EQ(unowned, "") << "libraries no Debian package provides";
    // With an empty set the loop below would check nothing and pass.
    ASSERT_FALSE(needed.empty());
    for (const std::string& package : needed)
        EXPECT_TRUE(depends.count(package)) << package << " is missing from Depends";
    // These are named outright, so they are still asked for if the lookup through objdump and ldd
    // finds less than it should.
    for (const char* sdl : {"libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-mixer-2.0-0"})
        EXPECT_TRUE(depends.count(sdl)) << sdl;
}

TEST_F(Package, UnpackedLauncherFindsItsOwnTree) {
    const std::string root = dir.path + "/unpacked root";
    // Only unpacks the files: no maintainer scripts run and dpkg's records stay as they are.
    command_result_t x = run_command({"dpkg-deb", "--extract", deb, root});
    ASSERT_EQ(x.status, 0) << x.out;
    const std::string data_home = dir.path + "/data";
    // No display: the game itself stops at once; the launcher's work remains.
    pid_t game = start_command(
        {root + "/usr/" DESKTOP_BINDIR "/glimmerpath"},
        {"XDG_DATA_HOME=" + data_home, "-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"},
        dir.path + "/game.log");
    // The exit status is left unread, since the game is expected to stop without a display.
    // Waiting still matters: the link is made by the launcher before the game starts, and the log
    // is complete once the process has ended.
    wait_command(game, 300000);  // ends only a hung case
    std::string log;
    read_file(dir.path + "/game.log", &log);
    ASSERT_TRUE(fs::is_symlink(data_home + "/glimmerpath/assets")) << log;
    // The link must lead into the unpacked tree. A launcher with a fixed /usr path would point at
    // the system's folder and fail here.
    EXPECT_EQ(fs::read_symlink(data_home + "/glimmerpath/assets").string(),
              fs::canonical(root + "/usr/" DESKTOP_GAME_DATADIR "/assets").string());
}

}  // namespace
