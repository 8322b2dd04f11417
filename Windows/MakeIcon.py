#!/usr/bin/env python3
"""Draws Fernwise's application icon: a pedal-blue tile with a white arrow
pointing down into a footswitch, firmware going into the pedal. Writes one
icon file with eight images (16 to 256 pixels), 32-bit with alpha.

Usage: MakeIcon.py OUTPUT.ico

Drawn from code, like the driver's banner, so the repository keeps no picture
file; the same input always gives the same bytes.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "KsAsioDriver", "panel"))
from MakeBanner import Canvas, clamp  # noqa: E402  (the banner's drawing code)

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
TILE = (28.0, 92.0, 120.0)
TILE_LIGHT = (36.0, 112.0, 144.0)
WHITE = (245.0, 245.0, 245.0)
SWITCH = (205.0, 207.0, 212.0)
SWITCH_RIM = (150.0, 152.0, 158.0)


def arrow(s):
    """A down arrow: a shaft and a head, in icon units scaled by s."""
    shaft = (0.42 * s, 0.14 * s, 0.58 * s, 0.44 * s)
    head = ((0.26 * s, 0.40 * s), (0.74 * s, 0.40 * s), (0.50 * s, 0.64 * s))

    def inside(x, y):
        if shaft[0] <= x <= shaft[2] and shaft[1] <= y <= shaft[3]:
            return True
        (ax, ay), (bx, by), (cx, cy) = head
        if y < ay or y > cy:
            return False
        half = (bx - ax) / 2.0 * (cy - y) / (cy - ay)
        return abs(x - cx) <= half
    return inside


def draw(size):
    """The picture at one size: (colour canvas, coverage canvas)."""
    colour = Canvas(size, size)
    cover = Canvas(size, size)
    s = float(size)
    cover.rounded_rect(0.04 * s, 0.04 * s, 0.96 * s, 0.96 * s, 0.18 * s, (255.0, 255.0, 255.0))
    colour.rounded_rect(0.04 * s, 0.04 * s, 0.96 * s, 0.96 * s, 0.18 * s, TILE)
    colour.rounded_rect(0.10 * s, 0.10 * s, 0.90 * s, 0.46 * s, 0.10 * s, TILE_LIGHT)
    colour.circle(0.50 * s, 0.76 * s, 0.16 * s, SWITCH_RIM)
    colour.circle(0.50 * s, 0.76 * s, 0.11 * s, SWITCH)
    colour.shape(0, 0, s, 0.7 * s, arrow(s), WHITE)
    return colour, cover


def image_bytes(size):
    """One icon image: a bottom-up 32-bit DIB and its (unused, empty) AND mask."""
    colour, cover = draw(size)
    mask_row = ((size + 31) // 32) * 4
    data = bytearray(struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                                 size * size * 4 + mask_row * size, 0, 0, 0, 0))
    for y in range(size - 1, -1, -1):
        for (r, g, b), (a, _, _) in zip(colour.pixels[y], cover.pixels[y]):
            data += bytes((clamp(b), clamp(g), clamp(r), clamp(a)))
    data += bytes(mask_row * size)
    return bytes(data)


def icon_bytes():
    images = [image_bytes(size) for size in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = bytearray()
    for size, image in zip(SIZES, images):
        side = size if size < 256 else 0   # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + bytes(directory) + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[1], "wb") as output:
        output.write(icon_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
