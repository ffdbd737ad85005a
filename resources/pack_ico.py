#!/usr/bin/env python3
"""Packs square RGBA images (raw, 8 bits per channel) into an .ico file.

Usage: pack_ico.py OUT.ico SIZE:FILE.rgba ...

Every image up to 48 pixels goes in twice, as an 8-bit palette image and as a
32-bit image with alpha; larger ones only in 32-bit colour. All entries are
stored as device-independent bitmaps (not PNG), which every Windows version
and every icon reader understands: the colour rows bottom-up, followed by the
1-bit transparency mask that 8-bit images need and 32-bit images carry for
readers that ignore alpha.
"""
import struct
import sys

PALETTE_LIMIT = 48


def palette():
    """A fixed 256-colour palette: a 6x6x6 colour cube and 40 greys."""
    levels = [0, 51, 102, 153, 204, 255]
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(round(i * 255 / 41),) * 3 for i in range(1, 41)]
    return colours


def nearest(colours, rgb):
    return min(range(len(colours)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(colours[i], rgb)))


def and_mask(size, pixels):
    stride = (size + 31) // 32 * 4
    rows = []
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if pixels[(y * size + x) * 4 + 3] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    return b"".join(rows)


def bitmap(size, pixels, bits):
    colours = palette()
    if bits == 8:
        stride = (size + 3) // 4 * 4
        cache = {}
        rows = []
        for y in reversed(range(size)):
            row = bytearray(stride)
            for x in range(size):
                r, g, b, a = pixels[(y * size + x) * 4:(y * size + x) * 4 + 4]
                if a < 128:
                    continue  # index 0 (black) under a transparent mask bit
                key = (r, g, b)
                if key not in cache:
                    cache[key] = nearest(colours, key)
                row[x] = cache[key]
            rows.append(bytes(row))
        colour_table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
        body = colour_table + b"".join(rows) + and_mask(size, pixels)
        used = 256
    else:
        rows = []
        for y in reversed(range(size)):
            row = bytearray()
            for x in range(size):
                r, g, b, a = pixels[(y * size + x) * 4:(y * size + x) * 4 + 4]
                row += bytes((b, g, r, a))
            rows.append(bytes(row))
        body = b"".join(rows) + and_mask(size, pixels)
        used = 0
    # The height counts the colour rows and the mask rows together.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(body) - (len(colour_table) if bits == 8 else 0), 0, 0, used, 0)
    return header + body


def main(argv):
    out, arguments = argv[1], argv[2:]
    entries = []
    images = []
    for argument in arguments:
        size_text, path = argument.split(":", 1)
        size = int(size_text)
        with open(path, "rb") as f:
            pixels = f.read()
        if len(pixels) != size * size * 4:
            sys.exit(f"{path}: expected {size}x{size} RGBA")
        images.append((size, pixels))
    for bits in (8, 32):
        for size, pixels in images:
            if bits == 8 and size > PALETTE_LIMIT:
                continue
            entries.append((size, bits, bitmap(size, pixels, bits)))

    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    data = b""
    for size, bits, blob in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits,
                                 len(blob), offset + len(data))
        data += blob
    with open(out, "wb") as f:
        f.write(directory + data)


if __name__ == "__main__":
    main(sys.argv)
