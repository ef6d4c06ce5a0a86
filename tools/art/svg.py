"""Small SVG writing helpers shared by the picture modules: colours, a document with its own
definitions, and the few shapes every picture uses (soft-outlined pills, highlights, text)."""

import math
import shutil
import subprocess

FONT_FAMILY = "Comfortaa"
# Dark ink for outlines of white shapes and for pupils: a blue-black that sits well on the arena.
INK = "#1c2030"


def hex_to_rgb(colour):
    colour = colour.lstrip("#")
    return tuple(int(colour[i : i + 2], 16) for i in (0, 2, 4))


def rgb_to_hex(rgb):
    return "#" + "".join(f"{max(0, min(255, round(c))):02x}" for c in rgb)


def mix(a, b, t):
    """Colour between a (t = 0) and b (t = 1)."""
    ra, rb = hex_to_rgb(a), hex_to_rgb(b)
    return rgb_to_hex(tuple(x + (y - x) * t for x, y in zip(ra, rb)))


def darken(colour, t):
    return mix(colour, "#000000", t)


def lighten(colour, t):
    return mix(colour, "#ffffff", t)


def grey(colour):
    """The colour's brightness as a neutral grey (for disabled variants)."""
    r, g, b = hex_to_rgb(colour)
    y = 0.299 * r + 0.587 * g + 0.114 * b
    return rgb_to_hex((y, y, y))


def fmt(value):
    """Numbers as short as they can be written without losing sub-pixel precision."""
    if isinstance(value, float):
        text = f"{value:.2f}".rstrip("0").rstrip(".")
        return text if text not in ("", "-0") else "0"
    return str(value)


def attrs(**kwargs):
    parts = []
    for key, value in kwargs.items():
        if value is None:
            continue
        name = key.rstrip("_").replace("_", "-")
        parts.append(f'{name}="{fmt(value)}"')
    return " ".join(parts)


class Doc:
    """One SVG document: a size, a list of definitions and the drawing, with unique ids."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.defs, self.body = [], []
        self._next_id = 0

    def uid(self, stem):
        self._next_id += 1
        return f"{stem}{self._next_id}"

    def add(self, element):
        self.body.append(element)

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1):
        """A vertical (by default) gradient in object units; stops are (offset, colour[, alpha])."""
        gid = self.uid("g")
        text = "".join(
            f'<stop offset="{fmt(s[0])}" stop-color="{s[1]}"'
            + (f' stop-opacity="{fmt(s[2])}"' if len(s) > 2 else "")
            + "/>"
            for s in stops
        )
        self.defs.append(
            f'<linearGradient id="{gid}" {attrs(x1=x1, y1=y1, x2=x2, y2=y2)}>{text}</linearGradient>'
        )
        return f"url(#{gid})"

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        gid = self.uid("r")
        text = "".join(
            f'<stop offset="{fmt(s[0])}" stop-color="{s[1]}"'
            + (f' stop-opacity="{fmt(s[2])}"' if len(s) > 2 else "")
            + "/>"
            for s in stops
        )
        self.defs.append(
            f'<radialGradient id="{gid}" {attrs(cx=cx, cy=cy, r=r, fx=fx, fy=fy)}>{text}</radialGradient>'
        )
        return f"url(#{gid})"

    def clip(self, shape):
        cid = self.uid("c")
        self.defs.append(f'<clipPath id="{cid}">{shape}</clipPath>')
        return f"url(#{cid})"

    def blur(self, deviation):
        fid = self.uid("f")
        self.defs.append(
            f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{fmt(deviation)}"/></filter>'
        )
        return f"url(#{fid})"

    def text(self):
        return (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{self.width}" height="{self.height}" '
            f'viewBox="0 0 {self.width} {self.height}">\n'
            f"<defs>{''.join(self.defs)}</defs>\n" + "\n".join(self.body) + "\n</svg>\n"
        )


# ---- shapes ----


def rect(x, y, w, h, rx=0, **style):
    return f"<rect {attrs(x=x, y=y, width=w, height=h, rx=rx or None, **style)}/>"


def circle(cx, cy, r, **style):
    return f"<circle {attrs(cx=cx, cy=cy, r=r, **style)}/>"


def ellipse(cx, cy, rx, ry, **style):
    return f"<ellipse {attrs(cx=cx, cy=cy, rx=rx, ry=ry, **style)}/>"


def path(d, **style):
    return f'<path d="{d}" {attrs(**style)}/>'


def polygon(points, **style):
    text = " ".join(f"{fmt(float(x))},{fmt(float(y))}" for x, y in points)
    return f'<polygon points="{text}" {attrs(**style)}/>'


def group(children, transform=None, **style):
    inner = "".join(children) if isinstance(children, (list, tuple)) else children
    return f"<g {attrs(transform=transform, **style)}>{inner}</g>"


def label(x, y, text, size, fill, anchor="middle", stroke=None, stroke_width=None, **style):
    """Text in the game's font; a stroke is painted under the fill so letters keep their shape."""
    safe = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (
        f'<text {attrs(x=x, y=y, font_size=size, fill=fill, stroke=stroke, stroke_width=stroke_width, **style)} '
        f'font-family="{FONT_FAMILY}" font-weight="bold" text-anchor="{anchor}" '
        f'stroke-linejoin="round" paint-order="stroke">{safe}</text>'
    )


def star_points(cx, cy, outer, inner, count=5, rotation=-90):
    points = []
    for i in range(count * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(rotation + i * 180 / count)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def rounded_polygon_path(points, radius):
    """A closed path through the points with every corner rounded by up to `radius`."""
    n = len(points)
    d = []
    for i in range(n):
        p0, p1, p2 = points[i - 1], points[i], points[(i + 1) % n]
        v1 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l1, l2 = math.hypot(*v1), math.hypot(*v2)
        r = min(radius, l1 / 2, l2 / 2)
        a = (p1[0] + v1[0] / l1 * r, p1[1] + v1[1] / l1 * r)
        b = (p1[0] + v2[0] / l2 * r, p1[1] + v2[1] / l2 * r)
        d.append(("M" if i == 0 else "L") + f"{fmt(a[0])},{fmt(a[1])}")
        d.append(f"Q{fmt(float(p1[0]))},{fmt(float(p1[1]))} {fmt(b[0])},{fmt(b[1])}")
    return "".join(d) + "Z"


def egg_path(cx, cy, w, h):
    """An egg standing on its wide end, centred on (cx, cy)."""
    top, bottom = cy - h / 2, cy + h / 2
    mid = cy + h * 0.12  # the widest line sits below the centre
    hw = w / 2
    return (
        f"M{fmt(cx)},{fmt(top)}"
        f"C{fmt(cx + hw * 0.62)},{fmt(top)} {fmt(cx + hw)},{fmt(mid - h * 0.3)} {fmt(cx + hw)},{fmt(mid)}"
        f"C{fmt(cx + hw)},{fmt(bottom - h * 0.08)} {fmt(cx + hw * 0.55)},{fmt(bottom)} {fmt(cx)},{fmt(bottom)}"
        f"C{fmt(cx - hw * 0.55)},{fmt(bottom)} {fmt(cx - hw)},{fmt(bottom - h * 0.08)} {fmt(cx - hw)},{fmt(mid)}"
        f"C{fmt(cx - hw)},{fmt(mid - h * 0.3)} {fmt(cx - hw * 0.62)},{fmt(top)} {fmt(cx)},{fmt(top)}Z"
    )


def soft_panel(doc, x, y, w, h, r, fill, outline=None, outline_width=4, highlight=0.22, shade=0.12):
    """The house style for every flat surface: a soft darker outline, a slightly darker lower
    half and a light band along the top edge."""
    outline = outline or darken(fill, 0.35)
    half = outline_width / 2
    ix, iy, iw, ih = x + half, y + half, w - outline_width, h - outline_width
    ir = max(0.0, r - half)
    fill_paint = doc.linear([(0, lighten(fill, 0.06)), (0.55, fill), (1, darken(fill, shade))])
    parts = [rect(ix, iy, iw, ih, ir, fill=fill_paint, stroke=outline, stroke_width=outline_width)]
    if highlight > 0 and ih > 12:
        band_h = min(ih * 0.42, ih - 6)
        gloss = doc.linear([(0, "#ffffff", highlight), (1, "#ffffff", 0)])
        inset = outline_width * 0.9 + 2
        parts.append(
            rect(ix + inset, iy + inset * 0.7, iw - 2 * inset, band_h, max(0.0, ir - inset), fill=gloss)
        )
    return "".join(parts)


# ---- rendering ----


def require_tools():
    """The rasteriser and the font must be present; say which package brings each."""
    problems = []
    if shutil.which("rsvg-convert") is None:
        problems.append("rsvg-convert is missing: apt-get install librsvg2-bin")
    match = subprocess.run(
        ["fc-match", "-f", "%{family}|%{style}", f"{FONT_FAMILY}:bold"],
        capture_output=True,
        text=True,
        check=False,
    )
    if match.returncode != 0 or FONT_FAMILY not in match.stdout or "Bold" not in match.stdout:
        problems.append(f"the {FONT_FAMILY} Bold font is missing: apt-get install fonts-comfortaa")
    return problems


def render(doc, svg_path, png_path):
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(doc.text())
    subprocess.run(
        ["rsvg-convert", "-w", str(doc.width), "-h", str(doc.height), "-f", "png", "-o", png_path, svg_path],
        check=True,
    )
