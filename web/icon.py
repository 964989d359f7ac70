#!/usr/bin/python3
"""Scales the game's pixel-art icon (8-bit RGBA or RGB PNG) by a whole
factor, nearest-neighbour, for the web app manifest: every pixel of the art
stays a sharp block. Only the standard library, as the web build runs it.

usage: icon.py ICON.png SIZE OUT.png   (SIZE a whole multiple of the icon's)
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {2: 3, 6: 4}  # colour type -> samples per pixel


def chunks(data):
    pos = len(SIGNATURE)
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if pos + 12 + size > len(data):
            raise ValueError("a chunk runs past the end of the file")
        yield kind, data[pos + 8:pos + 8 + size]
        pos += 12 + size


def unfilter(raw, width, height, channels):
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError("the image data has %d bytes, not %d" % (len(raw), height * (stride + 1)))
    rows, prev = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise ValueError("unknown row filter %d" % kind)
        rows.append(bytes(row))
        prev = row
    return rows


def read_rgba(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError("%s is not a PNG file" % path)
    header, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if not header:
        raise ValueError("%s has no header" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing" % path)
    channels = CHANNELS[colour]
    rows = unfilter(zlib.decompress(idat), width, height, channels)
    if channels == 3:
        rows = [b"".join(r[i:i + 3] + b"\xff" for i in range(0, len(r), 3)) for r in rows]
    return width, height, rows


def write_rgba(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    width, height, rows = read_rgba(sys.argv[1])
    size = int(sys.argv[2])
    if width != height or size % width:
        raise SystemExit("%s is %dx%d: not a square that %d is a whole multiple of" %
                         (sys.argv[1], width, height, size))
    k = size // width
    out = []
    for r in rows:
        wide = b"".join(r[i:i + 4] * k for i in range(0, len(r), 4))
        out += [wide] * k
    write_rgba(sys.argv[3], size, size, out)


if __name__ == "__main__":
    main()
