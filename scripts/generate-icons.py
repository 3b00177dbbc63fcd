#!/usr/bin/env python3
"""Draws the icons built into the client (resources/icons/*.png).

Each icon is a list of filled shapes in a unit square (y grows downwards),
rendered with supersampling and written as an 8-bit PNG: RGBA for every icon
but mass_storage.png, which is grey with alpha. Standard library only; the
output is deterministic, so running it again changes nothing.

    scripts/generate-icons.py [output-folder]   (default: resources/icons)
"""

import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- shapes
# A shape is a function (x, y) -> bool in unit coordinates.


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def ring(cx, cy, r_in, r_out, start_deg=None, end_deg=None):
    """An annulus, optionally limited to angles (degrees, clockwise from +x)."""

    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if d2 < r_in * r_in or d2 > r_out * r_out:
            return False
        if start_deg is None:
            return True
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        lo, hi = start_deg % 360.0, end_deg % 360.0
        return lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)

    return inside


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

    return inside


def segment(x0, y0, x1, y1, width):
    """A line with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-12
    half = width / 2.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


# ---------------------------------------------------------------- colours

WHITE = (255, 255, 255, 255)
BLACK = (20, 20, 20, 255)
DARK = (60, 60, 66, 255)
GREY = (150, 150, 158, 255)
LIGHT = (215, 215, 222, 255)
BLUE = (40, 100, 200, 255)
DARK_BLUE = (20, 55, 130, 255)
SKY = (120, 180, 240, 255)
GREEN = (40, 170, 60, 255)
DARK_GREEN = (20, 100, 35, 255)
ORANGE = (245, 150, 30, 255)
DARK_ORANGE = (170, 90, 10, 255)
RED = (215, 40, 40, 255)
DARK_RED = (130, 20, 20, 255)
YELLOW = (245, 205, 40, 255)
DARK_YELLOW = (160, 120, 10, 255)
GOLD = (220, 170, 50, 255)
SHINE = (255, 255, 255, 150)


# ---------------------------------------------------------------- pieces


def outlined_rect(x0, y0, x1, y1, fill, edge, border=0.06, radius=0.0):
    return [
        (rect(x0, y0, x1, y1, radius), edge),
        (rect(x0 + border, y0 + border, x1 - border, y1 - border,
              max(0.0, radius - border)), fill),
    ]


def bullet(fill, edge):
    return [
        (circle(0.5, 0.5, 0.40), edge),
        (circle(0.5, 0.5, 0.32), fill),
        (circle(0.40, 0.38, 0.11), SHINE),
    ]


def badge(fill, edge):
    return [(circle(0.5, 0.5, 0.47), edge), (circle(0.5, 0.5, 0.42), fill)]


def question_mark(colour, scale=1.0):
    s = scale

    def p(x, y):
        return 0.5 + (x - 0.5) * s, 0.5 + (y - 0.5) * s

    cx, cy = p(0.5, 0.36)
    x0, y0 = p(0.5, 0.49)
    x1, y1 = p(0.5, 0.60)
    dx, dy = p(0.5, 0.74)
    return [
        (ring(cx, cy, 0.09 * s, 0.18 * s, 170, 80), colour),
        (segment(x0, y0, x1, y1, 0.09 * s), colour),
        (circle(dx, dy, 0.065 * s), colour),
    ]


def info_mark(colour):
    return [
        (circle(0.5, 0.28, 0.07), colour),
        (segment(0.5, 0.44, 0.5, 0.76, 0.12), colour),
    ]


def exclamation(colour, top=0.30, bottom=0.62, dot=0.76):
    return [
        (segment(0.5, top, 0.5, bottom, 0.11), colour),
        (circle(0.5, dot, 0.065), colour),
    ]


def cross(colour, a=0.3, b=0.7, width=0.11):
    return [
        (segment(a, a, b, b, width), colour),
        (segment(b, a, a, b, width), colour),
    ]


def usb_trident(colour, scale=1.0, cx=0.5, cy=0.5):
    def p(x, y):
        return cx + (x - 0.5) * scale, cy + (y - 0.5) * scale

    w = 0.05 * scale
    layers = [
        (polygon([p(0.5, 0.06), p(0.41, 0.21), p(0.59, 0.21)]), colour),
        (segment(*p(0.5, 0.18), *p(0.5, 0.80), w), colour),
        (circle(*p(0.5, 0.84), 0.08 * scale), colour),
        (segment(*p(0.5, 0.64), *p(0.30, 0.50), w), colour),
        (segment(*p(0.30, 0.50), *p(0.30, 0.39), w), colour),
        (circle(*p(0.30, 0.34), 0.065 * scale), colour),
        (segment(*p(0.5, 0.56), *p(0.70, 0.43), w), colour),
        (segment(*p(0.70, 0.43), *p(0.70, 0.33), w), colour),
    ]
    x0, y0 = p(0.64, 0.21)
    x1, y1 = p(0.76, 0.33)
    layers.append((rect(x0, y0, x1, y1), colour))
    return layers


def usb_plug(body, accent):
    return [
        (segment(0.5, 0.84, 0.5, 1.0, 0.12), DARK),
        *outlined_rect(0.36, 0.04, 0.64, 0.38, LIGHT, GREY, 0.03),
        (rect(0.41, 0.12, 0.47, 0.18), DARK),
        (rect(0.53, 0.12, 0.59, 0.18), DARK),
        (rect(0.30, 0.34, 0.70, 0.88, 0.07), body),
        *usb_trident(accent, 0.30, 0.5, 0.60),
    ]


def usb_linux(frame):
    angle = 2.0 * math.pi * frame / 7.0 - math.pi / 2.0
    dot_x = 0.5 + 0.40 * math.cos(angle)
    dot_y = 0.5 + 0.40 * math.sin(angle)
    return [
        (circle(0.5, 0.5, 0.47), DARK_BLUE),
        (circle(0.5, 0.5, 0.44), WHITE),
        (ring(0.5, 0.5, 0.37, 0.43), LIGHT),
        *usb_trident(DARK_BLUE, 0.62),
        (circle(dot_x, dot_y, 0.055), GREEN),
    ]


# ---------------------------------------------------------------- icons
# name -> (size, grey, layers)

ICONS = {
    "audio.png": (16, False, [
        (rect(0.08, 0.36, 0.30, 0.64), DARK),
        (polygon([(0.28, 0.36), (0.52, 0.14), (0.52, 0.86), (0.28, 0.64)]), DARK),
        (ring(0.50, 0.50, 0.16, 0.23, 305, 55), BLUE),
        (ring(0.50, 0.50, 0.32, 0.40, 305, 55), BLUE),
    ]),
    "bluetooth.png": (16, False, [
        (rect(0.16, 0.02, 0.84, 0.98, 0.32), BLUE),
        (segment(0.50, 0.17, 0.50, 0.83, 0.08), WHITE),
        (segment(0.50, 0.17, 0.69, 0.34, 0.08), WHITE),
        (segment(0.69, 0.34, 0.31, 0.66, 0.08), WHITE),
        (segment(0.50, 0.83, 0.69, 0.66, 0.08), WHITE),
        (segment(0.69, 0.66, 0.31, 0.34, 0.08), WHITE),
    ]),
    "bullet_green.png": (16, False, bullet(GREEN, DARK_GREEN)),
    "bullet_orange.png": (16, False, bullet(ORANGE, DARK_ORANGE)),
    "bullet_red.png": (16, False, bullet(RED, DARK_RED)),
    "connect.png": (16, False, [
        (rect(0.02, 0.30, 0.44, 0.70, 0.06), BLUE),
        (segment(0.44, 0.40, 0.62, 0.40, 0.08), GREY),
        (segment(0.44, 0.60, 0.62, 0.60, 0.08), GREY),
        *outlined_rect(0.58, 0.22, 0.98, 0.78, LIGHT, DARK, 0.07, 0.06),
    ]),
    "group.png": (16, False, [
        *outlined_rect(0.04, 0.04, 0.60, 0.60, YELLOW, DARK_YELLOW, 0.07, 0.05),
        *outlined_rect(0.22, 0.22, 0.78, 0.78, YELLOW, DARK_YELLOW, 0.07, 0.05),
        *outlined_rect(0.40, 0.40, 0.96, 0.96, YELLOW, DARK_YELLOW, 0.07, 0.05),
    ]),
    "iphone.png": (16, False, [
        (rect(0.24, 0.02, 0.76, 0.98, 0.10), BLACK),
        (rect(0.30, 0.12, 0.70, 0.78), SKY),
        (circle(0.50, 0.88, 0.05), GREY),
    ]),
    "keyboard.png": (16, False, [
        *outlined_rect(0.02, 0.22, 0.98, 0.80, GREY, DARK, 0.06, 0.06),
        *[(rect(0.12 + c * 0.13, 0.32 + r * 0.14, 0.21 + c * 0.13, 0.41 + r * 0.14), WHITE)
          for r in range(2) for c in range(6)],
        (rect(0.25, 0.60, 0.75, 0.69), WHITE),
    ]),
    "lock-green.png": (16, False, [
        (ring(0.50, 0.42, 0.14, 0.25, 180, 360), GREY),
        (rect(0.25, 0.40, 0.33, 0.50), GREY),
        (rect(0.67, 0.40, 0.75, 0.50), GREY),
        *outlined_rect(0.16, 0.46, 0.84, 0.96, GREEN, DARK_GREEN, 0.07, 0.08),
        (circle(0.50, 0.66, 0.08), DARK_GREEN),
        (segment(0.50, 0.66, 0.50, 0.82, 0.07), DARK_GREEN),
    ]),
    "lock_yellow.png": (16, False, [
        (ring(0.50, 0.42, 0.14, 0.25, 180, 360), GREY),
        (rect(0.25, 0.40, 0.33, 0.50), GREY),
        (rect(0.67, 0.40, 0.75, 0.50), GREY),
        *outlined_rect(0.16, 0.46, 0.84, 0.96, YELLOW, DARK_YELLOW, 0.07, 0.08),
        (circle(0.50, 0.66, 0.08), DARK_YELLOW),
        (segment(0.50, 0.66, 0.50, 0.82, 0.07), DARK_YELLOW),
    ]),
    "mass_storage.png": (16, True, [
        *outlined_rect(0.06, 0.26, 0.94, 0.78, LIGHT, DARK, 0.07, 0.08),
        (rect(0.16, 0.58, 0.62, 0.64), DARK),
        (circle(0.78, 0.61, 0.06), BLACK),
    ]),
    "monitor_link.png": (16, False, [
        (rect(0.04, 0.08, 0.96, 0.70, 0.05), DARK),
        (rect(0.11, 0.15, 0.89, 0.62), SKY),
        (rect(0.42, 0.70, 0.58, 0.82), DARK),
        (rect(0.24, 0.82, 0.76, 0.92, 0.03), DARK),
        (segment(0.30, 0.40, 0.70, 0.40, 0.09), DARK_BLUE),
        (polygon([(0.62, 0.26), (0.80, 0.40), (0.62, 0.54)]), DARK_BLUE),
    ]),
    "mouse.png": (16, False, [
        (segment(0.50, 0.0, 0.50, 0.20, 0.07), DARK),
        (ellipse(0.50, 0.57, 0.30, 0.41), DARK),
        (ellipse(0.50, 0.57, 0.23, 0.34), LIGHT),
        (segment(0.50, 0.24, 0.50, 0.48, 0.06), DARK),
        (segment(0.28, 0.48, 0.72, 0.48, 0.06), DARK),
    ]),
    "printer.png": (16, False, [
        *outlined_rect(0.26, 0.04, 0.74, 0.42, WHITE, DARK, 0.06),
        *outlined_rect(0.04, 0.34, 0.96, 0.76, GREY, DARK, 0.06, 0.06),
        *outlined_rect(0.24, 0.62, 0.76, 0.96, WHITE, DARK, 0.06),
        (circle(0.82, 0.46, 0.05), GREEN),
    ]),
    "question.png": (16, False, [*badge(BLUE, DARK_BLUE), *question_mark(WHITE)]),
    "red-cross.png": (16, False, [
        *cross(DARK_RED, 0.16, 0.84, 0.24),
        *cross(RED, 0.16, 0.84, 0.15),
    ]),
    "smartcard.png": (16, False, [
        *outlined_rect(0.02, 0.18, 0.98, 0.82, WHITE, BLUE, 0.06, 0.08),
        (rect(0.14, 0.36, 0.42, 0.64, 0.04), GOLD),
        (segment(0.14, 0.50, 0.42, 0.50, 0.04), DARK_YELLOW),
        (segment(0.28, 0.36, 0.28, 0.64, 0.04), DARK_YELLOW),
        (rect(0.54, 0.64, 0.88, 0.70), GREY),
    ]),
    "webcam.png": (16, False, [
        (polygon([(0.44, 0.70), (0.56, 0.70), (0.72, 0.96), (0.28, 0.96)]), DARK),
        (circle(0.50, 0.42, 0.36), DARK),
        (circle(0.50, 0.42, 0.20), BLACK),
        (circle(0.50, 0.42, 0.11), DARK_BLUE),
        (circle(0.45, 0.37, 0.05), SHINE),
    ]),
    "sign-error-icon.png": (24, False, [*badge(RED, DARK_RED), *cross(WHITE)]),
    "sign-info-icon.png": (24, False, [*badge(BLUE, DARK_BLUE), *info_mark(WHITE)]),
    "sign-warning-icon.png": (24, False, [
        (polygon([(0.5, 0.02), (0.98, 0.92), (0.02, 0.92)]), DARK_YELLOW),
        (polygon([(0.5, 0.13), (0.89, 0.86), (0.11, 0.86)]), YELLOW),
        *exclamation(BLACK, 0.36, 0.62, 0.75),
    ]),
    "info-icon-48.png": (48, False, [*badge(BLUE, DARK_BLUE), *info_mark(WHITE)]),
    "question-mark-48.png": (48, False, [*badge(BLUE, DARK_BLUE), *question_mark(WHITE)]),
    "usb.png": (128, False, usb_trident(DARK_BLUE)),
    "usb_vert1.png": (128, False, usb_plug(BLACK, WHITE)),
    "usb_vert2.png": (128, False, usb_plug(BLUE, WHITE)),
    "usb_vert3.png": (128, False, usb_plug(GREY, DARK_BLUE)),
}
for frame in range(7):
    ICONS["usb-linux-%d.png" % (frame + 1)] = (128, False, usb_linux(frame))


# ---------------------------------------------------------------- render


def render(size, layers):
    """Returns rows of (r, g, b, a) bytes, supersampled."""
    samples = 4 if size <= 48 else 2
    step = 1.0 / (size * samples)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(samples):
                y = (py * samples + sy + 0.5) * step
                for sx in range(samples):
                    x = (px * samples + sx + 0.5) * step
                    r = g = b = a = 0.0
                    for shape, (cr, cg, cb, ca) in layers:
                        if shape(x, y):
                            alpha = ca / 255.0
                            r = cr * alpha + r * (1 - alpha)
                            g = cg * alpha + g * (1 - alpha)
                            b = cb * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / n / alpha)) for i in range(3)) +
                           (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def png_bytes(size, grey, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    colour_type = 4 if grey else 6
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            if grey:
                raw += bytes((int(round(0.299 * r + 0.587 * g + 0.114 * b)), a))
            else:
                raw += bytes((r, g, b, a))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    for name, (size, grey, layers) in sorted(ICONS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(size, grey, render(size, layers)))
    print("%d icons written to %s" % (len(ICONS), os.path.normpath(out)))


if __name__ == "__main__":
    main()
