# Reading the text pixel art of art/ and writing and reading 8-bit RGBA PNGs.
"""Shared by the image builders and the asset check.

Palette file: one colour a line, "<char> <r> <g> <b> <a> [words]"; '#' starts
a comment line.

Art files: a header line names a picture, the lines below draw it with
palette characters, one character a pixel:

    tile 1 ground                 8 lines of 8 characters
    tile 4 taken coin = 3         no lines: an exact copy of cell 3
    sprite 5 run right = mirror 2 no lines: cell 2 mirrored left to right
    tile 72 spikes down = flip 71 no lines: cell 71 upside down
    tile 74 spikes right = turn 71
                                  no lines: cell 71 turned a quarter
                                  clockwise (its top goes to the right)
    tile 8 grass tuft over 3      '.' shows cell 3's pixel instead
    block 128 16x2 logo over 16   a picture 16 cells wide and 2 high; its
                                  cell (c, r) is id 128 + r * 16 + c
    icon 16x16 scale 4            the window icon, enlarged 4 times

Blank lines and lines beginning with '#' outside a picture are ignored.
"""

import struct
import zlib

CELL = 8
SHEET_COLUMNS = 16
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Fixed, so that the same pixels always give the same bytes.
ZLIB_LEVEL = 9


class ArtError(Exception):
    pass


def read_palette(path):
    palette = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) < 5 or len(fields[0]) != 1:
                raise ArtError(f"{path}:{number}: expected '<char> r g b a'")
            try:
                rgba = tuple(int(v) for v in fields[1:5])
            except ValueError:
                raise ArtError(f"{path}:{number}: colour values must be numbers") from None
            if any(v < 0 or v > 255 for v in rgba):
                raise ArtError(f"{path}:{number}: colour values run from 0 to 255")
            if fields[0] in palette:
                raise ArtError(f"{path}:{number}: '{fields[0]}' defined twice")
            palette[fields[0]] = rgba
    if "." not in palette:
        raise ArtError(f"{path}: the palette needs '.' (transparent)")
    return palette


def _parse_header(path, number, line):
    """Returns a dict: kind, id, cols, rows, name, copy, transform, over, scale."""
    words = line.split()
    kind = words[0]
    head = {"kind": kind, "id": None, "cols": 1, "rows": 1, "name": "",
            "copy": None, "transform": None, "over": None, "scale": 1}
    rest = words[1:]

    def number_at(i, what):
        try:
            return int(rest[i])
        except (IndexError, ValueError):
            raise ArtError(f"{path}:{number}: expected {what}") from None

    def size_at(i):
        try:
            w, h = rest[i].lower().split("x")
            return int(w), int(h)
        except (IndexError, ValueError):
            raise ArtError(f"{path}:{number}: expected a size like 16x2") from None

    if kind in ("tile", "sprite"):
        head["id"] = number_at(0, "an id")
        rest = rest[1:]
    elif kind == "block":
        head["id"] = number_at(0, "an id")
        head["cols"], head["rows"] = size_at(1)
        rest = rest[2:]
    elif kind == "icon":
        w, h = size_at(0)
        head["cols"], head["rows"] = w, h  # in pixels for an icon
        rest = rest[1:]
    else:
        raise ArtError(f"{path}:{number}: unknown picture kind '{kind}'")

    name = []
    i = 0
    while i < len(rest):
        word = rest[i]
        if word == "=":
            if i + 1 < len(rest) and rest[i + 1] in ("mirror", "flip", "turn"):
                head["transform"] = rest[i + 1]
                i += 1
            head["copy"] = number_at(i + 1, "the id to copy")
            i += 2
        elif word == "over":
            head["over"] = number_at(i + 1, "the id to draw over")
            i += 2
        elif word == "scale" and kind == "icon":
            head["scale"] = number_at(i + 1, "a whole scale")
            i += 2
        else:
            name.append(word)
            i += 1
    head["name"] = " ".join(name)
    return head


def read_art(path, palette):
    """Returns a list of (header, rows) in file order; rows are lists of
    palette characters' RGBA tuples, or None for '.' where an 'over' applies."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    pictures = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith("#"):
            continue
        head = _parse_header(path, i, line)
        if head["kind"] == "icon":
            width, height = head["cols"], head["rows"]
        else:
            width, height = head["cols"] * CELL, head["rows"] * CELL
        if head["copy"] is not None:
            pictures.append((head, None))
            continue
        if i + height > len(lines):
            raise ArtError(f"{path}:{i}: '{line}' needs {height} lines of pixels")
        rows = []
        for r in range(height):
            text = lines[i + r].rstrip()
            if len(text) != width:
                raise ArtError(f"{path}:{i + r + 1}: expected {width} pixels, found {len(text)}")
            row = []
            for ch in text:
                if ch not in palette:
                    raise ArtError(f"{path}:{i + r + 1}: '{ch}' is not in the palette")
                row.append(None if (ch == "." and head["over"] is not None) else palette[ch])
            rows.append(row)
        i += height
        pictures.append((head, rows))
    return pictures


def transform_cell(cell, how):
    """A copy of an 8 x 8 cell: as it is, mirrored, flipped or turned."""
    if how == "mirror":
        return [list(reversed(row)) for row in cell]
    if how == "flip":
        return [list(row) for row in reversed(cell)]
    if how == "turn":
        # Quarter turn clockwise: the new row y is the old column y, read
        # from the bottom up.
        return [[cell[CELL - 1 - x][y] for x in range(CELL)] for y in range(CELL)]
    return [list(row) for row in cell]


def build_sheet(pictures, cells, kind, path="art"):
    """Lays pictures of one kind into a sheet of `cells` cells (16 to a row).
    Returns a list of cells, each 8 rows of 8 RGBA tuples."""
    clear = (0, 0, 0, 0)
    sheet = [None] * cells
    pending = []
    for head, rows in pictures:
        if head["kind"] == "icon":
            continue
        if (head["kind"] == "sprite") != (kind == "sprite"):
            raise ArtError(f"{path}: a {head['kind']} in the {kind} sheet")
        first = head["id"]
        for r in range(head["rows"]):
            for c in range(head["cols"]):
                cid = first + r * SHEET_COLUMNS + c
                if not 0 <= cid < cells:
                    raise ArtError(f"{path}: {kind} {cid} lies outside the sheet")
                if any(cid == p[0] for p in pending):
                    raise ArtError(f"{path}: {kind} {cid} drawn twice")
                part = None
                if rows is not None:
                    part = [row[c * CELL:(c + 1) * CELL] for row in rows[r * CELL:(r + 1) * CELL]]
                pending.append((cid, head, part))

    # Resolve copies and layers in dependency order; a cycle is an error.
    # A cell is a layer (None where it shows what lies under it) over at
    # most one other cell. A changed copy changes only the layer, so spikes
    # turned to point left still lie over the same, unturned backdrop.
    by_id = {cid: (head, part) for cid, head, part in pending}
    layers = {}

    def layer_of(cid, trail):
        if cid in layers:
            return layers[cid]
        if cid in trail:
            raise ArtError(f"{path}: {kind} {cid} refers back to itself")
        if cid not in by_id:
            raise ArtError(f"{path}: {kind} {cid} is referred to but never drawn")
        head, part = by_id[cid]
        trail = trail | {cid}
        if head["copy"] is not None:
            layer, under = layer_of(head["copy"], trail)
            layer = transform_cell(layer, head["transform"])
        else:
            # every cell of a block lies over the same one cell
            layer, under = [list(r) for r in part], head["over"]
            if under is not None:
                layer_of(under, trail)
        layers[cid] = (layer, under)
        return layers[cid]

    def flatten(cid):
        layer, under = layers[cid]
        if under is None:
            return layer
        below = flatten(under)
        return [[below[y][x] if px is None else px for x, px in enumerate(row)]
                for y, row in enumerate(layer)]

    for cid, _, _ in pending:
        layer_of(cid, frozenset())
    for cid in layers:
        sheet[cid] = flatten(cid)
    return [cell if cell is not None else [[clear] * CELL for _ in range(CELL)] for cell in sheet]


def sheet_pixels(cells):
    """Turns a list of cells into rows of RGBA tuples, 16 cells to a row."""
    sheet_rows = (len(cells) + SHEET_COLUMNS - 1) // SHEET_COLUMNS
    width = SHEET_COLUMNS * CELL
    clear = (0, 0, 0, 0)
    pixels = [[clear] * width for _ in range(sheet_rows * CELL)]
    for cid, cell in enumerate(cells):
        ox, oy = (cid % SHEET_COLUMNS) * CELL, (cid // SHEET_COLUMNS) * CELL
        for y in range(CELL):
            pixels[oy + y][ox:ox + CELL] = cell[y]
    return pixels


def icon_pixels(pictures):
    icons = [(h, rows) for h, rows in pictures if h["kind"] == "icon"]
    if len(icons) != 1:
        raise ArtError("art: expected exactly one icon")
    head, rows = icons[0]
    scale = head["scale"]
    if scale < 1:
        raise ArtError("art: the icon's scale must be 1 or more")
    clear = (0, 0, 0, 0)
    out = []
    for row in rows:
        wide = [clear if px is None else px for px in row for _ in range(scale)]
        out.extend(list(wide) for _ in range(scale))
    return out


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_bytes(pixels):
    """8-bit RGBA PNG (colour type 6), no ancillary chunks, fixed compression."""
    height = len(pixels)
    width = len(pixels[0]) if height else 0
    raw = bytearray()
    for row in pixels:
        if len(row) != width:
            raise ArtError("png: rows of different lengths")
        raw.append(0)  # filter: none; pixel art packs well without one
        for rgba in row:
            raw.extend(rgba)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (PNG_SIGNATURE + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), ZLIB_LEVEL)) + _chunk(b"IEND", b""))


def write_png(path, pixels):
    with open(path, "wb") as f:
        f.write(png_bytes(pixels))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    """Parses a PNG. Returns (info, pixels): info holds width, height,
    bit_depth, colour_type, interlace and the chunk names in order; pixels
    (rows of RGBA tuples) only for 8-bit RGBA, non-interlaced, else None.
    Raises ArtError for anything malformed."""
    if data[:8] != PNG_SIGNATURE:
        raise ArtError("png: bad signature")
    pos = 8
    chunks = []
    idat = bytearray()
    ihdr = None
    while True:
        if pos + 8 > len(data):
            raise ArtError("png: truncated chunk header")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        end = pos + 8 + length + 4
        if end > len(data):
            raise ArtError("png: truncated chunk")
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[end - 4:end])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ArtError(f"png: bad CRC in {kind!r}")
        chunks.append(kind.decode("latin-1"))
        if kind == b"IHDR":
            if length != 13:
                raise ArtError("png: bad IHDR")
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.extend(body)
        pos = end
        if kind == b"IEND":
            break
    if ihdr is None or chunks[0] != "IHDR":
        raise ArtError("png: IHDR must come first")
    width, height, depth, colour, _, _, interlace = ihdr
    info = {"width": width, "height": height, "bit_depth": depth,
            "colour_type": colour, "interlace": interlace, "chunks": chunks}
    if depth != 8 or colour != 6 or interlace != 0:
        return info, None
    if width == 0 or height == 0 or width > 4096 or height > 4096:
        raise ArtError("png: unreasonable size")
    stride = width * 4
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error as exc:
        raise ArtError(f"png: bad image data ({exc})") from None
    if len(raw) != height * (stride + 1):
        raise ArtError("png: image data of the wrong length")
    pixels = []
    prev = bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for x in range(stride):
            a = cur[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                cur[x] = (cur[x] + a) & 255
            elif kind == 2:
                cur[x] = (cur[x] + b) & 255
            elif kind == 3:
                cur[x] = (cur[x] + (a + b) // 2) & 255
            elif kind == 4:
                cur[x] = (cur[x] + _paeth(a, b, c)) & 255
            elif kind != 0:
                raise ArtError(f"png: unknown filter {kind}")
        pixels.append([tuple(cur[x:x + 4]) for x in range(0, stride, 4)])
        prev = cur
    return info, pixels
