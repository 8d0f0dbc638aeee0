#!/usr/bin/env python3
"""Makes Vantler's own sounds and pictures under resources/ (python3 standard library only).

Geluid01.wav .. Geluid12.wav: twelve short, distinct alert sounds (16 kHz, 16-bit mono WAVE).
Vantler_22.png: the tray picture, 22 x 22 with alpha (an envelope).
Vantler.png: the About window's 300 x 247 backdrop (dark, room for white text on the right).
The output is the same on every run, so the committed files only change when this script does.
Usage: tools/make-resources.py [OUTPUT_FOLDER]   (default: the repository's resources/)
"""
import math
import os
import struct
import sys
import wave
import zlib

RATE = 16000


# ---------------------------------------------------------------- sounds

def tone(freq, seconds, harmonics=((1, 1.0),), attack=0.005, decay=6.0, glide_to=None, tremolo=0.0):
    """One note as a list of floats in -1..1: partials with an exponential decay."""
    n = int(RATE * seconds)
    out = []
    phase = [0.0] * len(harmonics)
    for i in range(n):
        t = i / RATE
        f = freq if glide_to is None else freq + (glide_to - freq) * (t / seconds)
        env = min(1.0, t / attack) * math.exp(-decay * t)
        if tremolo:
            env *= 0.6 + 0.4 * math.sin(2 * math.pi * tremolo * t)
        v = 0.0
        for k, (mult, amp) in enumerate(harmonics):
            phase[k] += 2 * math.pi * f * mult / RATE
            v += amp * math.sin(phase[k])
        out.append(v * env)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(*parts):
    n = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(n)]


def seq(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


BELL = ((1, 1.0), (2.76, 0.35), (5.4, 0.15))
SOFT = ((1, 1.0), (2, 0.2))
WOOD = ((1, 1.0), (3.9, 0.3), (9.2, 0.1))
C5, E5, G5, C6 = 523.25, 659.25, 783.99, 1046.5

SOUNDS = [
    lambda: tone(880, 0.45, BELL, decay=7),                                       # bell
    lambda: seq(tone(660, 0.15, SOFT, decay=12), tone(880, 0.3, SOFT, decay=9)),  # up
    lambda: seq(tone(880, 0.15, SOFT, decay=12), tone(660, 0.3, SOFT, decay=9)),  # down
    lambda: seq(tone(C5, 0.1, SOFT, decay=15), tone(E5, 0.1, SOFT, decay=15),
                tone(G5, 0.25, SOFT, decay=10)),                                  # arpeggio up
    lambda: tone(C5, 0.3, WOOD, decay=18),                                        # marimba
    lambda: tone(1320, 0.3, ((1, 1.0), (2, 0.1)), decay=14),                      # ping
    lambda: tone(330, 0.5, BELL, decay=6),                                        # bong
    lambda: seq(*[seq(tone(1000, 0.06, SOFT, decay=30), silence(0.04)) for _ in range(3)]),  # beeps
    lambda: tone(400, 0.4, SOFT, decay=5, glide_to=1000),                         # rising slide
    lambda: mix(tone(C5, 0.5, SOFT, decay=6), tone(E5, 0.5, SOFT, decay=6),
                tone(G5, 0.5, SOFT, decay=6)),                                    # chord
    lambda: tone(700, 0.45, SOFT, decay=4, tremolo=18),                           # warble
    lambda: seq(tone(C6, 0.1, BELL, decay=15), tone(G5, 0.1, BELL, decay=15),
                tone(E5, 0.25, BELL, decay=9)),                                   # arpeggio down
]


def write_wave(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.7 * 32767 / peak
    # A short fade at the end avoids a click.
    fade = int(RATE * 0.01)
    for i in range(fade):
        samples[-1 - i] *= i / fade
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# ---------------------------------------------------------------- pictures

class Canvas:
    """RGBA floats, painted with anti-aliased shapes (coverage by 4 x 4 sub-samples)."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def paint(self, inside, colour):
        r, g, b, a = colour
        for y in range(self.h):
            for x in range(self.w):
                hits = sum(1 for sy in range(4) for sx in range(4)
                           if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                if not hits:
                    continue
                cov = a * hits / 16
                p = self.px[y * self.w + x]
                out_a = cov + p[3] * (1 - cov)
                if out_a <= 0:
                    continue
                for k, c in enumerate((r, g, b)):
                    p[k] = (c * cov + p[k] * p[3] * (1 - cov)) / out_a
                p[3] = out_a

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                raw.extend(max(0, min(255, int(round(v * 255)))) for v in self.px[y * self.w + x])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(chunk(b"IEND", b""))


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def envelope(canvas, x0, y0, x1, y1, line, body, ink):
    r = (y1 - y0) * 0.12
    canvas.paint(rounded_rect(x0, y0, x1, y1, r), ink)
    canvas.paint(rounded_rect(x0 + line, y0 + line, x1 - line, y1 - line, max(0.1, r - line)), body)
    mx, my = (x0 + x1) / 2, y0 + (y1 - y0) * 0.58
    canvas.paint(segment(x0 + line, y0 + line, mx, my, line), ink)
    canvas.paint(segment(x1 - line, y0 + line, mx, my, line), ink)


def tray_picture(path):
    c = Canvas(22, 22)
    envelope(c, 1.5, 4.5, 20.5, 17.5, 1.4, (0.97, 0.97, 0.94, 1.0), (0.16, 0.22, 0.33, 1.0))
    c.png(path)


def backdrop(path):
    w, h = 300, 247
    c = Canvas(w, h, (0, 0, 0, 1))
    # A dark blue wash, lighter towards the upper left.
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - 60, y - 60) / math.hypot(w, h)
            v = max(0.0, 1.0 - 1.6 * d)
            c.px[y * w + x] = [0.02 + 0.10 * v, 0.05 + 0.16 * v, 0.12 + 0.30 * v, 1.0]
    envelope(c, 20, 40, 112, 100, 4, (0.85, 0.88, 0.93, 1.0), (0.95, 0.75, 0.25, 1.0))
    # A thin line under the title area.
    c.paint(lambda x, y: 127 <= x <= 294 and 88 <= y <= 89.5, (0.95, 0.75, 0.25, 0.8))
    c.png(path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources")
    os.makedirs(out, exist_ok=True)
    for n, make in enumerate(SOUNDS, start=1):
        write_wave(os.path.join(out, "Geluid%02d.wav" % n), make())
    tray_picture(os.path.join(out, "Vantler_22.png"))
    backdrop(os.path.join(out, "Vantler.png"))


if __name__ == "__main__":
    main()
