#!/usr/bin/env python3
"""The media programs make the committed files, the same on every run.

The model, sound, music and battle-module programs run twice into temporary folders. The X
models, their sky pictures, the WAV sounds and the battle modules must be byte-for-byte equal
between the runs and to the committed files, and no committed file in their
folders may lack a maker. The MP3 music and the spoken line come through
encoders and a speech engine whose versions may move, so they are compared
after decoding: the same rate, channels and length, and samples within
1/256 of full scale (music) or a mean difference within 1/64 of full scale
and a length within 2 % (speech; only where espeak-ng is installed).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
MEDIA = os.path.join(REPO, "tools", "media")
sys.path.insert(0, MEDIA)
import sndfile  # noqa: E402

DATA = os.environ.get("VALTORIA_MEDIA_DATA", os.path.join(REPO, "data"))
# The folders below files/ that these programs own.
OWNED = ["Valtoria/objects", "media/skybox", "media/sounds", "Valtoria/sounds", "Valtoria/music", "maps/battles"]
EXACT = (".x", ".png", ".wav", ".bmp", ".dat")
MUSIC_TOLERANCE = 32768 // 256
SPEECH = "Valtoria/speeches/Brenwick-Declaration_of_War.wav"


def run(program, folder, *extra):
    subprocess.run([sys.executable, os.path.join(MEDIA, program), folder, *extra], check=True)


def listing(root):
    out = set()
    for folder in OWNED:
        base = os.path.join(root, "files", folder)
        for dirpath, _, names in os.walk(base):
            for name in names:
                out.add(os.path.relpath(os.path.join(dirpath, name), os.path.join(root, "files")))
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


class MediaDeterminism(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.runs = []
        for n in range(2):
            folder = os.path.join(cls.tmp, f"run{n}")
            for program in ("make_models.py", "make_sounds.py", "make_music.py", "make_battle_media.py"):
                run(program, folder)
            cls.runs.append(folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_every_committed_file_has_a_maker(self):
        made = listing(self.runs[0])
        committed = listing(DATA)
        self.assertEqual(sorted(committed - made), [], "committed but made by no program")
        self.assertEqual(sorted(made - committed), [], "made but not committed")

    def test_exact_files_equal_between_runs_and_to_committed(self):
        for rel in sorted(listing(self.runs[0])):
            if not rel.endswith(EXACT):
                continue
            with self.subTest(rel):
                first = read(os.path.join(self.runs[0], "files", rel))
                self.assertEqual(first, read(os.path.join(self.runs[1], "files", rel)), "differs between runs")
                self.assertEqual(first, read(os.path.join(DATA, "files", rel)), "differs from the committed file")

    def test_music_decodes_to_the_committed_music(self):
        for rel in sorted(r for r in listing(self.runs[0]) if r.endswith(".mp3")):
            with self.subTest(rel):
                made = [sndfile.read(os.path.join(r, "files", rel)) for r in self.runs]
                rate, channels, committed = sndfile.read(os.path.join(DATA, "files", rel))
                for got_rate, got_channels, samples in made:
                    self.assertEqual((got_rate, got_channels, len(samples)), (rate, channels, len(committed)))
                    worst = max(abs(a - b) for a, b in zip(samples, committed))
                    self.assertLessEqual(worst, MUSIC_TOLERANCE)

    def test_speech_decodes_to_the_committed_speech(self):
        if not shutil.which("espeak-ng"):
            self.skipTest("espeak-ng is not installed; the speech is not made again")
        folder = os.path.join(self.tmp, "speech")
        run("make_sounds.py", folder, "--speech")
        rate, channels, made = sndfile.read(os.path.join(folder, "files", SPEECH))
        c_rate, c_channels, committed = sndfile.read(os.path.join(DATA, "files", SPEECH))
        self.assertEqual((rate, channels), (c_rate, c_channels))
        self.assertLessEqual(abs(len(made) - len(committed)), 0.02 * len(committed))
        n = min(len(made), len(committed))
        mean = sum(abs(made[i] - committed[i]) for i in range(n)) / max(1, n)
        self.assertLessEqual(mean, 32768 / 64)


if __name__ == "__main__":
    unittest.main()
