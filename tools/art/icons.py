"""Icons drawn on buttons and badges. Each takes a centre, a size (the icon's box) and colours,
and returns SVG text. Generic shapes only."""

import math

from svg import circle, darken, egg_path, ellipse, fmt, path, polygon, rect, rounded_polygon_path, star_points


def play(cx, cy, s, fill):
    h = s * 0.9
    pts = [(cx - h * 0.36, cy - h / 2), (cx + h * 0.5, cy), (cx - h * 0.36, cy + h / 2)]
    return path(rounded_polygon_path(pts, s * 0.12), fill=fill)


def cross(cx, cy, s, fill):
    d = s * 0.36
    return path(f"M{fmt(cx - d)},{fmt(cy - d)} L{fmt(cx + d)},{fmt(cy + d)} M{fmt(cx + d)},{fmt(cy - d)} "
                f"L{fmt(cx - d)},{fmt(cy + d)}", stroke=fill, stroke_width=s * 0.2, stroke_linecap="round",
                fill="none")


def egg(cx, cy, s, shell, outline, spots):
    w, h = s * 0.62, s * 0.8
    parts = [path(egg_path(cx, cy, w, h), fill=shell, stroke=outline, stroke_width=max(2.0, s * 0.05))]
    for dx, dy, r in ((-0.12, 0.05, 0.07), (0.1, 0.2, 0.06), (0.06, -0.14, 0.05), (-0.06, 0.27, 0.045)):
        parts.append(circle(cx + dx * s, cy + dy * s, r * s, fill=spots))
    # a light crack hinting at what is inside
    parts.append(path(f"M{fmt(cx - w * 0.46)},{fmt(cy + h * 0.02)} l{fmt(w * 0.2)},{fmt(-h * 0.08)} "
                      f"l{fmt(w * 0.16)},{fmt(h * 0.1)} l{fmt(w * 0.18)},{fmt(-h * 0.1)}", fill="none",
                      stroke=outline, stroke_width=max(1.5, s * 0.035), stroke_linejoin="round",
                      stroke_linecap="round"))
    parts.append(ellipse(cx - w * 0.18, cy - h * 0.2, w * 0.12, h * 0.16, fill="#ffffff", fill_opacity=0.65,
                         transform=f"rotate(20 {fmt(cx - w * 0.18)} {fmt(cy - h * 0.2)})"))
    return "".join(parts)


def lightning(cx, cy, s, fill, outline):
    pts = [(0.12, -0.5), (-0.3, 0.06), (-0.02, 0.06), (-0.14, 0.5), (0.32, -0.1), (0.04, -0.1), (0.16, -0.5)]
    return path(rounded_polygon_path([(cx + x * s, cy + y * s) for x, y in pts], s * 0.03), fill=fill,
                stroke=outline, stroke_width=max(2.0, s * 0.05), stroke_linejoin="round")


def hanger(cx, cy, s, colour):
    w = s * 0.5
    top = cy - s * 0.18
    d = (f"M{fmt(cx - s * 0.08)},{fmt(top - s * 0.16)} a{fmt(s * 0.09)},{fmt(s * 0.09)} 0 1 1 {fmt(s * 0.09)},{fmt(s * 0.1)} "
         f"L{fmt(cx)},{fmt(top + s * 0.02)} L{fmt(cx + w)},{fmt(cy + s * 0.22)} L{fmt(cx - w)},{fmt(cy + s * 0.22)} "
         f"L{fmt(cx)},{fmt(top + s * 0.02)}")
    return path(d, fill="none", stroke=colour, stroke_width=s * 0.09, stroke_linejoin="round",
                stroke_linecap="round")


def podium(cx, cy, s, block, digits):
    u = s * 0.26
    parts = []
    for dx, h, label_text in ((-1, 0.5, "2"), (0, 0.78, "1"), (1, 0.36, "3")):
        x, top = cx + dx * u - u / 2, cy + s * 0.42 - h * s
        parts.append(rect(x + 1, top, u - 2, h * s, s * 0.04, fill=block))
        parts.append(f'<text x="{fmt(x + u / 2)}" y="{fmt(top + s * 0.2)}" font-size="{fmt(s * 0.17)}" '
                     f'font-family="Comfortaa" font-weight="bold" text-anchor="middle" fill="{digits}">{label_text}</text>')
    parts.append(polygon(star_points(cx, cy - s * 0.47, s * 0.13, s * 0.06), fill="#ffd54a",
                         stroke=darken("#ffd54a", 0.35), stroke_width=max(1.5, s * 0.02)))
    return "".join(parts)


def bubble(cx, cy, s, fill, kind):
    """A speech bubble. kind 'round' has a tail at the lower left and three dots, 'oval' a tail at
    the lower right and two lines of text, 'nodes' is the generic share glyph."""
    if kind == "nodes":
        pts = [(cx + s * 0.26, cy - s * 0.26), (cx - s * 0.26, cy), (cx + s * 0.26, cy + s * 0.26)]
        parts = [path(f"M{fmt(pts[0][0])},{fmt(pts[0][1])} L{fmt(pts[1][0])},{fmt(pts[1][1])} "
                      f"L{fmt(pts[2][0])},{fmt(pts[2][1])}", fill="none", stroke=fill, stroke_width=s * 0.08)]
        parts += [circle(x, y, s * 0.13, fill=fill) for x, y in pts]
        return "".join(parts)
    if kind == "round":
        r = s * 0.38
        parts = [circle(cx, cy - s * 0.02, r, fill=fill),
                 path(rounded_polygon_path([(cx - r * 0.75, cy + r * 0.35), (cx - r * 1.08, cy + r * 1.1),
                                            (cx - r * 0.1, cy + r * 0.9)], s * 0.03), fill=fill)]
        parts += [circle(cx + k * r * 0.48, cy - s * 0.02, s * 0.06, fill=darken(fill, 0.6)) for k in (-1, 0, 1)]
        return "".join(parts)
    rx, ry = s * 0.42, s * 0.33
    parts = [ellipse(cx, cy - s * 0.04, rx, ry, fill=fill),
             path(rounded_polygon_path([(cx + rx * 0.2, cy + ry * 0.7), (cx + rx * 0.75, cy + ry * 1.35),
                                        (cx + rx * 0.65, cy + ry * 0.45)], s * 0.03), fill=fill)]
    for k, width in ((-1, 0.5), (1, 0.32)):
        y = cy - s * 0.04 + k * s * 0.09
        parts.append(path(f"M{fmt(cx - rx * width)},{fmt(y)} L{fmt(cx + rx * width)},{fmt(y)}",
                          stroke=darken(fill, 0.6), stroke_width=s * 0.07, stroke_linecap="round"))
    return "".join(parts)


def tv(cx, cy, s, body, screen):
    w, h = s * 0.8, s * 0.56
    parts = [rect(cx - w / 2, cy - h / 2 + s * 0.06, w, h, s * 0.1, fill=body),
             rect(cx - w / 2 + s * 0.07, cy - h / 2 + s * 0.13, w - s * 0.14, h - s * 0.14, s * 0.06, fill=screen),
             play(cx, cy + s * 0.06, s * 0.26, body),
             path(f"M{fmt(cx - s * 0.14)},{fmt(cy - h / 2 - s * 0.1)} L{fmt(cx)},{fmt(cy - h / 2 + s * 0.06)} "
                  f"L{fmt(cx + s * 0.14)},{fmt(cy - h / 2 - s * 0.1)}", fill="none", stroke=body,
                  stroke_width=s * 0.06, stroke_linecap="round", stroke_linejoin="round")]
    return "".join(parts)


def plus_badge(cx, cy, s, fill, mark):
    return circle(cx, cy, s / 2, fill=fill, stroke=darken(fill, 0.35), stroke_width=s * 0.08) + path(
        f"M{fmt(cx - s * 0.24)},{fmt(cy)} L{fmt(cx + s * 0.24)},{fmt(cy)} M{fmt(cx)},{fmt(cy - s * 0.24)} "
        f"L{fmt(cx)},{fmt(cy + s * 0.24)}", stroke=mark, stroke_width=s * 0.14, stroke_linecap="round")


def padlock(cx, cy, s, body, outline):
    w, h = s * 0.72, s * 0.5
    top = cy - s * 0.04
    parts = [path(f"M{fmt(cx - w * 0.3)},{fmt(top + 2)} L{fmt(cx - w * 0.3)},{fmt(top - s * 0.16)} "
                  f"A{fmt(w * 0.3)},{fmt(w * 0.3)} 0 0 1 {fmt(cx + w * 0.3)},{fmt(top - s * 0.16)} "
                  f"L{fmt(cx + w * 0.3)},{fmt(top + 2)}", fill="none", stroke=outline, stroke_width=s * 0.16,
                  stroke_linecap="round"),
             path(f"M{fmt(cx - w * 0.3)},{fmt(top + 2)} L{fmt(cx - w * 0.3)},{fmt(top - s * 0.16)} "
                  f"A{fmt(w * 0.3)},{fmt(w * 0.3)} 0 0 1 {fmt(cx + w * 0.3)},{fmt(top - s * 0.16)} "
                  f"L{fmt(cx + w * 0.3)},{fmt(top + 2)}", fill="none", stroke="#dfe4ee", stroke_width=s * 0.08,
                  stroke_linecap="round"),
             rect(cx - w / 2, top, w, h, s * 0.09, fill=body, stroke=outline, stroke_width=s * 0.05),
             circle(cx, top + h * 0.42, s * 0.07, fill=outline),
             rect(cx - s * 0.03, top + h * 0.42, s * 0.06, h * 0.32, s * 0.03, fill=outline)]
    return "".join(parts)


def skull(cx, cy, s, bone, outline):
    w = s * 0.8
    parts = [path(f"M{fmt(cx - w * 0.5)},{fmt(cy - s * 0.02)} A{fmt(w * 0.5)},{fmt(w * 0.5)} 0 1 1 "
                  f"{fmt(cx + w * 0.5)},{fmt(cy - s * 0.02)} L{fmt(cx + w * 0.34)},{fmt(cy + s * 0.2)} "
                  f"L{fmt(cx + w * 0.3)},{fmt(cy + s * 0.4)} L{fmt(cx - w * 0.3)},{fmt(cy + s * 0.4)} "
                  f"L{fmt(cx - w * 0.34)},{fmt(cy + s * 0.2)}Z", fill=bone, stroke=outline,
                  stroke_width=s * 0.06, stroke_linejoin="round")]
    for side in (-1, 1):
        parts.append(ellipse(cx + side * s * 0.17, cy - s * 0.03, s * 0.12, s * 0.13, fill=outline))
    parts.append(polygon([(cx, cy + s * 0.1), (cx - s * 0.06, cy + s * 0.2), (cx + s * 0.06, cy + s * 0.2)],
                         fill=outline))
    for k in (-1, 0, 1):
        parts.append(rect(cx + k * s * 0.12 - s * 0.025, cy + s * 0.27, s * 0.05, s * 0.13, 0, fill=outline))
    return "".join(parts)


def crown(cx, cy, w, h, gold, outline, jewel):
    base = cy + h * 0.3
    pts = [(cx - w / 2, base), (cx - w / 2, cy - h * 0.3), (cx - w * 0.26, cy), (cx, cy - h / 2),
           (cx + w * 0.26, cy), (cx + w / 2, cy - h * 0.3), (cx + w / 2, base)]
    parts = [path(rounded_polygon_path(pts, w * 0.05), fill=gold, stroke=outline, stroke_width=max(2.0, w * 0.05),
                  stroke_linejoin="round"),
             rect(cx - w / 2, base - h * 0.02, w, h * 0.2, h * 0.06, fill=darken(gold, 0.12), stroke=outline,
                  stroke_width=max(2.0, w * 0.05))]
    for x, y in ((cx - w / 2, cy - h * 0.3), (cx, cy - h / 2), (cx + w / 2, cy - h * 0.3)):
        parts.append(circle(x, y, w * 0.07, fill="#fff6c2", stroke=outline, stroke_width=max(1.5, w * 0.03)))
    parts.append(circle(cx, base + h * 0.08, w * 0.07, fill=jewel))
    return "".join(parts)


def gear(cx, cy, s, fill, hole, teeth=8):
    """A cog wheel: square-ended teeth round a disc with a hole in the middle (drawn in `hole`,
    the colour behind it)."""
    outer, inner = s * 0.48, s * 0.36
    step = 2 * math.pi / teeth
    # each tooth is a little narrower at its tip than at its root
    root, tip = step * 0.27, step * 0.19
    pts = []
    for i in range(teeth):
        a = i * step - math.pi / 2
        for angle, r in ((a - root, inner), (a - tip, outer), (a + tip, outer), (a + root, inner)):
            pts.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    return (path(rounded_polygon_path(pts, s * 0.025), fill=fill) + circle(cx, cy, inner * 0.92, fill=fill) +
            circle(cx, cy, s * 0.15, fill=hole))


def info(cx, cy, s, fill):
    return circle(cx, cy - s * 0.24, s * 0.08, fill=fill) + rect(cx - s * 0.07, cy - s * 0.08, s * 0.14,
                                                                  s * 0.38, s * 0.06, fill=fill)


def heart_path(cx, cy, w, h):
    return (f"M{fmt(cx)},{fmt(cy + h * 0.5)} "
            f"C{fmt(cx - w * 0.2)},{fmt(cy + h * 0.32)} {fmt(cx - w * 0.5)},{fmt(cy + h * 0.05)} {fmt(cx - w * 0.5)},{fmt(cy - h * 0.2)} "
            f"C{fmt(cx - w * 0.5)},{fmt(cy - h * 0.42)} {fmt(cx - w * 0.32)},{fmt(cy - h * 0.5)} {fmt(cx - w * 0.24)},{fmt(cy - h * 0.5)} "
            f"C{fmt(cx - w * 0.1)},{fmt(cy - h * 0.5)} {fmt(cx - w * 0.02)},{fmt(cy - h * 0.42)} {fmt(cx)},{fmt(cy - h * 0.3)} "
            f"C{fmt(cx + w * 0.02)},{fmt(cy - h * 0.42)} {fmt(cx + w * 0.1)},{fmt(cy - h * 0.5)} {fmt(cx + w * 0.24)},{fmt(cy - h * 0.5)} "
            f"C{fmt(cx + w * 0.32)},{fmt(cy - h * 0.5)} {fmt(cx + w * 0.5)},{fmt(cy - h * 0.42)} {fmt(cx + w * 0.5)},{fmt(cy - h * 0.2)} "
            f"C{fmt(cx + w * 0.5)},{fmt(cy + h * 0.05)} {fmt(cx + w * 0.2)},{fmt(cy + h * 0.32)} {fmt(cx)},{fmt(cy + h * 0.5)}Z")


def hand(ox, oy, s, glove, outline):
    """A pointing hand whose fingertip is at (ox, oy); the hand hangs below it."""
    u = s / 100
    finger = rect(ox - 9 * u, oy + 2 * u, 18 * u, 50 * u, 9 * u, fill=glove, stroke=outline, stroke_width=4 * u)
    palm = path(rounded_polygon_path([(ox - 12 * u, oy + 38 * u), (ox + 40 * u, oy + 40 * u), (ox + 44 * u, oy + 72 * u),
                                      (ox + 30 * u, oy + 96 * u), (ox - 6 * u, oy + 96 * u), (ox - 24 * u, oy + 62 * u)],
                                     12 * u), fill=glove, stroke=outline, stroke_width=4 * u, stroke_linejoin="round")
    knuckles = "".join(rect(ox + (8 + 11 * k) * u, oy + 36 * u, 12 * u, 26 * u, 6 * u, fill=glove, stroke=outline,
                            stroke_width=3.5 * u) for k in range(3))
    thumb = ellipse(ox - 14 * u, oy + 58 * u, 9 * u, 16 * u, fill=glove, stroke=outline, stroke_width=4 * u,
                    transform=f"rotate(-35 {fmt(ox - 14 * u)} {fmt(oy + 58 * u)})")
    cuff = rect(ox - 8 * u, oy + 86 * u, 42 * u, 12 * u, 5 * u, fill="#ff8a2b", stroke=outline, stroke_width=3.5 * u)
    return palm + knuckles + thumb + finger + cuff


def lemniscate_points(w, h, steps=160, divisor=2.25):
    """The figure of eight the tutorial hand travels: x = cos t k w / divisor, y = sin 2t k h / 2,
    k = 2 / (3 - cos 2t), about the picture's centre."""
    pts = []
    for i in range(steps + 1):
        t = i / steps * 2 * math.pi
        k = 2 / (3 - math.cos(2 * t))
        pts.append((w / 2 + math.cos(t) * k * w / divisor, h / 2 + math.sin(2 * t) * k * 0.5 * h))
    return pts

