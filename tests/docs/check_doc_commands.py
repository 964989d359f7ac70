#!/usr/bin/env python3
"""Every command README.md and docs/ show, run or accounted for.

    check_doc_commands.py SOURCE_DIR BUILD_DIR

The commands are read from the documents themselves: shell code blocks
(fenced without a language or with sh/bash, or indented by four spaces) and
inline code that starts like a command and has arguments. Each must be listed
in COMMANDS below, either to be run or with the reason it is not: a command
added to a document without an entry, or an entry whose command left the
documents, fails the check. The commands to run are run in document order,
with bash, from the root of a scratch copy of the tree whose `build` is
BUILD_DIR, and HOME an empty folder, so nothing they write reaches the real
tree. Also checked: every picture a document or the metainfo names exists.

Exit status 0 when all is well, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# README.md, every Markdown file in docs/ (a new one is read without being
# named here), and the level sources' notes.
def documents(source):
    docs = sorted(os.path.join("docs", f) for f in os.listdir(os.path.join(source, "docs"))
                  if f.endswith(".md"))
    return ["README.md"] + docs + ["levels/README.md"]


def run(prologue=""):
    """Run the command; prologue runs first in the same shell."""
    return ("run", prologue)


def not_run(reason):
    return ("not run", reason)


WHOLE_SUITE = not_run("tools/test.sh runs this configure, build and ctest itself")
SYSTEM_WIDE = not_run("changes the system (packages or /usr); the install and package tests "
                      "check the same steps in scratch prefixes")
WEB_SERVER = not_run("serves the web game until stopped; the web stage of tools/test.sh builds "
                     "and tests the same site")
WEB_STAGE = not_run("the web stage of tools/test.sh (tests/web/run.sh) does this")
LEVEL_CHECKER = not_run("build-X stands for a build folder; the level tests (ShippedLevels.*) "
                        "run the same checker, 20 to 30 s a run")
# A scratch folder holding the assets and a trace, for the replay one-liners.
TRACE_HERE = ('cd "$(mktemp -d)" && cp -r "$OLDPWD/assets" . && '
              '"$OLDPWD/build/tools/replay/glimmerpath-replay" --trace t.csv '
              '"$OLDPWD/levels/solutions/full_run.txt" >/dev/null && ')

# (document, command as shown, without a trailing comment): what to do.
COMMANDS = {
    ("README.md", "bash tools/web.sh"): WEB_SERVER,
    ("docs/install.md", "cmake -S . -B build-user -DCMAKE_BUILD_TYPE=Release -DGLIMMERPATH_TESTS=OFF "
                        "-DGLIMMERPATH_INSTALL_BINDIR=bin"):
        not_run("a whole second build; the suite's normal build covers configure and build"),
    ("docs/install.md", "cmake --build build-user --parallel"): WHOLE_SUITE,
    # Installed from this build standing in for build-user.
    ("docs/install.md", 'cmake --install build-user --prefix "$HOME/.local"'):
        run('ln -sfn build build-user; trap "rm -f build-user" EXIT; '),
    ("docs/install.md", "lintian glimmerpath_*.deb"):
        not_run("runs in the build folder after cpack; Package.* run lintian on the package"),
    ("docs/install.md", "sudo apt install ./glimmerpath_*.deb"): SYSTEM_WIDE,
    ("docs/install.md", "man 6 glimmerpath"):
        not_run("reads the installed page; Installed.* check that it is installed"),
    ("docs/install.md", "sudo bash tools/deps.sh clean-root"): SYSTEM_WIDE,
    ("docs/install.md", "sudo tests/desktop/clean_root_check.sh build/glimmerpath_1.0.0-1_amd64.deb "
                        "/tmp/glimmerpath-root"):
        not_run("makes a Debian root with debootstrap: minutes and the network"),
    ("docs/install.md", "apt install"): not_run("a name, not a command line"),
    ("docs/install.md", "apt remove"): not_run("a name, not a command line"),
    ("docs/install.md", "ctest -R 'Installed|Launcher|IconScale|Release|Package|desktop_package'"):
        WHOLE_SUITE,
    ("docs/sturdiness.md", "/usr/bin/time -v"): not_run("a name, not a command line"),
    ("docs/web.md", "bash tools/web.sh"): WEB_SERVER,
    ("docs/web.md", "bash tools/web.sh --build-only"): WEB_STAGE,
    ("docs/web.md", "PORT=8080 bash tools/web.sh"): WEB_SERVER,
    ("docs/web.md", "tools/deps.sh web"): not_run("tools/test.sh runs deps.sh test, which includes "
                                                  "the web packages"),
    ("docs/web.md", "export NODE_PATH=/usr/share/nodejs"): run(),
    ("docs/web.md", "emcmake cmake -S . -B build-web -DGLIMMERPATH_BACKEND=web "
                    "-DCMAKE_BUILD_TYPE=Release"): WEB_STAGE,
    ("docs/web.md", 'cmake --build build-web -j"$(nproc)"'): WEB_STAGE,
    ("docs/web.md", "cd build-web/site && zip -r ../glimmerpath-web.zip ."):
        not_run("needs build-web, which the web stage makes after this test"),
    ("docs/web.md", "tests/web/run.sh build"): WEB_STAGE,
    ("docs/web.md", "tests/web/run.sh build test_gamepad"): WEB_STAGE,
    ("docs/web.md", "GLIMMERPATH_WEB_BROWSERS=firefox tests/web/run.sh build"): WEB_STAGE,
    ("README.md", "bash tools/play.sh"): not_run("starts the game and waits for the player"),
    ("README.md", "bash tools/test.sh"): not_run("the test suite itself (.ci/run)"),
    ("README.md", "sudo apt-get"): not_run("a name, not a command line"),
    ("README.md", 'cmake -S . -B build && cmake --build build -j"$(nproc)"'): WHOLE_SUITE,
    ("README.md", '(cd build && ctest -j"$(nproc)")'): WHOLE_SUITE,
    ("README.md", '(cd build && ctest -j"$(nproc)" -L save)'): WHOLE_SUITE,
    ("README.md", '(cd build && ctest -j"$(nproc)" -LE slow)'): WHOLE_SUITE,
    ("README.md", "tools/assets/build_all.sh"): run(),
    ("README.md", "build/tools/levelcheck/glimmerpath-levelcheck"):
        not_run("the level test ShippedLevels.CheckerSolvesEveryLevelAndWritesTheCommitted"
                "Solutions runs the same checker over the shipped levels (20 to 30 s)"),
    ("README.md", '(cd "$(mktemp -d)" && cp -r "$OLDPWD/assets" . && '
                  '"$OLDPWD/build/tools/replay/glimmerpath-replay" --trace t.csv '
                  '"$OLDPWD/levels/solutions/full_run.txt")'): run(),
    ("README.md", "tools/make_screenshots.sh build"): run(),
    ("README.md", "cmake --install build"): SYSTEM_WIDE,
    ("README.md", "cpack -G DEB"): not_run("desktop_package_make runs cpack -G DEB on this build"),
    ("README.md", "sudo apt install ./glimmerpath_*.deb"): SYSTEM_WIDE,
    ("README.md", "/usr/bin/python3 tools/levels/build_map.py"): run(),
    ("README.md", "cmake -S . -B build-raylib -DGLIMMERPATH_BACKEND=raylib "
                  "-DCMAKE_PREFIX_PATH=/path/to/raylib"):
        not_run("raylib is not packaged for Debian 12; a placeholder path"),
    ("docs/art.md", "git status"): not_run("shows the state of a git checkout"),
    ("docs/art.md", "tools/assets/build_all.sh"): run(),
    ("docs/art.md", "convert assets/tiles.png -filter point -resize 800% /tmp/tiles.png"):
        run('trap "rm -f /tmp/tiles.png" EXIT; '),
    ("docs/art.md", "tools/deps.sh test"): not_run("tools/test.sh starts with it"),
    ("docs/install.md", "bash tools/deps.sh build"): not_run("tools/test.sh runs deps.sh test, "
                                                             "a superset"),
    ("docs/install.md", "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGLIMMERPATH_TESTS=OFF"):
        not_run("a whole second build; the suite's normal build covers configure and build"),
    ("docs/install.md", "cmake --build build --parallel"): WHOLE_SUITE,
    ("docs/install.md", "sudo cmake --install build"): SYSTEM_WIDE,
    ("docs/install.md", "cmake --install"): not_run("a name, not a command line"),
    ("docs/install.md", "cpack -G DEB"): not_run("desktop_package_make runs cpack -G DEB on "
                                                 "this build"),
    ("docs/install.md", "glimmerpath"): not_run("starts the installed game"),
    ("docs/install.md", "sudo apt remove glimmerpath"): SYSTEM_WIDE,
    ("docs/install.md", "cmake -S . -B build-raylib -DGLIMMERPATH_BACKEND=raylib "
                        "-DCMAKE_PREFIX_PATH=/opt/raylib-5.5"):
        not_run("raylib is not packaged for Debian 12"),
    ("docs/install.md", "cmake --build build-raylib --parallel"):
        not_run("raylib is not packaged for Debian 12"),
    ("docs/replay.md", "cmake -S . -B build"): WHOLE_SUITE,
    ("docs/replay.md", "cmake --build build --target glimmerpath-replay"): WHOLE_SUITE,
    ("docs/replay.md", "mkdir /tmp/run && cp -r assets /tmp/run/ && cd /tmp/run"):
        run('rm -rf /tmp/run; trap "rm -rf /tmp/run" EXIT; '),
    ("docs/replay.md", "glimmerpath-replay --trace t.csv run.txt && column -s, -t t.csv | less -S"):
        run('cd "$(mktemp -d)" && cp -r "$OLDPWD/assets" . && printf "1 ENTER\\n40\\n" > run.txt '
            '&& PATH="$OLDPWD/build/tools/replay:$PATH" LESS= PAGER=cat '),
    ("docs/replay.md", "awk -F, 'BEGIN { last = -1 } NR > 1 && $3 != last { print $1, \"level\", "
                       "$3; last = $3 }' t.csv"): run(TRACE_HERE),
    ("docs/replay.md", "awk -F, 'NR > 1 && $24 != \"\" { print $1, $24 }' t.csv"): run(TRACE_HERE),
    ("docs/replay.md", "glimmerpath-replay --check ghost.dat"):
        run(TRACE_HERE + 'PATH="$OLDPWD/build/tools/replay:$PATH" '),
    ("docs/replay.md", "tools/replay/update_golden.sh [BUILD_DIR]"):
        not_run("rewrites the golden pictures after an intended change of the art"),
    ("levels/README.md", "/usr/bin/python3 tools/levels/build_map.py"): run(),
    ("levels/README.md", "/usr/bin/python3 tools/levels/build_map.py --out F"):
        run('trap "rm -f F" EXIT; '),
    ("levels/README.md", "build-X/tools/levelcheck/glimmerpath-levelcheck"): LEVEL_CHECKER,
    ("levels/README.md", "build-X/tools/levelcheck/glimmerpath-levelcheck --find-forgiving"):
        not_run("searches the forgiving routes afresh (a minute) and rewrites them; the level "
                "test measures the committed ones"),
    ("levels/README.md", "build-X/tools/levelcheck/glimmerpath-levelcheck --no-solutions --bot 300"):
        not_run("the simulated player's report (half a minute on top of the checks), a "
                "measure, not a test"),
    ("levels/README.md", "build-X/tools/levelcheck/glimmerpath-levelcheck --trace /tmp/route.txt "
                         "--no-solutions"): LEVEL_CHECKER,
    ("levels/README.md", "/usr/bin/python3 tools/levels/preview_map.py /tmp/preview --trace "
                         "/tmp/route.txt --scale 3 --show-hidden"):
        not_run("needs the route of the checker's run above"),
    ("docs/sturdiness.md", "tools/fuzz/run.sh 600 build-fuzz"):
        not_run("the long fuzz run (an hour); tools/test.sh runs the short one"),
    ("docs/sturdiness.md", "tools/fuzz/fuzz_one.sh build-fuzz fuzz_sound [SECONDS]"):
        not_run("the fuzz stage of tools/test.sh runs it for every fuzzer"),
    ("docs/sturdiness.md", "GLIMMERPATH_SOAK_FRAMES=1000000 build/tests/sturdiness/sturdy_tests "
                           "--gtest_filter='Soak.*'"):
        not_run("the long soak; the suite runs the same test at its short length"),
    ("docs/sturdiness.md", "cd $(mktemp -d) && cp -r /path/to/glimmerpath/assets . && valgrind "
                           "--error-exitcode=99 --leak-check=full --show-leak-kinds=definite,"
                           "indirect --errors-for-leak-kinds=definite,indirect --suppressions=/"
                           "path/to/glimmerpath/tests/sturdiness/valgrind.supp /path/to/"
                           "glimmerpath/build/tools/replay/glimmerpath-replay --shot 2163:last."
                           "png /path/to/glimmerpath/levels/solutions/full_run.txt"):
        not_run("placeholder paths; the long form of the Memcheck tests"),
}

# Inline code is a command when it starts like one and has an argument; a
# line of an indented block when it starts like one.
COMMAND_START = (r"^(bash|sh|sudo|cmake|ctest|cpack|git|apt|apt-get|tools/|build[\w-]*/|/usr/bin/"
                 r"|glimmerpath|mkdir|cd|\(cd|valgrind|Xvfb|xdotool|convert|GLIMMERPATH_)\S*")
INLINE_COMMAND = re.compile(COMMAND_START + r" \S")
BLOCK_COMMAND = re.compile(COMMAND_START)
SHELL_FENCES = {"", "sh", "bash", "shell", "console"}


def strip_comment(line):
    """The command without a trailing "  # comment" and with single spaces."""
    line = re.sub(r"\s{2,}#.*$", "", line.rstrip())
    return " ".join(line.split())


def commands_of(text):
    """The commands a Markdown document shows, in order."""
    found = []
    fence = None
    pending = ""
    prose = []            # the lines of the paragraph being read
    previous_blank = True
    in_indented = False

    def flush_prose():
        # Inline code may wrap onto the next line of its paragraph.
        for span in re.findall(r"`([^`]+)`", " ".join(prose)):
            if INLINE_COMMAND.match(span):
                found.append(" ".join(span.split()))
        prose.clear()

    for raw in text.split("\n"):
        if fence is None and raw.startswith("```"):
            flush_prose()
            fence = raw[3:].strip()
            continue
        if fence is not None:
            if raw.startswith("```"):
                fence = None
                continue
            if fence not in SHELL_FENCES:
                continue
            code = raw
        else:
            indented = raw.startswith("    ") and raw.strip() != ""
            in_indented = indented and (previous_blank or in_indented)
            previous_blank = raw.strip() == ""
            if not in_indented:
                if raw.strip():
                    prose.append(raw)
                else:
                    flush_prose()
                continue
            flush_prose()
            # An indented block may also be an example of a file's syntax.
            if not pending and not BLOCK_COMMAND.match(raw.strip()):
                continue
            code = raw[4:]
        stripped = code.strip()
        if not stripped or (stripped.startswith("#") and not pending):
            continue
        # A command continued on the next line.
        if stripped.endswith("\\") or stripped.endswith("&&"):
            pending += stripped.rstrip("\\").rstrip() + " "
            continue
        found.append(strip_comment(pending + stripped))
        pending = ""
    flush_prose()
    return found


def scratch_tree(source, build, into):
    """A copy of the tree's files with `build` pointing at the real build."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-co", "--exclude-standard", "-z"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listed.returncode == 0 and listed.stdout:
        files = [f for f in listed.stdout.decode().split("\0") if f]
    else:
        files = []
        for top, dirs, names in os.walk(source):
            rel = os.path.relpath(top, source)
            dirs[:] = [d for d in dirs if not (rel == "." and (d.startswith("build") or d == ".git"))]
            files += [os.path.normpath(os.path.join(rel, n)) for n in names]
    for f in files:
        src = os.path.join(source, f)
        if not os.path.isfile(src):
            continue  # deleted but not yet committed
        dst = os.path.join(into, f)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst, follow_symlinks=False)
    os.symlink(os.path.abspath(build), os.path.join(into, "build"))


def pictures_named(source):
    """(who names it, path) for every docs/screenshots picture named."""
    named = []
    for doc in documents(source) + ["data/glimmerpath.metainfo.xml.in"]:
        path = os.path.join(source, doc)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            for m in re.findall(r"docs/screenshots/[A-Za-z0-9_.-]+\.png", f.read()):
                named.append((doc, m))
    return named


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 1
    source, build = sys.argv[1], sys.argv[2]
    faults = []
    shown = []
    for doc in documents(source):
        path = os.path.join(source, doc)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            shown += [(doc, c) for c in commands_of(f.read())]
    for key in shown:
        if key not in COMMANDS:
            faults.append(f"{key[0]} shows a command this check does not know: {key[1]}\n"
                          "  (add it to COMMANDS in tests/docs/check_doc_commands.py)")
    for key in COMMANDS:
        if key not in shown:
            faults.append(f"{key[0]} no longer shows: {key[1]} (remove its entry)")
    for doc, picture in pictures_named(source):
        if not os.path.exists(os.path.join(source, picture)):
            faults.append(f"{doc} names {picture}, which does not exist")

    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        home = os.path.join(work, "home")
        os.makedirs(tree)
        os.makedirs(home)
        scratch_tree(source, build, tree)
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        done = set()
        for key in shown:
            if key in done or key not in COMMANDS:
                continue
            done.add(key)
            what, detail = COMMANDS[key]
            if what != "run":
                print(f"not run ({detail}): {key[1]}")
                continue
            before = set(os.listdir(tree))
            r = subprocess.run(["bash", "-euo", "pipefail", "-c", detail + key[1]], cwd=tree,
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, text=True)
            if r.returncode != 0:
                faults.append(f"{key[0]}: `{key[1]}` exited with {r.returncode}:\n{r.stdout[-3000:]}")
                continue
            print(f"ran: {key[1]}")
            left = sorted(set(os.listdir(tree)) - before)
            if left:
                faults.append(f"{key[0]}: `{key[1]}` left {', '.join(left)} in the repository root")
    for f in faults:
        print("FAULT:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
