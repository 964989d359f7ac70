#!/usr/bin/python3
# Synthesizes the game's four sound effects in chiptune style and encodes them
# as Ogg Vorbis with oggenc.
"""Usage: build_sounds.py [OUTPUT_DIR] [--wav]   (default: assets/ of the repository)

Writes death.ogg, next.ogg, pickup.ogg and select.ogg; with --wav also the
synthesized .wav files beside them. The recipes below are the sources: plain
arithmetic only (no random numbers, no library maths), so the samples come
out the same on every machine, and oggenc runs with a fixed quality and a
fixed stream serial number, so the files do too."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RATE = 22050
PEAK = 0.891            # about -1 dBFS
OGG_QUALITY = "4"


class SoundError(Exception):
    pass


class MissingTool(Exception):
    pass


# --- voices: each takes a phase in cycles and gives -1 .. 1 --------------------

def square(phase, duty):
    """A pulse of the given duty, less its average, so that a narrow pulse
    does not push the wave off centre (which wastes headroom and thumps)."""
    return (1.0 if phase % 1.0 < duty else -1.0) - (2.0 * duty - 1.0)


def triangle(phase):
    return 4.0 * abs(phase % 1.0 - 0.5) - 1.0


class Noise:
    """A 15-bit shift-register noise voice, clocked `rate` times a second."""

    def __init__(self):
        self.state = 0x7FFF
        self.clock = 0.0
        self.value = 1.0

    def step(self, rate):
        self.clock += rate / RATE
        while self.clock >= 1.0:
            self.clock -= 1.0
            bit = (self.state ^ (self.state >> 1)) & 1
            self.state = (self.state >> 1) | (bit << 14)
            self.value = 1.0 if self.state & 1 else -1.0
        return self.value


def envelope(t, length, attack, hold=0.0):
    """Linear rise over `attack` seconds, full for `hold`, then a squared fall
    to silence at `length` (squared: it dies away quickly, like a chip)."""
    if t < attack:
        return t / attack
    if t < attack + hold:
        return 1.0
    rest = length - attack - hold
    u = 1.0 - (t - attack - hold) / rest
    return u * u if u > 0.0 else 0.0


def seconds(n):
    return int(n * RATE)


# --- the four effects ------------------------------------------------------

def death():
    """A death and a level change both play this, so it must not sound like
    failure alone: a short knock that tumbles down (a triangle falling an
    octave over a puff of noise), then a soft two-note call back up (C5 to
    G5), the sound of being carried back to a start."""
    length = 0.44
    fall = 0.16
    noise = Noise()
    out = []
    phase = 0.0
    for n in range(seconds(length)):
        t = n / RATE
        if t < fall:
            u = t / fall
            freq = 440.0 - 220.0 * u
            phase += freq / RATE
            level = envelope(t, fall, 0.003, 0.02)
            sample = 0.55 * triangle(phase) + 0.25 * square(phase, 0.5)
            sample = sample * level + 0.3 * noise.step(3000.0 - 12000.0 * t) * envelope(t, 0.08, 0.002)
        else:
            r = t - fall
            freq = 523.25 if r < 0.09 else 783.99
            phase += freq / RATE
            start = 0.0 if r < 0.09 else 0.09
            level = 0.8 * envelope(r - start, (0.09 if r < 0.09 else length - fall - 0.09), 0.006,
                                   0.02)
            sample = (0.5 * triangle(phase) + 0.3 * square(phase, 0.25)) * level
        out.append(sample)
    return out


def notes(sequence, tail, voice):
    """Plays (frequency, seconds) notes one after another; the last one rings
    on for `tail` seconds more. Each note bends up a little as it starts."""
    out = []
    phase = 0.0
    for index, (freq, length) in enumerate(sequence):
        last = index == len(sequence) - 1
        total = length + (tail if last else 0.0)
        for n in range(seconds(total)):
            t = n / RATE
            bend = 1.0 + 0.04 * (1.0 - t / total) if t < 0.02 else 1.0
            phase += freq * bend / RATE
            level = envelope(t, total, 0.003, 0.0 if last else length * 0.5)
            out.append(voice(phase) * level)
    return out


def next_chirp():
    """The start of a life or a level: three quick rising notes (G5 C6 E6),
    a square voice doubled by a triangle an octave below."""
    def voice(phase):
        return 0.6 * square(phase, 0.25) + 0.4 * triangle(phase * 0.5)
    return notes([(783.99, 0.06), (1046.50, 0.06), (1318.51, 0.06)], 0.12, voice)


def pickup():
    """A coin: two quick bright notes up a fifth (B5 to F#6) on a half-duty
    pulse with a triangle under it, the second ringing on: clear and short,
    it must stay clear when coins come one after another."""
    def voice(phase):
        return 0.6 * square(phase, 0.5) + 0.4 * triangle(phase)
    return notes([(987.77, 0.045), (1479.98, 0.05)], 0.13, voice)


def select():
    """A menu choice: one short neutral blip, slightly falling."""
    length = 0.085
    out = []
    phase = 0.0
    for n in range(seconds(length)):
        t = n / RATE
        freq = 660.0 - 400.0 * t
        phase += freq / RATE
        level = envelope(t, length, 0.002, 0.02)
        out.append((0.55 * square(phase, 0.5) + 0.45 * triangle(phase)) * level)
    return out


EFFECTS = [
    ("death", death, 0x474C0001),
    ("next", next_chirp, 0x474C0002),
    ("pickup", pickup, 0x474C0003),
    ("select", select, 0x474C0004),
]


# --- finishing and encoding ------------------------------------------------

def soften(samples, amount=0.4):
    """A one-pole low-pass: takes the edge off the naive square waves."""
    out = []
    y = 0.0
    for x in samples:
        y += amount * (x - y)
        out.append(y)
    return out


def to_pcm16(samples, gain):
    frames = bytearray()
    for s in samples:
        value = round(s * gain * 32767.0)
        frames += struct.pack("<h", max(-32767, min(32767, value)))
    return bytes(frames)


def write_wav(path, pcm):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm)


def wav_peak(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SoundError(f"{path}: expected 16-bit samples")
        data = w.readframes(w.getnframes())
    count = len(data) // 2
    values = struct.unpack(f"<{count}h", data[:count * 2])
    return max(abs(v) for v in values) / 32768.0


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise MissingTool(name)
    return path


def encode(wav_path, ogg_path, serial):
    subprocess.run([tool("oggenc"), "--quiet", "-q", OGG_QUALITY, "-s", str(serial),
                    "-o", ogg_path, wav_path], check=True)


def decoded_peak(ogg_path, scratch):
    wav_path = os.path.join(scratch, "decoded.wav")
    subprocess.run([tool("oggdec"), "--quiet", "-o", wav_path, ogg_path], check=True)
    return wav_peak(wav_path)


def build_effect(samples, wav_path, ogg_path, serial, scratch):
    """Encodes the effect so that the decoded sound peaks at PEAK. Vorbis
    rings a little past sharp square-wave edges, so the level is measured on
    the decoded file and corrected a few times: the samples leave the
    synthesizer at PEAK, and end up a little below it."""
    peak = max(abs(s) for s in samples)
    if peak == 0.0:
        raise SoundError("a silent effect")
    gain = PEAK / peak
    best = None
    for _ in range(8):
        write_wav(wav_path, to_pcm16(samples, gain))
        encode(wav_path, ogg_path, serial)
        heard = decoded_peak(ogg_path, scratch)
        if best is None or abs(heard - PEAK) < abs(best[1] - PEAK):
            best = (gain, heard)
        if abs(heard - PEAK) < 0.004:
            return
        gain *= PEAK / heard
    # The encoder does not answer smoothly to small changes of level: settle
    # for the closest of the tries.
    write_wav(wav_path, to_pcm16(samples, best[0]))
    encode(wav_path, ogg_path, serial)


def build(out_dir, keep_wav=False):
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, recipe, serial in EFFECTS:
            wav_path = os.path.join(out_dir if keep_wav else scratch, name + ".wav")
            build_effect(soften(recipe()), wav_path, os.path.join(out_dir, name + ".ogg"),
                         serial, scratch)


def main(argv):
    args = [a for a in argv[1:] if a != "--wav"]
    if len(args) > 1:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = args[0] if args else os.path.join(ROOT, "assets")
    try:
        build(out_dir, keep_wav="--wav" in argv)
    except MissingTool as exc:
        print(f"build_sounds: {exc} is missing (Debian package vorbis-tools)", file=sys.stderr)
        return 3
    except (SoundError, OSError, subprocess.CalledProcessError) as exc:
        print(f"build_sounds: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
