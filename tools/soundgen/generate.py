#!/usr/bin/env python3
"""Synthesises the game's sounds: effects as small mono WAV files, one looping music track per
venue as Ogg Vorbis (through oggenc from vorbis-tools), and a SoundAsset file for each.

    tools/soundgen/generate.py [OUT_DIR]     (default: the repo's data/sounds/)

Deterministic: the noise comes from a seeded generator of our own, the encoder runs with a fixed
stream serial number, and nothing reads the clock.
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

RATE = 22050
MUSIC_RATE = 22050
TAU = 2 * math.pi


class Noise:
    """A small linear congruential generator: the same numbers on every machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def note(name):
    """Frequency of a note name like 'A4', 'C#5', 'Bb3'."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    n = steps[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        n, rest = n + 1, rest[1:]
    elif rest[0] == "b":
        n, rest = n - 1, rest[1:]
    return 440.0 * 2 ** ((n + 12 * (int(rest) - 4)) / 12)


def silence(seconds, rate=RATE):
    return [0.0] * int(seconds * rate)


def add(dst, src, at=0, gain=1.0, wrap=False):
    n = len(dst)
    for i, v in enumerate(src):
        j = at + i
        if wrap:
            j %= n
        elif j >= n:
            break
        dst[j] += v * gain


def envelope(n, attack, decay_rate, rate=RATE):
    """Linear attack of `attack` seconds, then exponential decay (per second)."""
    a = max(1, int(attack * rate))
    return [i / a if i < a else math.exp(-decay_rate * (i - a) / rate) for i in range(n)]


def lowpass(samples, cutoff, rate=RATE):
    """One-pole low-pass; `cutoff` may be a number or a function of the sample index."""
    out, y = [], 0.0
    for i, x in enumerate(samples):
        c = cutoff(i) if callable(cutoff) else cutoff
        k = 1 - math.exp(-TAU * c / rate)
        y += k * (x - y)
        out.append(y)
    return out


def tone(freq, seconds, harmonics=(1.0,), attack=0.005, decay=6.0, rate=RATE, glide=None):
    """A sum of sine partials under an envelope; `glide` bends the pitch to freq * glide."""
    n = int(seconds * rate)
    env = envelope(n, attack, decay, rate)
    out, phase = [], 0.0
    for i in range(n):
        f = freq if glide is None else freq * glide ** (i / n)
        phase += TAU * f / rate
        out.append(env[i] * sum(h * math.sin(phase * (k + 1)) for k, h in enumerate(harmonics)))
    return out


def noise_burst(seconds, seed, attack=0.002, decay=20.0, cutoff=3000.0, rate=RATE):
    n = int(seconds * rate)
    rng = Noise(seed)
    env = envelope(n, attack, decay, rate)
    return lowpass([rng.next() * env[i] for i in range(n)], cutoff, rate)


def normalise(samples, peak):
    top = max(1e-9, max(abs(v) for v in samples))
    return [v * peak / top for v in samples]


def fade_tail(samples, seconds=0.02, rate=RATE):
    n = min(len(samples), int(seconds * rate))
    for i in range(n):
        samples[-1 - i] *= i / n
    return samples


# The effects. Each returns samples in [-1, 1] at RATE.

def whoosh():
    n = int(0.5 * RATE)
    rng = Noise(11)
    raw = [rng.next() for _ in range(n)]
    swell = [math.sin(math.pi * i / n) ** 2 for i in range(n)]
    swept = lowpass(raw, lambda i: 300 + 2500 * math.sin(math.pi * i / n))
    return normalise([s * e for s, e in zip(swept, swell)], 0.7)


def footstep():
    thump = tone(85, 0.12, (1.0, 0.3), attack=0.002, decay=40)
    scuff = noise_burst(0.12, 21, decay=45, cutoff=900)
    out = [a + 0.8 * b for a, b in zip(thump, scuff)]
    return fade_tail(normalise(out, 0.45))


def punch():
    body = tone(150, 0.28, (1.0, 0.5, 0.2), attack=0.001, decay=14, glide=0.35)
    smack = noise_burst(0.28, 31, decay=35, cutoff=4000)
    return fade_tail(normalise([a + 0.9 * b for a, b in zip(body, smack)], 0.9))


def speaker_fall():
    out = silence(0.75)
    add(out, tone(70, 0.4, (1.0, 0.4), attack=0.002, decay=10, glide=0.6))
    add(out, noise_burst(0.4, 41, decay=12, cutoff=700), gain=0.9)
    add(out, tone(55, 0.3, (1.0, 0.3), attack=0.002, decay=16), at=int(0.32 * RATE), gain=0.5)
    add(out, noise_burst(0.3, 42, decay=18, cutoff=500), at=int(0.32 * RATE), gain=0.4)
    return fade_tail(normalise(out, 0.85))


def door_thud():
    out = silence(0.55)
    add(out, tone(110, 0.5, (1.0, 0.6, 0.35, 0.2), attack=0.002, decay=11))
    add(out, noise_burst(0.2, 51, decay=30, cutoff=1500), gain=0.8)
    return fade_tail(normalise(out, 0.8))


def alarm():
    out = silence(1.2)
    for k in range(4):
        f = 880 if k % 2 == 0 else 660
        add(out, tone(f, 0.3, (1.0, 0.0, 0.3, 0.0, 0.12), attack=0.01, decay=1.5),
            at=int(k * 0.3 * RATE))
    return fade_tail(normalise(out, 0.55))


def chime():
    out = silence(1.0)
    for k, name in enumerate(["C6", "E6", "G6"]):
        add(out, tone(note(name), 0.9 - 0.08 * k, (1.0, 0.0, 0.25), attack=0.003, decay=5),
            at=int(k * 0.08 * RATE))
    return fade_tail(normalise(out, 0.6))


def win_jingle():
    out = silence(1.7)
    for k, name in enumerate(["C5", "E5", "G5", "C6"]):
        length = 1.0 if k == 3 else 0.35
        add(out, tone(note(name), length, (1.0, 0.5, 0.25, 0.1), attack=0.004, decay=4),
            at=int(k * 0.13 * RATE))
    add(out, tone(note("E6"), 0.9, (1.0, 0.3), attack=0.01, decay=4), at=int(0.39 * RATE),
        gain=0.4)
    return fade_tail(normalise(out, 0.75))


def lose_sting():
    out = silence(1.5)
    for k, name in enumerate(["G4", "F#4", "F4"]):
        add(out, tone(note(name), 0.32, (1.0, 0.6, 0.4, 0.25, 0.15), attack=0.02, decay=2),
            at=int(k * 0.3 * RATE))
    add(out, tone(note("E4"), 0.6, (1.0, 0.6, 0.4, 0.25, 0.15), attack=0.02, decay=2,
                  glide=0.94), at=int(0.9 * RATE))
    return fade_tail(normalise(lowpass(out, 1800), 0.7))


def click():
    tick = tone(2200, 0.04, (1.0, 0.3), attack=0.0005, decay=120)
    snap = noise_burst(0.04, 61, attack=0.0005, decay=150, cutoff=6000)
    return fade_tail(normalise([a + 0.6 * b for a, b in zip(tick, snap)], 0.5), 0.005)


# Levels from a mix of four levels' sounds as the game plays them: music about 26 dB below full
# scale; steps and clicks about level with it, so they are heard over it; the moments (whoosh,
# chime, punch, door, jingle) 12-20 dB above it; the loudest moment (a punch over music) peaks
# near 0.8, short of clipping.
MUSIC_VOLUME = 0.42
# name: (synth, volume, pitchMin, pitchMax)
EFFECTS = {
    "Whoosh": (whoosh, 0.8, 0.92, 1.08),
    "Footstep": (footstep, 0.5, 0.85, 1.15),
    "Punch": (punch, 0.8, 0.95, 1.05),
    "SpeakerFall": (speaker_fall, 0.8, 0.95, 1.0),
    "DoorThud": (door_thud, 0.75, 0.97, 1.03),
    "Alarm": (alarm, 0.7, 1.0, 1.0),
    "Chime": (chime, 0.8, 1.0, 1.0),
    "WinJingle": (win_jingle, 0.8, 1.0, 1.0),
    "LoseSting": (lose_sting, 0.8, 1.0, 1.0),
    "Click": (click, 1.0, 0.95, 1.05),
}


# Effects that play another's file their own way: name: (file of, fields).
VARIANTS = {
    # Agents' steps: heavier, softer than the ridden body's, and positional: full within the
    # view's usual 10 m of the ghost, silent beyond 28 m (off the top of the screen).
    "AgentFootstep": ("Footstep", {"volume": 0.3, "pitchMin": 0.72, "pitchMax": 0.86,
                                   "minDistance": 10, "maxDistance": 28}),
}


# Music: four bars that loop seamlessly (every note's tail wraps round to the start).

VENUES = {
    # name: (beats a minute, chord roots and qualities a bar, lead voice, bass octave)
    "Office": (100, [("C", "maj7"), ("A", "m7"), ("F", "maj7"), ("G", "7")], "soft", 2),
    "Gala": (88, [("F", "maj7"), ("D", "m7"), ("G", "m7"), ("C", "7")], "bell", 2),
    "Street": (96, [("A", "m"), ("F", "maj7"), ("D", "m7"), ("E", "7")], "pluck", 1),
    "Rooftop": (116, [("D", "maj"), ("B", "m"), ("G", "maj"), ("A", "maj")], "soft", 2),
}

CHORDS = {"maj": (0, 4, 7), "m": (0, 3, 7), "maj7": (0, 4, 7, 11), "m7": (0, 3, 7, 10),
          "7": (0, 4, 7, 10)}


def music(venue):
    bpm, bars, lead, bass_octave = VENUES[venue]
    beat = 60.0 / bpm
    n = int(round(16 * beat * MUSIC_RATE))
    out = [0.0] * n
    timbre = {"soft": (1.0, 0.2), "bell": (1.0, 0.0, 0.3, 0.0, 0.1), "pluck": (1.0, 0.5, 0.3, 0.15)}
    rng = Noise(71 + len(venue))
    for b, (root, quality) in enumerate(bars):
        base = note(root + "4")
        start = int(b * 4 * beat * MUSIC_RATE)
        # Pad: the chord, held for the bar.
        for interval in CHORDS[quality]:
            f = base * 2 ** (interval / 12)
            add(out, tone(f, 4 * beat, (1.0, 0.15), attack=0.3, decay=0.6, rate=MUSIC_RATE),
                at=start, gain=0.10, wrap=True)
        # Bass on beats one and three.
        bass = note(root + str(bass_octave))
        for k in (0, 2):
            add(out, tone(bass, 1.6 * beat, (1.0, 0.4, 0.1), attack=0.01, decay=2.5,
                          rate=MUSIC_RATE), at=start + int(k * beat * MUSIC_RATE), gain=0.30,
                wrap=True)
        # An arpeggio of eighth notes over the chord.
        tones = CHORDS[quality]
        for k in range(8):
            interval = tones[(k * 2 + b) % len(tones)] + (12 if k % 4 == 3 else 0)
            f = base * 2 ** (interval / 12)
            add(out, tone(f, 0.9 * beat, timbre[lead], attack=0.005, decay=7, rate=MUSIC_RATE),
                at=start + int(k * beat / 2 * MUSIC_RATE), gain=0.12, wrap=True)
        # A soft shaker on the off-beats.
        for k in range(4):
            add(out, noise_burst(0.08, rng.state, decay=60, cutoff=6000, rate=MUSIC_RATE),
                at=start + int((k + 0.5) * beat * MUSIC_RATE), gain=0.05, wrap=True)
            rng.next()
    return normalise(lowpass(out, 5000, MUSIC_RATE), 0.6)


def to_pcm16(samples):
    return b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
                    for v in samples)


def write_wav(path, samples, rate):
    data = to_pcm16(samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def write_ogg(path, samples, rate, serial):
    encoder = shutil.which("oggenc")
    if not encoder:
        sys.exit("soundgen: oggenc not found (apt-get install vorbis-tools, or run scripts/setup)")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_wav(wav, samples, rate)
        subprocess.run([encoder, "-Q", "-q", "0", "--serial", str(serial), "-o", path, wav],
                       check=True)


def write_asset(out, name, fields):
    with open(os.path.join(out, name + ".json"), "w") as f:
        f.write(json.dumps(dict({"format": 1, "type": "SoundAsset"}, **fields)) + "\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "sounds")
    os.makedirs(out, exist_ok=True)
    for name, (synth, volume, lo, hi) in EFFECTS.items():
        file = name[0].lower() + name[1:] + ".wav"
        write_wav(os.path.join(out, file), synth(), RATE)
        write_asset(out, name, {"file": "sounds/" + file, "volume": volume, "pitchMin": lo,
                                "pitchMax": hi})
    for name, (of, fields) in VARIANTS.items():
        write_asset(out, name, dict({"file": "sounds/" + of[0].lower() + of[1:] + ".wav"}, **fields))
    for k, venue in enumerate(VENUES):
        file = "music" + venue + ".ogg"
        write_ogg(os.path.join(out, file), music(venue), MUSIC_RATE, 1000 + k)
        write_asset(out, "Music" + venue, {"file": "sounds/" + file, "volume": MUSIC_VOLUME, "bus": "Music",
                                           "loop": True, "fadeOut": 1.0})


if __name__ == "__main__":
    main()
