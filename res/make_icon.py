#!/usr/bin/env python3
"""Draws tapewren.ico: a cassette, 32x32 and 16x16 in 16 colours, 48x48 and
256x256 in 32-bit colour (the 256 one PNG-compressed, as Windows expects)."""
import struct
import sys
import zlib

# The standard 16-colour palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, LIGHT_GREY, WHITE, RED, YELLOW = 0, 8, 7, 15, 9, 11
CLEAR = None


def cassette(size):
    """Rows of palette indices, top row first; CLEAR is transparent."""
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    def disc(cx, cy, r, colour):
        for y in range(size):
            for x in range(size):
                if ((x + 0.5) / s - cx) ** 2 + ((y + 0.5) / s - cy) ** 2 <= r * r:
                    px[y][x] = colour

    rect(1, 5, 31, 27, BLACK)          # outline
    rect(2, 6, 30, 26, DARK_GREY)      # shell
    rect(4, 7, 28, 11, RED)            # label stripe
    rect(4, 11, 28, 20, YELLOW)        # label
    rect(9, 13, 23, 18, BLACK)         # window
    disc(11.5, 15.5, 2.2, WHITE)       # reels
    disc(20.5, 15.5, 2.2, WHITE)
    disc(11.5, 15.5, 0.9, BLACK)
    disc(20.5, 15.5, 0.9, BLACK)
    rect(8, 21, 24, 26, LIGHT_GREY)    # head opening
    rect(10, 23, 12, 25, BLACK)
    rect(20, 23, 22, 25, BLACK)
    return px


def image(size):
    """One icon image: BITMAPINFOHEADER, palette, 4-bit colours, 1-bit mask."""
    px = cassette(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colours = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom row first
        line = bytearray()
        for x in range(0, size, 2):
            hi, lo = (row[x] or 0), (row[x + 1] or 0)
            line.append(hi << 4 | lo)
        colours += line + bytes(-len(line) % 4)
        bits = bytearray()
        for x in range(0, size, 8):
            byte = 0
            for i in range(8):
                if row[x + i] is CLEAR:
                    byte |= 0x80 >> i
            bits.append(byte)
        mask += bits + bytes(-len(bits) % 4)
    return header + palette + bytes(colours) + bytes(mask)


def rgba(size):
    """Rows of (r, g, b, a), top row first, from the same drawing."""
    return [[(0, 0, 0, 0) if c is CLEAR else PALETTE[c] + (255,) for c in row] for row in cassette(size)]


def image32(size):
    """One 32-bit icon image: BITMAPINFOHEADER, BGRA colours, 1-bit mask."""
    px = rgba(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom row first
        for r, g, b, a in row:
            colours += bytes((b, g, r, a))
        bits = bytearray()
        for x in range(0, size, 8):
            byte = 0
            for i in range(8):
                if row[x + i][3] == 0:
                    byte |= 0x80 >> i
            bits.append(byte)
        mask += bits + bytes(-len(bits) % 4)
    return header + bytes(colours) + bytes(mask)


def png(size):
    """The image as a PNG file: 8-bit RGBA, no filter."""
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rgba(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file():
    # (size, colour count, bit count, image)
    images = [(32, 16, 4, image(32)), (16, 16, 4, image(16)), (48, 0, 32, image32(48)), (256, 0, 32, png(256))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, colours, bit_count, data in images:
        out += struct.pack("<BBBBHHII", n % 256, n % 256, colours, 0, 1, bit_count, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, _, data in images)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "tapewren.ico"
    with open(path, "wb") as f:
        f.write(icon_file())
