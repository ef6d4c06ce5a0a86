"""The creatures: one body picture and one foot picture per look, packed into sprite sheets.

Orientation matters because the game turns these pictures itself:
- A body is seen from above and faces the top of its picture (the game rotates it so that the
  top points along the heading). Eyes sit in the front third; patterns cover the back.
- The picture's full width stands for the creature's diameter, so the round body fills most of
  it and ears, horns or leaves use the corners that the circle leaves free.
- A foot hangs from the bottom centre of its picture (that is where the game pins it, near the
  body's centre, below the body) and its paw is at the top: only the paw and a little leg show
  beyond the body's rim.
"""

import math
import random

from svg import (
    INK,
    circle,
    darken,
    ellipse,
    fmt,
    group,
    lighten,
    mix,
    path,
    polygon,
    rect,
    rounded_polygon_path,
    star_points,
)

BODY_SIZE = 256
BODY_RADIUS = 112
CX = CY = BODY_SIZE / 2
FOOT_W, FOOT_H = 56, 148
OUTLINE = 7
# The game writes the creature's name across the middle of the body, so the face sits forward.
EYE_Y = CY - 58
MOUTH_Y = CY - 20


class Design:
    """How one look is drawn. Colours are hex texts."""

    def __init__(self, slug, colour, accent=None, pattern="plain", extras=(), eyes="round",
                 mouth="smile", foot="paw", foot_colour=None, iris=None, seed=1):
        self.slug, self.colour = slug, colour
        self.accent = accent or darken(colour, 0.25)
        self.pattern, self.extras = pattern, tuple(extras)
        self.eyes, self.mouth, self.foot = eyes, mouth, foot
        self.foot_colour = foot_colour or darken(colour, 0.12)
        self.iris, self.seed = iris, seed

    @property
    def outline(self):
        return darken(self.colour, 0.42)

    @property
    def body_frame(self):
        return f"{self.slug}_body.png"

    @property
    def foot_frame(self):
        return f"{self.slug}_foot.png"


# ---------------------------------------------------------------- body parts behind the circle


def _ears(d, kind):
    o, c, inner = d.outline, d.colour, mix(d.colour, "#ffb3c7", 0.55)
    parts = []
    for side in (-1, 1):
        if kind == "ears_round":
            x, y = CX + side * 78, CY - 80
            parts += [circle(x, y, 30, fill=c, stroke=o, stroke_width=OUTLINE),
                      circle(x + side * 2, y - 2, 16, fill=inner)]
        elif kind in ("ears_cat", "ears_fox"):
            big = kind == "ears_fox"
            tip = (CX + side * (92 if big else 86), CY - (124 if big else 116))
            base1 = (CX + side * 28, CY - 100)
            base2 = (CX + side * 106, CY - 46)
            inner_tip = (tip[0] - side * 6, tip[1] + 16)
            parts.append(path(rounded_polygon_path([base1, tip, base2], 10), fill=c, stroke=o,
                              stroke_width=OUTLINE, stroke_linejoin="round"))
            parts.append(path(rounded_polygon_path(
                [(base1[0] + side * 18, base1[1] + 4), inner_tip, (base2[0] - side * 10, base2[1] - 16)], 8),
                fill=inner if not big else "#fff4ea"))
        elif kind == "ears_bunny":
            x, y = CX + side * 52, CY - 100
            rot = side * 18
            parts.append(group([
                ellipse(0, 0, 20, 34, fill=c, stroke=o, stroke_width=OUTLINE),
                ellipse(0, 2, 10, 24, fill=inner)], transform=f"translate({fmt(x)},{fmt(y)}) rotate({rot})"))
        elif kind == "ear_tufts":
            base1 = (CX + side * 40, CY - 96)
            tip = (CX + side * 96, CY - 118)
            base2 = (CX + side * 96, CY - 62)
            parts.append(path(rounded_polygon_path([base1, tip, base2], 8), fill=darken(c, 0.15),
                              stroke=o, stroke_width=OUTLINE, stroke_linejoin="round"))
    return parts


def _spikes(d, count, start, end, inner_r, outer_r, colour):
    pts = []
    for i in range(count + 1):
        a = math.radians(start + (end - start) * i / count)
        pts.append((CX + inner_r * math.cos(a), CY + inner_r * math.sin(a)))
        if i < count:
            m = math.radians(start + (end - start) * (i + 0.5) / count)
            pts.append((CX + outer_r * math.cos(m), CY + outer_r * math.sin(m)))
    pts.append((CX, CY))
    return path(rounded_polygon_path(pts, 5), fill=colour, stroke=darken(colour, 0.4),
                stroke_width=OUTLINE - 1, stroke_linejoin="round")


def _back_extras(d):
    parts = []
    for extra in d.extras:
        if extra.startswith("ears") or extra == "ear_tufts":
            parts += _ears(d, extra)
        elif extra == "spikes":  # all round the back half, like a hedgehog
            parts.append(_spikes(d, 11, -10, 190, 100, 127, darken(d.colour, 0.35)))
        elif extra == "rays":
            parts.append(_spikes(d, 14, 0, 360, 104, 127, "#ffe066"))
        elif extra == "crystals":
            parts.append(_spikes(d, 9, 150, 390, 96, 127, lighten(d.colour, 0.55)))
        elif extra == "tail":
            parts.append(path(
                f"M{CX - 26},{CY + 96} C{CX - 40},{CY + 128} {CX + 10},{CY + 130} {CX + 46},{CY + 124}"
                f" C{CX + 40},{CY + 108} {CX + 30},{CY + 96} {CX + 24},{CY + 90}Z",
                fill=d.colour, stroke=d.outline, stroke_width=OUTLINE, stroke_linejoin="round"))
            parts.append(circle(CX + 36, CY + 119, 9, fill="#fff4ea"))
        elif extra == "fins":
            for side in (-1, 1):
                parts.append(path(rounded_polygon_path(
                    [(CX + side * 96, CY - 10), (CX + side * 127, CY + 22), (CX + side * 100, CY + 52)], 10),
                    fill=d.accent, stroke=d.outline, stroke_width=OUTLINE - 1, stroke_linejoin="round"))
        elif extra == "wings":
            for side in (-1, 1):
                parts.append(ellipse(CX + side * 84, CY + 38, 40, 26, fill="#eaf6ff", fill_opacity=0.9,
                                     stroke="#9fb8cc", stroke_width=5,
                                     transform=f"rotate({side * 30} {fmt(CX + side * 84)} {fmt(CY + 38)})"))
        elif extra == "mane":  # a rainbow along the top of the head
            for k, col in enumerate(("#ff6b8b", "#ffb347", "#fff07a", "#7ee081", "#6ec6ff", "#b08cff")):
                r = 126 - k * 4
                a0, a1 = math.radians(-160), math.radians(-20)
                parts.append(path(f"M{fmt(CX + r * math.cos(a0))},{fmt(CY + r * math.sin(a0))} "
                                  f"A{r},{r} 0 0 1 {fmt(CX + r * math.cos(a1))},{fmt(CY + r * math.sin(a1))}",
                                  fill="none", stroke=col, stroke_width=5, stroke_linecap="round"))
        elif extra == "leaves":
            for i, a in enumerate((-150, -120, -90, -60, -30)):
                r = math.radians(a)
                x, y = CX + 100 * math.cos(r), CY + 100 * math.sin(r)
                shade = "#5cc84f" if i % 2 == 0 else "#3fa540"
                parts.append(ellipse(x, y, 15, 30, fill=shade, stroke="#22692b", stroke_width=5,
                                     transform=f"rotate({a + 90} {fmt(x)} {fmt(y)})"))
    return parts


# ---------------------------------------------------------------- patterns inside the circle


def _pattern(d, rng):
    a, parts = d.accent, []
    p = d.pattern
    if p == "stripes":  # tiger wedges from both sides of the back
        for i, y in enumerate((112, 150, 188, 222)):
            for side in (-1, 1):
                x0 = CX + side * 120
                parts.append(path(
                    f"M{x0},{y - 12} Q{CX + side * 60},{y - 2} {CX + side * (26 + i * 6)},{y + 8}"
                    f" Q{CX + side * 62},{y + 12} {x0},{y + 14}Z", fill=a))
    elif p == "bands":  # bee bands across the back
        for y in (138, 184, 228):
            parts.append(rect(0, y - 14, BODY_SIZE, 26, fill=a))
    elif p == "spots":
        for _ in range(9):
            for _try in range(30):
                x, y, r = rng.uniform(40, 216), rng.uniform(118, 230), rng.uniform(11, 19)
                if math.hypot(x - CX, y - CY) < BODY_RADIUS - r * 0.4:
                    parts.append(circle(x, y, r, fill=a))
                    break
    elif p == "ladybug":
        parts.append(rect(CX - 3, 100, 6, 140, fill=a))
        for x, y, r in ((80, 130, 16), (176, 130, 16), (70, 184, 14), (186, 184, 14), (104, 220, 12),
                        (152, 220, 12)):
            parts.append(circle(x, y, r, fill=a))
        parts.append(rect(0, 0, BODY_SIZE, 66, fill=a))  # dark head plate
    elif p == "belly":
        parts.append(ellipse(CX, CY + 58, 74, 58, fill=a))
    elif p == "tuxedo":  # a light face and front
        parts.append(ellipse(CX, CY - 10, 82, 96, fill=a))
    elif p == "muzzle":
        parts.append(ellipse(CX, CY - 52, 70, 56, fill=a))
    elif p == "hearts":
        for x, y, s in ((70, 150, 1.0), (182, 148, 0.9), (126, 196, 1.15), (84, 214, 0.7), (174, 210, 0.8)):
            parts.append(path(_heart(x, y, 17 * s), fill=a))
    elif p == "stars":
        for x, y, s in ((74, 150, 15), (180, 146, 12), (128, 206, 16), (92, 218, 9), (168, 214, 10),
                        (128, 150, 8)):
            parts.append(polygon(star_points(x, y, s, s * 0.45), fill=a))
    elif p == "galaxy":
        parts.append(ellipse(CX, CY + 40, 100, 54, fill=a, fill_opacity=0.55,
                             transform=f"rotate(-18 {CX} {CY + 40})"))
        for _ in range(26):
            x, y = rng.uniform(24, 232), rng.uniform(24, 232)
            parts.append(circle(x, y, rng.uniform(1.4, 3.4), fill="#ffffff", fill_opacity=rng.uniform(0.5, 1)))
        for x, y, s in ((84, 176, 9), (170, 196, 7), (186, 126, 6)):
            parts.append(polygon(star_points(x, y, s, s * 0.4), fill="#fff3a8"))
    elif p == "patches":  # cow
        for x, y, rx, ry, rot in ((74, 150, 30, 22, 20), (176, 176, 34, 26, -15), (120, 222, 24, 16, 5),
                                  (190, 112, 16, 12, 40)):
            parts.append(ellipse(x, y, rx, ry, fill=a, transform=f"rotate({rot} {x} {y})"))
    elif p == "scales":
        for row, y in enumerate(range(130, 250, 22)):
            off = 11 if row % 2 else 0
            for x in range(10 + off, 250, 22):
                parts.append(path(f"M{x - 11},{y} A11,11 0 0 0 {x + 11},{y}", fill="none",
                                  stroke=a, stroke_width=4, stroke_linecap="round"))
    elif p == "zigzag":
        pts = " ".join(f"{x},{128 + (14 if i % 2 else -14)}" for i, x in enumerate(range(0, 272, 32)))
        parts.append(f'<polyline points="{pts}" fill="none" stroke="{a}" stroke-width="18" '
                     f'stroke-linejoin="round"/>')
    elif p == "lava":
        for dpath in ("M40,150 L84,140 L104,170 L150,160 L176,190 L220,176",
                      "M60,206 L100,196 L128,222 L170,214", "M96,112 L120,128 L160,118 L184,136"):
            parts.append(path(dpath, fill="none", stroke=a, stroke_width=7, stroke_linejoin="round",
                              stroke_linecap="round"))
            parts.append(path(dpath, fill="none", stroke="#ffe27a", stroke_width=2.5, stroke_linejoin="round",
                              stroke_linecap="round"))
    elif p == "panels":  # robot plates and rivets
        parts.append(rect(40, 126, 176, 92, 16, fill=a))
        for x in (58, 198):
            for y in (142, 202):
                parts.append(circle(x, y, 5, fill=darken(a, 0.3)))
        parts.append(rect(92, 152, 72, 12, 6, fill="#5ef2c5"))
        parts.append(rect(92, 174, 48, 12, 6, fill="#ffcf4a"))
    elif p == "flames":
        parts.append(path("M16,250 C30,190 54,214 60,170 C76,204 92,182 100,150 C116,190 140,176 128,130"
                          " C160,170 170,150 176,140 C190,176 206,168 210,150 C226,190 242,200 246,250Z", fill=a))
        parts.append(path("M60,250 C70,214 86,226 96,196 C108,224 130,214 128,184 C150,214 162,206 170,196"
                          " C182,226 196,230 200,250Z", fill="#ffd75e"))
    elif p == "suckers":
        for x, y in ((64, 160), (192, 160), (90, 204), (166, 204), (128, 226), (128, 178)):
            parts.append(circle(x, y, 11, fill=a, stroke=darken(a, 0.2), stroke_width=3))
    elif p == "feathers":
        parts.append(ellipse(CX, CY + 44, 64, 62, fill=a))
        for row, y in enumerate((140, 164, 188)):
            for x in range(86 - (row % 2) * 10, 180, 20):
                parts.append(path(f"M{x - 8},{y} Q{x},{y + 12} {x + 8},{y}", fill="none",
                                  stroke=darken(a, 0.25), stroke_width=3.5, stroke_linecap="round"))
    elif p == "swirl":
        pts = []
        for i in range(120):
            t = i / 119 * 4.2 * math.pi
            r = 8 + t * 6.4
            pts.append(f"{fmt(CX + r * math.cos(t))},{fmt(CY + 46 + r * math.sin(t) * 0.75)}")
        parts.append(f'<polyline points="{" ".join(pts)}" fill="none" stroke="{a}" stroke-width="9" '
                     f'stroke-linecap="round" stroke-opacity="0.8"/>')
    elif p == "frost":
        for x, y, s in ((76, 160, 16), (182, 150, 13), (130, 210, 18)):
            for k in range(3):
                ang = math.radians(k * 60)
                dx, dy = s * math.cos(ang), s * math.sin(ang)
                parts.append(path(f"M{fmt(x - dx)},{fmt(y - dy)} L{fmt(x + dx)},{fmt(y + dy)}", stroke=a,
                                  stroke_width=4, stroke_linecap="round"))
    elif p == "freckles":
        for x, y in ((66, 120), (78, 130), (60, 134), (190, 120), (178, 130), (196, 134)):
            parts.append(circle(x, y, 3.6, fill=a))
    return parts


def _heart(x, y, s):
    return (f"M{fmt(x)},{fmt(y + s * 0.9)} C{fmt(x - s * 1.6)},{fmt(y - s * 0.1)} {fmt(x - s * 0.7)},{fmt(y - s * 1.2)} "
            f"{fmt(x)},{fmt(y - s * 0.45)} C{fmt(x + s * 0.7)},{fmt(y - s * 1.2)} {fmt(x + s * 1.6)},{fmt(y - s * 0.1)} "
            f"{fmt(x)},{fmt(y + s * 0.9)}Z")


# ---------------------------------------------------------------- parts in front of the circle


def _front_extras(d):
    parts = []
    for extra in d.extras:
        if extra == "horns_devil":
            for side in (-1, 1):
                parts.append(path(rounded_polygon_path(
                    [(CX + side * 44, CY - 92), (CX + side * 76, CY - 124), (CX + side * 72, CY - 78)], 6),
                    fill="#fff1e0", stroke="#6d3b2a", stroke_width=5, stroke_linejoin="round"))
        elif extra == "horns_bull":
            for side in (-1, 1):
                parts.append(path(
                    f"M{CX + side * 58},{CY - 84} Q{CX + side * 112},{CY - 92} {CX + side * 104},{CY - 124}"
                    f" Q{CX + side * 124},{CY - 80} {CX + side * 74},{CY - 64}Z",
                    fill="#fff1d6", stroke="#7a6241", stroke_width=5, stroke_linejoin="round"))
        elif extra == "horn_single":
            parts.append(path(rounded_polygon_path([(CX - 18, CY - 94), (CX, CY - 127), (CX + 18, CY - 94)], 5),
                              fill="#e8e2d6", stroke="#6f6a60", stroke_width=5, stroke_linejoin="round"))
        elif extra == "horn_gold":
            parts.append(path(rounded_polygon_path([(CX - 16, CY - 92), (CX, CY - 127), (CX + 16, CY - 92)], 4),
                              fill="#ffd24a", stroke="#b3801a", stroke_width=5, stroke_linejoin="round"))
            for k in range(3):
                y = CY - 100 - k * 8
                parts.append(path(f"M{CX - 10 + k * 3},{y + 4} L{CX + 10 - k * 3},{y - 2}", stroke="#b3801a",
                                  stroke_width=3, stroke_linecap="round"))
        elif extra == "antennae":
            for side in (-1, 1):
                parts.append(path(f"M{CX + side * 22},{CY - 104} Q{CX + side * 34},{CY - 122} {CX + side * 58},{CY - 118}",
                                  fill="none", stroke=darken(d.colour, 0.5), stroke_width=6, stroke_linecap="round"))
                parts.append(circle(CX + side * 60, CY - 117, 9, fill=d.accent if d.pattern != "galaxy" else "#fff3a8",
                                    stroke=darken(d.colour, 0.5), stroke_width=4))
        elif extra == "antenna_bulb":
            parts.append(path(f"M{CX},{CY - 104} L{CX},{CY - 118}", stroke="#59667a", stroke_width=6))
            parts.append(circle(CX, CY - 119, 9, fill="#ff5a5f", stroke="#59667a", stroke_width=4))
        elif extra == "sprout":
            parts.append(path(f"M{CX},{CY - 104} Q{CX + 4},{CY - 114} {CX},{CY - 122}", fill="none",
                              stroke="#3c8f3a", stroke_width=5, stroke_linecap="round"))
            for side in (-1, 1):
                parts.append(ellipse(CX + side * 13, CY - 120, 13, 7, fill="#6fd35a", stroke="#3c8f3a",
                                     stroke_width=4, transform=f"rotate({side * -25} {CX + side * 13} {CY - 120})"))
        elif extra == "bow":
            x, y = CX + 58, CY - 88
            for side in (-1, 1):
                parts.append(path(rounded_polygon_path(
                    [(x, y), (x + side * 26, y - 16), (x + side * 26, y + 16)], 6),
                    fill="#ff4f9a", stroke="#a3235d", stroke_width=4, stroke_linejoin="round"))
            parts.append(circle(x, y, 8, fill="#ff86bd", stroke="#a3235d", stroke_width=4))
        elif extra == "flower":
            x, y = CX - 60, CY - 84
            for k in range(5):
                a = math.radians(k * 72 - 90)
                parts.append(circle(x + 11 * math.cos(a), y + 11 * math.sin(a), 9, fill="#ffffff",
                                    stroke="#d98fb0", stroke_width=3))
            parts.append(circle(x, y, 7, fill="#ffd23f"))
        elif extra == "spines":  # a ridge down the middle of the back
            for y in (154, 182, 210):
                parts.append(path(rounded_polygon_path([(CX - 13, y + 12), (CX, y - 14), (CX + 13, y + 12)], 4),
                                  fill=d.accent, stroke=darken(d.accent, 0.4), stroke_width=4,
                                  stroke_linejoin="round"))
        elif extra == "whiskers":
            for side in (-1, 1):
                for k in (-1, 0, 1):
                    x0 = CX + side * 44
                    parts.append(path(f"M{x0},{MOUTH_Y - 16 + k * 7} L{x0 + side * 44},{MOUTH_Y - 22 + k * 12}",
                                      stroke=darken(d.colour, 0.55), stroke_width=3, stroke_linecap="round"))
        elif extra == "halo":
            parts.append(ellipse(CX, CY - 104, 44, 12, fill="none", stroke="#ffe066", stroke_width=7))
    return parts


# ---------------------------------------------------------------- faces


def _eye(x, y, r, d, pupil_scale=0.5, look=-0.35):
    iris = d.iris
    parts = [circle(x, y, r, fill="#ffffff", stroke=INK, stroke_width=4)]
    if iris:
        parts.append(circle(x, y + r * look * 0.6, r * 0.66, fill=iris))
    parts.append(circle(x, y + r * look, r * pupil_scale, fill=INK))
    parts.append(circle(x - r * 0.22, y + r * look - r * 0.2, r * 0.17, fill="#ffffff"))
    return parts


def _eyes(d):
    style, parts = d.eyes, []
    ey, gap, r = EYE_Y, 38, 24
    if style in ("round", "angry", "big", "wink", "sleepy", "glow", "tiny"):
        if style == "big":
            r, gap = 29, 40
        if style == "tiny":
            r, gap = 14, 34
        for side in (-1, 1):
            x = CX + side * gap
            if style == "wink" and side == 1:
                parts.append(path(f"M{x - r * 0.8},{ey + 2} Q{x},{ey - r * 0.8} {x + r * 0.8},{ey + 2}",
                                  fill="none", stroke=INK, stroke_width=6, stroke_linecap="round"))
                continue
            if style == "glow":
                parts.append(circle(x, ey, r, fill="#ffe27a", stroke=INK, stroke_width=4))
                parts.append(ellipse(x, ey - 6, r * 0.22, r * 0.6, fill=INK))
                continue
            parts += _eye(x, ey, r, d, pupil_scale=0.5 if style != "tiny" else 0.62)
            if style == "sleepy":
                parts.append(path(f"M{x - r - 1},{ey} A{r + 1},{r + 1} 0 0 1 {x + r + 1},{ey}Z",
                                  fill=darken(d.colour, 0.1), stroke=INK, stroke_width=4))
            if style == "angry":
                parts.append(path(f"M{x - side * 26},{ey - 36} L{x + side * 22},{ey - 22}", stroke=INK,
                                  stroke_width=8, stroke_linecap="round"))
    elif style == "happy":
        for side in (-1, 1):
            x = CX + side * gap
            parts.append(path(f"M{x - 18},{ey + 4} Q{x},{ey - 22} {x + 18},{ey + 4}", fill="none", stroke=INK,
                              stroke_width=8, stroke_linecap="round"))
    elif style == "cyclops":
        parts += _eye(CX, ey, 34, d, pupil_scale=0.48)
    elif style == "frog":  # eyes sit on top of the head, over the rim
        for side in (-1, 1):
            x, y = CX + side * 46, CY - 86
            parts.append(circle(x, y, 30, fill=d.colour, stroke=d.outline, stroke_width=OUTLINE))
            parts += _eye(x, y - 4, 20, d)
    elif style == "owl":
        for side in (-1, 1):
            x = CX + side * 42
            parts.append(circle(x, ey, 36, fill=lighten(d.accent, 0.25), stroke=darken(d.accent, 0.3), stroke_width=4))
            parts += _eye(x, ey, 26, d, pupil_scale=0.55, look=-0.2)
    elif style == "visor":
        parts.append(rect(CX - 70, ey - 24, 140, 46, 22, fill="#1b2a3a", stroke="#59667a", stroke_width=5))
        for side in (-1, 1):
            parts.append(rect(CX + side * 32 - 16, ey - 10, 32, 18, 8, fill="#5ef2c5"))
    elif style == "shades":
        for side in (-1, 1):
            parts.append(rect(CX + side * 38 - 28, ey - 18, 56, 36, 14, fill=INK))
            parts.append(rect(CX + side * 38 - 20, ey - 12, 16, 8, 4, fill="#ffffff", fill_opacity=0.6))
        parts.append(rect(CX - 12, ey - 6, 24, 8, 4, fill=INK))
    elif style == "mask":
        parts.append(rect(CX - 92, ey - 26, 184, 50, 25, fill=darken(d.colour, 0.55)))
        for side in (-1, 1):
            parts += _eye(CX + side * 38, ey, 20, d)
    return parts


def _mouth(d):
    m, y, parts = d.mouth, MOUTH_Y, []
    if m == "smile":
        parts.append(path(f"M{CX - 18},{y} Q{CX},{y + 18} {CX + 18},{y}", fill="none", stroke=INK,
                          stroke_width=6, stroke_linecap="round"))
    elif m == "grin":
        parts.append(path(f"M{CX - 24},{y - 4} Q{CX},{y + 30} {CX + 24},{y - 4}Z", fill="#6b1f2e", stroke=INK,
                          stroke_width=5, stroke_linejoin="round"))
        parts.append(path(f"M{CX - 18},{y - 2} L{CX + 18},{y - 2} L{CX + 14},{y + 5} L{CX - 14},{y + 5}Z",
                          fill="#ffffff"))
    elif m == "teeth":
        parts.append(path(f"M{CX - 14},{y} Q{CX},{y + 10} {CX + 14},{y}", fill="none", stroke=INK,
                          stroke_width=5, stroke_linecap="round"))
        parts.append(rect(CX - 9, y + 3, 18, 14, 3, fill="#ffffff", stroke=INK, stroke_width=3))
    elif m == "fangs":
        parts.append(path(f"M{CX - 24},{y} Q{CX},{y + 14} {CX + 24},{y}", fill="none", stroke=INK,
                          stroke_width=6, stroke_linecap="round"))
        for side in (-1, 1):
            parts.append(polygon([(CX + side * 8, y + 5), (CX + side * 18, y + 3), (CX + side * 13, y + 16)],
                                 fill="#ffffff", stroke=INK, stroke_width=2.5, stroke_linejoin="round"))
    elif m == "cat":
        parts.append(path(f"M{CX - 20},{y - 2} Q{CX - 10},{y + 12} {CX},{y} Q{CX + 10},{y + 12} {CX + 20},{y - 2}",
                          fill="none", stroke=INK, stroke_width=5, stroke_linecap="round"))
        parts.append(ellipse(CX, y - 10, 8, 5, fill="#ff8fa3", stroke=INK, stroke_width=3))
    elif m == "o":
        parts.append(ellipse(CX, y + 4, 9, 12, fill="#6b1f2e", stroke=INK, stroke_width=4))
    elif m == "tongue":
        parts.append(path(f"M{CX - 20},{y} Q{CX},{y + 16} {CX + 20},{y}", fill="none", stroke=INK,
                          stroke_width=6, stroke_linecap="round"))
        parts.append(path(f"M{CX + 2},{y + 7} q10,2 10,12 q-8,6 -14,-2Z", fill="#ff6f91", stroke=INK,
                          stroke_width=3))
    elif m == "beak":
        parts.append(path(rounded_polygon_path([(CX - 16, y - 12), (CX + 16, y - 12), (CX, y + 10)], 5),
                          fill="#ffa62b", stroke="#b3621a", stroke_width=4, stroke_linejoin="round"))
    elif m == "snout":
        parts.append(ellipse(CX, y + 2, 24, 17, fill="#ffb3c1", stroke=darken("#ffb3c1", 0.4), stroke_width=4))
        for side in (-1, 1):
            parts.append(ellipse(CX + side * 8, y + 2, 4, 6, fill="#b5566b"))
    elif m == "nose":
        parts.append(ellipse(CX, y - 8, 10, 8, fill=INK))
        parts.append(path(f"M{CX - 12},{y + 6} Q{CX},{y + 14} {CX + 12},{y + 6}", fill="none", stroke=INK,
                          stroke_width=4, stroke_linecap="round"))
    return parts


def _cheeks(d):
    if d.eyes in ("visor", "shades", "mask", "owl") or d.pattern in ("galaxy", "lava"):
        return []
    return [ellipse(CX + side * 64, MOUTH_Y - 8, 13, 8, fill="#ff6f91", fill_opacity=0.45) for side in (-1, 1)]


def body_svg(doc, d):
    """The body picture's drawing at the origin (a BODY_SIZE square)."""
    rng = random.Random(d.seed)
    clip = doc.clip(circle(CX, CY, BODY_RADIUS))
    fill = doc.radial([(0, lighten(d.colour, 0.22)), (0.65, d.colour), (1, darken(d.colour, 0.1))],
                      cx=0.4, cy=0.35, r=0.7)
    parts = _back_extras(d)
    parts.append(circle(CX, CY, BODY_RADIUS, fill=fill))
    parts.append(group(_pattern(d, rng), clip_path=clip))
    parts.append(circle(CX, CY, BODY_RADIUS - OUTLINE / 2 + 0.5, fill="none", stroke=d.outline,
                        stroke_width=OUTLINE))
    gloss = doc.radial([(0, "#ffffff", 0.5), (1, "#ffffff", 0)])
    parts.append(ellipse(CX - 44, CY - 62, 40, 24, fill=gloss, transform=f"rotate(-32 {CX - 44} {CY - 62})"))
    parts += _front_extras(d)
    parts += _cheeks(d)
    parts += _eyes(d)
    parts += _mouth(d)
    return "".join(parts)


# ---------------------------------------------------------------- feet


def foot_svg(doc, d):
    """The foot picture's drawing at the origin: the leg rises from the bottom centre, the paw is
    at the top."""
    c, o = d.foot_colour, darken(d.foot_colour, 0.45)
    cx = FOOT_W / 2
    leg = rect(cx - 11, 40, 22, FOOT_H - 44, 11, fill=darken(c, 0.12), stroke=o, stroke_width=4)
    parts = [leg]
    if d.foot == "webbed":
        parts.append(path(rounded_polygon_path([(cx, 52), (cx - 26, 8), (cx - 9, 16), (cx, 4), (cx + 9, 16),
                                                (cx + 26, 8)], 6),
                          fill=c, stroke=o, stroke_width=4, stroke_linejoin="round"))
    elif d.foot == "tentacle":
        parts = [path(f"M{cx - 14},{FOOT_H} C{cx - 14},{80} {cx + 14},{70} {cx + 6},{30} "
                      f"C{cx + 2},{10} {cx - 16},{8} {cx - 12},{24} C{cx - 8},{34} {cx + 2},{30} {cx - 2},{22} "
                      f"C{cx + 26},{40} {cx + 18},{90} {cx + 14},{FOOT_H}Z",
                      fill=c, stroke=o, stroke_width=4, stroke_linejoin="round")]
        for y in (44, 62, 80):
            parts.append(circle(cx + 2, y, 4, fill=lighten(c, 0.4)))
    elif d.foot == "blob":
        parts = [rect(cx - 13, 30, 26, FOOT_H - 34, 13, fill=darken(c, 0.05), stroke=o, stroke_width=4),
                 ellipse(cx, 30, 24, 26, fill=c, stroke=o, stroke_width=4),
                 ellipse(cx - 7, 22, 7, 5, fill="#ffffff", fill_opacity=0.5)]
    elif d.foot == "boot":
        parts.append(rect(cx - 24, 6, 48, 44, 12, fill=c, stroke=o, stroke_width=4))
        parts.append(rect(cx - 16, 14, 32, 8, 4, fill=lighten(c, 0.35)))
    else:  # paw, claw or hoof
        parts.append(ellipse(cx, 32, 24, 26, fill=c, stroke=o, stroke_width=4))
        if d.foot == "claw":
            for k in (-1, 0, 1):
                parts.append(path(rounded_polygon_path([(cx + k * 12 - 5, 12), (cx + k * 13, -1 + abs(k) * 3),
                                                        (cx + k * 12 + 5, 12)], 2),
                                  fill="#fff8ec", stroke=o, stroke_width=2.5, stroke_linejoin="round"))
            parts.append(ellipse(cx, 32, 24, 26, fill=c, stroke=o, stroke_width=4))
        if d.foot == "hoof":
            parts.append(path(f"M{cx - 22},{24} A24,26 0 0 1 {cx + 22},{24}Z", fill="#4a3b32"))
            parts.append(path(f"M{cx},{7} L{cx},{22}", stroke="#2a201a", stroke_width=3))
        else:
            pad = lighten(c, 0.45)
            for k in (-1, 0, 1):
                parts.append(circle(cx + k * 12, 17 + abs(k) * 4, 5.5, fill=pad))
            parts.append(ellipse(cx, 38, 10, 8, fill=pad))
    return "".join(parts)


# ---------------------------------------------------------------- sheets


CELL_W, CELL_H = BODY_SIZE + FOOT_W + 6, BODY_SIZE + 4  # a few transparent pixels between frames
SHEET_COLUMNS = 4


def sheet_layout(designs):
    """Frame rectangles for a sheet of the designs: a body and its foot side by side per cell."""
    frames, columns = {}, min(SHEET_COLUMNS, len(designs))
    for i, d in enumerate(designs):
        x, y = (i % columns) * CELL_W, (i // columns) * CELL_H
        frames[d.body_frame] = (x, y, BODY_SIZE, BODY_SIZE)
        frames[d.foot_frame] = (x + BODY_SIZE + 4, y, FOOT_W, FOOT_H)
    rows = (len(designs) + columns - 1) // columns
    return columns * CELL_W - 2, rows * CELL_H - 4, frames


def sheet_svg(doc, designs, frames):
    for d in designs:
        bx, by, _, _ = frames[d.body_frame]
        fx, fy, _, _ = frames[d.foot_frame]
        doc.add(group(body_svg(doc, d), transform=f"translate({bx},{by})"))
        doc.add(group(foot_svg(doc, d), transform=f"translate({fx},{fy})"))
