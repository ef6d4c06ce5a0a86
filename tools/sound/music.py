"""The two music loops. Each is written bar by bar into a wrapping buffer whose length is a whole
number of bars, so the notes still ringing at the end carry over into the first bar and the loop
repeats without a seam."""

from synth import (Loop, envelope, highpass, lowpass, noise, normalize, note, rng, saturate, tone)

# Chords as note names, lowest first; the bass plays the first one an octave or two down.
CHORDS = {
    "C": ["C4", "E4", "G4"],
    "Am": ["A3", "C4", "E4"],
    "F": ["F3", "A3", "C4"],
    "G": ["G3", "B3", "D4"],
    "Dm": ["D4", "F4", "A4"],
    "Em": ["E4", "G4", "B4"],
    "E": ["E4", "G#4", "B4"],
}


def octave(name, shift):
    return name[:-1] + str(int(name[-1]) + shift)


# ---- instruments ----

def pad(name, seconds):
    f = note(name)
    voices = [tone(f * d, seconds, harmonics=((1, 1.0), (3, 0.11), (5, 0.04))) for d in
              (0.997, 1.0, 1.003)]
    mixed = [sum(v) / 3 for v in zip(*voices)]
    return envelope(lowpass(mixed, 1400), attack=0.35, release=0.4)


def pluck(name, ring=0.25):
    v = tone(note(name), ring * 4, harmonics=((1, 1.0), (2, 0.3), (3, 0.1)))
    return envelope(v, attack=0.003, decay=ring, release=0.03)


def bass(name, seconds):
    v = tone(note(name), seconds, harmonics=((1, 1.0), (2, 0.45), (3, 0.3), (4, 0.12)))
    return envelope(lowpass(v, 700), attack=0.005, decay=seconds * 0.7, release=0.03)


def kick():
    v = tone(130, 0.3, end_freq=42, curve=0.35)
    return envelope(v, attack=0.001, decay=0.09, release=0.03)


def snare(seed):
    body = envelope(tone(190, 0.12, end_freq=150), attack=0.001, decay=0.03)
    rattle = envelope(highpass(noise(0.18, rng(seed)), 1500), attack=0.001, decay=0.05)
    return [b * 0.5 + r * 0.8 for b, r in zip(body + [0.0] * len(rattle), rattle)]


def hat(seed, open_hat=False):
    v = highpass(noise(0.12 if open_hat else 0.05, rng(seed)), 5000)
    return envelope(v, attack=0.001, decay=0.035 if open_hat else 0.012)


# ---- the menu loop: calm, 112 beats a minute, 12 bars ----

def menu():
    bpm = 112.0
    beat = 60.0 / bpm
    bar = beat * 4
    progression = ["C", "Am", "F", "G", "C", "Am", "Dm", "G", "F", "G", "Em", "G"]
    loop = Loop(bar * len(progression))
    for b, chord in enumerate(progression):
        start = b * bar
        names = CHORDS[chord]
        for n in names:
            loop.add(pad(n, bar + 0.3), start, 0.16)
        loop.add(bass(octave(names[0], -1), beat * 1.8), start, 0.5)
        loop.add(bass(octave(names[0], -1), beat * 1.8), start + beat * 2, 0.4)
        # A lazy arpeggio over the chord, the top note reaching up an octave.
        pattern = [names[0], names[1], names[2], octave(names[1], 1), names[2], names[1],
                   octave(names[0], 1), names[2]]
        for i, n in enumerate(pattern):
            loop.add(pluck(octave(n, 1), ring=0.22), start + i * beat / 2, 0.22)
        for i in range(4):
            loop.add(hat(1000 + b * 4 + i), start + i * beat + beat / 2, 0.06)
    return normalize(loop.data, 0.6)


# ---- the match loop: driving, 128 beats a minute, 16 bars ----

def match():
    bpm = 128.0
    beat = 60.0 / bpm
    bar = beat * 4
    progression = ["Am", "F", "C", "G", "Am", "F", "C", "E",
                   "F", "G", "Am", "Am", "F", "G", "E", "E"]
    loop = Loop(bar * len(progression))
    kick_sound = kick()
    for b, chord in enumerate(progression):
        start = b * bar
        names = CHORDS[chord]
        root = names[0]
        for n in names:
            loop.add(pad(n, bar + 0.2), start, 0.08)
        for i in range(8):
            # Eighth-note bass, jumping an octave on the off-beats.
            n = octave(root, -2 if i % 2 == 0 else -1)
            loop.add(bass(n, beat * 0.45), start + i * beat / 2, 0.42)
        for i in range(4):
            loop.add(kick_sound, start + i * beat, 0.7)
            if i % 2 == 1:
                loop.add(snare(2000 + b * 4 + i), start + i * beat, 0.35)
        for i in range(8):
            loop.add(hat(3000 + b * 8 + i, open_hat=(i % 4 == 3)), start + i * beat / 2,
                     0.1 if i % 2 else 0.06)
        # A sixteenth-note arpeggio in the second half of the loop, for the build-up.
        if b >= 8:
            pattern = [names[0], names[1], names[2], octave(names[0], 1)]
            for i in range(16):
                n = octave(pattern[i % 4], 1)
                loop.add(pluck(n, ring=0.08), start + i * beat / 4, 0.12)
        else:
            # A sparse lead: the chord's top note on beats one and three-and.
            loop.add(pluck(octave(names[2], 1), ring=0.3), start, 0.2)
            loop.add(pluck(octave(names[1], 1), ring=0.3), start + beat * 2.5, 0.16)
    return normalize(saturate(normalize(loop.data, 1.0), 1.6), 0.6)


MUSIC = {
    "music_menu": menu,
    "music_match": match,
}
