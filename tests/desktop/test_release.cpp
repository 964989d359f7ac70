// The release notes and licence as the build reads them (cmake/release.cmake):
// the metainfo's releases, the Debian changelog and the DEP-5 licence text made
// from small CHANGELOG.md and LICENSE files, and the mistakes it refuses.
#include <gtest/gtest.h>

#include <string>

#include "desktop_support.hpp"
#include "testdir.hpp"

namespace {

// Checks how the build turns a changelog and a licence into packaging text. Each test hands small
// texts to the fixture, which writes them to disk and runs CMake on them as a separate process;
// results come back as an exit status, printed output and release-*.txt files. Two tests compare
// those files exactly with the expected text, and a third feeds in faulty input and looks for a
// failing status with the right message. A run must come before its result files are read.
const char* const LICENSE_TEXT =
    "Copyright (c) 2026 The Makers\n"
    "\n"
    "First paragraph\n"
    "of the terms.\n"
    "\n"
    "Second.\n";

// Goes to the script as a definition and must come back word for word in each Debian signature
// line, where the expected text spells it out again; change both together.
const char* const MAINTAINER = "The Makers <makers@example.invalid>";

struct Release : ::testing::Test {
    scoped_workdir dir;

    // Runs the build's reader on these files with this project version.
    command_result_t read(const std::string& changelog, const std::string& version,
                          const std::string& license = LICENSE_TEXT) {
        // Both inputs are rewritten on every call, so a test that calls this in a loop never sees
        // the previous case's changelog or licence.
        write_file("CHANGELOG.md", changelog);
        write_file("LICENSE", license);
        // CMake's script mode needs the -D definitions before -P, or the script runs without them.
        return run_command({CMAKE_COMMAND_PATH, "-DPROJECT_VERSION=" + version,
                            std::string("-DGLIMMERPATH_MAINTAINER=") + MAINTAINER, "-P",
                            GLIMMERPATH_SOURCE_DIR "/tests/desktop/read_release.cmake"});
    }
    std::string found(const std::string& name) {
        std::string text;
        // EXPECT rather than ASSERT, because gtest's fatal assertions compile only in functions
        // that return void.
        EXPECT_TRUE(read_file("release-" + name + ".txt", &text)) << name;
        return text;
    }
};

TEST_F(Release, EveryEntryBecomesAMetainfoReleaseAndADebianChangelogEntry) {
    // Dates around the turn of a year and a leap day, for the weekdays.
    command_result_t r = read(
        "# Changelog\n"
        "\n"
        "Words before the first release are the reader's, not a release's.\n"
        "\n"
        "## 1.2.0 - 2026-03-01\n"
        "\n"
        "- Tom & Jerry's <level>; \"quoted\"\n"
        "  and continued\n"
        "- Second note, $HOME ${HOME} @PROJECT_VERSION@ \\ left as written\n"
        "\n"
        "## 1.1.0 - 2024-02-29\n"
        "- Leap day\n"
        "\n"
        "## 1.0.0 - 2000-01-01\n"
        "\n"
        "- First\n",
        "1.2.0");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(found("release_date"), "2026-03-01");
    EXPECT_EQ(found("debian_version"), "1.2.0-1");
    // Markup characters are escaped, but the apostrophe stays. The wrapped note is joined into one
    // item with a single space. The semicolon and the $, @ and backslash sequences matter because
    // CMake could take them for list separators, references or escapes.
    EXPECT_EQ(found("releases_xml"),
              "    <release version=\"1.2.0\" date=\"2026-03-01\">\n"
              "      <description>\n"
              "        <ul>\n"
              "          <li>Tom &amp; Jerry's &lt;level&gt;; &quot;quoted&quot; and continued</li>\n"
              "          <li>Second note, $HOME ${HOME} @PROJECT_VERSION@ \\ left as written</li>\n"
              "        </ul>\n"
              "      </description>\n"
              "    </release>\n"
              "    <release version=\"1.1.0\" date=\"2024-02-29\">\n"
              "      <description>\n"
              "        <ul>\n"
              "          <li>Leap day</li>\n"
              "        </ul>\n"
              "      </description>\n"
              "    </release>\n"
              "    <release version=\"1.0.0\" date=\"2000-01-01\">\n"
              "      <description>\n"
              "        <ul>\n"
              "          <li>First</li>\n"
              "        </ul>\n"
              "      </description>\n"
              "    </release>\n");
    // Here the notes stay unescaped, and a wrapped line keeps its own line, indented under its
    // bullet. The weekday has to be worked out, since the changelog gives only the date:
    // 2024-02-29 becomes Thu, 29 Feb 2024. Days below ten carry no leading zero.
    EXPECT_EQ(found("debian_changelog"),
              "glimmerpath (1.2.0-1) unstable; urgency=medium\n"
              "\n"
              "  * Tom & Jerry's <level>; \"quoted\"\n"
              "    and continued\n"
              "  * Second note, $HOME ${HOME} @PROJECT_VERSION@ \\ left as written\n"
              "\n"
              " -- The Makers <makers@example.invalid>  Sun, 1 Mar 2026 00:00:00 +0000\n"
              "\n"
              "glimmerpath (1.1.0-1) unstable; urgency=medium\n"
              "\n"
              "  * Leap day\n"
              "\n"
              " -- The Makers <makers@example.invalid>  Thu, 29 Feb 2024 00:00:00 +0000\n"
              "\n"
              "glimmerpath (1.0.0-1) unstable; urgency=medium\n"
              "\n"
              "  * First\n"
              "\n"
              " -- The Makers <makers@example.invalid>  Sat, 1 Jan 2000 00:00:00 +0000\n"
              "\n");
}

TEST_F(Release, LicenceTermsBecomeADep5Paragraph) {
    ASSERT_EQ(read("## 1.0.0 - 2026-12-22\n- First\n", "1.0.0").status, 0);
    EXPECT_EQ(found("license_copyright"), "2026 The Makers");
    EXPECT_EQ(found("license_dep5"),
              " First paragraph\n"
              " of the terms.\n"
              " .\n"
              " Second.");
}

struct refused_t {
    const char* what;
    const char* changelog;
    // Null means the case uses LICENSE_TEXT, so that its only mistake is in the changelog.
    const char* license;
    const char* message;  // a part of what the build says
};

// All cases run as project version 1.0.0. Numbers in messages such as CHANGELOG.md:2 count from
// one and include blank lines.
TEST_F(Release, RefusesWhatWouldMakeTheVersionsDisagreeOrTheNotesWrong) {
    const refused_t cases[] = {
        {"the newest entry is not the project version",
         "## 1.0.1 - 2026-12-23\n- Fix\n\n## 1.0.0 - 2026-12-22\n- First\n", nullptr,
         "newest release is \"1.0.1\" but the project version is 1.0.0"},
        {"no release at all", "# Changelog\n\nNothing yet.\n", nullptr,
         "newest release is \"\" but the project version is 1.0.0"},
        {"a heading without a date", "## 1.0.0\n- First\n", nullptr, "CHANGELOG.md:1: a release heading"},
        {"a date in another form", "\n## 1.0.0 - 22.12.2026\n- First\n", nullptr,
         "CHANGELOG.md:2: a release heading"},
        {"a release without notes", "## 1.0.0 - 2026-12-22\n\n## 0.9.0 - 2026-11-01\n- Old\n",
         nullptr, "release 1.0.0 has no notes"},
        {"a note before any release", "- Loose\n## 1.0.0 - 2026-12-22\n- First\n", nullptr,
         "CHANGELOG.md:1: a note before the first release heading"},
        {"prose inside a release", "## 1.0.0 - 2026-12-22\nSome words.\n- First\n", nullptr,
         "CHANGELOG.md:2: below a release heading"},
        {"a licence without its copyright line", "## 1.0.0 - 2026-12-22\n- First\n",
         "Permission is granted.\n", "LICENSE: expected a copyright line"},
    };
    for (const refused_t& c : cases) {
        SCOPED_TRACE(c.what);
        command_result_t r = read(c.changelog, "1.0.0", c.license ? c.license : LICENSE_TEXT);
        // Not fatal, so the message is still checked and the remaining cases still run.
        EXPECT_NE(r.status, 0) << r.out;
        // CMake wraps long messages; compare with the line breaks taken out.
        std::string said;
        for (const std::string& line : split_lines(r.out)) {
            // Blank lines give npos and are skipped, as substr would throw on it. The others lose
            // their indent and are joined by one space: "  release 1.0.0" and "  has no notes"
            // become "release 1.0.0 has no notes ".
            size_t from = line.find_first_not_of(' ');
            if (from != std::string::npos) said += line.substr(from) + " ";
        }
        EXPECT_NE(said.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
