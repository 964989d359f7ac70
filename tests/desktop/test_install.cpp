// `cmake --install`: what lands where, and the desktop entry, metainfo and
// icons that the desktop reads, each checked against the others.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "desktop_support.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

// Each case gets a new install under a temporary prefix, made by the fixture's SetUp, and then
// reads back what landed there. The application id is not written down here: it comes from the
// name of the one desktop entry found, and the metainfo and icon cases build their expected file
// names from it, so the files must agree with each other. Version and release date come from build
// macros and are compared with the metainfo, the manual page and both changelogs. Format checks
// are left to the system's own tools, which must therefore be present: gzip, man,
// desktop-file-validate and appstreamcli.
constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

std::string source_path(const std::string& relative) {
    return std::string(GLIMMERPATH_SOURCE_DIR) + "/" + relative;
}

// dir is declared first because prefix is built from it and share from prefix; members are
// initialised in that order, so moving one up would read a string that does not exist yet.
struct Installed : ::testing::Test {
    scoped_workdir dir;
    // The space in the name makes every case also a test that paths survive quoting in install
    // scripts, the manual page and command lines.
    std::string prefix = dir.path + "/a prefix";
    std::string share = prefix + "/" DESKTOP_DATADIR;

    // Runs before each case, so no case sees files another one left. A failed ASSERT here keeps
    // the case's body from running at all.
    void SetUp() override {
        command_result_t r = install_build(prefix);
        ASSERT_EQ(r.status, 0) << r.out;
    }

    // The one desktop entry's file name, "" if there is not exactly one.
    std::string desktop_file_name() const {
        std::vector<std::string> entries = files_below(share + "/applications");
        return entries.size() == 1 ? entries[0] : "";
    }
    // Returns the entry's file name without its extension, or "" when there is no single entry or
    // it does not end in .desktop. Callers assert that the result is not empty before they build
    // paths from it.
    std::string app_id() const {
        std::string name = desktop_file_name();
        const std::string ext = ".desktop";
        // compare gives 0 on a match, so a nonzero result means another ending. The size test
        // comes first to keep the subtraction from wrapping, and its <= also turns down a file
        // named just ".desktop", whose id would be empty.
        if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext))
            return "";
        return name.substr(0, name.size() - ext.size());
    }
};

// The text inside a gzip file, checked to be made as Debian wants it: no file
// name and no time stamp in its header, so the same source gives the same bytes.
std::string gunzipped(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(read_file(path, &bytes)) << path;
    // A gzip file has a 10-byte header and an 8-byte trailer, so anything under 18 bytes cannot be
    // one. EXPECT lets the function go on, hence the plain return below, which keeps bytes[3] and
    // the substr calls in range.
    EXPECT_GE(bytes.size(), 18u) << path;
    if (bytes.size() < 18) return "";
    // The two magic bytes, then 8 for the deflate method.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << path << " is not gzip";
    // Bit 3 of the flags byte says that a file name follows the header.
    EXPECT_EQ(bytes[3] & 0x08, 0) << path << " holds a file name";
    // Bytes 4 to 7 are the time stamp, and zero means none. The expected string is built by count
    // because a literal of NULs would end at its first one.
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << path << " holds a time stamp";
    // The checks above only look at the header; gzip itself tests the checksum while it unpacks,
    // and a damaged body shows up as a nonzero status.
    command_result_t r = run_command({"gzip", "-dc", path});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

// LICENSE's terms below its copyright line, as a DEP-5 License: paragraph.
std::string dep5_license_text(const std::string& license) {
    std::string terms = license.substr(license.find("\n\n") + 2);
    while (!terms.empty() && terms.back() == '\n') terms.pop_back();
    std::string out;
    // In a DEP-5 field a continuation line starts with a space and an empty line is written as a
    // lone dot. "a", "", "b" thus become " a", " .", " b", each with its newline.
    for (const std::string& line : split_lines(terms)) out += line.empty() ? " .\n" : " " + line + "\n";
    return out;
}

// The file type is tested as well because access with X_OK also succeeds for a folder that can be
// entered.
bool executable(const std::string& path) {
    return fs::is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

// The value of a desktop entry key in its [Desktop Entry] group.
std::string desktop_key(const std::string& entry, const std::string& key) {
    // The launcher cases use the same key=value reader on what the game script prints.
    return report_value(entry, key);
}

// The text of the first <tag ...>text</tag> whose opening matches attrs.
std::string xml_text(const std::string& xml, const std::string& tag, const std::string& attrs = "") {
    // tag and attrs go into the pattern as they are, so attrs is itself a regular expression.
    // Without attrs, only an opening with no attributes matches. The text may hold no "<", so an
    // element with child elements is passed over, and space around the text is left out of the
    // capture. Asking for "p" does not hit <project_license>, since only space may stand between
    // the tag and ">".
    const std::regex element("<" + tag + (attrs.empty() ? "" : "\\s+" + attrs) +
                             "\\s*>\\s*([^<]*?)\\s*</" + tag + ">");
    std::smatch m;
    // A missing element and an empty one both give "", so callers compare with the text they
    // expect or test for not empty.
    return std::regex_search(xml, m, element) ? m[1].str() : "";
}

TEST_F(Installed, PutsTheLauncherOnPathAndTheGameAndDataBesideIt) {
    EXPECT_TRUE(executable(installed_launcher(prefix)));
    EXPECT_TRUE(executable(installed_game(prefix)));
    // Only the launcher is on PATH; the game needs its working directory set.
    EXPECT_EQ(files_below(prefix + "/" DESKTOP_BINDIR), std::vector<std::string>{"glimmerpath"});
    EXPECT_EQ(files_below(prefix + "/" DESKTOP_PROGRAMDIR), std::vector<std::string>{"glimmerpath"});
    ASSERT_TRUE(fs::is_directory(installed_assets(prefix)));
    // The expected list is read from the source tree, so a new asset needs no change here. Names
    // starting with a dot are left out, and the exact comparison below then fails if one of them
    // gets installed.
    std::vector<std::string> shipped;
    for (const std::string& f : files_below(source_path("assets")))
        if (fs::path(f).filename().string()[0] != '.') shipped.push_back(f);
    EXPECT_EQ(files_below(installed_assets(prefix)), shipped);
    for (const std::string& f : shipped) {
        std::string a, b;
        ASSERT_TRUE(read_file(source_path("assets/" + f), &a));
        ASSERT_TRUE(read_file(installed_assets(prefix) + "/" + f, &b));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full when they
        // differ, and assets can be binary.
        EXPECT_TRUE(a == b) << f << " differs from the shipped file";
    }
}

// The id pattern wants a lower-case first part, one or more middle parts and a last part that may
// have capitals: "org.example.Game" passes, while "example.Game" has no middle part and fails.
TEST_F(Installed, DesktopEntryIsValidAndStartsTheLauncher) {
    const std::string id = app_id();
    ASSERT_NE(id, "") << "expected exactly one desktop entry";
    // A reverse-DNS id: at least three dot-separated parts.
    EXPECT_TRUE(std::regex_match(id, std::regex("[a-z0-9]+(\\.[a-z0-9-]+)+\\.[A-Za-z0-9]+")))
        << id;
    const std::string path = share + "/applications/" + desktop_file_name();
    command_result_t valid = run_command({"desktop-file-validate", path});
    EXPECT_EQ(valid.status, 0) << valid.out;
    // The validator can print hints and still exit with 0, so its silence is asked for as well.
    EXPECT_EQ(valid.out, "");
    std::string entry;
    ASSERT_TRUE(read_file(path, &entry));
    EXPECT_EQ(split_lines(entry).at(0), "[Desktop Entry]");
    EXPECT_EQ(desktop_key(entry, "Type"), "Application");
    EXPECT_EQ(desktop_key(entry, "Name"), "Glimmerpath");
    EXPECT_EQ(desktop_key(entry, "Exec"), "glimmerpath");
    EXPECT_EQ(desktop_key(entry, "TryExec"), "glimmerpath");
    EXPECT_EQ(desktop_key(entry, "Icon"), id);
    EXPECT_EQ(desktop_key(entry, "Categories"), "Game;ArcadeGame;");
    EXPECT_EQ(desktop_key(entry, "Terminal"), "false");
    // Ties the Exec value to the file that was really installed, so renaming the launcher alone
    // fails here.
    EXPECT_EQ(fs::path(installed_launcher(prefix)).filename(), desktop_key(entry, "Exec"));
}

TEST_F(Installed, MetainfoIsValidAndMatchesTheDesktopEntry) {
    const std::string id = app_id();
    ASSERT_NE(id, "");
    const std::string path = share + "/metainfo/" + id + ".metainfo.xml";
    ASSERT_EQ(files_below(share + "/metainfo"), std::vector<std::string>{id + ".metainfo.xml"});
    command_result_t valid = run_command({"appstreamcli", "validate", "--no-net", path});
    EXPECT_EQ(valid.status, 0) << valid.out;
    // Warnings are looked for in the text, so that one fails the case whatever the exit status
    // says.
    EXPECT_EQ(valid.out.find("W:"), std::string::npos) << valid.out;

    std::string xml;
    ASSERT_TRUE(read_file(path, &xml));
    EXPECT_NE(xml.find("<component type=\"desktop-application\">"), std::string::npos);
    EXPECT_EQ(xml_text(xml, "id"), id);
    // The launchable names the desktop file with its extension, while the component id above goes
    // without.
    EXPECT_EQ(xml_text(xml, "launchable", "type=\"desktop-id\""), desktop_file_name());
    EXPECT_EQ(xml_text(xml, "binary"), "glimmerpath");
    EXPECT_EQ(xml_text(xml, "name"), "Glimmerpath");
    EXPECT_NE(xml_text(xml, "p"), "");
    // Spikes and falls end the character's life: mild cartoon violence.
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\">"), std::string::npos);
    EXPECT_EQ(xml_text(xml, "content_attribute", "id=\"violence-cartoon\""), "mild");
    EXPECT_EQ(xml_text(xml, "metadata_license"), "CC0-1.0");
    EXPECT_EQ(xml_text(xml, "project_license"), "Zlib");
    // The newest release comes first and is this build's.
    std::smatch release;
    // regex_search stops at the first match, so comparing that one release also checks that the
    // newest stands at the top.
    ASSERT_TRUE(std::regex_search(xml, release, std::regex("<release ([^>]*)>"))) << xml;
    EXPECT_EQ(release[1].str(),
              "version=\"" DESKTOP_VERSION "\" date=\"" DESKTOP_RELEASE_DATE "\"");

    // Every screenshot is one of the project's own, under its home page.
    const std::string homepage = xml_text(xml, "url", "type=\"homepage\"");
    // rfind with position 0 looks only at the start of the string, the starts-with test used
    // throughout. It is an ASSERT because an empty home page would leave the screenshot check
    // below with a bare path for its prefix.
    ASSERT_EQ(homepage.rfind("https://", 0), 0u) << homepage;
    const std::regex image("<image>([^<]*)</image>");
    int screenshots = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image);
         it != std::sregex_iterator(); ++it, ++screenshots)
        EXPECT_EQ((*it)[1].str().rfind(homepage + "/docs/screenshots/", 0), 0u) << (*it)[1];
    // With no <image> at all the loop above checks nothing and passes, so the count is needed.
    EXPECT_GE(screenshots, 1);
}

TEST_F(Installed, IconsAtEveryHicolorSizeFromTheIconArt) {
    if (!fs::exists(source_path("assets/icon.png")))
        GTEST_SKIP() << "assets/icon.png is not there yet";
    const std::string id = app_id();
    ASSERT_NE(id, "");
    std::vector<std::string> expected;
    for (int size : ICON_SIZES)
        expected.push_back(std::to_string(size) + "x" + std::to_string(size) + "/apps/" + id + ".png");
    // Names sort as text, not by number: "128x128" comes before "16x16". The list has to be in the
    // same order as files_below for the vectors to compare equal.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(files_below(share + "/icons/hicolor"), expected);
    for (int size : ICON_SIZES) {
        const std::string icon = share + "/icons/hicolor/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/" + id + ".png";
        int w = 0, h = 0, channels = 0;
        // Reads the image's header without decoding its pixels, and returns 1 on success.
        ASSERT_EQ(stbi_info(icon.c_str(), &w, &h, &channels), 1) << icon;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        // Four channels means the icon kept its transparency.
        EXPECT_EQ(channels, 4);
    }
}

TEST_F(Installed, ManualPageInSectionSixFoundByManAndNamingThisInstall) {
    const std::string page = prefix + "/" DESKTOP_MANDIR "/man6/glimmerpath.6.gz";
    ASSERT_TRUE(fs::is_regular_file(page));
    EXPECT_EQ(files_below(prefix + "/" DESKTOP_MANDIR), std::vector<std::string>{"man6/glimmerpath.6.gz"});
    const std::string roff = gunzipped(page);
    EXPECT_NE(roff.find(".TH GLIMMERPATH 6 \"" DESKTOP_RELEASE_DATE "\" \"Glimmerpath " DESKTOP_VERSION "\""),
              std::string::npos) << roff;
    // The data folder of this very install, whatever the prefix (in roff, a
    // hyphen is written \-).
    std::string assets_roff;
    // A prefix such as /tmp/a-b must appear in the page as /tmp/a\-b. The prefix comes from a
    // temporary folder, so whether it has hyphens is not known beforehand.
    for (char c : installed_assets(prefix)) assets_roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(roff.find("\n.I " + assets_roff + "\n"), std::string::npos) << roff;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "CONTROLS", "FILES",
                                "EXIT STATUS"})
        EXPECT_NE(roff.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;

    // `man 6 glimmerpath` with the prefix's manual folder on MANPATH.
    const env_changes_t manpath = {"MANPATH=" + prefix + "/" DESKTOP_MANDIR, "MANWIDTH=80",
                                   "LC_ALL=C.UTF-8", "MAN_DISABLE_SECCOMP=1", "-MANPAGER", "-PAGER"};
    // -w prints the page's path without showing it. The exact match below proves that man found
    // this install's page and not one already on the system.
    command_result_t where = run_command({"man", "-w", "6", "glimmerpath"}, manpath);
    ASSERT_EQ(where.status, 0) << where.out;
    EXPECT_EQ(where.out, page + "\n");
    // --warnings asks the formatter to report faults in the markup, and cat as the pager keeps man
    // from waiting for a key.
    command_result_t shown = run_command({"man", "--warnings", "-P", "cat", "6", "glimmerpath"}, manpath);
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(shown.out.find("warning"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("glimmerpath - a small 2D platform game"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Glimmerpath " DESKTOP_VERSION), std::string::npos) << shown.out;
}

TEST_F(Installed, CopyrightInDep5FormatWithTheLicenceTerms) {
    std::string copyright, license;
    ASSERT_TRUE(read_file(prefix + "/" DESKTOP_DOCDIR "/copyright", &copyright));
    ASSERT_TRUE(read_file(source_path("LICENSE"), &license));
    const std::vector<std::string> lines = split_lines(copyright);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_NE(copyright.find("\nUpstream-Name: Glimmerpath\n"), std::string::npos);
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 The Glimmerpath developers\nLicense: Zlib\n"),
              std::string::npos) << copyright;
    // Both the exact first line and the blank line after it matter: dep5_license_text cuts the
    // terms at that blank line.
    EXPECT_EQ(license.rfind("Copyright (c) 2026 The Glimmerpath developers\n\n", 0), 0u);
    const std::string terms = "\nLicense: Zlib\n" + dep5_license_text(license);
    // Keeps the subtraction below from wrapping, which would make substr throw when the installed
    // file is too short.
    ASSERT_GE(copyright.size(), terms.size());
    // Compares only the end of the file, so the licence paragraph must come last, with nothing
    // after its terms.
    EXPECT_EQ(copyright.substr(copyright.size() - terms.size()), terms) << copyright;
}

TEST_F(Installed, ChangelogsForDebianAndUpstreamTakeTheProjectVersion) {
    const std::string doc = prefix + "/" DESKTOP_DOCDIR;
    EXPECT_EQ(files_below(doc),
              (std::vector<std::string>{"changelog.Debian.gz", "changelog.gz", "copyright"}));
    std::string upstream;
    ASSERT_TRUE(read_file(source_path("CHANGELOG.md"), &upstream));
    EXPECT_EQ(gunzipped(doc + "/changelog.gz"), upstream);
    // The newest heading of CHANGELOG.md is this build's version and date.
    std::smatch heading;
    // The first match is the topmost heading, as in "## 1.2.0 - 2024-01-31", with the version and
    // date as its two groups.
    ASSERT_TRUE(std::regex_search(upstream, heading, std::regex("\n## (\\S+) - (\\S+)\n")));
    EXPECT_EQ(heading[1].str(), DESKTOP_VERSION);
    EXPECT_EQ(heading[2].str(), DESKTOP_RELEASE_DATE);

    const std::vector<std::string> debian = split_lines(gunzipped(doc + "/changelog.Debian.gz"));
    // An ASSERT, since the fixed indexes below need these lines to exist.
    ASSERT_GE(debian.size(), 5u);
    EXPECT_EQ(debian[0], "glimmerpath (" DESKTOP_DEBIAN_VERSION ") unstable; urgency=medium");
    EXPECT_EQ(debian[1], "");
    EXPECT_EQ(debian[2].rfind("  * ", 0), 0u) << debian[2];
    // The entry's trailer: maintainer, two spaces, an RFC 2822 date.
    const auto trailer = std::find_if(debian.begin(), debian.end(), [](const std::string& l) {
        return l.rfind(" -- ", 0) == 0;
    });
    ASSERT_NE(trailer, debian.end());
    // Only midnight UTC is accepted as the time, so a trailer stamped with the hour of the build
    // fails.
    EXPECT_TRUE(std::regex_match(*trailer, std::regex(R"( -- [^<]+ <[^>]+>  \w{3}, \d{1,2} \w{3} \d{4} 00:00:00 \+0000)")))
        << *trailer;
    for (const std::string& line : debian) {
        // The limit is for the change lines, which are indented by two spaces. The trailer starts
        // with a single space and may run longer.
        if (line.rfind("  ", 0) == 0) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
}

}  // namespace
