"""Every interface picture: menus, dialogs, the match HUD, the shop. Sizes suit a 1280 x 720
design resolution; pictures that are nine-sliced keep their corners inside the border the
engine cuts (a third of each side unless the caller gives insets).

Variants follow one rule: pressed is the same picture darker with its icon pushed down a
little, disabled is the same picture in greys."""

import icons
from creatures import Design, body_svg
from svg import (
    INK,
    circle,
    darken,
    ellipse,
    fmt,
    grey,
    group,
    label,
    lighten,
    path,
    polygon,
    rect,
    rounded_polygon_path,
    soft_panel,
    star_points,
)

GREEN = "#58c93a"
BLUE = "#2fa8e8"
ORANGE = "#ff8a2b"
RED = "#e52850"  # the game's header colour
PURPLE = "#8b6cf0"
TEAL = "#26a69a"
GOLD = "#f5b400"
SLATE = "#2b3142"
STEEL = "#6f7fa8"

NORMAL, PRESSED, DISABLED = "normal", "pressed", "disabled"


def _state_colour(colour, state):
    if state == PRESSED:
        return darken(colour, 0.2)
    if state == DISABLED:
        return mix_grey(colour)
    return colour


def mix_grey(colour):
    return lighten(grey(colour), 0.05)


def _push(state):
    return 3 if state == PRESSED else 0


def _round_button(doc, size, colour, state, icon):
    """A round HUD button: a soft-outlined disc with a top highlight and an icon drawn by
    icon(cx, cy, s, state)."""
    c = _state_colour(colour, state)
    r = size / 2
    fill = doc.linear([(0, lighten(c, 0.1)), (0.6, c), (1, darken(c, 0.14))])
    gloss = doc.linear([(0, "#ffffff", 0.35 if state != PRESSED else 0.15), (1, "#ffffff", 0)])
    doc.add(circle(r, r, r - 3, fill=fill, stroke=darken(c, 0.38), stroke_width=5))
    doc.add(ellipse(r, r * 0.52, r * 0.62, r * 0.34, fill=gloss))
    doc.add(icon(r, r + _push(state), size * 0.52, state))


def _pill_button(doc, w, h, colour, state, content, radius=None):
    c = _state_colour(colour, state)
    doc.add(soft_panel(doc, 1, 1, w - 2, h - 2, radius if radius is not None else (h - 2) / 2, c,
                       outline=darken(c, 0.38), outline_width=5, highlight=0.3 if state != PRESSED else 0.12))
    doc.add(content(w, h, _push(state), state))


def _icon_ink(state, light="#ffffff"):
    return "#e8e8e8" if state == DISABLED else light


# ---------------------------------------------------------------- menus


def logo(doc):
    w, h = doc.width, doc.height
    pip = Design("logo_pip", "#ffd23f", extras=["sprout"], eyes="happy", mouth="grin")
    doc.add(ellipse(w / 2, h - 16, 170, 12, fill="#000000", fill_opacity=0.28))
    doc.add(group(body_svg(doc, pip), transform=f"translate({fmt(w / 2 + 86)},{fmt(8)}) scale(0.36) rotate(14 128 128)"))
    doc.add(group(icons.egg(0, 0, 70, "#fff3dc", "#6b4a2e", "#e0a45c"), transform=f"translate({fmt(w / 2 - 128)},{fmt(52)}) rotate(-16)"))
    grad = doc.linear([(0, "#fff3a0"), (0.5, "#ffc93c"), (1, "#ff8a2b")])
    doc.add(label(w / 2 + 4, h - 34 + 5, "ZORVO", 92, "#000000", stroke="#000000", stroke_width=20, fill_opacity=0.3,
                  stroke_opacity=0.3))
    doc.add(label(w / 2, h - 34, "ZORVO", 92, grad, stroke=INK, stroke_width=16))
    # the creature holds on to the last letter with its front paws
    for dx in (-20, 22):
        x, y = w / 2 + 132 + dx, 104
        doc.add(ellipse(x, y, 13, 11, fill="#ffa62b", stroke=darken("#ffa62b", 0.45), stroke_width=3.5))
        for k in (-1, 0, 1):
            doc.add(circle(x + k * 6, y - 4 + abs(k) * 2, 2.6, fill=lighten("#ffa62b", 0.45)))


def tile(doc):
    """The arena floor: dark grey-blue plates with soft seams. The seams sit on whole pixels and
    repeat every 32 pixels, so the picture wraps without a visible edge."""
    n = doc.width
    doc.add(rect(0, 0, n, n, fill="#222736"))
    for i in range(0, n, 32):
        for j in range(0, n, 32):
            doc.add(rect(i + 2, j + 2, 28, 28, 3, fill="#252a3a"))
            doc.add(rect(i + 4, j + 3, 24, 1, fill="#2a3042"))
    for k in range(0, n, 32):
        doc.add(rect(k + 31, 0, 1, n, fill="#1d2130"))
        doc.add(rect(0, k + 31, n, 1, fill="#1d2130"))


def loading_bar(fill):
    def draw(doc):
        w, h = doc.width, doc.height
        if fill:
            grad = doc.linear([(0, "#ffe066"), (0.5, "#ffb526"), (1, "#ff8a1f")])
            doc.add(rect(3, 3, w - 6, h - 6, (h - 6) / 2, fill=grad, stroke="#b35a12", stroke_width=3))
            doc.add(rect(10, 7, w - 20, (h - 6) * 0.32, (h - 6) * 0.16, fill="#ffffff", fill_opacity=0.45))
        else:
            doc.add(rect(1.5, 1.5, w - 3, h - 3, (h - 3) / 2, fill="#161a25", stroke="#3d4560", stroke_width=3))
    return draw


def dialog(doc):
    """The dialog panel: light, so that the black and grey texts dialogs use read well on it."""
    w, h = doc.width, doc.height
    doc.add(rect(2, 4, w - 4, h - 4, 32, fill="#000000", fill_opacity=0.18))
    doc.add(soft_panel(doc, 2, 2, w - 4, h - 6, 30, "#f4f6fb", outline="#b8c0d4", outline_width=4, highlight=0.5,
                       shade=0.04))


def input_field(doc):
    # The menu tints this almost black and half transparent, so only the shape matters.
    w, h = doc.width, doc.height
    doc.add(rect(1, 1, w - 2, h - 2, 30, fill="#ffffff", stroke="#e6e6e6", stroke_width=2))


def play_button(label_size, with_text=True):
    def draw(doc, state):
        def content(w, h, dy, st):
            ink = _icon_ink(st)
            shadow = darken(_state_colour(GREEN, st), 0.45)
            if with_text:
                tri_x = w / 2 - label_size * 1.55
                return (icons.play(tri_x, h / 2 + dy, h * 0.42, ink) +
                        label(w / 2 + label_size * 0.42, h / 2 + label_size * 0.36 + dy, "PLAY", label_size, ink,
                              stroke=shadow, stroke_width=6))
            return icons.play(w / 2 + 4, h / 2 + dy, h * 0.5, ink)
        _pill_button(doc, doc.width, doc.height, GREEN, state, content)
    return draw


def tint_button(doc, state):
    """The shared text button: light grey so that the tint the caller gives is its colour. The
    corners fit inside the 16-pixel border the callers nine-slice it with."""
    w, h = doc.width, doc.height
    base = "#ffffff" if state == NORMAL else "#bdbdbd"
    doc.add(rect(1, 3, w - 2, h - 3, 16, fill="#000000", fill_opacity=0.2))
    doc.add(soft_panel(doc, 1, 1, w - 2, h - 5, 16, base, outline=darken(base, 0.3), outline_width=4,
                       highlight=0.0, shade=0.14))
    if state == NORMAL:
        doc.add(rect(8, 6, w - 16, h * 0.3, 10, fill="#ffffff", fill_opacity=0.6))


def watch_ad_button(doc, state):
    def content(w, h, dy, st):
        ink = _icon_ink(st)
        return (icons.tv(w / 2 - 6, h / 2 + dy, h * 0.6, ink, darken(_state_colour(GOLD, st), 0.25)) +
                icons.plus_badge(w / 2 + h * 0.3, h * 0.3 + dy, h * 0.26, "#58c93a" if st != DISABLED else "#9a9a9a",
                                 "#ffffff"))
    _pill_button(doc, doc.width, doc.height, GOLD, state, content)


def skins_button(doc, state):
    """The shop button; the menu draws the worn skin in its middle, so the middle stays calm."""
    w = doc.width
    c = _state_colour(TEAL, state)
    doc.add(soft_panel(doc, 2, 2, w - 4, w - 4, 30, c, outline=darken(c, 0.38), outline_width=5, highlight=0.22))
    doc.add(circle(w / 2, w / 2 + 2, w * 0.32, fill=darken(c, 0.22), fill_opacity=0.55))
    doc.add(circle(w - 28, 28 + _push(state), 20, fill="#ffffff", stroke=darken(c, 0.38), stroke_width=4))
    doc.add(icons.hanger(w - 28, 29 + _push(state), 30, darken(c, 0.3)))


def settings_button(doc, state):
    """The main menu's way to the settings: a steel disc with a white cog, the pair of the
    leaderboard button in the opposite corner."""
    def icon(cx, cy, s, st):
        return icons.gear(cx, cy, s * 1.1, _icon_ink(st), darken(_state_colour(STEEL, st), 0.12))
    _round_button(doc, doc.width, STEEL, state, icon)


def leaderboard_button(doc, state):
    def icon(cx, cy, s, st):
        return icons.podium(cx, cy + s * 0.05, s * 1.05, _icon_ink(st), darken(_state_colour(PURPLE, st), 0.2))
    _round_button(doc, doc.width, PURPLE, state, icon)


def stats_background(doc):
    w, h = doc.width, doc.height
    doc.add(rect(2, 2, w - 4, h - 4, 26, fill="#141824", fill_opacity=0.72, stroke="#3d4560", stroke_width=3))
    doc.add(rect(24, 210, w - 48, 2, 1, fill="#3d4560"))
    for y in (60, 258):
        doc.add(rect(24, y, 48, 4, 2, fill=ORANGE))


def close_dialog_button(doc, state):
    _round_button(doc, doc.width, RED, state, lambda cx, cy, s, st: icons.cross(cx, cy, s * 0.9, _icon_ink(st)))


def rate_star(enabled):
    def draw(doc):
        w = doc.width
        fill = "#ffc83d" if enabled else "#c9ccd4"
        outline = "#b77a0c" if enabled else "#8d929e"
        doc.add(polygon(star_points(w / 2, w / 2 + 3, w * 0.46, w * 0.21), fill="#000000", fill_opacity=0.15))
        doc.add(polygon(star_points(w / 2, w / 2, w * 0.46, w * 0.21), fill=fill, stroke=outline, stroke_width=5,
                        stroke_linejoin="round"))
        doc.add(polygon(star_points(w / 2 - 4, w / 2 - 4, w * 0.2, w * 0.09), fill="#ffffff",
                        fill_opacity=0.5 if enabled else 0.3))
    return draw


# ---------------------------------------------------------------- match HUD


def bomb_button(doc, state):
    def icon(cx, cy, s, st):
        if st == DISABLED:
            return icons.egg(cx, cy, s * 1.1, "#e9e9e9", "#7a7a7a", "#b5b5b5")
        return icons.egg(cx, cy, s * 1.1, "#fff3dc", "#6b3a1e", "#f0a45c")
    _round_button(doc, doc.width, ORANGE, state, icon)


def boost_button(doc, state):
    def icon(cx, cy, s, st):
        if st == DISABLED:
            return icons.lightning(cx, cy, s * 1.05, "#ececec", "#808080")
        return icons.lightning(cx, cy, s * 1.05, "#ffe14d", "#8a5a00")
    _round_button(doc, doc.width, BLUE, state, icon)


def exit_button(doc, state):
    _round_button(doc, doc.width, RED, state, lambda cx, cy, s, st: icons.cross(cx, cy, s * 0.95, _icon_ink(st)))


def arrow(doc):
    """The steering arrow points to the right (angle 0); the HUD turns it."""
    w, h = doc.width, doc.height
    pts = [(6, 6), (w - 6, h / 2), (6, h - 6), (w * 0.3, h / 2)]
    doc.add(path(rounded_polygon_path(pts, 4), fill="#ffffff", fill_opacity=0.92, stroke=INK, stroke_opacity=0.55,
                 stroke_width=4, stroke_linejoin="round"))


def bomb_tick(on):
    def draw(doc):
        w, h = doc.width, doc.height
        if on:
            grad = doc.linear([(0, "#ffe066"), (1, "#ff8a1f")])
            doc.add(rect(1, 1, w - 2, h - 2, (h - 2) / 2, fill=grad, stroke="#8a3d0a", stroke_width=2))
            doc.add(rect(5, 3, w - 10, 3, 1.5, fill="#ffffff", fill_opacity=0.55))
        else:
            doc.add(rect(1, 1, w - 2, h - 2, (h - 2) / 2, fill="#10131c", fill_opacity=0.7, stroke="#4a5370",
                         stroke_width=2))
    return draw


def skull(doc):
    w = doc.width
    doc.add(icons.skull(w / 2, w / 2 + 1, w * 0.98, "#f7f3ea", INK))


def bomb(doc):
    """The egg on the ground (world units: it shows at about this size at normal zoom)."""
    w, h = doc.width, doc.height
    doc.add(ellipse(w / 2, h - 6, w * 0.36, 4, fill="#000000", fill_opacity=0.3))
    doc.add(icons.egg(w / 2, h / 2 - 2, h * 0.98, "#fff3dc", "#5a3520", "#e89a4c"))


def food(doc):
    # Light so that a tint gives the pellet its colour.
    w = doc.width
    glow = doc.radial([(0, "#ffffff", 0.9), (0.55, "#ffffff", 0.45), (1, "#ffffff", 0)])
    doc.add(circle(w / 2, w / 2, w / 2, fill=glow))
    doc.add(circle(w / 2, w / 2, w * 0.28, fill="#ffffff"))


def crown(doc):
    """The leader's crown. The game pins it near the front of the head and turns it half a turn,
    so it is drawn upside down here and stands upright, points forward, on the creature."""
    w, h = doc.width, doc.height
    # tilted a little: it sits to one side of the head
    doc.add(group(icons.crown(w / 2, h / 2 + 2, w - 20, h - 18, "#ffcc33", "#8a5a00", "#ff4f6d"),
                  transform=f"rotate(180 {fmt(w / 2)} {fmt(h / 2)}) rotate(-14 {fmt(w / 2)} {fmt(h / 2)})"))


def infinity_sign(doc):
    w, h = doc.width, doc.height
    # the same curve the tutorial hand travels, so the hand stays on the line
    pts = icons.lemniscate_points(w, h)
    text = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in pts)
    doc.add(f'<polyline points="{text}" fill="none" stroke="#ffffff" stroke-opacity="0.22" stroke-width="22" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')
    doc.add(f'<polyline points="{text}" fill="none" stroke="#ffffff" stroke-opacity="0.75" stroke-width="6" '
            f'stroke-dasharray="14 12" stroke-linecap="round"/>')


def hand_pointer(doc):
    # The HUD anchors this at 35 % of its width on the top edge: the fingertip is there.
    w = doc.width
    doc.add(icons.hand(w * 0.35, 3, w * 1.15, "#ffffff", INK))


def revive_button(doc, state):
    def content(w, h, dy, st):
        ink = _icon_ink(st)
        shadow = darken(_state_colour(GREEN, st), 0.45)
        return (icons.tv(h * 0.62, h / 2 + dy, h * 0.6, ink, darken(_state_colour(GREEN, st), 0.25)) +
                label(w / 2 + h * 0.3, h / 2 + 14 + dy, "REVIVE", 40, ink, stroke=shadow, stroke_width=6))
    _pill_button(doc, doc.width, doc.height, GREEN, state, content)


def revive_timer(full):
    def draw(doc):
        w, h = doc.width, doc.height
        d = icons.heart_path(w / 2, h / 2 + 4, w * 0.9, h * 0.86)
        if full:
            fill = doc.linear([(0, "#ff6b8b"), (1, "#df004b")])
            doc.add(path(d, fill=fill, stroke="#8c0030", stroke_width=8, stroke_linejoin="round"))
            doc.add(ellipse(w * 0.3, h * 0.3, w * 0.1, h * 0.07, fill="#ffffff", fill_opacity=0.55,
                            transform=f"rotate(-35 {fmt(w * 0.3)} {fmt(h * 0.3)})"))
        else:
            doc.add(path(d, fill="#d9dde6", stroke="#9aa1b2", stroke_width=8, stroke_linejoin="round"))
    return draw


def leaderboard_topper(doc):
    """The scoreboard's header. Its right sixth hangs past the screen edge (the scoreboard pins
    it there), so the title is centred on the visible part."""
    w, h = doc.width, doc.height
    visible = w * 0.83 + 32
    doc.add(rect(1, 1, w + 20, h - 2, 14, fill="#141824", fill_opacity=0.85, stroke="#3d4560", stroke_width=2))
    doc.add(rect(1, h - 6, w, 5, 0, fill=ORANGE))
    doc.add(group(icons.crown(34, h / 2 - 3, 34, 26, "#ffcc33", "#8a5a00", "#ff4f6d")))
    doc.add(label(visible / 2 + 16, h / 2 + 8, "LEADERBOARD", 22, "#ffffff", letter_spacing=1))


# ---------------------------------------------------------------- shop


def skin_box(selected):
    def draw(doc):
        w, h = doc.width, doc.height
        if selected:
            doc.add(rect(2, 2, w - 4, h - 4, 30, fill="#2f3a33", stroke="#ffd23f", stroke_width=4))
            doc.add(rect(7, 7, w - 14, h - 14, 25, fill="none", stroke="#ffe88a", stroke_width=2, stroke_opacity=0.7))
        else:
            doc.add(rect(2, 2, w - 4, h - 4, 30, fill="#2b3142", stroke="#454e69", stroke_width=4))
        doc.add(rect(10, 9, w - 20, 20, 10, fill="#ffffff", fill_opacity=0.06))
    return draw


def tab(state):
    def draw(doc):
        w, h = doc.width, doc.height
        colour = {"normal": "#4a5270", "pressed": "#363c52", "disabled": "#494a4e"}[state]
        r = 20
        doc.add(path(f"M2,{h} L2,{r + 2} Q2,2 {r + 2},2 L{w - r - 2},2 Q{w - 2},2 {w - 2},{r + 2} L{w - 2},{h}Z",
                     fill=colour, stroke=darken(colour, 0.35) if state != "disabled" else "#5c5d63", stroke_width=3))
        if state == "normal":
            doc.add(rect(10, 8, w - 20, 10, 5, fill="#ffffff", fill_opacity=0.14))
        if state == "disabled":  # the open tab: joined to the shelf, with a bright top edge
            doc.add(rect(12, 3, w - 24, 4, 2, fill="#ffd23f"))
    return draw


def lock_icon(doc):
    w, h = doc.width, doc.height
    doc.add(icons.padlock(w / 2, h / 2 + 8, w * 1.1, "#ffcc33", "#6b4a0a"))


def share_button(colour, kind):
    def draw(doc, state):
        _round_button(doc, doc.width, colour, state,
                      lambda cx, cy, s, st: icons.bubble(cx, cy, s * 1.25, _icon_ink(st), kind))
    return draw


def info_button(doc):
    w = doc.width
    doc.add(circle(w / 2, w / 2, w / 2 - 3, fill=BLUE, stroke=darken(BLUE, 0.38), stroke_width=4))
    doc.add(icons.info(w / 2, w / 2, w * 0.9, "#ffffff"))


# name -> (width, height, draw(doc)) ; draw functions of buttons take (doc, state)
def _states(prefix_normal, prefix_pressed, draw, size, disabled=None):
    out = {prefix_normal: (size[0], size[1], lambda d: draw(d, NORMAL)),
           prefix_pressed: (size[0], size[1], lambda d: draw(d, PRESSED))}
    if disabled:
        out[disabled] = (size[0], size[1], lambda d: draw(d, DISABLED))
    return out


PICTURES = {
    "logo.png": (400, 200, logo),
    "tile.png": (128, 128, tile),
    "loading_bar_back.png": (480, 36, loading_bar(False)),
    "loading_bar_fill.png": (480, 36, loading_bar(True)),
    "dialog.png": (120, 120, dialog),
    "menu_txt_field.png": (480, 96, input_field),
    "stats_background.png": (320, 420, stats_background),
    "arrow.png": (48, 40, arrow),
    "bomb_tick_on.png": (48, 14, bomb_tick(True)),
    "bomb_tick_off.png": (48, 14, bomb_tick(False)),
    "skull.png": (72, 72, skull),
    "bomb.png": (48, 60, bomb),
    "food.png": (32, 32, food),
    "crown.png": (84, 68, crown),
    "infinity_sign.png": (300, 150, infinity_sign),
    "hand_pointer.png": (80, 100, hand_pointer),
    "revive_timer_empty.png": (256, 241, revive_timer(False)),
    "revive_timer_full.png": (256, 241, revive_timer(True)),
    "leaderboard_topper.png": (392, 60, leaderboard_topper),
    "skin_box.png": (120, 120, skin_box(False)),
    "skin_box_selected.png": (120, 120, skin_box(True)),
    "tab.png": (96, 72, tab("normal")),
    "tab_pressed.png": (96, 72, tab("pressed")),
    "tab_disabled.png": (96, 72, tab("disabled")),
    "lock_icon.png": (100, 120, lock_icon),
    "info.png": (64, 64, info_button),
    "rateus_star_enabled.png": (96, 96, rate_star(True)),
    "rateus_star_disabled.png": (96, 96, rate_star(False)),
}
PICTURES.update(_states("play_btn_rect.png", "play_btn_rect_pressed.png", play_button(40), (260, 120)))
PICTURES.update(_states("play_btn_large.png", "play_btn_large_pressed.png", play_button(52), (420, 120)))
PICTURES.update(_states("btn.png", "btn_pressed.png", tint_button, (231, 96)))
PICTURES.update(_states("start_bigger_btn.png", "start_bigger_btn_pressed.png", watch_ad_button, (150, 120)))
PICTURES.update(_states("skins_btn.png", "skins_btn_pressed.png", skins_button, (136, 136)))
PICTURES.update(_states("egg_btn.png", "egg_btn_pressed.png", bomb_button, (140, 140), "egg_btn_disabled.png"))
PICTURES.update(_states("boost_btn.png", "boost_btn_pressed.png", boost_button, (120, 120), "boost_btn_disabled.png"))
PICTURES.update(_states("exit_btn.png", "exit_btn_pressed.png", exit_button, (96, 96)))
PICTURES.update(_states("leaderboard_button.png", "leaderboard_button_pressed.png", leaderboard_button, (200, 200)))
PICTURES.update(_states("settings_btn.png", "settings_btn_pressed.png", settings_button, (96, 96)))
PICTURES.update(_states("close_dialog_btn.png", "close_dialog_btn_pressed.png", close_dialog_button, (72, 72)))
PICTURES.update(_states("revive_btn.png", "revive_btn_pressed.png", revive_button, (320, 96)))
PICTURES.update(_states("whatsapp_btn_normal.png", "whatsapp_btn_pressed.png", share_button("#3cc35a", "round"),
                        (88, 88)))
PICTURES.update(_states("messenger_btn_normal.png", "messenger_btn_pressed.png", share_button("#3d7bf5", "oval"),
                        (88, 88)))
PICTURES.update(_states("share_btn_normal.png", "share_btn_pressed.png", share_button(ORANGE, "nodes"), (88, 88)))

# Written pixel by pixel: their content must be exact.
EXACT = {
    "white_32x32.png": (32, 32, lambda x, y: (255, 255, 255, 255)),
    "empty_img.png": (160, 56, lambda x, y: (0, 0, 0, 0)),
}
