#!/usr/bin/python3
# The level map builder: assembles assets/map.map from the text grids in
# levels/ (seven levels, the completion room, the menu backdrop) through
# levels/legend.txt. Standard library only; the same sources give the same
# bytes every time.
#
#   build_map.py                  writes <repository>/assets/map.map
#   build_map.py --out FILE       writes FILE instead
#   build_map.py --levels DIR     reads the grids and legend from DIR
import argparse
import os
import sys
import tempfile

MAP_COLS = 240
MAP_ROWS = 136
WINDOW_COLS = 30
WINDOW_ROWS = 17
DEEP_BACKGROUND = 5  # drawn and non-solid: nothing invisible waits under a pit
LOGO_MARK = "@"
LOGO_FIRST_ID = 128
LOGO_COLS = 16
LOGO_ROWS = 2

# Each grid file and the top-left cell of the map window it fills.
WINDOWS = [(f"level{n}.txt", WINDOW_COLS * n, 0) for n in range(7)] + [
    ("complete.txt", 210, 0),
    ("menu.txt", 210, 119),
]


class LevelError(Exception):
    pass


def read_legend(path):
    """The legend as a dict from character to tile id."""
    legend = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith(";"):
                continue
            parts = line.split(None, 2)
            if len(line) < 3 or line[1] != " " or len(parts) < 2:
                raise LevelError(f"{path}:{number}: expected 'CHARACTER ID DESCRIPTION'")
            char = line[0]
            try:
                tile = int(line[2:].split()[0])
            except ValueError:
                raise LevelError(f"{path}:{number}: tile id is not a number") from None
            if not 0 <= tile <= 255:
                raise LevelError(f"{path}:{number}: tile id {tile} is outside 0..255")
            if char == LOGO_MARK:
                raise LevelError(f"{path}:{number}: '{LOGO_MARK}' is kept for the logo")
            if char in legend:
                raise LevelError(f"{path}:{number}: '{char}' is defined twice")
            legend[char] = tile
    return legend


def read_grid(path):
    """The grid's 17 rows of 30 characters. Comment lines (';') and blank
    lines may stand above the grid; blank lines may follow it."""
    with open(path, encoding="utf-8") as f:
        lines = [raw.rstrip("\n") for raw in f]
    rows = []
    first_row_line = None
    for number, line in enumerate(lines, 1):
        if not rows and (not line.strip() or line.startswith(";")):
            continue
        if rows and len(rows) == WINDOW_ROWS:
            if line.strip():
                raise LevelError(f"{path}:{number}: text after the {WINDOW_ROWS} grid rows")
            continue
        if first_row_line is None:
            first_row_line = number
        if len(line) != WINDOW_COLS:
            raise LevelError(
                f"{path}:{number}: a grid row holds {len(line)} characters, not {WINDOW_COLS}")
        rows.append(line)
    if len(rows) != WINDOW_ROWS:
        raise LevelError(f"{path}: the grid has {len(rows)} rows, not {WINDOW_ROWS}")
    return rows, first_row_line


def grid_ids(path, legend):
    """The grid as 17 lists of 30 tile ids."""
    rows, first_line = read_grid(path)
    logo_cells = [(c, r) for r, row in enumerate(rows) for c, ch in enumerate(row)
                  if ch == LOGO_MARK]
    logo_origin = None
    if logo_cells:
        left = min(c for c, _ in logo_cells)
        top = min(r for _, r in logo_cells)
        expected = {(left + c, top + r) for r in range(LOGO_ROWS) for c in range(LOGO_COLS)}
        if set(logo_cells) != expected:
            raise LevelError(
                f"{path}: the '{LOGO_MARK}' cells must form one block of "
                f"{LOGO_COLS} x {LOGO_ROWS}")
        logo_origin = (left, top)
    ids = []
    for r, row in enumerate(rows):
        out = []
        for c, ch in enumerate(row):
            if ch == LOGO_MARK:
                out.append(LOGO_FIRST_ID + (r - logo_origin[1]) * LOGO_COLS + (c - logo_origin[0]))
            elif ch in legend:
                out.append(legend[ch])
            else:
                raise LevelError(
                    f"{path}:{first_line + r}:{c + 1}: '{ch}' is not in the legend")
        ids.append(out)
    return ids


def build(levels_dir):
    """The whole map as bytes."""
    legend = read_legend(os.path.join(levels_dir, "legend.txt"))
    cells = bytearray([DEEP_BACKGROUND]) * (MAP_COLS * MAP_ROWS)
    for name, left, top in WINDOWS:
        ids = grid_ids(os.path.join(levels_dir, name), legend)
        for r, row in enumerate(ids):
            start = (top + r) * MAP_COLS + left
            cells[start:start + WINDOW_COLS] = bytes(row)
    return bytes(cells)


def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".map-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description="Builds the level map from levels/.")
    parser.add_argument("--out", default=os.path.join(root, "assets", "map.map"))
    parser.add_argument("--levels", default=os.path.join(root, "levels"))
    args = parser.parse_args(argv)
    try:
        data = build(args.levels)
    except (LevelError, OSError) as e:
        print(f"build_map: {e}", file=sys.stderr)
        return 1
    write_atomically(args.out, data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
