#!/usr/bin/env python3
"""Makes the game's sound effects and its war-declaration speech.

    tools/media/make_sounds.py [start folder] [--speech]

Writes 16-bit WAV files at 22,050 Hz under <start folder>/files/:
  media/sounds/button-click.wav, error-notAllowed.wav     (interface, mono)
  media/sounds/movement/Movement*.wav                     (3D, mono)
  media/sounds/combat/fire/Fire*.wav, combat/hit/Hit*.wav (3D, mono)
  Valtoria/sounds/battle/voice/Die.wav                    (3D, mono)
Every sound is synthesized from noise, tones and envelopes, lasts at most
1.5 s, and every run writes the same bytes (the noise is a fixed linear
congruential sequence). The sound library refuses a 3D sound in stereo, so
every sound here is mono.

With --speech it also makes Valtoria/speeches/Brenwick-Declaration_of_War.wav,
a short German line spoken by espeak-ng (needed only to make that file again;
the committed file is what the game plays).
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RATE = 22050
MAX_SECONDS = 1.5
SPEECH = "Valtoria/speeches/Brenwick-Declaration_of_War.wav"
SPEECH_TEXT = "Brenwick erklärt den Krieg. Das Volk steht zusammen, bis der Frieden zurückkehrt."


class Noise:
    """White noise in -1..1 from the engine's own kind of generator."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def next(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return ((self.x >> 16) & 0x7FFF) / 16383.5 - 1.0


def lowpass(samples, amount):
    """One-pole low pass; amount 0..1, higher keeps more of the highs."""
    out, y = [], 0.0
    for s in samples:
        y += amount * (s - y)
        out.append(y)
    return out


def env(t, attack, decay):
    """Fast attack, exponential decay."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def fade(samples, seconds=0.02):
    """Fades both ends so nothing clicks."""
    n = min(len(samples) // 2, int(seconds * RATE))
    out = list(samples)
    for i in range(n):
        g = i / n
        out[i] *= g
        out[-1 - i] *= g
    return out


def tone(freq, seconds, shape="sine"):
    out = []
    for i in range(int(seconds * RATE)):
        p = (freq * i / RATE) % 1.0
        if shape == "sine":
            out.append(math.sin(2 * math.pi * p))
        elif shape == "square":
            out.append(1.0 if p < 0.5 else -1.0)
        else:                                   # saw
            out.append(2 * p - 1)
    return out


def noise(seconds, seed, smooth=1.0):
    n = Noise(seed)
    raw = [n.next() for _ in range(int(seconds * RATE))]
    return lowpass(raw, smooth) if smooth < 1.0 else raw


def mix(*parts):
    length = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(length)]


def scaled(samples, fn):
    return [s * fn(i / RATE) for i, s in enumerate(samples)]


def bursts(seconds, times, make):
    out = [0.0] * int(seconds * RATE)
    for k, t in enumerate(times):
        part = make(k)
        start = int(t * RATE)
        for i, s in enumerate(part):
            if start + i < len(out):
                out[start + i] += s
    return out


def shot(seed, length=0.25, smooth=0.5, decay=0.05, boom=0.0):
    crack = scaled(noise(length, seed, smooth), lambda t: env(t, 0.002, decay))
    if boom:
        low = scaled(tone(boom, length), lambda t: env(t, 0.004, decay * 2))
        crack = mix(crack, [0.8 * s for s in low])
    return crack


def engine(seconds, base, seed, rough=0.4, smooth=0.08, wobble=0.0):
    """A motor: a buzzing saw with noise, pitch wobbling slowly."""
    out, phase = [], 0.0
    n = noise(seconds, seed, smooth)
    for i in range(int(seconds * RATE)):
        t = i / RATE
        f = base * (1 + wobble * math.sin(2 * math.pi * 3 * t))
        phase = (phase + f / RATE) % 1.0
        out.append((1 - rough) * (2 * phase - 1) + rough * n[i] * 3)
    return lowpass(out, 0.3)


def sounds():
    """(path below files/, samples in -1..1), in a fixed order."""
    s = {}
    s["media/sounds/button-click.wav"] = scaled(mix(tone(1800, 0.05), noise(0.05, 1, 0.6)),
                                                lambda t: env(t, 0.001, 0.008))
    s["media/sounds/error-notAllowed.wav"] = scaled(
        mix(tone(220, 0.35, "square"), tone(233, 0.35, "square")), lambda t: 0.3 * env(t, 0.01, 0.15))
    mv = "media/sounds/movement/"
    steps = [0.05 + 0.3 * k for k in range(4)]
    s[mv + "MovementFoot.wav"] = bursts(1.3, steps, lambda k: scaled(noise(0.12, 10 + k, 0.15),
                                                                     lambda t: env(t, 0.005, 0.03)))
    s[mv + "MovementJeep.wav"] = engine(1.2, 70, 11, 0.3, 0.1, 0.05)
    s[mv + "MovementTruck.wav"] = engine(1.3, 45, 12, 0.4, 0.06, 0.03)
    tracks = bursts(1.4, [0.07 * k for k in range(20)],
                    lambda k: scaled(noise(0.05, 30 + k, 0.5), lambda t: 0.4 * env(t, 0.001, 0.01)))
    s[mv + "MovementTank.wav"] = mix(engine(1.4, 32, 13, 0.5, 0.05, 0.02), tracks)
    s[mv + "MovementAircraft.wav"] = engine(1.5, 95, 14, 0.2, 0.2, 0.01)
    s[mv + "MovementJet.wav"] = scaled(noise(1.5, 15, 0.35), lambda t: 0.8)
    chop = lambda t: 0.5 + 0.5 * math.sin(2 * math.pi * 9 * t) ** 2      # noqa: E731
    s[mv + "MovementHeli.wav"] = scaled(mix(noise(1.4, 16, 0.1), engine(1.4, 60, 17, 0.2)), chop)
    s[mv + "MovementRocket.wav"] = scaled(noise(1.5, 18, 0.6), lambda t: min(1.0, t * 4))
    s[mv + "MovementShip.wav"] = mix(engine(1.5, 28, 19, 0.3, 0.03),
                                     scaled(noise(1.5, 20, 0.05), lambda t: 2 + math.sin(2 * math.pi * 0.8 * t)))
    s[mv + "MovementSub.wav"] = mix(scaled(tone(40, 1.5), lambda t: 0.5),
                                    scaled(noise(1.5, 21, 0.02), lambda t: 3.0))
    fi = "media/sounds/combat/fire/"
    s[fi + "FireSingleShotsSmallArms.wav"] = bursts(1.2, [0.0, 0.45, 0.8], lambda k: shot(40 + k))
    s[fi + "FireAutomaticSmallArms.wav"] = bursts(1.0, [0.08 * k for k in range(10)],
                                                  lambda k: shot(50 + k, 0.1, 0.6, 0.02))
    s[fi + "FireAutomaticGun.wav"] = bursts(1.2, [0.15 * k for k in range(7)],
                                            lambda k: shot(60 + k, 0.2, 0.3, 0.04, 90))
    s[fi + "FireBombDrop.wav"] = mix(
        [math.sin(2 * math.pi * (1400 - 500 * i / RATE) * i / RATE) * 0.3 for i in range(int(0.9 * RATE))],
        [0.0] * int(0.8 * RATE) + shot(70, 0.7, 0.1, 0.2, 40))
    s[fi + "FireGroundAttackJet.wav"] = mix(scaled(noise(1.4, 71, 0.35), lambda t: 0.4 + 0.4 * math.sin(math.pi * t / 1.4)),
                                            bursts(1.4, [0.3 + 0.06 * k for k in range(12)],
                                                   lambda k: shot(72 + k, 0.08, 0.6, 0.015)))
    s[fi + "FireGun.wav"] = shot(80, 1.2, 0.12, 0.2, 55)
    s[fi + "FireTank.wav"] = shot(81, 1.0, 0.2, 0.14, 70)
    hi = "media/sounds/combat/hit/"
    s[hi + "HitBody.wav"] = scaled(mix(noise(0.3, 90, 0.05), tone(120, 0.3)), lambda t: env(t, 0.003, 0.05))
    s[hi + "HitExplosionMono.wav"] = shot(91, 1.5, 0.08, 0.35, 35)
    s[hi + "HitGun.wav"] = shot(92, 0.8, 0.2, 0.12, 80)
    s[hi + "HitMetall.wav"] = scaled(mix(tone(830, 0.9), tone(1370, 0.9), tone(2210, 0.9), noise(0.9, 93, 0.8)),
                                     lambda t: 0.5 * env(t, 0.001, 0.18))
    voice = []
    for i in range(int(0.8 * RATE)):
        t = i / RATE
        f = 260 - 140 * t
        voice.append(math.sin(2 * math.pi * f * t) + 0.4 * math.sin(2 * math.pi * 2 * f * t))
    s["Valtoria/sounds/battle/voice/Die.wav"] = scaled(mix(voice, noise(0.8, 94, 0.3)),
                                                       lambda t: min(1.0, t * 20) * math.exp(-t * 2.5) * 0.5)
    # The first-person battle's rifle shot: sharp crack with a short echo tail
    # (a 3D sound, so mono).
    s["Valtoria/sounds/battle/fire/gun1.wav"] = mix(shot(95, 0.45, 0.7, 0.03, 150),
                                                    [0.0] * int(0.09 * RATE) + scaled(shot(96, 0.3, 0.2, 0.06),
                                                                                      lambda t: 0.3))
    return [(path, fade(samples)) for path, samples in sorted(s.items())]


def normalised(samples, peak=0.8):
    top = max(abs(x) for x in samples) or 1.0
    return [x * peak / top for x in samples]


def write_wav(path, samples, channels=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(x * 32767))))) for x in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def make_speech(files):
    """espeak-ng speaks the line; sox is not needed: espeak writes 22,050 Hz mono."""
    espeak = shutil.which("espeak-ng")
    if not espeak:
        sys.exit("espeak-ng is needed to make the speech (apt-get install espeak-ng)")
    out = os.path.join(files, SPEECH)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "speech.wav")
        subprocess.run([espeak, "-v", "de", "-s", "150", "-w", raw, SPEECH_TEXT], check=True)
        with wave.open(raw, "rb") as r:
            rate, channels, width = r.getframerate(), r.getnchannels(), r.getsampwidth()
            frames = r.readframes(r.getnframes())
        if (rate, channels, width) != (RATE, 1, 2):
            sys.exit(f"espeak-ng wrote {rate} Hz, {channels} channels, {width * 8} bits")
        with wave.open(out, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(frames)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    start = args[0] if args else os.path.join(REPO, "data")
    files = os.path.join(start, "files")
    for path, samples in sounds():
        assert len(samples) <= MAX_SECONDS * RATE, path
        write_wav(os.path.join(files, path), normalised(samples))
    if "--speech" in sys.argv:
        make_speech(files)


if __name__ == "__main__":
    main()
