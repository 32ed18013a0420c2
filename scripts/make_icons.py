#!/usr/bin/env python3
"""Draws the program's two icons and writes them as .ico files.

A folder with a padlock in front of it, drawn from signed distance fields so
both sizes come from one description. Output is deterministic, so the icons in
resources/ can always be regenerated from this file:

    window.ico   48 x 48, 24-bit colour with a 1-bit mask (the window's icon)
    default.ico  256 x 256, 32-bit RGBA stored as PNG (the program file's icon)

Standard library only. Usage: make_icons.py [output-dir]  (default: resources/)
"""

import math
import os
import struct
import sys
import zlib

# Colours (r, g, b).
FOLDER_EDGE = (0xA8, 0x6A, 0x0C)
FOLDER_BACK = (0xE0, 0x9C, 0x22)
PAPER = (0xF7, 0xF4, 0xEC)
FOLDER_FRONT_TOP = (0xFC, 0xD3, 0x5A)
FOLDER_FRONT_BOTTOM = (0xF4, 0xB9, 0x35)
LOCK_EDGE = (0x1B, 0x24, 0x36)
SHACKLE = (0xA9, 0xB4, 0xC4)
LOCK_BODY = (0x33, 0x45, 0x66)
KEYHOLE = (0xFC, 0xD3, 0x5A)


# Signed distances in icon units (0..1 across the icon); negative inside.

def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sdf


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def segment(ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - half_width
    return sdf


def upper_arc(cx, cy, r, half_width):
    """The top half of a ring: the bow of the shackle."""
    def sdf(x, y):
        if y <= cy:
            return abs(math.hypot(x - cx, y - cy) - r) - half_width
        return min(math.hypot(x - cx + r, y - cy),
                   math.hypot(x - cx - r, y - cy)) - half_width
    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def grown(shape, by):
    return lambda x, y: shape(x, y) - by


def vertical_gradient(top_colour, bottom_colour, y0, y1):
    def colour(x, y):
        t = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
        return tuple(a + (b - a) * t for a, b in zip(top_colour, bottom_colour))
    return colour


def solid(rgb):
    return lambda x, y: rgb


def layers(size):
    """Back-to-front list of (shape, colour) for an icon of `size` pixels."""
    # An outline of about one pixel at 48 and three at 256 keeps the small
    # icon readable on any background without making the large one heavy.
    edge = max(0.012, 1.1 / size)

    folder_back = union(rounded_rect(0.06, 0.17, 0.94, 0.84, 0.05),
                        rounded_rect(0.06, 0.11, 0.42, 0.27, 0.04))
    paper = rounded_rect(0.13, 0.23, 0.87, 0.60, 0.02)
    folder_front = rounded_rect(0.06, 0.33, 0.94, 0.84, 0.05)

    shackle = union(upper_arc(0.72, 0.58, 0.095, 0.028),
                    segment(0.625, 0.58, 0.625, 0.66, 0.028),
                    segment(0.815, 0.58, 0.815, 0.66, 0.028))
    body = rounded_rect(0.55, 0.62, 0.89, 0.92, 0.05)
    keyhole = union(circle(0.72, 0.735, 0.038),
                    segment(0.72, 0.745, 0.72, 0.835, 0.017))

    return [
        (grown(folder_back, edge), solid(FOLDER_EDGE)),
        (folder_back, solid(FOLDER_BACK)),
        (paper, solid(PAPER)),
        (grown(folder_front, edge), solid(FOLDER_EDGE)),
        (folder_front, vertical_gradient(FOLDER_FRONT_TOP, FOLDER_FRONT_BOTTOM, 0.33, 0.84)),
        (grown(union(shackle, body), edge * 1.3), solid(LOCK_EDGE)),
        (shackle, solid(SHACKLE)),
        (body, solid(LOCK_BODY)),
        (keyhole, solid(KEYHOLE)),
    ]


def render(size):
    """Rows of straight (not premultiplied) RGBA tuples, top row first."""
    stack = layers(size)
    pixel = 1.0 / size
    rows = []
    for py in range(size):
        y = (py + 0.5) * pixel
        row = []
        for px in range(size):
            x = (px + 0.5) * pixel
            # Premultiplied "over", coverage from the distance in pixels.
            r = g = b = a = 0.0
            for shape, colour in stack:
                cover = min(max(0.5 - shape(x, y) / pixel, 0.0), 1.0)
                if cover == 0.0:
                    continue
                cr, cg, cb = colour(x, y)
                keep = 1.0 - cover
                r, g, b = cr * cover + r * keep, cg * cover + g * keep, cb * cover + b * keep
                a = cover + a * keep
            if a > 0.0:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)

    def chunk(kind, data):
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)

    def paeth(a, b, c):
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        if pa <= pb and pa <= pc:
            return a
        return b if pb <= pc else c

    raw = bytearray()
    previous = bytes(size * 4)
    for row in rows:
        line = bytes(v for pixel in row for v in pixel)
        # Per-row filter by the usual least-sum-of-magnitudes rule.
        candidates = []
        for kind in range(5):
            out = bytearray(len(line))
            for i, v in enumerate(line):
                left = line[i - 4] if i >= 4 else 0
                up = previous[i]
                up_left = previous[i - 4] if i >= 4 else 0
                predictor = (0, left, up, (left + up) >> 1, paeth(left, up, up_left))[kind]
                out[i] = (v - predictor) & 0xFF
            cost = sum(v if v < 128 else 256 - v for v in out)
            candidates.append((cost, kind, out))
        _, kind, out = min(candidates, key=lambda c: (c[0], c[1]))
        raw.append(kind)
        raw += out
        previous = line

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def bmp_icon_image(rows):
    """24-bit colour (XOR) image plus 1-bit mask (AND), both bottom-up."""
    size = len(rows)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        line = bytearray()
        bits = bytearray(mask_stride)
        for px, (r, g, b, a) in enumerate(row):
            if a >= 128:
                line += bytes((b, g, r))
            else:
                line += b"\0\0\0"  # black under a set mask bit shows the background
                bits[px // 8] |= 0x80 >> (px % 8)
        line += bytes((-len(line)) % 4)
        colour += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico_bytes(size, bit_count, image):
    directory = struct.pack("<HHH", 0, 1, 1)
    dim = 0 if size == 256 else size  # 0 in the directory means 256
    entry = struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, bit_count, len(image), 6 + 16)
    return directory + entry + image


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, os.pardir, "resources")
    os.makedirs(out_dir, exist_ok=True)
    outputs = {
        "window.ico": ico_bytes(48, 24, bmp_icon_image(render(48))),
        "default.ico": ico_bytes(256, 32, png_bytes(render(256))),
    }
    for name, data in outputs.items():
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(data)
        print("%s: %d bytes" % (os.path.normpath(path), len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
