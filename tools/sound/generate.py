#!/usr/bin/env python3
"""Generates every shipped sound (effects and the two music loops) into resources/sounds/ as
mono 22050 Hz Ogg Vorbis, then checks that every sound the game names is there.

    tools/sound/generate.py              regenerate everything and check
    tools/sound/generate.py --check      only check what is in resources/sounds/
    tools/sound/generate.py --only eat   regenerate the named sounds only (repeatable)
    tools/sound/generate.py --wav DIR    also keep the uncompressed WAV files in DIR

Needs Python 3 and sox with its Ogg Vorbis writer (Debian: sox libsox-fmt-all). Only the
generated files are committed; building the game never runs this.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the tree free of caches

import effects  # noqa: E402
import music  # noqa: E402
from synth import RATE, write_wav  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
OUT_DIR = os.path.join(ROOT, "resources", "sounds")
NAMES_HEADER = os.path.join(ROOT, "game", "app", "GameSounds.h")

# Vorbis quality (-1 .. 10): effects are short and want their attack intact; the loops are long
# and mostly soft, where a lower rate is not heard.
EFFECT_QUALITY = "3"
MUSIC_QUALITY = "1"


def require_sox():
    if not shutil.which("sox"):
        raise SystemExit("generate: sox not found (Debian: apt-get install sox libsox-fmt-all)")
    formats = subprocess.run(["sox", "-h"], capture_output=True, text=True).stdout
    if not re.search(r"AUDIO FILE FORMATS:.*\bogg\b", formats):
        raise SystemExit("generate: this sox cannot write Ogg Vorbis "
                         "(Debian: apt-get install libsox-fmt-all)")


def encode(wav_path, ogg_path, quality):
    subprocess.run(["sox", wav_path, "-r", str(RATE), "-c", "1", "-C", quality, ogg_path],
                   check=True)


def game_names():
    """The sound files GameSounds names, relative to the resource root."""
    with open(NAMES_HEADER, encoding="utf-8") as f:
        return sorted(set(re.findall(r'"(sounds/[A-Za-z0-9_]+\.ogg)"', f.read())))


def check():
    names = game_names()
    if not names:
        raise SystemExit(f"generate: {NAMES_HEADER} names no sounds")
    missing = [n for n in names if not os.path.isfile(os.path.join(ROOT, "resources", n))]
    known = set(effects.EFFECTS) | set(music.MUSIC)
    unmade = [n for n in names if os.path.splitext(os.path.basename(n))[0] not in known]
    for n in missing:
        print(f"generate: missing resources/{n}", file=sys.stderr)
    for n in unmade:
        print(f"generate: no generator makes {n}", file=sys.stderr)
    if missing or unmade:
        raise SystemExit(1)
    total = sum(os.path.getsize(os.path.join(ROOT, "resources", n)) for n in names)
    print(f"generate: {len(names)} sounds present, {total // 1024} KiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="only check resources/sounds/")
    parser.add_argument("--only", action="append", default=[], metavar="NAME",
                        help="regenerate only this sound (file name without extension)")
    parser.add_argument("--wav", metavar="DIR", help="also keep the WAV files in DIR")
    args = parser.parse_args()
    if args.check:
        check()
        return

    require_sox()
    jobs = [(n, f, EFFECT_QUALITY) for n, f in effects.EFFECTS.items()]
    jobs += [(n, f, MUSIC_QUALITY) for n, f in music.MUSIC.items()]
    if args.only:
        unknown = set(args.only) - {n for n, _, _ in jobs}
        if unknown:
            raise SystemExit(f"generate: no such sound: {', '.join(sorted(unknown))}")
        jobs = [j for j in jobs if j[0] in args.only]

    os.makedirs(OUT_DIR, exist_ok=True)
    if args.wav:
        os.makedirs(args.wav, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, make, quality in jobs:
            signal = make()
            wav = os.path.join(args.wav or scratch, name + ".wav")
            write_wav(wav, signal)
            encode(wav, os.path.join(OUT_DIR, name + ".ogg"), quality)
            print(f"generate: {name}.ogg ({len(signal) / RATE:.2f} s)")
    check()


if __name__ == "__main__":
    main()
