#!/usr/bin/python3
# Checks the committed data files against their sources and against what the
# game needs of them: rebuilt byte for byte, and the structural facts. This
# file runs one part per call and holds the check of the check; the parts are
# check_images.py, check_font.py and check_sounds.py.
"""Usage: check_assets.py images|font|sounds|selftest [--root DIR]

--root names the tree whose committed files are checked (default: this
repository); the sources always come from this repository.
Exit status: 0 all checked and sound, 1 a fault (each one is printed),
77 nothing wrong was found but part of the check could not run (a tool is
missing): that part is reported as SKIPPED."""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pixelart  # noqa: E402
from check_common import ROOT, SKIP, Report, read_bytes  # noqa: E402
from check_font import check_font  # noqa: E402
from check_images import check_images  # noqa: E402
from check_sounds import check_sounds  # noqa: E402


# --- the check of the check ------------------------------------------------

def selftest(report, root):
    """The checks must notice a committed file that no longer matches."""
    with tempfile.TemporaryDirectory() as tree:
        shutil.copytree(os.path.join(root, "assets"), os.path.join(tree, "assets"))
        os.makedirs(os.path.join(tree, "src", "rl"))
        shutil.copy(os.path.join(root, "src", "rl", "rl_fallback_font.inc"),
                    os.path.join(tree, "src", "rl"))
        clean = Report("  untouched copy: ")
        check_images(clean, tree)
        report.check(not clean.faults, "the copied images already fail the check")

        # A valid PNG with one pixel of the rock tile changed.
        tiles = os.path.join(tree, "assets", "tiles.png")
        _, pixels = pixelart.read_png(read_bytes(tiles))
        r, g, b, a = pixels[4][20]
        pixels[4][20] = (r ^ 1, g, b, a)
        pixelart.write_png(tiles, pixels)
        changed = Report("  seeded fault, changed: ")
        check_images(changed, tree)
        report.check(any("differs" in f for f in changed.faults),
                     "a changed pixel in tiles.png went unnoticed")

        # A hole in a backdrop tile.
        pixels[8 * 0 + 2][3 * 8 + 2] = (0, 0, 0, 0)
        pixelart.write_png(tiles, pixels)
        holed = Report("  seeded fault, holed: ")
        check_images(holed, tree)
        report.check(any("transparent pixels" in f for f in holed.faults),
                     "a transparent pixel in the backdrop went unnoticed")

        # Hidden spikes must carry their mark, and not in a shown spike's
        # colours: cell 65 (x 8, y 32) wiped to the backdrop, then marked in steel.
        _, original = pixelart.read_png(read_bytes(os.path.join(root, "assets", "tiles.png")))
        steel = (146, 132, 122, 255)
        hidden_cases = [
            ("unmarked", lambda px, y, x: px[y - 32][24 + x - 8], "must be tile 3 with a mark"),
            ("steel", lambda px, y, x: steel if y == 39 else px[y - 32][24 + x - 8],
             "uses a shown spike's colour"),
        ]
        for name, paint, expected in hidden_cases:
            px = [list(row) for row in original]
            for y in range(32, 40):
                for x in range(8, 16):
                    px[y][x] = paint(original, y, x)
            pixelart.write_png(tiles, px)
            hidden = Report(f"  seeded fault, hidden spike {name}: ")
            check_images(hidden, tree)
            report.check(any("hidden spikes 65" in f and expected in f for f in hidden.faults),
                         f"a hidden spike {name} went unnoticed")

        # A fallback glyph that no longer matches the design.
        inc = os.path.join(tree, "src", "rl", "rl_fallback_font.inc")
        with open(inc, encoding="utf-8") as f:
            text = f.read()
        lines = [("    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},  // 65 A"
                  if line.endswith("// 65 A") else line) for line in text.split("\n")]
        with open(inc, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        glyph = Report("  seeded fault, glyph: ")
        check_font(glyph, tree)
        report.check(any("glyph 65" in f for f in glyph.faults),
                     "a changed glyph in the built-in font went unnoticed")

        # A damaged byte in a sound fails its page's CRC.
        death = os.path.join(tree, "assets", "death.ogg")
        data = bytearray(read_bytes(death))
        data[-5] ^= 0xFF
        with open(death, "wb") as f:
            f.write(bytes(data))
        sound = Report("  seeded fault, sound: ")
        check_sounds(sound, tree)
        report.check(any("death.ogg" in f for f in sound.faults),
                     "a damaged death.ogg went unnoticed")


def main(argv):
    args = argv[1:]
    root = ROOT
    if "--root" in args:
        at = args.index("--root")
        if at + 1 >= len(args):
            print(__doc__, file=sys.stderr)
            return 2
        root = args[at + 1]
        del args[at:at + 2]
    if len(args) != 1 or args[0] not in ("images", "font", "sounds", "selftest"):
        print(__doc__, file=sys.stderr)
        return 2
    report = Report()
    part = args[0]
    if part == "images":
        check_images(report, root)
    elif part == "font":
        check_font(report, root)
    elif part == "sounds":
        check_sounds(report, root)
    else:
        selftest(report, root)
    status = report.status()
    print({0: "PASSED", 1: f"FAILED ({len(report.faults)} faults)", SKIP: "SKIPPED in part"}[status])
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
