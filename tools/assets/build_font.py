#!/usr/bin/python3
# Builds the game's pixel font from art/font.txt: the TrueType file the game
# loads and the built-in copy the library seam falls back on.
"""Usage: build_font.py [FONT_OUT [INC_OUT]]
   (default: assets/kongtext.ttf and src/rl/rl_fallback_font.inc)

Every design pixel becomes a square of UNITS_PER_PIXEL font units on the
design grid, so a renderer that sizes the font by ascender - descender = 32
pixels draws each design pixel as an exact 4 x 4 block."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE = os.path.join(ROOT, "art", "font.txt")
LICENSE = os.path.join(ROOT, "LICENSE")

GLYPH_SIZE = 8          # design pixels, both ways; also the advance
BASELINE_ROW = 7        # rows 0..6 stand on the baseline, row 7 hangs below
UNITS_PER_PIXEL = 128
UNITS_PER_EM = GLYPH_SIZE * UNITS_PER_PIXEL
ASCENDER = BASELINE_ROW * UNITS_PER_PIXEL                      # 896
DESCENDER = -(GLYPH_SIZE - BASELINE_ROW) * UNITS_PER_PIXEL     # -128
ADVANCE = GLYPH_SIZE * UNITS_PER_PIXEL
FIRST_CHAR, LAST_CHAR = 32, 126
FAMILY = "Glimmer Mono"
# 2026-01-01 00:00:00 UTC in the font's clock (seconds since 1904-01-01), so
# that rebuilding gives the same bytes.
FIXED_TIMESTAMP = 2082844800 + 1767225600


class FontError(Exception):
    pass


def read_font(path):
    """Returns {code: 8 rows of 8 booleans} for every code 32..126."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    glyphs = {}
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] != "glyph" or len(words) < 2:
            raise FontError(f"{path}:{i}: expected 'glyph <code>'")
        try:
            code = int(words[1])
        except ValueError:
            raise FontError(f"{path}:{i}: the code must be a number") from None
        if not FIRST_CHAR <= code <= LAST_CHAR:
            raise FontError(f"{path}:{i}: code {code} is not printable ASCII")
        if code in glyphs:
            raise FontError(f"{path}:{i}: code {code} drawn twice")
        if i + GLYPH_SIZE > len(lines):
            raise FontError(f"{path}:{i}: glyph {code} needs {GLYPH_SIZE} lines")
        rows = []
        for r in range(GLYPH_SIZE):
            text = lines[i + r].rstrip()
            if len(text) != GLYPH_SIZE or set(text) - {"#", "."}:
                raise FontError(f"{path}:{i + r + 1}: expected {GLYPH_SIZE} of '#' and '.'")
            rows.append([ch == "#" for ch in text])
        i += GLYPH_SIZE
        glyphs[code] = rows
    missing = [c for c in range(FIRST_CHAR, LAST_CHAR + 1) if c not in glyphs]
    if missing:
        raise FontError(f"{path}: no glyph for codes {missing}")
    return glyphs


def outline(rows):
    """The boundary of the inked pixels as closed contours of grid points
    (x right, y up, the baseline at y 0), clockwise around ink and
    anticlockwise around holes, as TrueType wants them. Pixels that touch
    only at a corner stay separate contours."""
    edges = set()
    for r, row in enumerate(rows):
        top = BASELINE_ROW - r
        bottom = top - 1
        for c, inked in enumerate(row):
            if not inked:
                continue
            square = [((c, top), (c + 1, top)), ((c + 1, top), (c + 1, bottom)),
                      ((c + 1, bottom), (c, bottom)), ((c, bottom), (c, top))]
            for a, b in square:
                if (b, a) in edges:
                    edges.remove((b, a))   # shared with a neighbour: inside
                else:
                    edges.add((a, b))
    outgoing = {}
    for a, b in edges:
        outgoing.setdefault(a, []).append(b)

    def turn_rank(came, went):
        # Ink lies to the right of the walk: turning right keeps to the
        # same pixel where two pixels meet at a corner.
        cross = came[0] * went[1] - came[1] * went[0]
        return 0 if cross < 0 else (1 if cross == 0 else 2)

    contours = []
    while outgoing:
        start = min(outgoing)              # deterministic order
        point, prev = start, None
        loop = []
        while True:
            choices = outgoing[point]
            if prev is None:
                nxt = min(choices)
            else:
                came = (point[0] - prev[0], point[1] - prev[1])
                nxt = min(choices, key=lambda q: (turn_rank(came, (q[0] - point[0], q[1] - point[1])), q))
            choices.remove(nxt)
            if not choices:
                del outgoing[point]
            loop.append(point)
            prev, point = point, nxt
            if point == start:
                break
        contours.append(_drop_straight_points(loop))
    return contours


def _drop_straight_points(loop):
    kept = []
    n = len(loop)
    for k in range(n):
        a, b, c = loop[k - 1], loop[k], loop[(k + 1) % n]
        if (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]) != 0:
            kept.append(b)
    return kept


def glyph_name(code):
    from fontTools.agl import UV2AGL
    return UV2AGL.get(code, f"uni{code:04X}")


def read_license(path):
    """Returns (copyright line, whole licence text) from the project's LICENSE."""
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    first = text.split("\n", 1)[0]
    if not first.startswith("Copyright "):
        raise FontError(f"{path}: the first line is not the copyright line")
    return first, text


def build_ttf(glyphs, license_lines, out_path):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    names = [".notdef"] + [glyph_name(c) for c in range(FIRST_CHAR, LAST_CHAR + 1)]
    cmap = {c: glyph_name(c) for c in range(FIRST_CHAR, LAST_CHAR + 1)}
    outlines = {}
    metrics = {}

    def draw(contours):
        pen = TTGlyphPen(None)
        for contour in contours:
            pen.moveTo((contour[0][0] * UNITS_PER_PIXEL, contour[0][1] * UNITS_PER_PIXEL))
            for x, y in contour[1:]:
                pen.lineTo((x * UNITS_PER_PIXEL, y * UNITS_PER_PIXEL))
            pen.closePath()
        left = min((x for contour in contours for x, _ in contour), default=0)
        return pen.glyph(), left * UNITS_PER_PIXEL

    # .notdef: a hollow box the size of a capital.
    box = [[0 < c < 6 and (r in (0, 6) or c in (1, 5)) for c in range(8)] for r in range(8)]
    outlines[".notdef"], left = draw(outline(box))
    metrics[".notdef"] = (ADVANCE, left)
    for code in range(FIRST_CHAR, LAST_CHAR + 1):
        name = glyph_name(code)
        outlines[name], left = draw(outline(glyphs[code]))
        metrics[name] = (ADVANCE, left)

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.updateHead(created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP, fontRevision=1.0)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENDER, descent=DESCENDER, lineGap=0)
    fb.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{FAMILY} Regular 1.0",
        "fullName": f"{FAMILY} Regular",
        "version": "Version 1.0",
        "psName": FAMILY.replace(" ", "") + "-Regular",
        "description": "A chunky monospaced pixel font made for Glimmerpath.",
        # The game's licence travels with the font, which may be copied alone.
        "copyright": license_lines[0],
        "licenseDescription": license_lines[1],
        "licenseInfoURL": "https://spdx.org/licenses/Zlib.html",
    })
    fb.setupOS2(
        version=4, xAvgCharWidth=ADVANCE, usWeightClass=700, fsType=0,
        achVendID="GLMR", fsSelection=0x40 | 0x80,  # regular, use typo metrics
        sTypoAscender=ASCENDER, sTypoDescender=DESCENDER, sTypoLineGap=0,
        usWinAscent=ASCENDER, usWinDescent=-DESCENDER,
        sxHeight=5 * UNITS_PER_PIXEL, sCapHeight=7 * UNITS_PER_PIXEL,
        ulUnicodeRange1=1, ulCodePageRange1=1,
        usFirstCharIndex=FIRST_CHAR, usLastCharIndex=LAST_CHAR,
        panose={"bFamilyType": 2, "bSerifStyle": 0, "bWeight": 8, "bProportion": 9,
                "bContrast": 0, "bStrokeVariation": 0, "bArmStyle": 0,
                "bLetterForm": 0, "bMidline": 0, "bXHeight": 0},
    )
    fb.setupPost(isFixedPitch=1, underlinePosition=-UNITS_PER_PIXEL,
                 underlineThickness=UNITS_PER_PIXEL)
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    fb.save(out_path)


def fallback_source(glyphs):
    lines = [
        "// The built-in font, used when assets/kongtext.ttf cannot be read: the same",
        "// design as the game's font. Generated by tools/assets/build_font.py from",
        "// art/font.txt; do not edit by hand.",
        "// 95 glyphs for characters 32..126, each 8 x 8 design pixels, one byte per",
        "// row from the top, bit 7 the leftmost pixel. Rows 0..6 sit above the",
        "// baseline, row 7 below it (descenders).",
        f"constexpr int FALLBACK_GLYPH_SIZE = {GLYPH_SIZE};",
        f"constexpr int FALLBACK_BASELINE_ROW = {BASELINE_ROW};",
        "constexpr unsigned char fallback_glyphs[95][8] = {",
    ]
    for code in range(FIRST_CHAR, LAST_CHAR + 1):
        values = []
        for row in glyphs[code]:
            byte = 0
            for c, inked in enumerate(row):
                if inked:
                    byte |= 0x80 >> c
            values.append(f"0x{byte:02x}")
        shown = "space" if code == 32 else ("backslash" if code == 92 else chr(code))
        lines.append(f"    {{{', '.join(values)}}},  // {code} {shown}")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) > 3:
        print(__doc__, file=sys.stderr)
        return 2
    font_out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "assets", "kongtext.ttf")
    inc_out = argv[2] if len(argv) > 2 else os.path.join(ROOT, "src", "rl", "rl_fallback_font.inc")
    try:
        glyphs = read_font(SOURCE)
        with open(inc_out, "w", encoding="utf-8") as f:
            f.write(fallback_source(glyphs))
        build_ttf(glyphs, read_license(LICENSE), font_out)
    except ImportError:
        print("build_font: fontTools is missing (Debian package python3-fonttools)", file=sys.stderr)
        return 3
    except (FontError, OSError) as exc:
        print(f"build_font: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
