"""A tiny synthesiser: oscillators with pitch sweeps, envelopes, noise, one-pole filters and a
mixing buffer that can wrap round (so a music loop's last notes ring into its first bar and the
loop has no seam). Plain Python lists of floats in [-1, 1], mono, at RATE samples a second."""

import math
import random
import struct
import wave

RATE = 22050
TWO_PI = 2.0 * math.pi


def samples(seconds):
    return max(1, int(round(seconds * RATE)))


def note(name):
    """Frequency of a note name such as "A4", "C#3" or "Eb5" (equal temperament, A4 = 440 Hz)."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semitone = steps[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semitone += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semitone -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2.0 ** ((semitone + 12 * (octave - 4)) / 12.0)


# ---- oscillators ----

def _sweep(start, end, n, curve):
    """Per-sample frequencies from start to end; curve > 1 lingers near the start."""
    if n == 1 or start == end:
        return [start] * n
    return [start + (end - start) * (i / (n - 1)) ** curve for i in range(n)]


def tone(freq, seconds, end_freq=None, curve=1.0, harmonics=((1, 1.0),), vibrato=(0.0, 0.0)):
    """A sum of sine partials (multiple, weight) following one pitch, optionally swept from freq
    to end_freq and wobbled by vibrato (rate in Hz, depth as a fraction of the pitch)."""
    n = samples(seconds)
    freqs = _sweep(freq, freq if end_freq is None else end_freq, n, curve)
    rate, depth = vibrato
    out = [0.0] * n
    phase = 0.0
    total = sum(w for _, w in harmonics)
    for i in range(n):
        f = freqs[i]
        if depth:
            f *= 1.0 + depth * math.sin(TWO_PI * rate * i / RATE)
        phase += TWO_PI * f / RATE
        v = 0.0
        for mult, weight in harmonics:
            v += weight * math.sin(phase * mult)
        out[i] = v / total
    return out


def noise(seconds, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(samples(seconds))]


# ---- shaping ----

def envelope(signal, attack=0.005, decay=None, release=0.01, sustain_curve=None):
    """Linear attack, then either an exponential decay with the given time constant or a flat
    sustain, and a linear release into silence at the end (no click at either edge)."""
    n = len(signal)
    a = max(1, samples(attack))
    r = max(1, samples(release))
    out = [0.0] * n
    for i in range(n):
        g = 1.0
        if i < a:
            g = i / a
        elif decay is not None:
            g = math.exp(-(i - a) / (decay * RATE))
        if i >= n - r:
            g *= (n - i) / r
        if sustain_curve is not None:
            g *= sustain_curve(i / n)
        out[i] = signal[i] * g
    return out


def lowpass(signal, cutoff, end_cutoff=None):
    """One-pole low-pass; the cutoff may glide from cutoff to end_cutoff."""
    n = len(signal)
    end = cutoff if end_cutoff is None else end_cutoff
    out = [0.0] * n
    y = 0.0
    for i in range(n):
        c = cutoff + (end - cutoff) * (i / max(1, n - 1))
        k = 1.0 - math.exp(-TWO_PI * c / RATE)
        y += k * (signal[i] - y)
        out[i] = y
    return out


def highpass(signal, cutoff):
    low = lowpass(signal, cutoff)
    return [s - l for s, l in zip(signal, low)]


def gain(signal, g):
    return [s * g for s in signal]


def mix(*parts):
    """Sums signals of any lengths, each (signal, offset seconds) or a bare signal at 0."""
    placed = [(p, 0.0) if isinstance(p, list) else p for p in parts]
    n = max(samples(off) + len(sig) for sig, off in placed)
    out = [0.0] * n
    for sig, off in placed:
        start = samples(off) if off > 0 else 0
        for i, v in enumerate(sig):
            out[start + i] += v
    return out


def normalize(signal, peak):
    top = max(abs(s) for s in signal) or 1.0
    return [s * peak / top for s in signal]


def saturate(signal, drive):
    """Soft clipping: tames the loudest peaks so the body of a sound can be made louder."""
    return [math.tanh(drive * s) for s in signal]


def fade_edges(signal, seconds=0.004):
    """Short linear fades at both ends so a sound never starts or stops with a click."""
    n = min(len(signal) // 2, samples(seconds))
    out = list(signal)
    for i in range(n):
        out[i] *= i / n
        out[-1 - i] *= i / n
    return out


# ---- a looping mix buffer for music ----

class Loop:
    """A fixed-length buffer; anything added past the end wraps round to the start."""

    def __init__(self, seconds):
        self.length = samples(seconds)
        self.data = [0.0] * self.length

    def add(self, signal, at_seconds, level=1.0):
        start = int(round(at_seconds * RATE))
        n = self.length
        data = self.data
        for i, v in enumerate(signal):
            data[(start + i) % n] += v * level


# ---- output ----

def write_wav(path, signal):
    """16-bit mono PCM WAV."""
    frames = bytearray()
    for s in signal:
        v = max(-1.0, min(1.0, s))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def rng(seed):
    return random.Random(seed)
