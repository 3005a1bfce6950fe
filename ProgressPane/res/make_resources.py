#!/usr/bin/env python3
"""Writes the progress pane's pictures: the dialog's six animation clips (silent AVI files of RLE8
frames) and the control's toolbox bitmap.

Each clip shows a fixed blue folder at the left and a sheet that travels to the right across a
background of the key colour (palette entry 0, the first pixel of every frame, which the transparent
animation control replaces by the dialog's colour). Run it from this folder after changing it.
"""
import struct

# (resource, frames, width, height, microseconds per frame, sheet colour)
CLIPS = [
    (206, 17, 260, 40, 100000, (200, 40, 40)),
    (207, 34, 272, 60, 100000, (40, 160, 60)),
    (208, 23, 272, 60, 83333, (220, 140, 20)),
    (209, 24, 304, 60, 100000, (130, 40, 180)),
    (210, 24, 304, 60, 100000, (20, 150, 160)),
    (211, 18, 260, 40, 100000, (90, 90, 90)),
]
KEY, FOLDER, SHEET, EDGE = 0, 1, 2, 3


def chunk(fourcc, body):
    return fourcc + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')


def riff_list(kind, body):
    return chunk(b'LIST', kind + body)


def frame_pixels(index, frames, width, height):
    rows = [[KEY] * width for _ in range(height)]
    def box(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                rows[y][x] = colour
    box(4, height // 4, 28, height - 4, FOLDER)  # the same place in every frame
    travel = width - 60
    x = 36 + (travel * index) // max(1, frames - 1)
    y = height // 2 - 8 + (4 if index % 2 else 0)
    box(x, y, x + 16, y + 14, EDGE)
    box(x + 1, y + 1, x + 15, y + 13, SHEET)
    return rows  # top row first


def rle8(rows):
    out = bytearray()
    for row in reversed(rows):  # bottom row first
        x = 0
        while x < len(row):
            n = 1
            while x + n < len(row) and row[x + n] == row[x] and n < 255:
                n += 1
            out += bytes([n, row[x]])
            x += n
        out += b'\0\0'
    out[-2:] = b'\0\1'  # the last end of line becomes the end of the frame
    return bytes(out)


def clip(frames, width, height, microseconds, sheet):
    palette = [(0, 0, 0)] * 256
    palette[KEY] = (255, 0, 255)
    palette[FOLDER] = (32, 96, 192)
    palette[SHEET] = sheet
    palette[EDGE] = (16, 16, 16)
    encoded = [rle8(frame_pixels(i, frames, width, height)) for i in range(frames)]
    biggest = max(len(e) for e in encoded)
    avih = struct.pack('<IIIIIIIIII16x', microseconds, 0, 0, 0x10, frames, 0, 1, biggest, width, height)
    strh = struct.pack('<4s4sIHHIIIIIIII4h', b'vids', b'RLE ', 0, 0, 0, 0, microseconds, 1000000, 0, frames,
                       biggest, 0xFFFFFFFF, 0, 0, 0, width, height)
    bih = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 1, 0, 0, 0, 256, 0)
    bih += b''.join(struct.pack('<BBBx', b, g, r) for (r, g, b) in palette)
    hdrl = riff_list(b'hdrl', chunk(b'avih', avih) + riff_list(b'strl', chunk(b'strh', strh) + chunk(b'strf', bih)))
    movi = riff_list(b'movi', b''.join(chunk(b'00dc', e) for e in encoded))
    offset, index = 4, b''
    for e in encoded:
        index += struct.pack('<4sIII', b'00dc', 0x10, offset, len(e))
        offset += 8 + len(e) + (len(e) & 1)
    body = b'AVI ' + hdrl + movi + chunk(b'idx1', index)
    return b'RIFF' + struct.pack('<I', len(body)) + body


for resource, frames, width, height, microseconds, sheet in CLIPS:
    with open('Clip%d.avi' % resource, 'wb') as f:
        f.write(clip(frames, width, height, microseconds, sheet))


def toolbox_bitmap(path):
    """16 x 15, 24-bit: a grey frame holding a blue bar over its left half."""
    width, height = 16, 15
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):  # bottom row first
        row = bytearray()
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                rgb = (128, 128, 128)
            elif 5 <= y <= 9 and x < 9:
                rgb = (32, 96, 192)
            else:
                rgb = (255, 255, 255)
            row += bytes((rgb[2], rgb[1], rgb[0]))
        rows.append(bytes(row) + b'\0' * (stride - len(row)))
    bits = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    with open(path, 'wb') as f:
        f.write(header + info + bits)


toolbox_bitmap('ProgressPane.bmp')
