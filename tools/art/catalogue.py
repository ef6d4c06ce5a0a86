"""The skin catalogue: every look, the tab it is sold in, the mission text that unlocks it, its
trail colour and how often bots wear it. It writes missions.json and knows how the game reads a
mission text, so that every text is checked to count what it is meant to count."""

import json
import re

from creatures import Design

# Bits the game derives from a mission text, by plain substring search of the lower-cased text
# with its commas removed. "ad" also matches inside words such as "evade" and "dead", "row" inside
# "throw", which is why every text below is checked against the kinds it should give.
TOTAL, WITH_SKIN, ROW, AD, SHARE, KILL, SURVIVE, FOOD, DROP, EVADE, DAY, GAMES, SCORE = (
    1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096)
KEYWORDS = [
    ("total", TOTAL), ("{", WITH_SKIN), ("row", ROW), ("ad", TOTAL | AD), ("ads", TOTAL | AD),
    ("video", TOTAL | AD), ("share", SHARE), ("kill", KILL), ("survive", SURVIVE), ("food", FOOD),
    ("pieces", FOOD), ("drop", DROP), ("escape", EVADE), ("evade", EVADE), ("day", TOTAL | DAY),
    ("games", TOTAL | GAMES), ("score", SCORE),
]
KIND_NAMES = {KILL: "kill", SURVIVE: "survive", FOOD: "food", DROP: "drop", EVADE: "evade", GAMES: "games",
              SCORE: "score", DAY: "days", SHARE: "share", AD: "adverts"}


def first_integer(text):
    """The first word that starts like a signed decimal integer gives the number; else 0."""
    for word in text.split():
        match = re.match(r"[+-]?\d+", word)
        if match:
            return int(match.group(0))
    return 0


def derive(description, own_id):
    """(requirement bits, goal, required skin id) the game derives from a mission text."""
    lower = description.replace(",", "").lower()
    bits = 0
    for keyword, value in KEYWORDS:
        if keyword in lower:
            bits |= value
    goal = first_integer(lower)
    if bits & SURVIVE and "minutes" in lower:
        goal *= 60
    if bits & SHARE:
        goal = 1
    required = 0
    if bits & WITH_SKIN:
        b, e = description.find("{"), description.find("}")
        required = first_integer(description[b + 1 : e + 1])
    if bits & AD:
        bits |= WITH_SKIN
        required = own_id
    return bits, goal, required


class Skin:
    def __init__(self, skin_id, name, design, description=None, expect=0, goal=0, required=0, weight=1,
                 streak=None):
        self.id, self.name, self.design = skin_id, name, design
        self.description, self.expect, self.goal, self.required = description, expect, goal, required
        self.weight = weight
        self.streak = streak or design.colour


def D(*args, **kwargs):
    return Design(*args, **kwargs)


# Sheets: the looks of one sheet share one texture; a few per sheet keeps each texture small.
TABS = [
    ("Basic", 0, [
        Skin(1, "Pip", D("pip", "#ffd23f", extras=["sprout"], mouth="beak", foot_colour="#ffa62b"), weight=4),
        Skin(2, "Blobby", D("blobby", "#3ddc97", accent="#8ff0c4", pattern="spots", eyes="happy", foot="blob", seed=2),
             "Play 5 games", TOTAL | GAMES, 5, weight=3),
        Skin(3, "Nibbles", D("nibbles", "#ffa351", accent="#fff0d9", pattern="belly", extras=["ears_round"],
                             mouth="teeth"),
             "Eat 300 food pellets in one match", FOOD, 300, weight=3),
        Skin(4, "Sprout", D("sprout", "#8edb6b", accent="#5faa44", pattern="freckles", extras=["leaves"],
                            foot_colour="#6fbf52"),
             "Drop 10 eggs in one match", DROP, 10, weight=3),
        Skin(5, "Dash", D("dash", "#4da3ff", accent="#ffe45c", pattern="zigzag", eyes="angry", mouth="grin"),
             "Survive 3 minutes in one match", SURVIVE, 180, weight=3),
        Skin(6, "Bubbles", D("bubbles", "#ff7eb6", accent="#ffc2dc", pattern="hearts", extras=["bow"], eyes="big",
                             mouth="o"),
             "Share the game with a friend", SHARE, 1, weight=2),
        Skin(7, "Chomp", D("chomp", "#ff5a5f", accent="#c8323f", pattern="spots", extras=["horns_devil"],
                           eyes="angry", mouth="fangs", foot="claw", seed=7),
             "Kill 3 players in one match", KILL, 3, weight=3),
        Skin(8, "Sunny", D("sunny", "#ffb72b", extras=["rays"], eyes="happy", mouth="smile",
                           foot_colour="#f29a1f"),
             "Play 2 days in a row", TOTAL | DAY | ROW, 2, weight=2, streak="#ffd75e"),
    ]),
    ("Wild", 1, [
        Skin(9, "Stripes", D("stripes", "#ff8c2b", accent="#3a2218", pattern="stripes",
                             extras=["ears_cat", "whiskers"], mouth="cat", foot="claw", iris="#9ad35a"),
             "Kill 25 players in total", KILL | TOTAL, 25, weight=2),
        Skin(10, "Dotty", D("dotty", "#e8383d", accent="#24202a", pattern="ladybug", extras=["antennae"],
                            foot_colour="#2c2833"),
             "Escape 5 eggs in one match", EVADE, 5, weight=2, streak="#ff6b6f"),
        Skin(11, "Rhino", D("rhino", "#9aa5c8", accent="#7f89ad", pattern="freckles", extras=["horn_single"],
                            eyes="tiny", mouth="nose", foot="hoof"),
             "Score 10,000 points in one match", SCORE, 10000, weight=2),
        Skin(12, "Hedgy", D("hedgy", "#b98157", accent="#f3d9b5", pattern="tuxedo", extras=["spikes"],
                            mouth="nose", foot_colour="#8a5a3a"),
             "Eat 5,000 food pellets in total", FOOD | TOTAL, 5000, weight=2),
        Skin(13, "Froggo", D("froggo", "#5ccb5f", accent="#3e9c45", pattern="spots", eyes="frog",
                             mouth="tongue", foot="webbed", foot_colour="#4cb851", seed=13),
             "Survive 30 minutes in total", SURVIVE | TOTAL, 1800, weight=2),
        Skin(14, "Foxy", D("foxy", "#ff7a2f", accent="#fff4ea", pattern="muzzle", extras=["ears_fox", "tail"],
                           mouth="nose", foot_colour="#4a2e22", iris="#c47a1d"),
             "Watch 3 videos", TOTAL | AD | WITH_SKIN, 3, required=14, weight=2),
        Skin(15, "Nightpaw", D("nightpaw", "#3b3f58", accent="#2a2d40", pattern="stripes",
                               extras=["ears_cat"], eyes="glow", mouth="cat", foot="claw"),
             "Kill 5 players with {9}", KILL | WITH_SKIN, 5, required=9, weight=1, streak="#a78bfa"),
        Skin(16, "Moo", D("moo", "#f4f4f4", accent="#2f2f38", pattern="patches", extras=["horns_bull"],
                          mouth="snout", foot="hoof", foot_colour="#e2e2e2"),
             "Eat 800 food pellets in one match", FOOD, 800, weight=2, streak="#e8e8f0"),
    ]),
    ("Fancy", 2, [
        Skin(17, "Sparkle", D("sparkle", "#f3e9ff", accent="#c9a8ff", pattern="stars", extras=["horn_gold", "mane"],
                              eyes="big", mouth="smile", foot="hoof", foot_colour="#e6d6ff", iris="#8a5cf6"),
             "Play 50 games", TOTAL | GAMES, 50, weight=1, streak="#d9c2ff"),
        Skin(18, "Rex", D("rex", "#48c774", accent="#2f8f52", pattern="scales", extras=["spines"],
                          mouth="fangs", foot="claw"),
             "Drop 200 eggs in total", DROP | TOTAL, 200, weight=1),
        Skin(19, "Inky", D("inky", "#9b5de5", accent="#c9a2f2", pattern="suckers", eyes="round",
                           mouth="o", foot="tentacle", foot_colour="#8a4fd4"),
             "Escape 50 eggs in total", EVADE | TOTAL, 50, weight=1),
        Skin(20, "Waddles", D("waddles", "#2e3a59", accent="#f5f7fb", pattern="tuxedo", mouth="beak",
                              foot="webbed", foot_colour="#ffa62b"),
             "Score 50,000 points in total", SCORE | TOTAL, 50000, weight=1, streak="#8fb3ff"),
        Skin(21, "Hoot", D("hoot", "#a9744f", accent="#e8c9a0", pattern="feathers", extras=["ear_tufts"],
                           eyes="owl", mouth="beak", foot="claw", foot_colour="#f0a830", iris="#f5b82e"),
             "Play 7 days in a row", TOTAL | DAY | ROW, 7, weight=1, streak="#d9a070"),
        Skin(22, "Cosmo", D("cosmo", "#2b2466", accent="#7b5cff", pattern="galaxy", extras=["antennae"],
                            eyes="cyclops", mouth="smile", foot="blob", foot_colour="#3a3180", seed=22,
                            iris="#58e0ff"),
             "Watch 10 ads", TOTAL | AD | WITH_SKIN, 10, required=22, weight=1, streak="#7b5cff"),
        Skin(23, "Bumble", D("bumble", "#ffd000", accent="#2a2430", pattern="bands", extras=["wings", "antennae"],
                             mouth="smile", foot_colour="#2a2430"),
             "Play 30 days", TOTAL | DAY, 30, weight=1),
        Skin(24, "Boo", D("boo", "#e6f0ff", accent="#c9d8f2", pattern="swirl", extras=["halo"], eyes="sleepy",
                          mouth="o", foot="blob", foot_colour="#d5e2f7"),
             "Survive 10 minutes in one match", SURVIVE, 600, weight=1, streak="#f2f7ff"),
    ]),
    ("Legend", 3, [
        Skin(25, "Blaze", D("blaze", "#ff4e3a", accent="#ff9a2e", pattern="flames",
                            extras=["horns_devil", "spines"], eyes="angry", mouth="fangs", foot="claw"),
             "Kill 10 players in one match", KILL, 10, weight=1),
        Skin(26, "Frost", D("frost", "#8fe3ff", accent="#ffffff", pattern="frost", extras=["crystals"],
                            eyes="round", mouth="smile", foot_colour="#6fcdf0", iris="#2f8fd6"),
             "Score 25,000 points in one match with {17}", SCORE | WITH_SKIN, 25000, required=17, weight=1),
        Skin(27, "Robo", D("robo", "#b8c4d6", accent="#94a3ba", pattern="panels", extras=["antenna_bulb"],
                           eyes="visor", mouth="none", foot="boot", foot_colour="#8f9cb0"),
             "Escape from 10 eggs in one match", EVADE, 10, weight=1),
        Skin(28, "Magma", D("magma", "#3a2a2e", accent="#ff7a1a", pattern="lava", extras=["horns_bull"],
                            eyes="glow", mouth="fangs", foot="claw", foot_colour="#2c2024"),
             "Kill 100 players in total", KILL | TOTAL, 100, weight=1, streak="#ff7a1a"),
    ]),
]

# The random looks of players who wear no particular skin: plain, cheerful and easy to tell apart.
DEFAULT_LOOKS = [
    (D("plain_red", "#ff6b6b", eyes="round"), "#ff6b6b"),
    (D("plain_blue", "#4dabf7", eyes="happy"), "#4dabf7"),
    (D("plain_green", "#69db7c", eyes="round", mouth="grin"), "#69db7c"),
    (D("plain_yellow", "#ffd43b", eyes="wink"), "#ffd43b"),
    (D("plain_purple", "#b197fc", eyes="round", mouth="o"), "#b197fc"),
    (D("plain_orange", "#ffa94d", eyes="happy", mouth="grin"), "#ffa94d"),
]

SKINS_PER_SHEET = 8
DEFAULT_SHEET = "skins_default"


def mission_skins():
    return [skin for _, _, skins in TABS for skin in skins]


def sheets():
    """(sheet name, designs) for every sheet, mission skins first in catalogue order."""
    skins = mission_skins()
    out = []
    for i in range(0, len(skins), SKINS_PER_SHEET):
        out.append((f"skins_{i // SKINS_PER_SHEET}", [s.design for s in skins[i : i + SKINS_PER_SHEET]]))
    out.append((DEFAULT_SHEET, [d for d, _ in DEFAULT_LOOKS]))
    return out


def sheet_of(design, sheet_list):
    for name, designs in sheet_list:
        if design in designs:
            return name
    raise KeyError(design.slug)


def _streak(colour):
    colour = colour.lstrip("#")
    return [int(colour[i : i + 2], 16) for i in (0, 2, 4)]


def missions_document():
    sheet_list = sheets()
    tabs = [{"name": "Default", "skins": [
        {"path": f"{DEFAULT_SHEET}.json", "frame": d.body_frame, "foot": d.foot_frame, "weight": 1,
         "streak": _streak(trail)} for d, trail in DEFAULT_LOOKS]}]
    for name, order, skins in TABS:
        entries = []
        for s in skins:
            entry = {"id": s.id, "name": s.name}
            if s.description is not None:
                entry["description"] = s.description
            entry.update({"path": f"{sheet_of(s.design, sheet_list)}.json", "frame": s.design.body_frame,
                          "foot": s.design.foot_frame, "weight": s.weight, "streak": _streak(s.streak)})
            entries.append(entry)
        tabs.append({"name": name, "order": order, "skins": entries})
    return {"tabs": tabs}


def check():
    """Every problem found in the catalogue, as texts; empty when it is sound."""
    problems, seen, kinds = [], {}, set()
    for s in mission_skins():
        if s.id == 0 or s.id in seen:
            problems.append(f"skin {s.name}: id {s.id} is reserved or used twice")
        if s.description is not None:
            bits, goal, required = derive(s.description, s.id)
            if (bits, goal, required) != (s.expect, s.goal, s.required):
                problems.append(f"skin {s.name}: '{s.description}' reads as bits {bits}, goal {goal}, "
                                f"skin {required}; meant {s.expect}, {s.goal}, {s.required}")
            if bits & WITH_SKIN and not bits & AD and required not in seen:
                problems.append(f"skin {s.name}: names skin {required}, which must come earlier")
            if "{" in s.description:
                kinds.add("with-skin")
            kinds.update(name for bit, name in KIND_NAMES.items() if bits & bit)
            if bits & ROW and bits & DAY:
                kinds.add("days in a row")
        seen[s.id] = s
        if len(s.name.encode()) > 16:
            problems.append(f"skin {s.name}: name longer than 16 bytes")
    wanted = set(KIND_NAMES.values()) | {"with-skin", "days in a row"}
    if wanted - kinds:
        problems.append(f"no mission counts: {sorted(wanted - kinds)}")
    if not any(s.description is None for s in mission_skins()):
        problems.append("no skin is owned from the start")
    return problems


def write_missions(path):
    text = json.dumps(missions_document(), indent=2, ensure_ascii=False)
    # a trail colour reads better on one line
    text = re.sub(r"\[\s+(\d+),\s+(\d+),\s+(\d+)\s+\]", r"[\1, \2, \3]", text)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text + "\n")


def describe():
    """One line per skin for the generator's summary."""
    lines = []
    for tab, order, skins in TABS:
        for s in skins:
            if s.description is None:
                lines.append(f"{tab:7} {s.id:3} {s.name:9} owned from the start")
                continue
            bits, goal, required = derive(s.description, s.id)
            names = [n for b, n in KIND_NAMES.items() if bits & b]
            extra = (" in total" if bits & TOTAL and not bits & (AD | DAY | GAMES) else "") + \
                    (" in a row" if bits & ROW else "") + \
                    (f" wearing skin {required}" if bits & WITH_SKIN and not bits & AD else "")
            lines.append(f"{tab:7} {s.id:3} {s.name:9} {'+'.join(names)}{extra}, goal {goal}: {s.description}")
    return lines
