# The asset check's font: the TrueType file's metrics and every glyph's
# outline against art/font.txt, the built-in fallback font against the same
# design, and both rebuilt byte for byte.
import os
import tempfile

from check_common import compare, run_builder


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
