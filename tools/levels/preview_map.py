#!/usr/bin/python3
# Level previews for designers: draws map windows as PNG pictures with the
# tile sheet (assets/tiles.png) or, without one, with flat colours per kind
# of tile; can overlay the route of a level checker trace. Standard library
# only.
#
#   preview_map.py OUT_DIR [--map FILE] [--tiles FILE] [--trace FILE] [--scale N]
#                  [--show-hidden]
#
# --show-hidden outlines the hidden spikes, which the tile sheet draws as
# plain background.
# Writes OUT_DIR/level0.png .. level6.png, complete.png and menu.png.
import argparse
import os
import struct
import sys
import zlib

MAP_COLS = 240
WINDOW_COLS = 30
WINDOW_ROWS = 17
CELL = 8
WINDOWS = [(f"level{n}", WINDOW_COLS * n, 0) for n in range(7)] + [
    ("complete", 210, 0),
    ("menu", 210, 119),
]

# Flat colours when there is no tile sheet.
FLAT = {0: (255, 0, 255), 1: (62, 150, 98), 2: (96, 82, 86), 3: (34, 26, 52),
        4: (34, 26, 52), 5: (20, 12, 28), 56: (132, 224, 236), 57: (132, 224, 236),
        59: (250, 196, 64), 60: (250, 196, 64)}
for _id in range(65, 69):
    FLAT[_id] = (120, 40, 60)  # hidden spikes: marked for the designer
for _id in range(71, 75):
    FLAT[_id] = (230, 230, 230)
for _id in range(16, 24):
    FLAT[_id] = (24, 18, 40)


def read_png_rgba(path):
    """Width, height and rows of RGBA tuples of an 8-bit, non-interlaced PNG
    (colour types 2, 6 and 3 with a palette)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    idat = b""
    palette = []
    alpha = b""
    width = height = depth = ctype = interlace = None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if width is None or depth != 8 or interlace != 0 or ctype not in (2, 3, 6):
        raise ValueError("unsupported PNG layout")
    channels = {2: 3, 3: 1, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    prev = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if ctype == 6:
            rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        elif ctype == 2:
            rows.append([tuple(line[i:i + 3]) + (255,) for i in range(0, stride, 3)])
        else:
            rows.append([palette[v] + ((alpha[v],) if v < len(alpha) else (255,)) for v in line])
    return width, height, rows


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in pixels[y] for v in px) for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def tile_pixels(sheet, tile):
    """The 8 x 8 RGB picture of a tile over the background's black."""
    if sheet is None:
        colour = FLAT.get(tile, (70, 58, 104))
        return [[colour] * CELL for _ in range(CELL)]
    _, _, rows = sheet
    tx, ty = (tile % 16) * CELL, (tile // 16) * CELL
    out = []
    for y in range(CELL):
        line = []
        for x in range(CELL):
            r, g, b, a = rows[ty + y][tx + x]
            line.append((r * a // 255, g * a // 255, b * a // 255))
        out.append(line)
    return out


def outline(pixels, x0, y0, size, colour):
    for i in range(size):
        for x, y in ((x0 + i, y0), (x0 + i, y0 + size - 1), (x0, y0 + i), (x0 + size - 1, y0 + i)):
            pixels[y][x] = colour


def render(cells, left, top, sheet, scale, route, show_hidden):
    width, height = WINDOW_COLS * CELL * scale, WINDOW_ROWS * CELL * scale
    pixels = [[(0, 0, 0)] * width for _ in range(height)]
    cache = {}
    for r in range(WINDOW_ROWS):
        for c in range(WINDOW_COLS):
            tile = cells[(top + r) * MAP_COLS + left + c]
            if tile not in cache:
                cache[tile] = tile_pixels(sheet, tile)
            pic = cache[tile]
            for y in range(CELL * scale):
                row = pixels[r * CELL * scale + y]
                src = pic[y // scale]
                for x in range(CELL * scale):
                    row[c * CELL * scale + x] = src[x // scale]
    if show_hidden:
        for r in range(WINDOW_ROWS):
            for c in range(WINDOW_COLS):
                if 65 <= cells[(top + r) * MAP_COLS + left + c] <= 68:
                    outline(pixels, c * CELL * scale, r * CELL * scale, CELL * scale, (255, 0, 255))
    # The route: the player's box centre after each frame.
    for x, y in route:
        cx, cy = int((x + 4) * scale), int((y + 4) * scale)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if 0 <= cx + dx < width and 0 <= cy + dy < height:
                    pixels[cy + dy][cx + dx] = (255, 40, 40)
    return width, height, pixels


def read_trace(path):
    routes = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4:
                routes.setdefault(int(parts[0]), []).append((float(parts[2]), float(parts[3])))
    return routes


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description="Draws the map's windows as PNG previews.")
    parser.add_argument("out_dir")
    parser.add_argument("--map", default=os.path.join(root, "assets", "map.map"))
    parser.add_argument("--tiles", default=os.path.join(root, "assets", "tiles.png"))
    parser.add_argument("--trace")
    parser.add_argument("--scale", type=int, default=2)
    parser.add_argument("--show-hidden", action="store_true")
    args = parser.parse_args(argv)
    with open(args.map, "rb") as f:
        cells = f.read()
    if len(cells) < MAP_COLS * 136:
        print("preview_map: the map is too short", file=sys.stderr)
        return 1
    sheet = None
    if os.path.exists(args.tiles):
        try:
            sheet = read_png_rgba(args.tiles)
            if sheet[0] < 128 or sheet[1] < 128:
                sheet = None
        except (ValueError, zlib.error) as e:
            print(f"preview_map: {args.tiles}: {e}; using flat colours", file=sys.stderr)
    routes = read_trace(args.trace) if args.trace else {}
    os.makedirs(args.out_dir, exist_ok=True)
    for index, (name, left, top) in enumerate(WINDOWS):
        route = routes.get(index, []) if index < 7 else []
        w, h, pixels = render(cells, left, top, sheet, args.scale, route, args.show_hidden)
        write_png(os.path.join(args.out_dir, name + ".png"), w, h, pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
