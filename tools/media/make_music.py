#!/usr/bin/env python3
"""Makes the game's two music pieces and encodes them as MP3.

    tools/media/make_music.py [start folder] [--wav]

Writes under <start folder>/files/Valtoria/music/:
  Soverine1944.mp3   the title music, a march of 60 s (112 beats a minute,
                     28 bars) that loops cleanly: every note that sounds past
                     the end goes on at the start, and the last beat is a rest
  calvadine.mp3      the loading music, a calm piece of 30 s
Both are synthesized at 44,100 Hz in stereo from wavetable voices, drums of
noise and envelopes, and encoded as MPEG layer III at a constant bit rate by
libsndfile. The synthesis is deterministic; with --wav the 16-bit WAV of each
piece is written beside it too (for listening before encoding).
"""

import array
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sndfile  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RATE = 44100
TABLE = 2048


def wavetable(harmonics):
    table = array.array("d", [0.0] * TABLE)
    for k, amp in harmonics:
        for i in range(TABLE):
            table[i] += amp * math.sin(2 * math.pi * k * i / TABLE)
    top = max(abs(v) for v in table)
    return array.array("d", (v / top for v in table))


BRASS = wavetable([(1, 1.0), (2, 0.7), (3, 0.5), (4, 0.35), (5, 0.2), (6, 0.1)])
HORN = wavetable([(1, 1.0), (2, 0.4), (3, 0.15)])
TUBA = wavetable([(1, 1.0), (2, 0.5), (3, 0.3), (4, 0.12)])
SINE = wavetable([(1, 1.0)])
BELL = wavetable([(1, 1.0), (2, 0.25), (3, 0.1), (5, 0.05)])


def midi(n):
    return 440.0 * 2 ** ((n - 69) / 12)


class Track:
    """A stereo buffer of a fixed length; notes past the end wrap to the start
    when the track loops."""

    def __init__(self, seconds, loop):
        self.n = int(round(seconds * RATE))
        self.left = array.array("d", [0.0] * self.n)
        self.right = array.array("d", [0.0] * self.n)
        self.loop = loop
        self.noise = 12345

    def add(self, start, samples, pan):
        gl, gr = math.cos((pan + 1) * math.pi / 4), math.sin((pan + 1) * math.pi / 4)
        s0 = int(round(start * RATE))
        left, right, n = self.left, self.right, self.n
        for i, v in enumerate(samples):
            j = s0 + i
            if j >= n:
                if not self.loop:
                    break
                j %= n
            left[j] += v * gl
            right[j] += v * gr

    def note(self, start, length, freq, table, volume, pan, attack=0.01, release=0.08, vibrato=0.0):
        count = int((length + release) * RATE)
        out = array.array("d", [0.0] * count)
        phase, step = 0.0, freq * TABLE / RATE
        hold = int(length * RATE)
        a = max(1, int(attack * RATE))
        r = max(1, int(release * RATE))
        for i in range(count):
            if i < a:
                g = i / a
            elif i < hold:
                g = 1.0 - 0.25 * (i - a) / max(1, hold - a)
            else:
                g = 0.75 * (1.0 - (i - hold) / r)
            vib = 1.0 + vibrato * math.sin(2 * math.pi * 5.5 * i / RATE) if vibrato else 1.0
            out[i] = table[int(phase) % TABLE] * g * volume
            phase += step * vib
        self.add(start, out, pan)

    def bell(self, start, freq, volume, pan, decay=1.2):
        count = int(decay * 3 * RATE)
        out = array.array("d", [0.0] * count)
        phase, step = 0.0, freq * TABLE / RATE
        for i in range(count):
            out[i] = BELL[int(phase) % TABLE] * volume * math.exp(-i / (decay * RATE)) * min(1.0, i / 80)
            phase += step
        self.add(start, out, pan)

    def drum(self, start, kind, volume):
        length = {"kick": 0.18, "snare": 0.14, "cymbal": 0.5}[kind]
        count = int(length * RATE)
        out = array.array("d", [0.0] * count)
        low = 0.0
        for i in range(count):
            t = i / RATE
            self.noise = (self.noise * 214013 + 2531011) & 0xFFFFFFFF
            white = ((self.noise >> 16) & 0x7FFF) / 16383.5 - 1.0
            if kind == "kick":
                v = math.sin(2 * math.pi * (55 * t + 60 * (1 - math.exp(-t * 30)) / 30)) * math.exp(-t * 18)
            elif kind == "snare":
                low += 0.3 * (white - low)
                v = ((white - low) * 0.8 + 0.3 * math.sin(2 * math.pi * 190 * t)) * math.exp(-t * 28)
            else:
                low += 0.6 * (white - low)
                v = (white - low) * 0.5 * math.exp(-t * 7)
            out[i] = v * volume * min(1.0, i / 20)
        self.add(start, out, 0.0)

    def stereo16(self, edge=0.0):
        """Interleaved 16-bit samples at 0.8 of full scale; edge seconds at both
        ends fall smoothly to silence (the march's rest across its loop point)."""
        top = max(max(abs(v) for v in self.left), max(abs(v) for v in self.right)) or 1.0
        gain = 0.8 * 32767 / top
        e = int(edge * RATE)
        out = array.array("h", [0] * (2 * self.n))
        for i in range(self.n):
            g = gain
            if e:
                d = min(i, self.n - 1 - i)
                if d < e:
                    g *= 0.5 - 0.5 * math.cos(math.pi * d / e)
            out[2 * i] = int(round(self.left[i] * g))
            out[2 * i + 1] = int(round(self.right[i] * g))
        return out


# ---------------------------------------------------------------- the march

# B flat major; chords as MIDI roots with their triads, one per bar.
MARCH_CHORDS = [58, 58, 63, 58, 65, 65, 58, 65,     # I I IV I V V I V
                58, 58, 63, 63, 58, 65, 58, 58,
                63, 63, 58, 58, 60, 65, 58, 65,     # IV IV I I ii V I V
                58, 63, 65, 58]
# The tune: (beat in bar, length in beats, semitones above B flat 4), two-bar cells.
MARCH_CELLS = [
    [(0, 1, 0), (1, 0.5, 2), (1.5, 0.5, 4), (2, 1, 5), (3, 1, 7), (4, 1.5, 9), (5.5, 0.5, 7), (6, 2, 5)],
    [(0, 1, 5), (1, 1, 4), (2, 0.5, 2), (2.5, 0.5, 4), (3, 1, 5), (4, 1, 7), (5, 1, 2), (6, 2, 0)],
    [(0, 0.5, 7), (0.5, 0.5, 9), (1, 1, 10), (2, 1, 12), (3, 1, 10), (4, 1, 9), (5, 1, 7), (6, 2, 5)],
    [(0, 1.5, 4), (1.5, 0.5, 5), (2, 1, 7), (3, 1, 4), (4, 1, 2), (5, 1, 4), (6, 1, 0), (7, 1, -3)],
]


def march():
    bpm, bars = 112, 28
    beat = 60.0 / bpm
    track = Track(bars * 4 * beat, loop=True)
    for bar, root in enumerate(MARCH_CHORDS):
        t0 = bar * 4 * beat
        third = 4 if root in (58, 63, 65) else 3
        # Bass: root on 1 and 3, fifth on 2 and 4.
        for b, step in ((0, 0), (1, 7), (2, 0), (3, 7)):
            track.note(t0 + b * beat, beat * 0.55, midi(root - 24 + step), TUBA, 0.5, 0.0, 0.01, 0.06)
        # Horns: the triad on the off-beats.
        for b in (0.5, 1.5, 2.5, 3.5):
            for k, step in enumerate((0, third, 7)):
                track.note(t0 + b * beat, beat * 0.3, midi(root - 12 + step), HORN, 0.12, 0.45 - 0.2 * k,
                           0.01, 0.05)
        # Drums.
        track.drum(t0, "kick", 0.7)
        track.drum(t0 + 2 * beat, "kick", 0.6)
        for b in (1, 3):
            track.drum(t0 + b * beat, "snare", 0.45)
        if bar % 4 == 3:
            for k in range(4):
                track.drum(t0 + (3 + k / 4) * beat, "snare", 0.25)
        if bar % 8 == 0:
            track.drum(t0, "cymbal", 0.35)
    # The tune: cells in turn, each two bars; the first four bars are bare
    # accompaniment, so the loop starts with the band alone.
    for cell_index in range(12):
        start_bar = 4 + 2 * cell_index
        if start_bar >= bars:
            break
        for beat_at, length, step in MARCH_CELLS[cell_index % 4]:
            at = (start_bar * 4 + beat_at) * beat
            if at + length * beat > (bars * 4 - 1) * beat:
                continue                # the last beat of the piece is a rest
            track.note(at, length * beat * 0.9, midi(70 + step), BRASS, 0.32, -0.3, 0.02, 0.08, 0.004)
    return track


# ---------------------------------------------------------------- the loading piece

CALM_CHORDS = [(62, 3), (58, 4), (65, 4), (60, 4), (62, 3), (58, 4), (57, 4), (62, 3)]   # D minor
CALM_TUNE = [(0, 5), (1.5, 7), (3, 9), (4, 12), (6, 10), (7, 9), (8, 7), (10, 5), (11, 4), (12, 5),
             (14, 9), (15, 7), (16, 5), (18, 4), (19, 2), (20, 0), (22, 2), (23, 5), (24, 7),
             (26, 5), (27, 4), (28, 2)]


def calm():
    bpm, bars = 64, 8
    beat = 60.0 / bpm
    track = Track(bars * 4 * beat, loop=False)
    for bar, (root, third) in enumerate(CALM_CHORDS):
        t0 = bar * 4 * beat
        for k, step in enumerate((0, third, 7, 12)):
            track.note(t0, 4 * beat, midi(root - 12 + step), SINE, 0.12, -0.6 + 0.4 * k, 0.8, 1.2)
        track.note(t0, 4 * beat, midi(root - 24), HORN, 0.18, 0.0, 0.3, 1.0)
    for at, step in CALM_TUNE:
        track.bell(at * beat, midi(74 + step - 12), 0.22, 0.25 if int(at) % 2 else -0.25)
    return track


PIECES = [("Soverine1944", march, 0.03), ("calvadine", calm, 0.5)]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    start = args[0] if args else os.path.join(REPO, "data")
    folder = os.path.join(start, "files", "Valtoria", "music")
    os.makedirs(folder, exist_ok=True)
    for name, make, edge in PIECES:
        samples = make().stereo16(edge)
        sndfile.write_mp3(os.path.join(folder, name + ".mp3"), RATE, 2, samples)
        if "--wav" in sys.argv:
            import wave
            with wave.open(os.path.join(folder, name + ".wav"), "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(samples.tobytes())


if __name__ == "__main__":
    main()
