"""A contact sheet of everything generated, for looking at (never shipped): every interface
picture on the arena floor with its name, and every look put together the way the game puts it
together (feet under the body at their walking angles, the leader's crown, the shop's pose)."""

import base64
import math
import os
import subprocess

import pngio
from svg import Doc, fmt, label, rect

BODY_FOOT_RADIUS_OFFSET = 220  # the game places feet at (body width - this) / 2 from the centre


def _data_uri(path):
    with open(path, "rb") as f:
        return "data:image/png;base64," + base64.b64encode(f.read()).decode("ascii")


class _Images:
    """Each picture is embedded once, as a definition the drawing refers to."""

    def __init__(self, doc):
        self._doc, self._cache = doc, {}

    def get(self, path):
        if path not in self._cache:
            w, h = pngio.size(path)
            iid = self._doc.uid("img")
            self._doc.defs.append(f'<image id="{iid}" href="{_data_uri(path)}" width="{w}" height="{h}"/>')
            self._cache[path] = (f"#{iid}", w, h)
        return self._cache[path]


def _crop(image, frame, x, y):
    """The frame (fx, fy, fw, fh) of a picture, drawn with its top-left corner at (x, y)."""
    ref = image[0]
    fx, fy, fw, fh = frame
    return (f'<svg x="{fmt(x)}" y="{fmt(y)}" width="{fw}" height="{fh}" viewBox="{fx} {fy} {fw} {fh}" '
            f'overflow="hidden"><use href="{ref}"/></svg>')


def creature(image, body, foot, cx, cy, scale, heading_rotation=0.0, pose="walk", phase=0.0, crown=None):
    """SVG of one creature as the game assembles it, centred on (cx, cy)."""
    bw, bh = body[2], body[3]
    fw, fh = foot[2], foot[3]
    radius = (bw - BODY_FOOT_RADIUS_OFFSET) * 0.5
    if pose == "walk":
        s1 = math.sin(phase - math.pi / 4) * 20
        s2 = math.sin(phase + math.pi / 2 + math.pi / 4) * 20
        rotations, flips = [s1 + 30, s1 - 30, s2 + 30, s2 - 30], [1, 1, -1, -1]
    else:  # the shop, the skins button and the unlock dialog
        rotations = [(-1 if i == 1 else 1) * (i * 90) + 45 for i in range(4)]
        flips = [1, 1, 1, -1]
    parts = []
    for i in range(4):
        a = i * 0.25 * 2 * math.pi + math.pi / 4
        px, py = radius * math.cos(a), -radius * math.sin(a)  # the game's y runs up
        parts.append(f'<g transform="translate({fmt(px)},{fmt(py)}) rotate({fmt(float(rotations[i]))}) '
                     f'scale(1,{flips[i]})">{_crop(image, foot, -fw / 2, -fh)}</g>')
    parts.append(_crop(image, body, -bw / 2, -bh / 2))
    if crown:
        ref, cw, ch = crown
        # in the body's own space (origin lower left, y up) the crown sits at
        # (h / 2 - w / 2, h / 2 + 90), turned half a turn
        x, y = bh / 2 - cw / 2 - bw / 2, -(bh / 2 + 90 - bh / 2)
        parts.append(f'<g transform="translate({fmt(x)},{fmt(y)}) rotate(180)">'
                     f'<use href="{ref}" x="{fmt(-cw / 2)}" y="{fmt(-ch / 2)}"/></g>')
    return (f'<g transform="translate({fmt(cx)},{fmt(cy)}) scale({fmt(scale)}) rotate({fmt(heading_rotation)})">'
            + "".join(parts) + "</g>")


def build(out_dir, ui_names, sheet_frames, skins_in_order, target):
    """ui_names: interface pictures in display order; sheet_frames: sheet name -> frames;
    skins_in_order: (name, sheet name, body frame, foot frame) per look."""
    ui_dir, skin_dir = os.path.join(out_dir, "ui"), os.path.join(out_dir, "skins")
    columns, cell_w, cell_h = 6, 300, 250
    ui_rows = (len(ui_names) + columns - 1) // columns
    looks_per_row, look_w, look_h = 8, 225, 230
    look_rows = (len(skins_in_order) + looks_per_row - 1) // looks_per_row
    width = columns * cell_w
    top_looks = ui_rows * cell_h + 40
    height = top_looks + look_rows * look_h + 420
    doc = Doc(width, height)
    images = _Images(doc)
    tile_ref, tw, th = images.get(os.path.join(ui_dir, "tile.png"))
    doc.defs.append(f'<pattern id="floor" width="{tw}" height="{th}" patternUnits="userSpaceOnUse">'
                    f'<use href="{tile_ref}"/></pattern>')
    doc.add(rect(0, 0, width, height, fill="url(#floor)"))

    for i, name in enumerate(ui_names):
        x0, y0 = (i % columns) * cell_w, (i // columns) * cell_h
        ref, w, h = images.get(os.path.join(ui_dir, name))
        scale = min(1.0, (cell_w - 20) / w, (cell_h - 50) / h)
        dw, dh = w * scale, h * scale
        doc.add(rect(x0 + 6, y0 + 6, cell_w - 12, cell_h - 12, 10, fill="none", stroke="#ffffff",
                     stroke_opacity=0.12))
        doc.add(f'<use href="{ref}" transform="translate({fmt(x0 + (cell_w - dw) / 2)},'
                f'{fmt(y0 + 12 + (cell_h - 50 - dh) / 2)}) scale({fmt(scale)})"/>')
        doc.add(label(x0 + cell_w / 2, y0 + cell_h - 16, f"{name} {w}x{h}", 13, "#c9cfdd"))

    crown = images.get(os.path.join(ui_dir, "crown.png"))
    for i, (name, sheet, body, foot) in enumerate(skins_in_order):
        image = images.get(os.path.join(skin_dir, sheet + ".png"))
        frames = sheet_frames[sheet]
        x0 = (i % looks_per_row) * look_w + look_w / 2
        y0 = top_looks + (i // looks_per_row) * look_h + look_h / 2 - 10
        doc.add(creature(image, frames[body], frames[foot], x0, y0, 0.55, phase=i * 0.9,
                         crown=crown if i % 7 == 3 else None))
        doc.add(label(x0, y0 + look_h / 2 - 8, name, 16, "#ffffff"))

    # The same looks at the sizes players meet them: in the shop pose, in the skins button and
    # at a starting creature's size in a match.
    y = top_looks + look_rows * look_h + 40
    for i, (name, sheet, body, foot) in enumerate(skins_in_order[:6]):
        image = images.get(os.path.join(skin_dir, sheet + ".png"))
        frames = sheet_frames[sheet]
        x = 130 + i * 300
        doc.add(creature(image, frames[body], frames[foot], x, y + 150, 0.75, heading_rotation=90, pose="shop"))
        doc.add(creature(image, frames[body], frames[foot], x + 145, y + 60, 0.19, heading_rotation=30, pose="shop"))
        doc.add(creature(image, frames[body], frames[foot], x + 145, y + 170, 64 / 256, heading_rotation=-40,
                         phase=1.3, crown=crown if i == 0 else None))
    doc.add(label(width / 2, height - 20, "contact sheet: not shipped", 14, "#8890a8"))

    svg_path = target + ".svg"
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(doc.text())
    subprocess.run(["rsvg-convert", "-f", "png", "-o", target, svg_path], check=True)
    os.remove(svg_path)
