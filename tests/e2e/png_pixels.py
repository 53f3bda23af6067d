# The pixels of a PNG as a browser writes it (8-bit RGB or RGBA): rows of
# (r, g, b), for the checks of pictures and pages drawn in a browser.
import struct
import zlib


def pixels(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    at, idat, width, height, kind = 8, b'', 0, 0, 0
    while at < len(data):
        length, tag = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b'IHDR':
            width, height, depth, kind = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and kind in (2, 6), (depth, kind)
        elif tag == b'IDAT':
            idat += body
        at += 12 + length
    raw, size = zlib.decompress(idat), 3 if kind == 2 else 4
    stride, rows, prev = width * size, [], bytearray(width * size)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b, c = prev[i], prev[i - size] if i >= size else 0
            p = a + b - c
            pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][f]
            line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        prev = line
    return rows
