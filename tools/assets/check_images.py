# The asset check's images: the tile sheet, the sprite sheet and the icon,
# their structure as the game needs it, and rebuilt from art/ byte for byte.
import os
import tempfile

import pixelart
from check_common import compare, read_bytes, run_builder

# What the tile ids mean to the game (see art/tiles.txt).
TILE_NONE = 0
BACKDROP = 3
LOOK_LIKE_BACKDROP = [4]
HIDDEN_TRAPS = [65, 66, 67, 68]  # up, down, left, right, like the spikes 71..74
# The seven places' backdrops and decorations, and the sign's digits and ends.
PLACE_TILES = [24, 25] + list(range(27, 34)) + list(range(35, 42)) \
    + list(range(42, 46)) + list(range(47, 53)) + list(range(96, 108))
DRAWN_TILES = list(range(1, 24)) + PLACE_TILES + [56, 57, 59, 60] + HIDDEN_TRAPS \
    + list(range(71, 75)) + list(range(128, 160))
# Colours of a shown spike: a hidden one's mark must not use them.
SPIKE_COLOURS = [(146, 132, 122), (255, 246, 220), (214, 58, 52)]
# Tiles that lie behind white and grey text somewhere.
TEXT_BACKDROPS = [3, 5, 16, 22]
PLAYER_SPRITES = [2, 3, 5, 6, 7, 8]
GREY_TEXT = (130, 130, 130)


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
    halves = [
        lambda y, x: y < 4,    # pointing up: base at the bottom
        lambda y, x: y >= 4,   # pointing down
        lambda y, x: x < 4,    # pointing left: base at the right
        lambda y, x: x >= 4,   # pointing right
    ]
    for kind, free in enumerate(halves):
        n = 71 + kind
        spike = tiles[n]
        clear = all(spike[y][x] == back[y][x] for y in range(8) for x in range(8) if free(y, x))
        used = any(spike[y][x] != back[y][x] for y in range(8) for x in range(8) if not free(y, x))
        report.check(clear and used, f"{path}: spikes {n} must fill only the half toward their base")
        # A hidden spike is the backdrop with a faint mark at the same base:
        # something to notice, never the steel, tips or red of a shown one.
        hidden = tiles[HIDDEN_TRAPS[kind]]
        marked = [hidden[y][x] for y in range(8) for x in range(8) if hidden[y][x] != back[y][x]]
        in_base = all(hidden[y][x] == back[y][x] for y in range(8) for x in range(8) if free(y, x))
        report.check(marked and in_base,
                     f"{path}: hidden spikes {HIDDEN_TRAPS[kind]} must be tile 3 with a mark in "
                     f"the half toward their base")
        report.check(all(tuple(p[:3]) not in SPIKE_COLOURS for p in marked),
                     f"{path}: the mark of hidden spikes {HIDDEN_TRAPS[kind]} uses a shown "
                     f"spike's colour")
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
