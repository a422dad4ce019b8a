#!/usr/bin/env python3
"""Draws the window's artwork: the three logo bitmaps (131, 132, 133) and the two icons
(128, 129). Plain shapes on a pixel grid, written as 4-bit BMP and 32-bit ICO files, so the
outputs are small and the build needs no image tools. Run it again after changing a shape:
    python3 make_art.py   (writes next to itself)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0x7F, 0x7F, 0x7F)
LIGHT_GREY = (0xD8, 0xD8, 0xD8)


def blend(c, t):
    """c mixed with white, t = 0 (c) .. 1 (white)."""
    return tuple(int(round(v + (255 - v) * t)) for v in c)


class Canvas:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, v):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = v

    def rect(self, x0, y0, x1, y1, v):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, v)

    def round_rect(self, x0, y0, x1, y1, r, v):
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + r - x - 0.5, 0, x + 0.5 - (x1 - r))
                dy = max(y0 + r - y - 0.5, 0, y + 0.5 - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    self.put(x, y, v)

    def circle(self, cx, cy, r, v):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, v)

    def triangle_up(self, cx, top, half, height, v):
        """An isosceles triangle pointing up: apex at (cx, top), base `2*half` wide."""
        for i in range(height):
            span = half * (i + 1) / height
            for x in range(int(round(cx - span)), int(round(cx + span))):
                self.put(x, top + i, v)


def draw_mark(c, ox, oy, s, body, screen, stand):
    """The project's mark: a monitor with an upward arrow on its screen and a hub's three
    ports under its stand. `s` scales a 32-unit design."""
    def u(n):
        return int(round(n * s))
    c.round_rect(ox + u(1), oy + u(2), ox + u(31), oy + u(22), max(1, u(2)), body)
    c.rect(ox + u(3), oy + u(4), ox + u(29), oy + u(20), screen)
    c.triangle_up(ox + u(16), oy + u(5), u(6), u(7), body)
    c.rect(ox + u(14), oy + u(12), ox + u(18), oy + u(18), body)
    c.rect(ox + u(14), oy + u(22), ox + u(18), oy + u(25), stand)
    c.rect(ox + u(6), oy + u(25), ox + u(26), oy + u(27), stand)
    for px in (8, 15, 22):
        c.rect(ox + u(px), oy + u(28), ox + u(px + 2), oy + u(31), stand)


def write_bmp4(path, canvas, palette):
    assert len(palette) <= 16
    pal = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    row_bytes = ((canvas.w * 4 + 31) // 32) * 4
    rows = []
    for y in range(canvas.h - 1, -1, -1):  # bottom-up
        row = bytearray(row_bytes)
        for x in range(canvas.w):
            v = canvas.px[y][x]
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 4, 0, len(pixels), 3780, 3780, 16, 0)
    palbytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)
    offset = 14 + len(header) + len(palbytes)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset))
        f.write(header + palbytes + pixels)


def icon_image(size, colours):
    """32-bit BMP image of an icon entry: index 0 is transparent."""
    c = Canvas(size, size)
    draw_mark(c, 0, 0, size / 32.0, 1, 2, 3)
    xor = bytearray()
    mask = bytearray()
    mask_row = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            v = c.px[y][x]
            if v == 0:
                xor += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = colours[v]
                xor += struct.pack("<BBBB", b, g, r, 255)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def write_ico(path, colours, sizes=(32, 16)):
    images = [icon_image(s, colours) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def logo(path, colour):
    # About 102 x 71 dialog units of the picture control at the dialog font's 96-dpi units.
    c = Canvas(150, 110, fill=0)
    draw_mark(c, 27, 4, 3.0, 1, 2, 3)
    write_bmp4(path, c, [WHITE, colour, blend(colour, 0.8), GREY])


if __name__ == "__main__":
    logo(os.path.join(HERE, "logo131.bmp"), (0x1E, 0x7F, 0x5C))   # green
    logo(os.path.join(HERE, "logo132.bmp"), (0x51, 0x95, 0xC6))   # light blue (title 0xC69551)
    logo(os.path.join(HERE, "logo133.bmp"), (0x19, 0x4D, 0x98))   # dark blue (title 0x984D19)
    dark = {1: (0x19, 0x4D, 0x98), 2: WHITE, 3: GREY}
    light = {1: (0x51, 0x95, 0xC6), 2: WHITE, 3: LIGHT_GREY}
    write_ico(os.path.join(HERE, "updeck.ico"), dark)      # icon 128
    write_ico(os.path.join(HERE, "about.ico"), light)      # icon 129
