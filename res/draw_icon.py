#!/usr/bin/env python3
"""Draws the program's icon, tamsolvine.ico: a 16x16 and a 32x32 image of
three rising bars on a dark blue tile. Run it again after changing the
drawing; the .ico it writes is what the build uses."""
import struct
import sys

TILE = (0x2B, 0x3A, 0x8C)     # RGB
EDGE = (0x18, 0x22, 0x55)
BARS = [(0x4C, 0xC2, 0x5A), (0xF2, 0xC1, 0x3A), (0xE8, 0x5A, 0x3C)]


def pixel(size, x, y):
    """RGBA of pixel (x, y), y counted from the top."""
    if x in (0, size - 1) or y in (0, size - 1):
        corner = (x in (0, size - 1)) and (y in (0, size - 1))
        return (0, 0, 0, 0) if corner else EDGE + (255,)
    unit = size / 16.0
    bar_width = 3 * unit
    for i, colour in enumerate(BARS):
        left = (2 + 4.5 * i) * unit
        top = (10 - 3.5 * i) * unit
        if left <= x < left + bar_width and top <= y < size - 2 * unit:
            return colour + (255,)
    return TILE + (255,)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):  # bottom-up
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            rows.append(struct.pack("BBBB", b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = b""
    for y in reversed(range(size)):
        row = bytearray(mask_row)
        for x in range(size):
            if pixel(size, x, y)[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return header + b"".join(rows) + mask


def main(path):
    sizes = [16, 32]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tamsolvine.ico")
