#!/usr/bin/python3
# Builds the tile sheet, the sprite sheet and the window icon from the text
# pixel art in art/.
"""Usage: build_images.py [OUTPUT_DIR]   (default: assets/ of the repository)

Writes tiles.png (128 x 128), sprites.png (128 x 8) and icon.png (8-bit RGBA).
The same sources always give the same bytes."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixelart  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ART = os.path.join(ROOT, "art")
TILE_CELLS = 256     # 16 x 16 cells: every tile id a map byte can hold
SPRITE_CELLS = 16    # one row: the player's cells 2 to 8


def build(out_dir):
    palette = pixelart.read_palette(os.path.join(ART, "palette.txt"))
    tiles = (pixelart.read_art(os.path.join(ART, "tiles.txt"), palette)
             + pixelart.read_art(os.path.join(ART, "logo.txt"), palette))
    sprites = pixelart.read_art(os.path.join(ART, "sprites.txt"), palette)
    icon = pixelart.read_art(os.path.join(ART, "icon.txt"), palette)

    os.makedirs(out_dir, exist_ok=True)
    pixelart.write_png(os.path.join(out_dir, "tiles.png"),
                       pixelart.sheet_pixels(pixelart.build_sheet(tiles, TILE_CELLS, "tile")))
    pixelart.write_png(os.path.join(out_dir, "sprites.png"),
                       pixelart.sheet_pixels(pixelart.build_sheet(sprites, SPRITE_CELLS, "sprite")))
    pixelart.write_png(os.path.join(out_dir, "icon.png"), pixelart.icon_pixels(icon))


def main(argv):
    if len(argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = argv[1] if len(argv) == 2 else os.path.join(ROOT, "assets")
    try:
        build(out_dir)
    except (pixelart.ArtError, OSError) as exc:
        print(f"build_images: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
