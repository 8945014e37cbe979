#!/usr/bin/env python3
"""Draws the application icon at every size the desktop asks for.

Pure Python (zlib only), so the icons come out the same on every machine:
    python3 icons/make_icons.py
writes icons/app-icon-<size>.png and frontend/app-icon.png (the 256 one, for the about page).

The drawing: a violet rounded square, a light ring with a gold centre (an eye, an "O") and a
gold tail that turns the ring into a Q. Shapes are signed distance functions, so each size is
drawn from the shapes themselves, smoothed over one pixel, not scaled down from a big image.
"""
import math
import os
import struct
import zlib

SIZES = (256, 128, 64, 48, 32, 16)
HERE = os.path.dirname(os.path.abspath(__file__))
FRONTEND_ICON = os.path.join(HERE, '..', 'frontend', 'app-icon.png')

TOP = (0x8b, 0x7b, 0xff)      # the violet theme's accent
BOTTOM = (0x2a, 0x1c, 0x6e)
RING = (0xf4, 0xf1, 0xff)
GOLD = (0xf5, 0xb1, 0x3d)


def rounded_square(x, y, half, radius):
    qx = abs(x - 0.5) - half + radius
    qy = abs(y - 0.5) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def ring(x, y, cx, cy, radius, width):
    return abs(math.hypot(x - cx, y - cy) - radius) - width / 2


def disc(x, y, cx, cy, radius):
    return math.hypot(x - cx, y - cy) - radius


def capsule(x, y, ax, ay, bx, by, width):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - t * dx, py - t * dy) - width / 2


def coverage(distance, pixel):
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def over(dst, colour, alpha):
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


def pixel_colour(x, y, pixel):
    # Small sizes get a slightly larger margin and thicker strokes to stay legible.
    bold = 1.0 + max(0.0, (48 - 1 / pixel) / 48) * 0.35
    half = 0.47
    square = coverage(rounded_square(x, y, half, 0.22), pixel)
    if square == 0:
        return (0, 0, 0, 0)
    t = max(0.0, min(1.0, (x * 0.35 + y) / 1.35))
    base = tuple(TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))
    c = over((0.0, 0.0, 0.0, 0.0), base, square)
    c = over(c, RING, coverage(ring(x, y, 0.47, 0.46, 0.235, 0.085 * bold), pixel) * square)
    c = over(c, GOLD, coverage(disc(x, y, 0.47, 0.46, 0.075 * bold), pixel) * square)
    tail = capsule(x, y, 0.585, 0.595, 0.715, 0.745, 0.09 * bold)
    c = over(c, GOLD, coverage(tail, pixel) * square)
    return tuple(int(round(v)) for v in c[:3]) + (int(round(c[3] * 255)),)


def render(size):
    pixel = 1.0 / size
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            row.extend(pixel_colour((i + 0.5) * pixel, (j + 0.5) * pixel, pixel))
        rows.append(bytes(row))
    return b''.join(rows)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    for size in SIZES:
        data = png(size, render(size))
        with open(os.path.join(HERE, f'app-icon-{size}.png'), 'wb') as f:
            f.write(data)
        if size == 256:
            with open(FRONTEND_ICON, 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
