#!/usr/bin/env python3
"""Draws the control panel's banner: the Quillon emblem, the Siskin pedal and
its name on brushed metal, as the uncompressed 24-bit bitmap the dialog shows
across its top (400 by 83 pixels, 2834 pixels per metre).

Usage: MakeBanner.py OUTPUT.bmp

The picture is drawn from code so the repository holds no binary file, and the
same input always gives the same bytes.
"""

import math
import struct
import sys

WIDTH = 400
HEIGHT = 83
PIXELS_PER_METRE = 2834

# 5 by 7 letters for the few words on the banner, one string per row.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0)] * width for _ in range(height)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.width and 0 <= y < self.height and alpha > 0.0:
            old = self.pixels[y][x]
            self.pixels[y][x] = tuple(o + (c - o) * min(alpha, 1.0) for o, c in zip(old, colour))

    def shape(self, left, top, right, bottom, inside, colour, samples=4):
        """Fills what `inside(x, y)` holds, edges smoothed by supersampling."""
        step = 1.0 / samples
        for y in range(max(0, int(top)), min(self.height, int(math.ceil(bottom)) + 1)):
            for x in range(max(0, int(left)), min(self.width, int(math.ceil(right)) + 1)):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                self.blend(x, y, colour, hits / (samples * samples))

    def circle(self, cx, cy, radius, colour):
        self.shape(cx - radius, cy - radius, cx + radius, cy + radius,
                   lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, colour)

    def rounded_rect(self, left, top, right, bottom, radius, colour):
        def inside(x, y):
            if not (left <= x <= right and top <= y <= bottom):
                return False
            nx = min(max(x, left + radius), right - radius)
            ny = min(max(y, top + radius), bottom - radius)
            return (x - nx) ** 2 + (y - ny) ** 2 <= radius * radius

        self.shape(left, top, right, bottom, inside, colour)

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            crossings = False
            j = len(points) - 1
            for i in range(len(points)):
                (xi, yi), (xj, yj) = points[i], points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    crossings = not crossings
                j = i
            return crossings

        self.shape(min(xs), min(ys), max(xs), max(ys), inside, colour)

    def text(self, left, top, words, scale, colour, spacing=1):
        x = left
        for letter in words:
            rows = GLYPHS[letter]
            for row, bits in enumerate(rows):
                for column, bit in enumerate(bits):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                self.blend(x + column * scale + dx, top + row * scale + dy, colour, 1.0)
            x += (5 + spacing) * scale
        return x


def brushed_metal(canvas):
    """Light steel with fine horizontal grain and a soft highlight band."""
    seed = 12345

    def random():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed / 0x7FFFFFFF

    row_grain = [random() - 0.5 for _ in range(canvas.height)]
    for y in range(canvas.height):
        band = math.exp(-((y - 24.0) / 22.0) ** 2) * 28.0
        shade = 150.0 + band - y * 0.25 + row_grain[y] * 10.0
        streak = 0.0
        for x in range(canvas.width):
            streak = streak * 0.92 + (random() - 0.5) * 2.2
            value = shade + streak * 4.0
            canvas.pixels[y][x] = (value, value + 2.0, value + 6.0)
    # A darker rule along the bottom edge, where the banner meets the dialog.
    for x in range(canvas.width):
        canvas.blend(x, canvas.height - 1, (70.0, 72.0, 78.0), 0.8)
        canvas.blend(x, canvas.height - 2, (110.0, 112.0, 118.0), 0.5)


def emblem(canvas):
    """The maker's emblem: a dark disc with a quill across it, and its name."""
    cx, cy = 40.0, 41.0
    canvas.circle(cx, cy, 27.0, (40.0, 44.0, 52.0))
    canvas.circle(cx, cy, 24.5, (196.0, 160.0, 72.0))
    canvas.circle(cx, cy, 22.5, (34.0, 38.0, 46.0))
    # The quill: a long leaf shape from lower left to upper right, with its nib.
    vane = [(22.0, 58.0), (30.0, 44.0), (44.0, 28.0), (58.0, 20.0), (52.0, 34.0), (38.0, 48.0), (25.0, 58.5)]
    canvas.polygon(vane, (226.0, 222.0, 210.0))
    canvas.polygon([(22.0, 58.0), (25.0, 58.5), (20.0, 63.0)], (196.0, 160.0, 72.0))
    canvas.text(76, 34, "QUILLON", 2, (38.0, 42.0, 50.0))


def pedal(canvas):
    """The Siskin pedal seen from above: enclosure, three knobs, LED, footswitch."""
    left, top, right, bottom = 322.0, 6.0, 388.0, 78.0
    middle = (left + right) / 2.0
    canvas.rounded_rect(left + 2, top + 3, right + 2, bottom + 2, 7.0, (60.0, 60.0, 66.0))  # shadow
    canvas.rounded_rect(left, top, right, bottom, 7.0, (28.0, 92.0, 120.0))
    canvas.rounded_rect(left + 3, top + 3, right - 3, top + 30, 4.0, (36.0, 112.0, 144.0))
    for knob_x in (middle - 20.0, middle, middle + 20.0):
        canvas.circle(knob_x, 20.0, 6.5, (20.0, 20.0, 24.0))
        canvas.circle(knob_x, 20.0, 4.5, (58.0, 58.0, 64.0))
        canvas.polygon([(knob_x - 0.8, 14.5), (knob_x + 0.8, 14.5), (knob_x + 0.8, 19.0), (knob_x - 0.8, 19.0)],
                       (235.0, 235.0, 235.0))
    canvas.circle(middle, 42.0, 2.6, (255.0, 60.0, 40.0))
    canvas.circle(middle, 61.0, 9.0, (150.0, 152.0, 158.0))
    canvas.circle(middle, 61.0, 6.5, (205.0, 207.0, 212.0))


def model_name(canvas):
    canvas.text(172 + 1, 20 + 1, "SISKIN", 4, (235.0, 237.0, 240.0))  # engraved edge
    canvas.text(172, 20, "SISKIN", 4, (30.0, 34.0, 42.0))
    canvas.text(174, 56, "USB AUDIO", 1, (60.0, 64.0, 72.0))
    canvas.text(234, 56, "ASIO", 1, (28.0, 92.0, 120.0))


def bitmap_bytes(canvas):
    row_size = (canvas.width * 3 + 3) & ~3
    image_size = row_size * canvas.height
    data = bytearray()
    data += struct.pack("<2sIHHI", b"BM", 14 + 40 + image_size, 0, 0, 14 + 40)
    data += struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, image_size,
                        PIXELS_PER_METRE, PIXELS_PER_METRE, 0, 0)
    for y in range(canvas.height - 1, -1, -1):  # bottom row first
        row = bytearray()
        for r, g, b in canvas.pixels[y]:
            row += bytes((clamp(b), clamp(g), clamp(r)))
        row += bytes(row_size - len(row))
        data += row
    return bytes(data)


def clamp(value):
    return max(0, min(255, int(round(value))))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    canvas = Canvas(WIDTH, HEIGHT)
    brushed_metal(canvas)
    emblem(canvas)
    model_name(canvas)
    pedal(canvas)
    with open(sys.argv[1], "wb") as output:
        output.write(bitmap_bytes(canvas))
    return 0


if __name__ == "__main__":
    sys.exit(main())
