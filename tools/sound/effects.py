"""The game's sound effects. Each function returns one mono signal; EFFECTS maps the shipped
file name (without extension) to it. Levels are set here relative to each other; the game
scales them further by the player's effects volume and by distance from the view."""

from synth import (envelope, fade_edges, gain, highpass, lowpass, mix, noise, normalize, note,
                   rng, saturate, tone)


def bomb_laid():
    # A soft thunk of an egg set on the ground: a falling body tone and a tiny tap on top.
    body = envelope(tone(260, 0.2, end_freq=110, curve=0.6, harmonics=((1, 1.0), (2, 0.25))),
                    attack=0.002, decay=0.06, release=0.03)
    tap = envelope(highpass(noise(0.03, rng(11)), 1800), attack=0.001, decay=0.008)
    return normalize(mix(body, gain(tap, 0.35)), 0.8)


def bomb_fed():
    # A rising gulp: the egg swallowed more and grew.
    first = envelope(tone(200, 0.1, end_freq=330, harmonics=((1, 1.0), (2, 0.3))),
                     attack=0.004, decay=0.05, release=0.02)
    second = envelope(tone(300, 0.14, end_freq=520, harmonics=((1, 1.0), (2, 0.3))),
                      attack=0.004, decay=0.06, release=0.03)
    return normalize(mix(first, (second, 0.07)), 0.75)


def fuse_end():
    # The fuse's last moment: a hiss that swells, with ticks speeding up, ending in silence
    # just as the blast starts.
    length = 0.4
    hiss = highpass(noise(length, rng(23)), 2500)
    hiss = envelope(hiss, attack=0.3, release=0.03)
    ticks = []
    t, gap = 0.0, 0.11
    while t < length - 0.03:
        click = envelope(tone(2200, 0.02, harmonics=((1, 1.0), (3, 0.3))), attack=0.001,
                         decay=0.005)
        ticks.append((gain(click, 0.6), t))
        t += gap
        gap *= 0.72
    return normalize(fade_edges(mix(gain(hiss, 0.5), *ticks)), 0.7)


def explosion(thump_hz, cutoff, decay, seed):
    """A blast: a noise burst whose brightness falls away, over a low thump. Bigger bombs use a
    lower thump, a darker burst and a longer tail."""
    length = decay * 4.5
    burst = noise(length, rng(seed))
    for _ in range(2):  # two poles: a one-pole slope leaves even a big blast hissing
        burst = lowpass(burst, cutoff, cutoff * 0.3)
    burst = envelope(burst, attack=0.003, decay=decay, release=0.05)
    thump = envelope(tone(thump_hz * 2.2, length * 0.6, end_freq=thump_hz, curve=0.4),
                     attack=0.002, decay=decay * 0.8, release=0.05)
    crack = envelope(highpass(noise(0.05, rng(seed + 1)), 2500), attack=0.001, decay=0.01)
    blast = normalize(mix(burst, gain(thump, 0.9), gain(crack, 0.25)), 1.0)
    # Soft clipping makes the body loud; the low-pass after it takes back the fizz it adds.
    blast = lowpass(saturate(blast, 2.5), cutoff * 2.0)
    return normalize(fade_edges(blast), 0.95)


def explosion_small():
    return explosion(thump_hz=95, cutoff=2600, decay=0.11, seed=31)


def explosion_medium():
    return explosion(thump_hz=66, cutoff=1400, decay=0.17, seed=37)


def explosion_large():
    return explosion(thump_hz=44, cutoff=750, decay=0.26, seed=41)


def slowed():
    # A sagging, wobbly tone: the creature is stuck in someone's blast zone.
    body = tone(420, 0.38, end_freq=170, curve=0.8, harmonics=((1, 1.0), (2, 0.4), (3, 0.2)),
                vibrato=(14.0, 0.04))
    return normalize(envelope(lowpass(body, 1800), attack=0.01, decay=0.18, release=0.05), 0.6)


def eat():
    # Soft and short: it may play a couple of times a second while the player grazes.
    pop = tone(620, 0.06, end_freq=900, harmonics=((1, 1.0), (2, 0.15)))
    return normalize(envelope(pop, attack=0.003, decay=0.018, release=0.01), 0.35)


def boost():
    # A whoosh whose colour rises as the creature speeds up.
    air = noise(0.4, rng(53))
    air = lowpass(highpass(air, 300), 600, 3200)
    curve = lambda x: min(1.0, x * 4.0) * (1.0 - x) ** 1.5  # noqa: E731
    return normalize(envelope(air, attack=0.002, release=0.04, sustain_curve=curve), 0.6)


def chime(names, spacing, ring, level=1.0):
    """Bell-like notes one after another (name list, seconds between starts, decay time)."""
    parts = []
    for i, n in enumerate(names):
        bell = tone(note(n), ring * 4, harmonics=((1, 1.0), (2, 0.35), (3, 0.12), (4.2, 0.08)))
        parts.append((envelope(bell, attack=0.003, decay=ring, release=0.03), i * spacing))
    return gain(mix(*parts), level)


def kill():
    # A bright, quick two-note ding: the player's bomb caught someone.
    return normalize(chime(["E6", "B6"], 0.07, 0.09), 0.7)


def death():
    # A falling, sad phrase with a dull thud under it.
    phrase = []
    for i, (n, length) in enumerate([("E5", 0.16), ("C5", 0.16), ("A4", 0.16), ("E4", 0.5)]):
        v = tone(note(n), length + 0.15, end_freq=note(n) * 0.97,
                 harmonics=((1, 1.0), (2, 0.5), (3, 0.25)))
        phrase.append((envelope(lowpass(v, 2400), attack=0.01, decay=length, release=0.06),
                       i * 0.15))
    thud = envelope(tone(120, 0.3, end_freq=50), attack=0.002, decay=0.08, release=0.04)
    return normalize(fade_edges(mix(gain(thud, 0.7), *phrase)), 0.75)


def revive_offer():
    # A hopeful rising arpeggio: there is a second chance.
    return normalize(chime(["C5", "E5", "G5", "C6"], 0.1, 0.16), 0.7)


def mission_complete():
    # A small fanfare: arpeggio, then the chord held with a shimmer.
    run = chime(["G4", "C5", "E5", "G5"], 0.09, 0.12)
    chord = []
    for n in ["C5", "E5", "G5", "C6"]:
        v = tone(note(n), 0.9, harmonics=((1, 1.0), (2, 0.3), (3, 0.1)), vibrato=(5.5, 0.004))
        chord.append(envelope(v, attack=0.02, decay=0.35, release=0.1))
    return normalize(fade_edges(mix(run, (gain(mix(*chord), 0.8), 0.36))), 0.75)


def button_tap():
    # A short, dry click.
    click = tone(1400, 0.035, end_freq=900, harmonics=((1, 1.0), (2, 0.2)))
    return normalize(envelope(click, attack=0.001, decay=0.008, release=0.005), 0.5)


EFFECTS = {
    "bomb_laid": bomb_laid,
    "bomb_fed": bomb_fed,
    "fuse_end": fuse_end,
    "explosion_small": explosion_small,
    "explosion_medium": explosion_medium,
    "explosion_large": explosion_large,
    "slowed": slowed,
    "eat": eat,
    "boost": boost,
    "kill": kill,
    "death": death,
    "revive_offer": revive_offer,
    "mission_complete": mission_complete,
    "button_tap": button_tap,
}
