#!/usr/bin/env python3
"""Generates every shipped picture, the skins' sprite sheets, missions.json, bot_names.txt and
the game font, then checks the result against the names the game loads.

    tools/art/generate.py                  regenerate into resources/ and check
    tools/art/generate.py --check          only check what is in resources/
    tools/art/generate.py --contact FILE   also write a contact sheet PNG (not shipped)
    tools/art/generate.py --keep-svg DIR   keep the intermediate SVG sources in DIR
    tools/art/generate.py --only NAME      regenerate only this interface picture (repeatable)

Needs rsvg-convert (Debian: librsvg2-bin) and the Comfortaa font (Debian: fonts-comfortaa).
Only the generated files are committed; building the game never runs this.
"""

import argparse
import gzip
import json
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the tree free of caches

import bot_names  # noqa: E402
import catalogue  # noqa: E402
import contact  # noqa: E402
import pngio  # noqa: E402
import ui_art  # noqa: E402
from creatures import sheet_layout, sheet_svg  # noqa: E402
from svg import Doc, render, require_tools  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
RES_HEADER = os.path.join(ROOT, "game", "app", "Res.h")
FONT_SOURCE = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
FONT_COPYRIGHT = "/usr/share/doc/fonts-comfortaa/copyright"
FONT_OFL = "/usr/share/doc/fonts-comfortaa/OFL.txt.gz"

# Pictures the game loads by a name written in place rather than through Res.
DIRECT_NAMES = [
    "crown.png", "empty_img.png", "rateus_star_enabled.png", "rateus_star_disabled.png", "infinity_sign.png",
    "hand_pointer.png", "revive_btn.png", "revive_btn_pressed.png", "revive_timer_empty.png",
    "revive_timer_full.png", "leaderboard_topper.png", "close_dialog_btn.png", "close_dialog_btn_pressed.png",
    "tab.png", "tab_pressed.png", "tab_disabled.png", "skin_box_selected.png", "settings_btn.png",
    "settings_btn_pressed.png",
]


def res_names():
    """(picture names, font name) as Res declares them."""
    with open(RES_HEADER, encoding="utf-8") as f:
        text = f.read()
    pictures = sorted(set(re.findall(r'"([A-Za-z0-9_./-]+\.png)"', text)))
    font = re.search(r'MAIN_FONT\s*=\s*"([^"]+)"', text)
    if not font:
        raise SystemExit(f"{RES_HEADER}: MAIN_FONT not found")
    return pictures, font.group(1)


# ---------------------------------------------------------------- writing


def write_ui(out, svg_dir, only=None):
    ui = os.path.join(out, "ui")
    os.makedirs(ui, exist_ok=True)
    for name, (w, h, draw) in ui_art.PICTURES.items():
        if only is not None and name not in only:
            continue
        doc = Doc(w, h)
        draw(doc)
        render(doc, os.path.join(svg_dir, name[:-4] + ".svg"), os.path.join(ui, name))
    for name, (w, h, pixel) in ui_art.EXACT.items():
        if only is not None and name not in only:
            continue
        pngio.write_rgba(os.path.join(ui, name), w, h, pixel)


def write_sheets(out, svg_dir):
    skins = os.path.join(out, "skins")
    os.makedirs(skins, exist_ok=True)
    for sheet, designs in catalogue.sheets():
        w, h, frames = sheet_layout(designs)
        doc = Doc(w, h)
        sheet_svg(doc, designs, frames)
        render(doc, os.path.join(svg_dir, sheet + ".svg"), os.path.join(skins, sheet + ".png"))
        # one frame a line
        lines = [f'    {json.dumps(name)}: {{"x": {x}, "y": {y}, "w": {fw}, "h": {fh}}}'
                 for name, (x, y, fw, fh) in frames.items()]
        with open(os.path.join(skins, sheet + ".json"), "w", encoding="utf-8", newline="\n") as f:
            f.write(f'{{\n  "texture": {json.dumps(sheet + ".png")},\n  "frames": {{\n')
            f.write(",\n".join(lines))
            f.write("\n  }\n}\n")


def write_font(out, font_name):
    fonts = os.path.join(out, "fonts")
    os.makedirs(fonts, exist_ok=True)
    shutil.copyfile(FONT_SOURCE, os.path.join(fonts, font_name))
    with open(FONT_COPYRIGHT, encoding="utf-8") as f:
        copyright_text = f.read()
    with gzip.open(FONT_OFL, "rt", encoding="utf-8") as f:
        ofl = f.read()
    with open(os.path.join(fonts, font_name + ".LICENSE.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(f"{font_name} is the font Comfortaa Bold (Comfortaa-Bold.ttf), unmodified, as Debian's\n"
                "fonts-comfortaa package ships it. It carries the file name the game loads; the font\n"
                "itself keeps its own name, Comfortaa, a Reserved Font Name under its licence below.\n\n"
                "---- Debian copyright file of fonts-comfortaa ----\n\n")
        f.write(copyright_text)
        f.write("\n---- OFL.txt ----\n\n")
        f.write(ofl)


def write_values(out):
    values = os.path.join(out, "values")
    os.makedirs(values, exist_ok=True)
    catalogue.write_missions(os.path.join(values, "missions.json"))
    bot_names.write(os.path.join(values, "bot_names.txt"))


# ---------------------------------------------------------------- checking


def check_output(out, pictures, font_name):
    problems = []
    ui = os.path.join(out, "ui")
    for name in sorted(set(pictures) | set(DIRECT_NAMES)):
        if not os.path.isfile(os.path.join(ui, name)):
            problems.append(f"ui/{name} is missing")
    for name in os.listdir(ui) if os.path.isdir(ui) else []:
        try:
            pngio.size(os.path.join(ui, name))
        except ValueError as e:
            problems.append(str(e))

    w, h = pngio.size(os.path.join(ui, "tile.png"))
    if w & (w - 1) or h & (h - 1):
        problems.append(f"tile.png is {w}x{h}: a repeat-wrapped picture needs power-of-two sides")
    width, height, rows = pngio.read_rgba(os.path.join(ui, "white_32x32.png"))
    if (width, height) != (32, 32) or any(b != 255 for row in rows for b in row):
        problems.append("white_32x32.png is not pure opaque white 32x32")
    _, _, rows = pngio.read_rgba(os.path.join(ui, "empty_img.png"))
    if any(row[i] for row in rows for i in range(3, len(row), 4)):
        problems.append("empty_img.png is not fully transparent")
    if pngio.size(os.path.join(ui, "btn.png")) != (231, 96):
        problems.append("btn.png must be 231x96: callers nine-slice it with insets (16, 16, 199, 64)")

    if not os.path.isfile(os.path.join(out, "fonts", font_name)):
        problems.append(f"fonts/{font_name} is missing")

    problems += _check_missions(out)
    names_path = os.path.join(out, "values", "bot_names.txt")
    with open(names_path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\r\n") or b"\r\n\r\n" in data:
        problems.append("bot_names.txt must end every name with CR LF and hold no empty name")
    return problems


def _check_missions(out):
    """Every sheet and frame that missions.json names exists, inside its picture."""
    problems = []
    with open(os.path.join(out, "values", "missions.json"), encoding="utf-8") as f:
        document = json.load(f)
    sheets = {}
    for tab in document["tabs"]:
        for skin in tab.get("skins", []):
            sheet = skin["path"]
            if sheet not in sheets:
                sheet_path = os.path.join(out, "skins", sheet)
                if not os.path.isfile(sheet_path):
                    problems.append(f"{sheet} is missing")
                    sheets[sheet] = None
                    continue
                with open(sheet_path, encoding="utf-8") as f:
                    description = json.load(f)
                texture = os.path.join(out, "skins", description["texture"])
                sheets[sheet] = (description["frames"], pngio.size(texture))
            if sheets[sheet] is None:
                continue
            frames, (tw, th) = sheets[sheet]
            for key in ("frame", "foot"):
                frame = frames.get(skin[key])
                if frame is None:
                    problems.append(f"{sheet} has no frame {skin[key]}")
                elif frame["x"] + frame["w"] > tw or frame["y"] + frame["h"] > th:
                    problems.append(f"{sheet}: frame {skin[key]} reaches outside its picture")
    return problems


# ---------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(ROOT, "resources"), help="resource folder to write")
    parser.add_argument("--check", action="store_true", help="only check the resource folder")
    parser.add_argument("--contact", metavar="FILE", help="also write a contact sheet PNG here")
    parser.add_argument("--keep-svg", metavar="DIR", help="keep the SVG sources in this folder")
    parser.add_argument("--only", metavar="NAME", action="append",
                        help="regenerate only this interface picture (ui/NAME); may be repeated")
    args = parser.parse_args()
    if args.only:
        unknown = [n for n in args.only if n not in ui_art.PICTURES and n not in ui_art.EXACT]
        if unknown:
            raise SystemExit("no such interface picture: " + ", ".join(unknown))
    out = os.path.abspath(args.out)
    pictures, font_name = res_names()

    problems = catalogue.check() + bot_names.check()
    if problems:
        raise SystemExit("catalogue problems:\n  " + "\n  ".join(problems))

    if not args.check:
        missing = require_tools()
        if not os.path.isfile(FONT_SOURCE):
            missing.append(f"{FONT_SOURCE} is missing: apt-get install fonts-comfortaa")
        if missing:
            raise SystemExit("cannot generate:\n  " + "\n  ".join(missing))
        if args.keep_svg:
            os.makedirs(args.keep_svg, exist_ok=True)
            svg_dir, scratch = os.path.abspath(args.keep_svg), None
        else:
            scratch = tempfile.TemporaryDirectory(prefix="zorvo-art-")
            svg_dir = scratch.name
        if args.only:
            write_ui(out, svg_dir, set(args.only))
        else:
            write_ui(out, svg_dir)
            write_sheets(out, svg_dir)
            write_values(out)
            write_font(out, font_name)
        if scratch:
            scratch.cleanup()

    problems = check_output(out, pictures, font_name)
    if problems:
        raise SystemExit("generated files have problems:\n  " + "\n  ".join(problems))

    if args.contact:
        sheet_frames = {}
        for sheet, designs in catalogue.sheets():
            sheet_frames[sheet] = sheet_layout(designs)[2]
        sheet_list = catalogue.sheets()
        looks = [(s.name, catalogue.sheet_of(s.design, sheet_list), s.design.body_frame, s.design.foot_frame)
                 for s in catalogue.mission_skins()]
        looks += [(d.slug, catalogue.DEFAULT_SHEET, d.body_frame, d.foot_frame) for d, _ in catalogue.DEFAULT_LOOKS]
        contact.build(out, list(ui_art.PICTURES) + list(ui_art.EXACT), sheet_frames, looks,
                      os.path.abspath(args.contact))
        print(f"contact sheet: {args.contact}")

    for line in catalogue.describe():
        print(line)
    print(f"ok: {len(ui_art.PICTURES) + len(ui_art.EXACT)} pictures, {len(catalogue.sheets())} sheets, "
          f"{len(catalogue.mission_skins())} skins, {len(bot_names.NAMES)} bot names, font {font_name}")


if __name__ == "__main__":
    main()
