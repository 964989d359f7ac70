#!/usr/bin/python3
# Checks the committed data files against their sources and against what the
# game needs of them: rebuilt byte for byte, and the structural facts.
"""Usage: check_assets.py images|font|sounds|selftest [--root DIR]

--root names the tree whose committed files are checked (default: this
repository); the sources always come from this repository.
Exit status: 0 all checked and sound, 1 a fault (each one is printed),
77 nothing wrong was found but part of the check could not run (a tool is
missing): that part is reported as SKIPPED."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import pixelart  # noqa: E402

SKIP = 77
PYTHON = sys.executable or "/usr/bin/python3"

# What the tile ids mean to the game (see art/tiles.txt).
TILE_NONE = 0
BACKDROP = 3
LOOK_LIKE_BACKDROP = [4, 65, 66, 67, 68]
DRAWN_TILES = list(range(1, 24)) + [56, 57, 59, 60] + list(range(65, 69)) \
    + list(range(71, 75)) + list(range(128, 160))
# Tiles that lie behind white and grey text somewhere.
TEXT_BACKDROPS = [3, 5, 16, 22]
PLAYER_SPRITES = [2, 3, 5, 6, 7, 8]
GREY_TEXT = (130, 130, 130)


class Report:
    def __init__(self, label=""):
        self.faults = []
        self.skipped = []
        self.label = label

    def fault(self, text):
        self.faults.append(text)
        print(f"{self.label}FAULT: {text}")

    def skip(self, text):
        self.skipped.append(text)
        print(f"{self.label}SKIPPED: {text}")

    def check(self, ok, text):
        if not ok:
            self.fault(text)
        return ok

    def status(self):
        if self.faults:
            return 1
        return SKIP if self.skipped else 0


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def compare(report, built, committed):
    if not os.path.exists(committed):
        report.fault(f"{committed} is missing")
        return
    if read_bytes(built) != read_bytes(committed):
        report.fault(f"{committed} differs from what its sources build "
                     "(run tools/assets/build_all.sh and commit the result)")


def run_builder(script, args):
    """Runs a builder; returns its exit status (3: a tool is missing)."""
    done = subprocess.run([PYTHON, os.path.join(HERE, script)] + args,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.stdout:
        print(done.stdout, end="")
    return done.returncode


# --- images ----------------------------------------------------------------

def cell(pixels, n):
    ox, oy = (n % 16) * 8, (n // 16) * 8
    return [row[ox:ox + 8] for row in pixels[oy:oy + 8]]


def opaque(c):
    return all(px[3] == 255 for row in c for px in row)


def transparent(c):
    return all(px[3] == 0 for row in c for px in row)


def luminance(rgb):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def load_png(report, path):
    if not report.check(os.path.exists(path), f"{path} is missing"):
        return None, None
    try:
        info, pixels = pixelart.read_png(read_bytes(path))
    except pixelart.ArtError as exc:
        report.fault(f"{path}: {exc}")
        return None, None
    report.check(info["bit_depth"] == 8 and info["colour_type"] == 6 and info["interlace"] == 0,
                 f"{path}: must be 8-bit RGBA, not interlaced (bit depth {info['bit_depth']}, "
                 f"colour type {info['colour_type']}, interlace {info['interlace']})")
    return info, pixels


def check_tiles(report, path):
    info, px = load_png(report, path)
    if px is None:
        return
    if not report.check((info["width"], info["height"]) == (128, 128),
                        f"{path}: the tile sheet must be 128 x 128, is {info['width']} x {info['height']}"):
        return
    tiles = [cell(px, n) for n in range(256)]
    report.check(transparent(tiles[TILE_NONE]), f"{path}: tile 0 must be fully transparent")
    for n in DRAWN_TILES:
        # The game screen never clears the window, so a hole would show the
        # previous frame.
        report.check(opaque(tiles[n]), f"{path}: tile {n} has transparent pixels")
    for n in range(256):
        if n not in DRAWN_TILES and n != TILE_NONE:
            report.check(transparent(tiles[n]), f"{path}: unused tile {n} is not transparent")
    for n in LOOK_LIKE_BACKDROP:
        report.check(tiles[n] == tiles[BACKDROP], f"{path}: tile {n} must look exactly like tile 3")
    report.check(tiles[59] != tiles[60], f"{path}: the coin's two frames are the same")
    back = tiles[BACKDROP]
    # Spikes fill the half toward their base; the other half is backdrop.
    halves = {
        71: lambda y, x: y < 4,    # pointing up: base at the bottom
        72: lambda y, x: y >= 4,   # pointing down
        73: lambda y, x: x < 4,    # pointing left: base at the right
        74: lambda y, x: x >= 4,   # pointing right
    }
    for n, free in halves.items():
        spike = tiles[n]
        clear = all(spike[y][x] == back[y][x] for y in range(8) for x in range(8) if free(y, x))
        used = any(spike[y][x] != back[y][x] for y in range(8) for x in range(8) if not free(y, x))
        report.check(clear and used, f"{path}: spikes {n} must fill only the half toward their base")
    for n in TEXT_BACKDROPS:
        colours = {p[:3] for row in tiles[n] for p in row}
        worst = min(contrast(GREY_TEXT, c) for c in colours)
        report.check(worst >= 3.0, f"{path}: grey text over tile {n} has contrast {worst:.2f}, below 3")


def check_sprites(report, path):
    info, px = load_png(report, path)
    if px is None:
        return
    if not report.check(info["width"] == 128 and info["height"] >= 8 and info["height"] % 8 == 0,
                        f"{path}: the sprite sheet must be 128 wide and rows of 8, "
                        f"is {info['width']} x {info['height']}"):
        return
    for n in range(16 * info["height"] // 8):
        c = cell(px, n)
        if n not in PLAYER_SPRITES:
            report.check(transparent(c), f"{path}: unused sprite cell {n} is not transparent")
            continue
        # The player's collision box is the whole cell: the figure stands on
        # its bottom row and spans most of its width.
        report.check(any(p[3] for p in c[7]), f"{path}: sprite {n} does not reach the bottom row")
        columns = sum(1 for x in range(8) if any(c[y][x][3] for y in range(8)))
        report.check(columns >= 6, f"{path}: sprite {n} spans only {columns} of 8 columns")
    report.check(cell(px, 5) == [list(reversed(r)) for r in cell(px, 2)]
                 and cell(px, 6) == [list(reversed(r)) for r in cell(px, 3)],
                 f"{path}: running right must mirror running left")
    report.check(cell(px, 7) != cell(px, 8), f"{path}: the two standing frames are the same")


def check_icon(report, path):
    info, px = load_png(report, path)
    if px is None:
        return
    report.check(16 <= info["width"] <= 256 and info["width"] == info["height"],
                 f"{path}: the icon should be square, 16 to 256 pixels, is "
                 f"{info['width']} x {info['height']}")


def check_images(report, root):
    assets = os.path.join(root, "assets")
    check_tiles(report, os.path.join(assets, "tiles.png"))
    check_sprites(report, os.path.join(assets, "sprites.png"))
    check_icon(report, os.path.join(assets, "icon.png"))
    with tempfile.TemporaryDirectory() as out:
        if run_builder("build_images.py", [out]) != 0:
            report.fault("build_images.py failed")
            return
        for name in ("tiles.png", "sprites.png", "icon.png"):
            compare(report, os.path.join(out, name), os.path.join(assets, name))


# --- font ------------------------------------------------------------------

def inside(contours, x, y):
    """Non-zero winding rule: is the point (x, y) inked by the contours?"""
    winding = 0
    for contour in contours:
        for (x0, y0), (x1, y1) in zip(contour, contour[1:] + contour[:1]):
            if y0 <= y < y1 or y1 <= y < y0:
                cross_x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if cross_x > x:
                    winding += 1 if y1 > y0 else -1
    return winding != 0


def parse_fallback(path):
    """The 95 x 8 bytes of the built-in font source."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    body = text[text.index("fallback_glyphs[95][8] = {") :]
    values = []
    for line in body.split("\n")[1:]:
        line = line.split("//")[0]
        values += [int(v, 16) for v in line.replace("{", " ").replace("}", " ")
                   .replace(",", " ").replace(";", " ").split()]
    return [values[i * 8:(i + 1) * 8] for i in range(len(values) // 8)]


def check_font_file(report, path, design):
    from fontTools.ttLib import TTFont
    try:
        font = TTFont(path)
        glyf = font["glyf"]
        hmtx = font["hmtx"]
        hhea, os2, head, post = font["hhea"], font["OS/2"], font["head"], font["post"]
        cmap = font.getBestCmap()
    except Exception as exc:  # fontTools raises many kinds on a bad file
        report.fault(f"{path}: cannot be read as a TrueType font ({exc})")
        return
    height = hhea.ascent - hhea.descent
    report.check(height > 0 and height % 8 == 0,
                 f"{path}: ascender - descender ({height}) must be 8 design pixels")
    pixel = height // 8 if height > 0 else 1
    report.check(hhea.ascent == 7 * pixel, f"{path}: the ascender must be 7 design pixels")
    report.check((os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap)
                 == (hhea.ascent, hhea.descent, hhea.lineGap),
                 f"{path}: OS/2 typo metrics disagree with hhea")
    report.check((os2.usWinAscent, -os2.usWinDescent) == (hhea.ascent, hhea.descent),
                 f"{path}: OS/2 win metrics disagree with hhea")
    report.check(post.isFixedPitch == 1, f"{path}: post table does not say fixed pitch")
    family = font["name"].getDebugName(1)
    report.check(bool(family), f"{path}: the name table has no family name")
    missing = [c for c in range(32, 127) if c not in cmap]
    if not report.check(not missing, f"{path}: no glyph for codes {missing}"):
        return
    advances = {hmtx[cmap[c]][0] for c in range(32, 127)}
    report.check(advances == {8 * pixel},
                 f"{path}: every glyph must advance 8 design pixels, found {sorted(advances)}")
    report.check(head.unitsPerEm % 8 == 0, f"{path}: unitsPerEm is not a whole number of pixels")
    for code in range(32, 127):
        name = cmap[code]
        glyph = glyf[name]
        coords, ends, _ = glyph.getCoordinates(glyf)
        points = list(coords)
        if not report.check(all(x % pixel == 0 and y % pixel == 0 for x, y in points),
                            f"{path}: glyph {code} has points off the pixel grid"):
            continue
        contours, start = [], 0
        for end in ends:
            contours.append([(x // pixel, y // pixel) for x, y in points[start:end + 1]])
            start = end + 1
        drawn = [[inside(contours, c + 0.5, 6.5 - r) for c in range(8)] for r in range(8)]
        report.check(drawn == design[code], f"{path}: glyph {code} does not match art/font.txt")
        report.check(hmtx[name][1] == (glyph.xMin if points else 0),
                     f"{path}: glyph {code}'s left side bearing is not its left edge")


def check_font(report, root):
    import build_font
    design = build_font.read_font(build_font.SOURCE)
    inc = os.path.join(root, "src", "rl", "rl_fallback_font.inc")
    if report.check(os.path.exists(inc), f"{inc} is missing"):
        fallback = parse_fallback(inc)
        if report.check(len(fallback) == 95, f"{inc}: expected 95 glyphs, found {len(fallback)}"):
            for code in range(32, 127):
                rows = [[bool(b & (0x80 >> c)) for c in range(8)] for b in fallback[code - 32]]
                report.check(rows == design[code], f"{inc}: glyph {code} does not match art/font.txt")
    ttf = os.path.join(root, "assets", "kongtext.ttf")
    try:
        import fontTools  # noqa: F401
    except ImportError:
        report.skip("fontTools is missing (python3-fonttools): the font file is not checked")
        return
    if report.check(os.path.exists(ttf), f"{ttf} is missing"):
        check_font_file(report, ttf, design)
    with tempfile.TemporaryDirectory() as out:
        built_ttf, built_inc = os.path.join(out, "kongtext.ttf"), os.path.join(out, "fallback.inc")
        if run_builder("build_font.py", [built_ttf, built_inc]) != 0:
            report.fault("build_font.py failed")
            return
        compare(report, built_ttf, ttf)
        compare(report, built_inc, inc)


# --- sounds ----------------------------------------------------------------

def _crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


OGG_CRC = _crc_table()


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC[((crc >> 24) ^ byte) & 0xFF]
    return crc


def read_ogg_vorbis(data):
    """Parses Ogg pages (checking every CRC) and the Vorbis headers.
    Returns channels, rate, samples (the last granule position), vendor and
    the number of logical streams. Raises ValueError when malformed."""
    pos = 0
    packets, current = [], bytearray()
    serials = set()
    last_granule = None
    while pos < len(data):
        if data[pos:pos + 4] != b"OggS" or pos + 27 > len(data):
            raise ValueError(f"no Ogg page at byte {pos}")
        granule, serial, _, crc, segments = struct.unpack("<qIIIB", data[pos + 6:pos + 27])
        table_end = pos + 27 + segments
        if table_end > len(data):
            raise ValueError("truncated page")
        lacing = data[pos + 27:table_end]
        end = table_end + sum(lacing)
        if end > len(data):
            raise ValueError("truncated page")
        page = bytearray(data[pos:end])
        page[22:26] = b"\0\0\0\0"
        if ogg_crc(page) != crc:
            raise ValueError(f"bad CRC in the page at byte {pos}")
        serials.add(serial)
        body = data[table_end:end]
        at = 0
        for size in lacing:
            current += body[at:at + size]
            at += size
            if size < 255:
                packets.append(bytes(current))
                current = bytearray()
        if granule != -1:
            last_granule = granule
        pos = end
    if len(packets) < 2 or packets[0][:7] != b"\x01vorbis" or len(packets[0]) < 16:
        raise ValueError("no Vorbis identification header")
    channels, rate = struct.unpack("<BI", packets[0][11:16])
    if packets[1][:7] != b"\x03vorbis" or len(packets[1]) < 11:
        raise ValueError("no Vorbis comment header")
    vendor_length = struct.unpack("<I", packets[1][7:11])[0]
    vendor = packets[1][11:11 + vendor_length].decode("utf-8", "replace")
    return {"channels": channels, "rate": rate, "samples": last_granule or 0,
            "vendor": vendor, "streams": len(serials)}


def decoded_peak(path, scratch):
    """The peak of the decoded sound (0..1), or None without a decoder."""
    oggdec = shutil.which("oggdec")
    if oggdec:
        out = os.path.join(scratch, "peak.wav")
        subprocess.run([oggdec, "--quiet", "-o", out, path], check=True)
        with wave.open(out, "rb") as w:
            frames = w.readframes(w.getnframes())
        count = len(frames) // 2
        values = struct.unpack(f"<{count}h", frames[:count * 2])
        return max(abs(v) for v in values) / 32768.0
    sox = shutil.which("sox")
    if sox:
        done = subprocess.run([sox, path, "-n", "stat"], stderr=subprocess.PIPE, text=True, check=True)
        peak = 0.0
        for line in done.stderr.splitlines():
            if line.startswith(("Maximum amplitude", "Minimum amplitude")):
                peak = max(peak, abs(float(line.split(":")[1])))
        return peak
    return None


SOUNDS = ["death", "next", "pickup", "select"]


def check_sounds(report, root):
    assets = os.path.join(root, "assets")
    vendors = {}
    with tempfile.TemporaryDirectory() as scratch:
        peaks_skipped = False
        for name in SOUNDS:
            path = os.path.join(assets, name + ".ogg")
            if not report.check(os.path.exists(path), f"{path} is missing"):
                continue
            try:
                info = read_ogg_vorbis(read_bytes(path))
            except ValueError as exc:
                report.fault(f"{path}: {exc}")
                continue
            vendors[name] = info["vendor"]
            seconds = info["samples"] / info["rate"] if info["rate"] else 0.0
            print(f"{name}.ogg: {info['channels']} channel(s), {info['rate']} Hz, "
                  f"{seconds:.3f} s", end="")
            report.check(info["streams"] == 1, f"{path}: expected one stream")
            report.check(info["channels"] == 1, f"{path}: must be mono")
            report.check(info["rate"] in (22050, 44100), f"{path}: rate {info['rate']} Hz")
            report.check(0.02 < seconds < 0.5, f"{path}: lasts {seconds:.3f} s, must be under 0.5 s")
            peak = decoded_peak(path, scratch)
            if peak is None:
                print()
                peaks_skipped = True
                continue
            print(f", peak {peak:.3f}")
            report.check(0.8 <= peak < 0.95, f"{path}: peak {peak:.3f}, should be near 0.89 and not clip")
        if peaks_skipped:
            report.skip("neither oggdec nor sox is installed: peaks are not checked")

        out = os.path.join(scratch, "built")
        status = run_builder("build_sounds.py", [out])
        if status == 3:
            report.skip("oggenc is missing (vorbis-tools): the sounds are not rebuilt")
            return
        if status != 0:
            report.fault("build_sounds.py failed")
            return
        for name in SOUNDS:
            built, committed = os.path.join(out, name + ".ogg"), os.path.join(assets, name + ".ogg")
            if name in vendors:
                fresh = read_ogg_vorbis(read_bytes(built))["vendor"]
                if fresh != vendors[name]:
                    # Another Vorbis library encodes other bytes from the same samples.
                    report.skip(f"{name}.ogg was encoded by '{vendors[name]}', this machine "
                                f"has '{fresh}': bytes not compared")
                    continue
            compare(report, built, committed)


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
